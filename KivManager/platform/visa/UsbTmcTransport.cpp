#include "UsbTmcTransport.h"

#include "VisaErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QString gClassDir = QStringLiteral("/sys/class/usbmisc");
QString gDevDir = QStringLiteral("/dev");

QString readAttr(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(256)).trimmed();
}

struct UsbTmcDevice {
    QString node;       // usbtmc0
    uint16_t vendor = 0;
    uint16_t product = 0;
    QString serial;
    int interfaceNumber = -1;
};

QList<UsbTmcDevice> scan()
{
    QList<UsbTmcDevice> found;
    const QDir dir(gClassDir);
    for (const QString& node : dir.entryList({QStringLiteral("usbtmc*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        // device -> the USB interface; its parent folder is the USB device.
        const QString iface = QFileInfo(dir.filePath(node) + QStringLiteral("/device")).canonicalFilePath();
        if (iface.isEmpty())
            continue;
        const QString usbDev = QFileInfo(iface).absolutePath();
        UsbTmcDevice d;
        d.node = node;
        bool ok1 = false, ok2 = false;
        d.vendor = static_cast<uint16_t>(readAttr(usbDev + QStringLiteral("/idVendor")).toUInt(&ok1, 16));
        d.product = static_cast<uint16_t>(readAttr(usbDev + QStringLiteral("/idProduct")).toUInt(&ok2, 16));
        if (!ok1 || !ok2)
            continue;
        d.serial = readAttr(usbDev + QStringLiteral("/serial"));
        bool ok3 = false;
        const int n = readAttr(iface + QStringLiteral("/bInterfaceNumber")).toInt(&ok3, 16);
        d.interfaceNumber = ok3 ? n : -1;
        found << d;
    }
    return found;
}

} // namespace

void UsbTmcTransport::setRoots(const QString& usbmiscClassDir, const QString& devDir)
{
    gClassDir = usbmiscClassDir;
    gDevDir = devDir;
}

QString UsbTmcTransport::findDevice(const VisaResource& r)
{
    for (const UsbTmcDevice& d : scan()) {
        if (d.vendor == r.vendorId && d.product == r.productId && d.serial == r.serialNumber &&
            (r.usbInterface < 0 || r.usbInterface == d.interfaceNumber))
            return gDevDir + QLatin1Char('/') + d.node;
    }
    return QString();
}

QStringList UsbTmcTransport::findResources()
{
    QStringList list;
    for (const UsbTmcDevice& d : scan())
        list << QStringLiteral("USB0::0x%1::0x%2::%3::INSTR")
                    .arg(d.vendor, 4, 16, QLatin1Char('0'))
                    .arg(d.product, 4, 16, QLatin1Char('0'))
                    .arg(d.serial)
                    .toUpper()
                    .replace(QStringLiteral("0X"), QStringLiteral("0x"));
    return list;
}

UsbTmcTransport::~UsbTmcTransport()
{
    close();
}

int UsbTmcTransport::interfaceType() const
{
    return VisaInterface::Usb;
}

void UsbTmcTransport::open(const VisaResource& r, const VisaIoSettings& s)
{
    close();
    mName = r.text;
    const QString node = findDevice(r);
    if (node.isEmpty())
        VisaErr::raise(VisaErr::ResourceNotFound,
                       QStringLiteral("\"%1\": no USB instrument with vendor 0x%2, product 0x%3 and serial number "
                                      "\"%4\" is attached (looked for usbtmc devices in %5).")
                           .arg(r.text)
                           .arg(r.vendorId, 4, 16, QLatin1Char('0'))
                           .arg(r.productId, 4, 16, QLatin1Char('0'))
                           .arg(r.serialNumber, gClassDir));
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        VisaErr::raise(errno == EACCES || errno == EBUSY ? VisaErr::ResourceBusy : VisaErr::ResourceNotFound,
                       QStringLiteral("\"%1\": cannot open %2 (%3).")
                           .arg(r.text, node, QString::fromLocal8Bit(strerror(errno))));
    mFd = fd;
    mTimeoutMs = -1;
    setTimeout(s.timeoutMs);
}

void UsbTmcTransport::close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

void UsbTmcTransport::setTimeout(int ms)
{
    // The driver refuses timeouts below 100 ms.
    const __u32 t = static_cast<__u32>(qMax(100, ms));
    if (static_cast<int>(t) != mTimeoutMs && ::ioctl(mFd, USBTMC_IOCTL_SET_TIMEOUT, &t) == 0)
        mTimeoutMs = static_cast<int>(t);
}

void UsbTmcTransport::write(const QByteArray& data, bool end, const Deadline& deadline)
{
    setTimeout(qMax(1, deadline.remainingMsCeil()));
    const __u8 eom = end ? 1 : 0;
    ::ioctl(mFd, USBTMC_IOCTL_EOM_ENABLE, &eom);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(mFd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ETIMEDOUT)
            VisaErr::raiseTimeout();
        VisaErr::raise(errno == ENODEV ? VisaErr::ConnectionLost : VisaErr::Io,
                       QStringLiteral("\"%1\": writing failed (%2).").arg(mName, QString::fromLocal8Bit(strerror(errno))));
    }
}

VisaChunk UsbTmcTransport::read(qsizetype maxBytes, const Deadline& deadline)
{
    VisaChunk c;
    if (deadline.expired()) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    setTimeout(qMax(1, deadline.remainingMsCeil()));
    const qsizetype asked = qMax<qsizetype>(maxBytes, 1);
    QByteArray buf(asked, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(mFd, buf.data(), static_cast<size_t>(asked));
        if (n >= 0) {
            buf.truncate(n);
            c.data = buf;
            // The driver returns less than asked once the message ended.
            c.end = n < asked;
            return c;
        }
        if (errno == EINTR)
            continue;
        if (errno == ETIMEDOUT) {
            c.status = VisaChunk::Status::Timeout;
            return c;
        }
        if (errno == ENODEV) {
            c.status = VisaChunk::Status::PeerClosed;
            return c;
        }
        VisaErr::raise(VisaErr::Io,
                       QStringLiteral("\"%1\": reading failed (%2).").arg(mName, QString::fromLocal8Bit(strerror(errno))));
    }
}

std::optional<int> UsbTmcTransport::serialPoll(const Deadline& deadline)
{
    setTimeout(qMax(1, deadline.remainingMsCeil()));
    unsigned char stb = 0;
    if (::ioctl(mFd, USBTMC488_IOCTL_READ_STB, &stb) < 0) {
        if (errno == ETIMEDOUT)
            VisaErr::raiseTimeout();
        // Instruments without the USB488 status request answer "*STB?" instead.
        if (errno == EPERM || errno == ENOTTY || errno == EINVAL)
            return std::nullopt;
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": reading the status byte failed (%2).")
                                        .arg(mName, QString::fromLocal8Bit(strerror(errno))));
    }
    return stb;
}
