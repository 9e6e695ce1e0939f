#pragma once

#include "VisaTransport.h"

#include <QString>

// GPIB<b>::<a>::INSTR through linux-gpib's libgpib.so.0, loaded when the
// session opens. Without it, opening fails with "GPIB is not available on
// this system".
class GpibTransport : public VisaTransport {
public:
    ~GpibTransport() override;

    int interfaceType() const override;
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings) override;
    void close() override;
    bool isOpen() const override { return mUd >= 0; }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override { return 0; }
    void discardInput() override {}
    std::optional<int> serialPoll(const Deadline& deadline) override;
    void applySettings(const VisaIoSettings& settings) override;

    // The library looked for (tests point it elsewhere).
    static QString libraryName();
    static void setLibraryName(const QString& name);

private:
    void setTimeout(int ms);
    [[noreturn]] void fail(const QString& what);

    int mUd = -1;
    int mTimeoutMs = -1;
    VisaIoSettings mSettings;
    QString mName;
};
