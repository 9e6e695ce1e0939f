#pragma once

#include "VisaTransport.h"

#include <QString>

// TCPIP::host[::inst0]::INSTR: VXI-11 through liblxi. liblxi finds the
// instrument's core channel through the portmapper (port 111) of the host.
class LxiTransport : public VisaTransport {
public:
    ~LxiTransport() override;

    int interfaceType() const override;
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings) override;
    void close() override;
    bool isOpen() const override { return mDevice >= 0; }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override { return 0; }
    void discardInput() override {}

    // The largest reply one read takes.
    static constexpr int MaxReply = 1 << 20;

private:
    int mDevice = -1;
    QString mName;
};
