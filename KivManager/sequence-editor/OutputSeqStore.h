#pragma once

// The program store members of the sequence editor: writing the editor's
// sequence into a sequence file (".fm1", ".fm2", ".fm3") or its scratch copy,
// opening a sequence file into the editor, loading a program record and its
// segment rows, storing a sequence into a controller program through the
// Studio's session engine and reading one back.

#include "OutputSeqModel.h"
#include "SequenceServices.h"

#include <QString>
#include <optional>

class OutputSeqStore {
public:
    // A CRC as the program store keeps it: 16 bits, signed.
    using Crc = qint16;

    explicit OutputSeqStore(OutputSeqModel& model);
    virtual ~OutputSeqStore();

    OutputSeqModel& model() { return m; }

    // The windows the editor works with (not owned; any may be null).
    SeqSession* mFrmKiv = nullptr;
    SeqStudio* mFrmKivStudio = nullptr;
    SeqAdjust* mFrmAdjust = nullptr;
    SeqWaves* mFrmWaves = nullptr;
    SeqTransient* mFrmTrans = nullptr;

    // ---- writing ----------------------------------------------------------
    // Writes the sequence to path and returns its modified CRC. The file is
    // built beside the target and replaces it only when it is complete, so a
    // failed write leaves the old file as it was; the failure is thrown
    // (KivError) and the editor's state (file name, dirty flag, CRC panel)
    // stays as it was. A scratch write never changes the editor's state.
    Crc CreateSequenceFile(const QString& path, bool waveforms, bool scratch);
    // Writes the program row and the segment rows into open record sets and
    // returns the modified CRC. Errors reach the caller.
    Crc UpdateOutputSequenceDB(Recordset& programSet, Recordset& segmentSet);
    // Adds the program row and returns the program CRC over it.
    Crc UpdateNominalDB(Recordset& programSet);
    // Fills the new row begun in segmentSet with segment s, stores it and
    // returns crc continued over it (also left in crc).
    Crc WriteSegmentRow(Crc& crc, int s, Recordset& segmentSet);
    // Fills the new row begun in rs with waveform n of the library, stores it
    // and writes the waveform's sample table into db.
    void WriteWaveformInfoRow(int n, Database& db, Recordset& rs);
    void HoldSequenceDatabase(const Database& db);
    void CloseSequenceDatabase();
    const Database& mSeqDB() const { return mSeqDb; }
    // Lets go of the file held and holds `path` instead, read-only as after
    // a save (a file that is gone meanwhile is not held).
    void HoldSequenceFile(const QString& path);
    // While one lives, the store does not hold `path` (when it held it), so a
    // reader of its own, such as a copy into another program, may open the
    // file; the store holds it again afterwards, read-only as after a save,
    // unless the editor has gone on to another file meanwhile.
    class HoldLetGo {
    public:
        HoldLetGo(OutputSeqStore& store, const QString& path);
        ~HoldLetGo();
        HoldLetGo(const HoldLetGo&) = delete;
        HoldLetGo& operator=(const HoldLetGo&) = delete;

    private:
        OutputSeqStore* mStore = nullptr;
        QString mPath;
    };

    // ---- reading ----------------------------------------------------------
    // Opens a sequence file into the editor and returns its modified CRC, or
    // no value when the file's rows give no CRC. A file that cannot be opened
    // throws before anything but ActiveProgram and mMode changed.
    std::optional<Crc> OpenSequenceFile(const QString& path, int activeProgram, int mode);
    // Shows the scratch copy in the transient view.
    void OpenTransientDetails(bool reset);
    // Loads the Program row rs stands on into the nominal part of the editor
    // and returns the program CRC over it; no value when the row gives none
    // (a missing or unreadable column that the CRC reads).
    std::optional<Crc> UpdateNominal(Recordset& rs);
    // Loads the segment rows (in SEG order; null or empty for none) into the
    // segment table and continues crc over the loaded ones. A crc without a
    // value stays without one.
    std::optional<Crc> UpdateSegments(std::optional<Crc>& crc, Recordset* segmentRows);
    // Continues crc with the fields the connected controller adds to its
    // program CRC (the modified program CRC); throws when the row lacks them.
    Crc CalcModCRC(Crc& crc, const Recordset& programRow) const;

    // ---- the controller -----------------------------------------------------
    // Replaces controller program prog by program srcProg of db, through the
    // session cache. Everything is read and checked before the old program
    // is touched; any failure (of a segment too) is thrown as KivError after
    // the cache has been brought back to what the controller holds.
    void StoreProgram(Database& db, int prog, int srcProg);
    struct ReadResult {
        int form = 0;
        std::optional<Crc> crc;    // no value: no CRC could be computed
    };
    // Loads controller program ActiveProgram into the editor: its form and
    // modified CRC; form 0 and no CRC when the session has no such program.
    ReadResult ReadProgram();
    // Tells the user about substituted waveforms and dropped segments.
    void CheckWaveSubstitute();

    // ---- preview ------------------------------------------------------------
    // Recomputes the sequence after a change: outside the fast modes it
    // writes the scratch copy and shows its CRC (the graph window draws on
    // top of this).
    virtual void UpdateGraph();
    // A change of the output (kind 1), program (2) or transient (3) state.
    virtual void ButtonStatus(int kind, bool state);
    // The status text shown while a long action runs ("" when none).
    QString statusText() const { return mStatusText; }

    // The path of the scratch copy: Temp/tempSeq.mdb in the program folder.
    static QString scratchPath();

protected:
    virtual void showStatus(const QString& text);

private:
    void writeProgramTable(Database& db);
    QString programListOf(const Recordset& row, int srcProg) const;

    OutputSeqModel& m;
    Database mSeqDb;
    QString mStatusText;
};
