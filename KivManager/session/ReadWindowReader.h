#pragma once

#include "SessionParts.h"

#include <memory>

class frmReceiveSettings;
class frmSendSettings;

// The hidden settings read window of a session window: a frmReceiveSettings
// that is never shown. Its controller session carries the connection, and
// its events are relayed unchanged.
class ReadWindowReader : public SessionReader {
    Q_OBJECT
public:
    ReadWindowReader();
    ~ReadWindowReader() override;

    frmReceiveSettings* window() const { return mWindow.get(); }

    SessionLink* kiv() override;
    clsKiv* mKiv() override;
    void InitCacheTable(const QString& fileTitle, const QString& fileName) override;
    void setSlaveMode(bool slave) override;
    void rsrcName(const QString& rsrcName) override;
    void OpenRsrc() override;
    void SetInBufferSize() override;
    void closeResource() override;
    void SaveInfo() override;
    void SaveKFactors() override;
    int GetForm() override;
    void SaveSetup() override;
    void SaveProgZoCal() override;
    Database& mdb() override;
    int waveformBank() const override;
    int transRMS() const override;

private:
    std::unique_ptr<frmReceiveSettings> mWindow;
    std::unique_ptr<SessionLink> mLink;
};

// The hidden settings write window of a session window: a frmSendSettings
// that is never shown and works over the reader's session and the cache.
class WriteWindowWriter : public SessionWriter {
    Q_OBJECT
public:
    WriteWindowWriter();
    ~WriteWindowWriter() override;

    frmSendSettings* window() const { return mWindow.get(); }
    void setKiv(clsKiv* kiv) override;
    void setDatabase(const Database& db) override;
    void GetKivInfoDB(bool forTarget) override;

private:
    std::unique_ptr<frmSendSettings> mWindow;
};
