#pragma once

#include "BlockingCalls.h"
#include "VisaTransport.h"

#include <QString>
#include <QStringList>

// USB::vid::pid::serial::INSTR through the Linux usbtmc driver: the
// character device /dev/usbtmc<N> whose USB device carries that vendor,
// product and serial number in sysfs. The status byte comes from the
// driver's READ_STB request. The driver's calls block: while the session's
// wait hook runs, they run on a worker (BlockingCalls), and Cancel asks the
// driver to end the transfer in progress.
class UsbTmcTransport : public VisaTransport {
public:
    ~UsbTmcTransport() override;

    int interfaceType() const override;
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override;
    bool isOpen() const override { return mFd >= 0; }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override { return 0; }
    void discardInput() override {}
    std::optional<int> serialPoll(const Deadline& deadline) override;
    bool deviceClear(const Deadline& deadline) override;

    // The device node for a resource, or empty when none is attached.
    static QString findDevice(const VisaResource& resource);
    // "USB0::0x1234::0x5678::SN::INSTR" for every attached usbtmc device.
    static QStringList findResources();
    // Where sysfs' usbmisc class and the device nodes live (tests use a
    // made-up tree).
    static void setRoots(const QString& usbmiscClassDir, const QString& devDir);

private:
    void prepare(const Deadline& deadline);
    void setTimeout(int ms);
    std::function<void()> interrupt() const;

    int mFd = -1;
    int mTimeoutMs = -1;
    QString mName;
    BlockingCalls mCalls;
};
