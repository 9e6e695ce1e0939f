/*
 * Drives a serial line through QSerialPort. Opening turns a resource into a device path, opens the
 * port and applies the line settings; later changes of settings run through the same routine.
 * Writing and reading wait in slices taken from the caller's Deadline and pump it between slices.
 * Failures in opening, setup and writing are thrown, while reading reports a time-out or a lost
 * device in the status of its chunk. write and read use the port pointer unchecked, so open must
 * have succeeded first.
 */
#include "SerialTransport.h"

#include "AppSettings.h"
#include "VisaErrors.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStringList>
#include <sys/ioctl.h>
#include <termios.h>

SerialTransport::SerialTransport() = default;
SerialTransport::~SerialTransport() = default;

int SerialTransport::interfaceType() const
{
    return VisaInterface::Serial;
}

QString SerialTransport::devicePath(int port)
{
    const QString mapped = AppSettings::get(settingsSection(), QStringLiteral("ASRL%1").arg(port));
    // A mapping made only of blanks counts as none.
    if (!mapped.trimmed().isEmpty())
        return mapped.trimmed();
    // Port numbers count from 1 and the device names from 0, so port 3 is /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

void SerialTransport::open(const VisaResource& r, const VisaIoSettings& s, const Deadline& deadline)
{
    close();
    mName = r.text;
    const QString path = r.serialDevice.isEmpty() ? devicePath(r.serialPort) : r.serialDevice;
    if (!QFileInfo::exists(path)) {
        QStringList ports;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            ports << info.systemLocation();
        VisaErr::raise(VisaErr::ResourceNotFound,
                       QStringLiteral("\"%1\": the serial device %2 does not exist. Serial ports on this system: %3. "
                                      "A port number can be mapped to a device with the setting \"ASRL<n>\" in the "
                                      "section \"%4\".")
                           .arg(r.text, path,
                                ports.isEmpty() ? QStringLiteral("none") : ports.join(QStringLiteral(", ")),
                                settingsSection()));
    }
    mPort = std::make_unique<QSerialPort>();
    mPort->setPortName(path);
    if (!mPort->open(QIODevice::ReadWrite)) {
        // Text and error code are taken before the reset destroys the object that holds them.
        const QString why = mPort->errorString();
        // Qt reports PermissionError for a port held by another process and for missing rights
        // alike, so both become ResourceBusy.
        const bool busy = mPort->error() == QSerialPort::PermissionError;
        mPort.reset();
        VisaErr::raise(busy ? VisaErr::ResourceBusy : VisaErr::ResourceNotFound,
                       QStringLiteral("\"%1\": cannot open the serial device %2 (%3).").arg(r.text, path, why));
    }
    configure(s);
}

qint64 SerialTransport::receiveBufferSize() const
{
    return mPort ? mPort->readBufferSize() : 0;
}

void SerialTransport::configure(const VisaIoSettings& s)
{
    // Without a port the call has no effect; open applies the settings it is given itself.
    if (!mPort)
        return;
    bool ok = mPort->setBaudRate(s.baudRate);
    // A data bit count outside 5 to 8 falls back to 8. The setter stands left of "&& ok", here and
    // below, so it runs even after an earlier refusal, and one refusal keeps ok false.
    ok = mPort->setDataBits(s.dataBits >= 5 && s.dataBits <= 8 ? static_cast<QSerialPort::DataBits>(s.dataBits)
                                                               : QSerialPort::Data8) && ok;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (s.parity) {
    case 1: parity = QSerialPort::OddParity; break;
    case 2: parity = QSerialPort::EvenParity; break;
    case 3: parity = QSerialPort::MarkParity; break;
    case 4: parity = QSerialPort::SpaceParity; break;
    default: break;
    }
    ok = mPort->setParity(parity) && ok;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (s.flowControl == 1)
        flow = QSerialPort::SoftwareControl;
    else if (s.flowControl == 2)
        flow = QSerialPort::HardwareControl;
    ok = mPort->setFlowControl(flow) && ok;
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    // Stop bits come in tenths: 15 is one and a half, 20 is two, and any other value means one.
    if (s.stopBits == 15)
        stop = QSerialPort::OneAndHalfStop;
    else if (s.stopBits == 20)
        stop = QSerialPort::TwoStop;
    ok = mPort->setStopBits(stop) && ok;
    // The characters of XON/XOFF flow control, which the line itself keeps.
    termios line {};
    const int fd = static_cast<int>(mPort->handle());
    // The line is rewritten only when a character differs and Qt took all the settings before.
    if (ok && ::tcgetattr(fd, &line) == 0
        && (line.c_cc[VSTART] != cc_t(s.xonChar) || line.c_cc[VSTOP] != cc_t(s.xoffChar))) {
        line.c_cc[VSTART] = cc_t(s.xonChar);
        line.c_cc[VSTOP] = cc_t(s.xoffChar);
        ok = ::tcsetattr(fd, TCSANOW, &line) == 0;
    }
    // The receive buffer holds what arrived and is not read yet (0: no limit).
    mPort->setReadBufferSize(s.receiveBufferSize > 0 ? s.receiveBufferSize : 0);
    if (!ok)
        VisaErr::raise(VisaErr::InvalidSetup, QStringLiteral("\"%1\": the serial line settings were refused (%2).")
                                                  .arg(mName, mPort->errorString()));
}

void SerialTransport::applySettings(const VisaIoSettings& s)
{
    configure(s);
}

void SerialTransport::close()
{
    if (mPort)
        mPort->close();
    mPort.reset();
}

bool SerialTransport::isOpen() const
{
    return mPort && mPort->isOpen();
}

bool SerialTransport::lostDevice() const
{
    // Qt sets ResourceError when an open device disappears. The port pointer must not be null
    // here.
    return mPort->error() == QSerialPort::ResourceError;
}

void SerialTransport::write(const QByteArray& data, bool, const Deadline& deadline)
{
    // QSerialPort::write only queues the bytes; the loop below pushes them out until none are
    // left.
    if (mPort->write(data) != data.size())
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": writing failed (%2).").arg(mName, mPort->errorString()));
    while (mPort->bytesToWrite() > 0) {
        if (deadline.expired())
            VisaErr::raiseTimeout();
        // The floor of 1 ms keeps negative slices out, because Qt takes -1 as a wait without
        // limit. A false result may only mean that the slice ran out, so the loss of the device is
        // ruled out before the wait goes on.
        if (!mPort->waitForBytesWritten(qMax(1, deadline.sliceMs()))) {
            if (lostDevice())
                VisaErr::raise(VisaErr::ConnectionLost,
                               QStringLiteral("\"%1\": the serial device went away.").arg(mName));
            if (mPort->bytesToWrite() > 0 && deadline.expired())
                VisaErr::raiseTimeout();
            if (mPort->bytesToWrite() > 0)
                deadline.pump();
        }
    }
}

