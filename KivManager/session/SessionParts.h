#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class frmViewEdit;

// The pieces a session window holds but other parts of the program build:
// the controller session of its hidden reader, the hidden reader and writer
// windows, the meter window and the transient view. The window talks to them
// only through these interfaces; each part registers a factory for its own
// implementation when it is linked in. Until then the window runs without a
// reader (it cannot connect) and with the small stand-ins of this library.

// The controller session (the reader's mKiv): every controller exchange of
// the window goes through it. Failures are thrown as KivError.
class SessionLink {
public:
    virtual ~SessionLink() = default;
    // Writes a command; a command without "?" is followed by the status check.
    virtual void Wr(const QString& command) = 0;
    // Reads the reply to the last query.
    virtual QString Rd() = 0;
    // Writes a command as it is, without a status check and without reading.
    virtual void WrRaw(const QString& command) = 0;
};

// The hidden settings read window (frmRead) of a live session window.
class SessionReader : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The controller session; nullptr while the reader has none.
    virtual SessionLink* kiv() = 0;
};

// The hidden settings write window (frmWrite) of a live session window.
class SessionWriter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// The meter window of a connected session (frmMeter).
class SessionMeter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QWidget* window() = 0;
    // True while a data log runs.
    virtual bool DataLogging() const = 0;
    // Ends a running data log with the given reason; nothing when none runs.
    virtual void StopDataLog(int reason) = 0;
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
