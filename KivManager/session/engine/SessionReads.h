#pragma once

#include "KivError.h"
#include "SessionLink.h"

#include <QObject>
#include <QString>

class clsKiv;
class Database;

// The settings reads of a live session (frmRead): the controller link, the
// new settings cache of each connect, and the reads of the controller's
// identity, setup, calibration, programs and waveforms into that cache.
class SessionReader : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The controller session; nullptr while the reader has none.
    virtual SessionLink* kiv() = 0;
    // The controller session object itself, for windows that work on it
    // directly (the meter, borrowing transfer windows); may be nullptr.
    virtual clsKiv* mKiv() { return nullptr; }

    // The steps of a connect.
    // Creates a new, empty cache database at fileName (replacing a file).
    virtual void InitCacheTable(const QString& fileTitle, const QString& fileName) = 0;
    virtual void setSlaveMode(bool slave) = 0;
    // Selects the resource (or the simulator on a file path) and opens it.
    virtual void rsrcName(const QString& rsrcName) = 0;
    virtual void OpenRsrc() = 0;
    virtual void SetInBufferSize() = 0;
    // Closes the VISA session.
    virtual void closeResource() = 0;
    // The identity and calibration reads into the cache.
    virtual void SaveInfo() = 0;
    virtual void SaveKFactors() = 0;
    // Reads one program into the cache; with skipAbsent a program that the
    // controller's catalog lists as empty is only dropped. A reader that
    // cannot read programs reads nothing.
    virtual void SaveProgram(int program, bool skipAbsent) { Q_UNUSED(program) Q_UNUSED(skipAbsent) }
    // Reads one waveform of a bank into the cache.
    virtual void SaveWaveform(int bank, int waveform) { Q_UNUSED(bank) Q_UNUSED(waveform) }
    // The cache database (not open while there is none).
    virtual Database& mdb() = 0;
    // The output form of program 0; the setup and the impedance
    // calibration read into the cache (errors reach the caller).
    virtual int GetForm();
    virtual void SaveSetup();
    virtual void SaveProgZoCal();
    // The waveform bank and transient RMS state that the reads found.
    virtual int waveformBank() const { return 1; }
    virtual int transRMS() const { return 1; }

signals:
    void ShutDown(int status);
    void PowerOn(int status);
    void OperationComplete(int status);
    void UserRequest(int status);
    void CurrentProtect(int status);
    void OutputEnabled(int status);
    void VoltageProtect(int status);
    void ProgramRunning(int status);
    void StatusMessage(const QString& status);
    void Progress(int percent);
    void SentString(const QString& str);
    void ReceivedString(const QString& str);
    void VisaActive(int state);
    void RemoteStaus(int status);
    void InfoUpdated();
    void SetupUpdated();
    void KFactorsUpdated();
    void ProgramUpdated(int program);
    void WaveformUpdated(int waveform);
    void ProgZoCalUpdated();
    // The simulator asks for the impedance range of a form and coupling.
    void CalcProgZoLimits(int* kivForm, QString* coupling, float* min, float* max);
};

// The settings writes of a live session (frmWrite): programs and waveforms
// of the cache sent to the controller over the reader's link.
class SessionWriter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Shares the reader's controller session (frmWrite.mKiv = frmRead.mKiv).
    virtual void setKiv(clsKiv* kiv) = 0;
    // Shares the window's cache database (frmWrite.mdb = mdb); a closed
    // handle releases it.
    virtual void setDatabase(const Database& db) = 0;
    // Learns the identity of the controller from the database.
    virtual void GetKivInfoDB(bool forTarget) = 0;
    // Writes a program of the cache to the controller (unconditional: the
    // controller's program is deleted and defined again).
    virtual void SendWaveform(int waveform, int bank)
    {
        Q_UNUSED(waveform) Q_UNUSED(bank)
        throw KivError(KivErr::BadData, QStringLiteral("SendWaveform"), QStringLiteral("The writer cannot send waveforms."));
    }
    virtual void SendProgram(int program, bool unconditional)
    {
        Q_UNUSED(program) Q_UNUSED(unconditional)
        throw KivError(KivErr::BadData, QStringLiteral("SendProgram"), QStringLiteral("The writer cannot send programs."));
    }

signals:
    void ShutDown(int status);
    void StatusMessage(const QString& status);
    void Progress(int percent);
};
