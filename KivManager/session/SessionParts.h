#pragma once

#include "KivError.h"
#include "SessionLink.h"
#include "SessionReads.h"

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class frmViewEdit;
class clsKiv;
class Database;

// The pieces a session window holds but other parts of the program build:
// the settings reader and writer of its engine, the meter window and the
// transient view. The window talks to them
// only through these interfaces; each part registers a factory for its own
// implementation when it is linked in. With no factory installed the reader
// and writer are the link's own and the window has no transient view; a
// connect with no meter installed ends with an error (the program installs
// the meter and the transient view at its start).

// The meter window of a connected session (frmMeter).
class SessionMeter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QWidget* window() = 0;
    // Keeps the session, model, resource and owner for the meter's reads
    // and sets its captions.
    virtual void Init(clsKiv* session, const QString& model, bool hasHarmonics, const QString& rsrcName,
                      frmViewEdit* owner, int slaveMode)
    {
        Q_UNUSED(session) Q_UNUSED(model) Q_UNUSED(hasHarmonics) Q_UNUSED(rsrcName) Q_UNUSED(owner)
        Q_UNUSED(slaveMode)
    }
    // True while a data log runs.
    virtual bool DataLogging() const = 0;
    // Ends a running data log with the given reason; nothing when none runs.
    virtual void StopDataLog(int reason) = 0;
    // The toolbar (tlbMeter) and the wave phase frame follow the window's
    // program controls.
    virtual void setToolbarEnabled(bool enabled) { Q_UNUSED(enabled) }
    virtual void setWavePhaseEnabled(bool enabled) { Q_UNUSED(enabled) }
    // Presses the toolbar's "VI" button; refresh() is its "REFRESH" button.
    virtual void pressVI() {}
    virtual void refresh() {}
    // True for a meter that takes no readings (tests give the window one of
    // their own): owners that show the meter on their own (the Studio's
    // connect) leave it hidden.
    virtual bool standIn() const { return false; }

signals:
    void Error(const QString& description);
    void EnableControls(bool enable);
    void Progress(int percent);
    void StatusMessage(const QString& status);
    void VisaActive(int state);
    void DataLog(int state, const QString& data, bool slow);
};

// The transient simulation view of a session window (frmTrans).
class SessionTransient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QWidget* window() = 0;
    // Keeps the owner and the number appended to the view's setting keys.
    virtual void Init(frmViewEdit* owner, int tag) = 0;
    // Marks the view's 22 waveform slots as not loaded.
    virtual void ClearWaves() = 0;
    // Re-reads the transient of a program (segRS: the shown segment, or
    // nullptr) and redraws; reset returns its time axis to 0.
    virtual void UpdateGrid(Database& db, int prog, class Recordset* segRS, bool reset)
    {
        Q_UNUSED(db) Q_UNUSED(prog) Q_UNUSED(segRS) Q_UNUSED(reset)
    }

    // The "Transient" menu's "Export..." and "Print...": the simulated
    // output to a file, the simulation graph to the printer.
    virtual void ExportData() {}
    virtual void PrintData() {}

signals:
    // The user picked a row: 0 the program, else that segment.
    void Selected(int segment);
    // The view asks its owner for the 1024 samples of a waveform of a bank;
    // left empty, the view draws a waveform of its own in its place.
    void GetWaveform(int bank, int wfNum, QList<float>* samples);
};

// Where the session window gets its pieces. A factory may return nullptr.
namespace SessionParts {

using ReaderFactory = std::function<std::unique_ptr<SessionReader>(frmViewEdit*)>;
using WriterFactory = std::function<std::unique_ptr<SessionWriter>(frmViewEdit*)>;
using MeterFactory = std::function<std::unique_ptr<SessionMeter>(frmViewEdit*)>;
using TransientFactory = std::function<std::unique_ptr<SessionTransient>(frmViewEdit*)>;

void setReaderFactory(ReaderFactory f);
void setWriterFactory(WriterFactory f);
void setMeterFactory(MeterFactory f);
void setTransientFactory(TransientFactory f);

std::unique_ptr<SessionReader> makeReader(frmViewEdit* owner);
std::unique_ptr<SessionWriter> makeWriter(frmViewEdit* owner);
std::unique_ptr<SessionMeter> makeMeter(frmViewEdit* owner);
std::unique_ptr<SessionTransient> makeTransient(frmViewEdit* owner);

} // namespace SessionParts
