#pragma once

#include "VisaTransport.h"

#include <QString>
#include <memory>

class QSerialPort;

// ASRL<n>::INSTR and ASRL<device>::INSTR through Qt Serial Port.
// Port n is the device named by the setting "ASRL<n>" in the settings
// section "Serial Ports" when there is one, else /dev/ttyS<n-1>.
class SerialTransport : public VisaTransport {
public:
    SerialTransport();
    ~SerialTransport() override;

    int interfaceType() const override;
    bool isStream() const override { return true; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override;
    void discardInput() override;
    void applySettings(const VisaIoSettings& settings) override;

    // The size of the line's receive buffer in bytes (0: no limit), from
    // the session's receive buffer setting.
    qint64 receiveBufferSize() const;

    // The device path of serial port n.
    static QString devicePath(int port);
    static QString settingsSection() { return QStringLiteral("Serial Ports"); }

private:
    void configure(const VisaIoSettings& s);
    bool lostDevice() const;

    std::unique_ptr<QSerialPort> mPort;
    QString mName;
};