VisaChunk SerialTransport::read(qsizetype maxBytes, const Deadline& deadline)
{
    VisaChunk c;
    // Bytes already buffered are returned at once, even when the deadline has expired.
    while (mPort->bytesAvailable() == 0) {
        const int wait = deadline.sliceMs();
        if (wait <= 0) {
            c.status = VisaChunk::Status::Timeout;
            return c;
        }
        if (!mPort->waitForReadyRead(wait)) {
            if (lostDevice()) {
                c.status = VisaChunk::Status::PeerClosed;
                return c;
            }
            if (mPort->bytesAvailable() == 0 && deadline.expired()) {
                c.status = VisaChunk::Status::Timeout;
                return c;
            }
            if (mPort->bytesAvailable() == 0)
                deadline.pump();
        }
    }
    // Takes what is there, up to maxBytes: with 100 asked and 12 buffered the chunk holds 12.
    c.data = mPort->read(maxBytes);
    return c;
}

qsizetype SerialTransport::bytesAvailable()
{
    if (!isOpen())
        return 0;
    int waiting = 0;
    // FIONREAD counts the bytes still in the kernel's queue, which Qt has not fetched: 10 in Qt's
    // buffer and 5 in the kernel give 15. If the request fails, only Qt's share counts.
    if (::ioctl(static_cast<int>(mPort->handle()), FIONREAD, &waiting) < 0)
        waiting = 0;
    return mPort->bytesAvailable() + waiting;
}

void SerialTransport::discardInput()
{
    if (!isOpen())
        return;
    mPort->clear(QSerialPort::Input);
    mPort->readAll();
}
