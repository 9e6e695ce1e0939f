/*
 * Adapts two hidden settings windows to the reader and writer interfaces a session window works
 * through, so their existing read and send code serves without being shown. Calls go down to the
 * owned window, or to its controller session, VISA session or reader object, and the windows'
 * signals come back up as the interface's own signals. The adapters hold no settings or results
 * themselves; state such as the database, the slave mode and the waveform bank stays in the
 * windows. Opening, buffer sizing and naming the resource reach through the window's controller
 * session, so that session must exist before they are called.
 */
#include "ReadWindowReader.h"

#include "KivSessionLink.h"
#include "SettingsReader.h"
#include "VisaSession.h"
#include "clsKiv.h"
#include "frmConnectSettings.h"
#include "frmReceiveSettings.h"
#include "frmSendSettings.h"
#include "Database.h"


ReadWindowReader::ReadWindowReader() : mWindow(std::make_unique<frmReceiveSettings>())
{
    mWindow->hide();
    // The link gets a function instead of a session reference, so it can ask the window for its
    // current session. The lambda dereferences kiv() untested, which is why kiv() below withholds
    // the link while there is none. It also captures a raw window pointer: mWindow is declared
    // before mLink, so the link is destroyed first.
    mLink = std::make_unique<KivSessionLink>([w = mWindow.get()]() -> clsKiv& { return *w->kiv(); });
    frmReceiveSettings* r = mWindow.get();
    // Each connection joins signal to signal, so the arguments pass through with no slot in
    // between. A signal added to the window reaches the session's listeners only if it is
    // connected here as well.
    connect(r, &frmReceiveSettings::ShutDown, this, &SessionReader::ShutDown);
    connect(r, &frmReceiveSettings::CalcProgZoLimits, this, &SessionReader::CalcProgZoLimits);
    connect(r, &frmReceiveSettings::PowerOn, this, &SessionReader::PowerOn);
    connect(r, &frmReceiveSettings::OperationComplete, this, &SessionReader::OperationComplete);
    connect(r, &frmReceiveSettings::UserRequest, this, &SessionReader::UserRequest);
    connect(r, &frmReceiveSettings::CurrentProtect, this, &SessionReader::CurrentProtect);
    connect(r, &frmReceiveSettings::OutputEnabled, this, &SessionReader::OutputEnabled);
    connect(r, &frmReceiveSettings::VoltageProtect, this, &SessionReader::VoltageProtect);
    connect(r, &frmReceiveSettings::ProgramRunning, this, &SessionReader::ProgramRunning);
    connect(r, &frmReceiveSettings::StatusMessage, this, &SessionReader::StatusMessage);
    connect(r, &frmReceiveSettings::Progress, this, &SessionReader::Progress);
    connect(r, &frmReceiveSettings::SentString, this, &SessionReader::SentString);
    connect(r, &frmReceiveSettings::ReceivedString, this, &SessionReader::ReceivedString);
    connect(r, &frmReceiveSettings::VisaActive, this, &SessionReader::VisaActive);
    connect(r, &frmReceiveSettings::RemoteStaus, this, &SessionReader::RemoteStaus);
    connect(r, &frmReceiveSettings::InfoUpdated, this, &SessionReader::InfoUpdated);
    connect(r, &frmReceiveSettings::SetupUpdated, this, &SessionReader::SetupUpdated);
    connect(r, &frmReceiveSettings::KFactorsUpdated, this, &SessionReader::KFactorsUpdated);
    connect(r, &frmReceiveSettings::ProgramUpdated, this, &SessionReader::ProgramUpdated);
    connect(r, &frmReceiveSettings::WaveformUpdated, this, &SessionReader::WaveformUpdated);
    connect(r, &frmReceiveSettings::ProgZoCalUpdated, this, &SessionReader::ProgZoCalUpdated);
}

// Defined here, where frmReceiveSettings is a complete type; the header only forward-declares it,
// and unique_ptr needs the full type to delete it.
ReadWindowReader::~ReadWindowReader() = default;

