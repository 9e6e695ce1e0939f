#include "LinkReader.h"

#include "KivSessionLink.h"
#include "SettingsDatabase.h"
#include "SimulatorLink.h"
#include "VisaSession.h"
#include "clsKiv.h"

LinkReader::LinkReader() : mVisa(std::make_unique<VisaSession>()), mKivSession(std::make_unique<clsKiv>())
{
    mKivSession->Init(mVisa.get());
    mLink = std::make_unique<KivSessionLink>([k = mKivSession.get()]() -> clsKiv& { return *k; });
    mReader.mKiv = mKivSession.get();
    clsKiv* k = mKivSession.get();
    connect(k, &clsKiv::ShutDown, this, &SessionReader::ShutDown);
    connect(k, &clsKiv::UserRequest, this, &SessionReader::UserRequest);
    connect(k, &clsKiv::PowerOn, this, &SessionReader::PowerOn);
    connect(k, &clsKiv::OperationComplete, this, &SessionReader::OperationComplete);
    connect(k, &clsKiv::CurrentProtect, this, &SessionReader::CurrentProtect);
    connect(k, &clsKiv::VoltageProtect, this, &SessionReader::VoltageProtect);
    connect(k, &clsKiv::OutputEnabled, this, &SessionReader::OutputEnabled);
    connect(k, &clsKiv::ProgramRunning, this, &SessionReader::ProgramRunning);
    connect(k, &clsKiv::SentString, this, &SessionReader::SentString);
    connect(k, &clsKiv::ReceivedString, this, &SessionReader::ReceivedString);
    connect(k, &clsKiv::VisaActive, this, &SessionReader::VisaActive);
    connect(k, &clsKiv::RemoteStaus, this, &SessionReader::RemoteStaus);
    connect(k, &clsKiv::CalcProgZoLimits, this, &SessionReader::CalcProgZoLimits);
    connect(&mReader, &SettingsReader::StatusMessage, this, &SessionReader::StatusMessage);
    connect(&mReader, &SettingsReader::Progress, this, &SessionReader::Progress);
}

LinkReader::~LinkReader()
{
    // Lets go of the cache, the VISA session or the simulation file, quietly.
    disconnect(mKivSession.get(), nullptr, this, nullptr);
    mReader.mdb.close();
    mVisa->Close();
    if (SimulatorLink* sim = mKivSession->simulator())
        sim->close();
}

void LinkReader::InitCacheTable(const QString& fileTitle, const QString& fileName)
{
    mReader.mdb.close();
    mReader.mdb = Database();
    mReader.mdb = SettingsDb::CreateInPlace(fileTitle, fileName);
    // The cache is rebuilt from the controller at every connect, and a range
    // walk stores program after program into it: its commits need not wait
    // for the disk one by one (see Database::useWriteAheadLog).
    mReader.mdb.useWriteAheadLog();
}

void LinkReader::rsrcName(const QString& rsrcName)
{
    // The VISA session takes its line settings, time-out and termination
    // first, then the resource.
    if (lineSettings)
        lineSettings(*mVisa);
    mKivSession->rsrcName(rsrcName);
}

void LinkReader::OpenRsrc() { mKivSession->OpenRsrc(); }

void LinkReader::SetInBufferSize() { mKivSession->SetInBufferSize(); }

void LinkReader::closeResource() { mVisa->Close(); }

LinkWriter::LinkWriter()
{
    connect(&mWriter, &SettingsWriter::StatusMessage, this, &SessionWriter::StatusMessage);
    connect(&mWriter, &SettingsWriter::Progress, this, &SessionWriter::Progress);
}

LinkWriter::~LinkWriter() { mWriter.mdb.close(); }

void LinkWriter::setKiv(clsKiv* kiv)
{
    if (mWriter.mKiv)
        disconnect(mWriter.mKiv, nullptr, this, nullptr);
    mWriter.mKiv = kiv;
    if (kiv)
        connect(kiv, &clsKiv::ShutDown, this, &SessionWriter::ShutDown);
}
