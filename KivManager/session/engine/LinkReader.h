#pragma once

#include "SessionReads.h"
#include "SettingsReader.h"
#include "SettingsWriter.h"

#include <functional>
#include <memory>

class VisaSession;

// The settings reader of a live session: its own VISA session and
// controller link, and the reading steps into the session's cache. No
// window: the session's windows take its events.
class LinkReader : public SessionReader {
    Q_OBJECT
public:
    LinkReader();
    ~LinkReader() override;

    // Sets the VISA session up for each connect (line settings, time-out,
    // termination) before the resource is chosen; none: as it is.
    std::function<void(VisaSession&)> lineSettings;
    // The reading steps (their confirm hook is the session's).
    SettingsReader& steps() { return mReader; }

    SessionLink* kiv() override { return mLink.get(); }
    clsKiv* mKiv() override { return mKivSession.get(); }
    void InitCacheTable(const QString& fileTitle, const QString& fileName) override;
    void setSlaveMode(bool slave) override { mReader.mSlaveMode = slave; }
    void rsrcName(const QString& rsrcName) override;
    void OpenRsrc() override;
    void SetInBufferSize() override;
    void closeResource() override;
    void SaveInfo() override { mReader.SaveInfo(); }
    void SaveKFactors() override { mReader.SaveKFactors(); }
    void SaveProgram(int program, bool skipAbsent) override { mReader.SaveProgram(program, skipAbsent); }
    void SaveWaveform(int bank, int waveform) override { mReader.SaveWaveform(bank, waveform); }
    int GetForm() override { return mReader.GetForm(); }
    void SaveSetup() override { mReader.SaveSetup(); }
    void SaveProgZoCal() override { mReader.SaveProgZoCal(); }
    Database& mdb() override { return mReader.mdb; }
    int waveformBank() const override { return mReader.mWaveformBank; }
    int transRMS() const override { return mReader.mTransRMS; }

private:
    std::unique_ptr<VisaSession> mVisa;
    std::unique_ptr<clsKiv> mKivSession;
    std::unique_ptr<SessionLink> mLink;
    SettingsReader mReader;
};

// The settings writer of a live session: the writing steps over the
// reader's link and the session's cache. No window either.
class LinkWriter : public SessionWriter {
    Q_OBJECT
public:
    LinkWriter();
    ~LinkWriter() override;

    void setKiv(clsKiv* kiv) override;
    void setDatabase(const Database& db) override { mWriter.mdb = db; }
    void GetKivInfoDB(bool forTarget) override { mWriter.GetKivInfoDB(forTarget); }
    void SendProgram(int program, bool unconditional) override { mWriter.SendProgram(program, unconditional); }
    void SendWaveform(int waveform, int bank) override { mWriter.SendWaveform(waveform, bank); }

private:
    SettingsWriter mWriter;
};