SessionLink* ReadWindowReader::kiv()
{
    // Tested on every call, so the result can change from nullptr to the link once the window has
    // a session; callers must check it.
    return mWindow->kiv() ? mLink.get() : nullptr;
}

clsKiv* ReadWindowReader::mKiv()
{
    return mWindow->kiv();
}

void ReadWindowReader::InitCacheTable(const QString& fileTitle, const QString& fileName)
{
    mWindow->InitCacheTable(fileTitle, fileName);
}

void ReadWindowReader::setSlaveMode(bool slave)
{
    mWindow->reader().mSlaveMode = slave;
}

void ReadWindowReader::rsrcName(const QString& rsrcName)
{
    // The VISA session takes the stored line settings, time-out and
    // termination first (GetVISA), then the resource.
    QString rsrc = rsrcName;
    // GetVISA is handed the local copy, so whatever it does to that text, the session below still
    // gets the caller's name. With no VISA session the line settings are skipped and the name is
    // set all the same.
    if (VisaSession* visa = mWindow->visaSession())
        frmConnectSettings::GetVISA(*visa, rsrc);
    mWindow->kiv()->rsrcName(rsrcName);
}

void ReadWindowReader::OpenRsrc()
{
    mWindow->kiv()->OpenRsrc();
}

void ReadWindowReader::SetInBufferSize()
{
    mWindow->kiv()->SetInBufferSize();
}

void ReadWindowReader::closeResource()
{
    // Does nothing when the window has no VISA session.
    if (VisaSession* visa = mWindow->visaSession())
        visa->Close();
}

void ReadWindowReader::SaveInfo()
{
    mWindow->SaveInfo();
}

void ReadWindowReader::SaveKFactors()
{
    mWindow->SaveKFactors();
}

void ReadWindowReader::SaveProgram(int program, bool skipAbsent)
{
    mWindow->SaveProgram(program, skipAbsent);
}

int ReadWindowReader::GetForm()
{
    return mWindow->GetForm();
}

void ReadWindowReader::SaveSetup()
{
    mWindow->SaveSetup();
}

void ReadWindowReader::SaveProgZoCal()
{
    mWindow->SaveProgZoCal();
}

Database& ReadWindowReader::mdb()
{
    return mWindow->mdb();
}

int ReadWindowReader::waveformBank() const
{
    return mWindow->reader().mWaveformBank;
}

int ReadWindowReader::transRMS() const
{
    return mWindow->reader().mTransRMS;
}

WriteWindowWriter::WriteWindowWriter() : mWindow(std::make_unique<frmSendSettings>())
{
    mWindow->hide();
    connect(mWindow.get(), &frmSendSettings::ShutDown, this, &SessionWriter::ShutDown);
    connect(mWindow.get(), &frmSendSettings::StatusMessage, this, &SessionWriter::StatusMessage);
    connect(mWindow.get(), &frmSendSettings::Progress, this, &SessionWriter::Progress);
}

WriteWindowWriter::~WriteWindowWriter() = default;

void WriteWindowWriter::setKiv(clsKiv* kiv)
{
    mWindow->setKiv(kiv);
}

void WriteWindowWriter::setDatabase(const Database& db)
{
    // Assigns over the window's own Database object, so the window's later work uses what was
    // given here.
    mWindow->mdb() = db;
}

void WriteWindowWriter::GetKivInfoDB(bool forTarget)
{
    mWindow->GetKivInfoDB(forTarget);
}

void WriteWindowWriter::SendProgram(int program, bool unconditional)
{
    mWindow->SendProgram(program, unconditional);
}

void WriteWindowWriter::SendWaveform(int waveform, int bank)
{
    mWindow->SendWaveform(waveform, bank);
}

void ReadWindowReader::SaveWaveform(int bank, int waveform)
{
    mWindow->SaveWaveform(bank, waveform);
}
