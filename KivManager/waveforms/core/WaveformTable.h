#pragma once

// The rows of the waveform library's table, without any widget: row n
// (1 to N, N the controller's number of user waveforms) holds waveform n
// with its texts, date, CRC, preview, RMS factor, Max Vrms, DC offset and
// 1024 samples. The library window shows them; the rules of filling them
// (a row whose CRC text is unchanged keeps its samples and preview; a light
// fill for a hidden owner) live here.

#include "WaveNumbers.h"
#include "WaveformDb.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

// The values a waveform is read with.
struct WaveformValues {
    QString title;
    QString source;
    QDateTime date;
    QString comments;
    qint16 crc = 0;
    QByteArray preview;
    std::vector<float> samples;
};

struct WaveformRow {
    QDateTime date;
    QString title;
    QString source;
    QString crcText;          // the row's identity: the CRC as signed decimal text, or empty
    QByteArray preview;
    QString maxVrms;          // CalcMaxVrms text
    float rmsFactor = 0;
    float dcOffset = 0;
    QString comments;
    std::vector<float> samples;

    QString numberText(int n) const { return QStringLiteral("  ") + QString::number(n); }
    // "0.0000", with the locale's decimal sign.
    QString dcOffsetText() const;
    bool dcWarning() const { return DcOffsetWarning(dcOffset); }
};

class WaveformTable {
public:
    // Binds the table to an owner: N rows; the owner's open mode (0: a hidden
    // worker, whose rows are filled lightly). Going from mode 0 to a visible
    // mode empties every CRC text, so that the next reads fill rows in full.
    void InitWaves(int maxWaveforms, int mode);
    int rowCount() const { return int(mRows.size()); }
    int ownerMode() const { return mOwnerMode; }
    bool fullFill() const { return mOwnerMode != 0; }

    // Row n (1..N); KivError for a row the table does not have.
    const WaveformRow& row(int n) const;
    // The situation Max Vrms is worked out for.
    void setSituation(const WaveformSituation& s) { mSituation = s; }
    const WaveformSituation& situation() const { return mSituation; }

    // Fills row n from values. True when the row got a new waveform (its CRC
    // text changed): its samples and preview were replaced, and the owner's
    // lists must follow. Titles of a full fill are set by UpdateTitlesComments;
    // the rows it changed (row n among them) go to carried when given.
    bool ReadWaveInfo(int n, const WaveformValues& v, std::vector<int>* carried = nullptr);
    // The values row n is read with from the record rs stands on: the row's
    // own samples and preview when it already holds that CRC, else those of
    // the database (see WaveformDb::readRecord), or samples when the caller
    // has read the record's already.
    WaveformValues valuesOfRecord(Database& db, Recordset& rs, int n,
                                  const std::vector<float>* samples = nullptr) const;
    // Texts, source and date of every row that holds crc; the rows changed.
    std::vector<int> UpdateTitlesComments(qint16 crc, const QString& title, const QString& source,
                                          const QDateTime& date, const QString& comments);
    // Title or comments of row n edited in place.
    void setTitle(int n, const QString& title);
    void setComments(int n, const QString& comments);
    // Recomputes RMS factor, DC offset and Max Vrms of row n from samples.
    void UpdateRowRmsInfo(int n);
    // Every row's Max Vrms again for the current situation.
    void CalcMaxVrmsAll();
    // Forgets row n's identity (its CRC text), so that its next read fills it anew.
    void clearCrcText(int n);
    // Replaces row n's samples, CRC text and preview (an edit saved in place).
    void setWaveform(int n, const std::vector<float>& samples, const QByteArray& preview);
    // An edit shown in row n before it is saved: the CRC text, preview, RMS
    // factor, DC offset and Max Vrms of the edited samples. The row's saved
    // samples stay.
    void showEdited(int n, const std::vector<float>& edited, const QByteArray& preview);
    // Row n changed by the editor: its source and date.
    void markEdited(int n, const QString& source, const QDateTime& date);
    // Row n back as it was (every value, the DC offset included).
    void restoreRow(int n, const WaveformRow& r);

private:
    WaveformRow& at(int n);
    std::vector<WaveformRow> mRows;
    int mOwnerMode = 0;
    WaveformSituation mSituation;
};

// Adds or edits the record of the waveform's CRC in db as the library does
// when an owner writes a waveform back: a new record (the smallest free
// Number, "Untitled" and " " for empty texts, its preview) together with its
// samples in one transaction; an existing record gets the texts when the
// title is not empty. Errors while writing are swallowed (nothing is
// half-written), so that the caller's reread still runs. Returns the
// record set standing on the record of that CRC afterwards (none when the
// write failed).
std::optional<Recordset> UpdateWaveformRecord(Database& db, const WaveformDb::Description& d,
                                             const std::vector<float>& samples);
