#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <span>

class Database;
class clsKiv;
class QObject;

// A window that can lend its live controller connection to a settings read
// or write: the session window of a connected controller. A transfer window
// opened from the main window looks for the first lender (in the order they
// were created) that is connected to the same resource; it then talks over
// the lender's link, keeps the lender's cache database in step with what it
// reads, and brings the lender up to date at the end.
//
// The session window implements this interface; constructing the base
// registers it, destroying it unregisters it.
class SettingsLender {
public:
    SettingsLender();
    virtual ~SettingsLender();
    SettingsLender(const SettingsLender&) = delete;
    SettingsLender& operator=(const SettingsLender&) = delete;

    // Every lender that exists, in creation order.
    static QList<SettingsLender*> all();
    // The first connected lender on `rsrcName`, or nullptr.
    static SettingsLender* findConnected(const QString& rsrcName);

    // The object behind the lender, watched so a lender that goes away while
    // a transfer runs is no longer used.
    virtual QObject* lenderObject() = 0;

    // mRsrcName and mConnected of the session window.
    virtual QString lenderRsrcName() const = 0;
    virtual bool lenderConnected() const = 0;
    // The controller session of its reader (frmRead.mKiv).
    virtual clsKiv* lenderKiv() = 0;
    // Its cache database (mdb); nullptr when it has none.
    virtual Database* lenderDatabase() = 0;

    // Replaces its table `table` with the one of `source` and shows it again
    // (CopyTable). SettingsDb::CopyTable does the copying.
    virtual void CopyTable(Database& source, const QString& table) = 0;
    // Switches the output on or off through the session, as its output
    // button (cmdOutput) does, and the button shows the result; throws
    // KivError when the exchange fails or the output did not switch.
    virtual void SetOutputButton(bool on) = 0;
    // Repaints the thumbnail of waveform n (1-based).
    virtual void DrawButtonWaveform(int waveform) = 0;
    // True when its waveform graph is visible and shows the waveform of
    // button `index` (0-based, optWave(index)).
    virtual bool IsWaveformShown(int index) = 0;
    // Draws the waveform of button `index` in its graph.
    virtual void ShowWaveform(int index) = 0;

    // The refresh at the end of a read over its connection: its writer
    // reloads the identity of the cache (frmWrite.GetKivInfoDB(True)); when
    // the read succeeded, its program node "P0" is clicked and the selected
    // program is deleted and shown afresh; LoadDatabase(False); and, when the
    // read succeeded, UpdateStatus.
    virtual void ReloadWriterIdentity() = 0;
    virtual void ClickProgramNode(const QString& key) = 0;
    virtual void DeleteSelectedProgram(bool refresh) = 0;
    virtual void LoadDatabase(bool open) = 0;
    virtual void UpdateStatus() = 0;

    // For a write over its connection: the value written from the file's
    // Setup field goes into its own Setup record (mSetupRS) too.
    virtual void MirrorSetupField(const QString& field, const QString& value) {}
    // A waveform written from a file: stored in its cache and shown
    // (UpdateWaveform of the programs and waveforms views).
    virtual void UpdateWaveform(int waveform, int bank, const QString& source, const QDateTime& date,
                                std::span<const float> samples) {}
};
