/*
 * Talks to USB instruments through the character devices of the Linux usbtmc driver. A scan of
 * sysfs finds the node that fits a resource, and open takes a descriptor on it. Each transfer,
 * status poll and clear first goes through prepare, which lets an earlier call end and sets the
 * driver's time-out, and then runs its blocking call through mCalls with a cancel action. These
 * calls capture what they need by value and hand error codes back as results, so they touch no
 * member and the calling method does the raising.
 */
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

// Both roots are shared by all transports in the process; setRoots changes them for later scans
// and opens.
QString gClassDir = QStringLiteral("/sys/class/usbmisc");
QString gDevDir = QStringLiteral("/dev");

QString readAttr(const QString& path)
{
    QFile f(path);
    // An unreadable attribute gives an empty string, on which the number conversions in scan fail.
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
        // The canonical path is empty when the link does not resolve, for instance because the
        // device was just unplugged.
        if (iface.isEmpty())
            continue;
        const QString usbDev = QFileInfo(iface).absolutePath();
        UsbTmcDevice d;
        d.node = node;
        bool ok1 = false, ok2 = false;
        // sysfs writes the ids as hex digits without a prefix: "1234" gives 0x1234, which is 4660.
        d.vendor = static_cast<uint16_t>(readAttr(usbDev + QStringLiteral("/idVendor")).toUInt(&ok1, 16));
        d.product = static_cast<uint16_t>(readAttr(usbDev + QStringLiteral("/idProduct")).toUInt(&ok2, 16));
        // Without both ids the device cannot be matched and is dropped; a missing serial number
        // only leaves that field empty.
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
        // The first match wins. A negative usbInterface accepts any interface, while a wanted
        // number of 0 or more never matches a device whose own number could not be read and is
        // held as -1.
        if (d.vendor == r.vendorId && d.product == r.productId && d.serial == r.serialNumber &&
            (r.usbInterface < 0 || r.usbInterface == d.interfaceNumber))
            return gDevDir + QLatin1Char('/') + d.node;
    }
    return QString();
}

QStringList UsbTmcTransport::findResources()
{
    QStringList list;
    // toUpper also changes the prefix of the ids, so "0x" is put back at the end: ids 1234 and
    // abcd with serial SN1 give "USB0::0x1234::0xABCD::SN1::INSTR".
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

void UsbTmcTransport::open(const VisaResource& r, const VisaIoSettings& s, const Deadline& deadline)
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
    // O_CLOEXEC keeps the descriptor out of programs started by this process.
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        VisaErr::raise(errno == EACCES || errno == EBUSY ? VisaErr::ResourceBusy : VisaErr::ResourceNotFound,
                       QStringLiteral("\"%1\": cannot open %2 (%3).")
                           .arg(r.text, node, QString::fromLocal8Bit(strerror(errno))));
    mFd = fd;
    // No clamped time-out equals -1, so the new descriptor gets its value from the driver request
    // even if the previous one had the same.
    mTimeoutMs = -1;
    setTimeout(s.timeoutMs);
}

void UsbTmcTransport::close()
{
    if (mFd >= 0) {
        // A call left running (Cancel) finishes first; the device is closed
        // after it.
        const int fd = mFd;
        // The descriptor is captured by value because mFd is reset right after, possibly before
        // the close runs.
        mCalls.closeWhenIdle([fd] { ::close(fd); });
    }
    mFd = -1;
}

void UsbTmcTransport::setTimeout(int ms)
{
    // The driver refuses timeouts below 100 ms.
    const __u32 t = static_cast<__u32>(qMax(100, ms));
    // An unchanged value costs no driver call. Only an accepted value is remembered, so a refused
    // one is tried again next time.
    if (static_cast<int>(t) != mTimeoutMs && ::ioctl(mFd, USBTMC_IOCTL_SET_TIMEOUT, &t) == 0)
        mTimeoutMs = static_cast<int>(t);
}

void UsbTmcTransport::prepare(const Deadline& deadline)
{
    // One call at a time on the device: a call left running ends first.
    mCalls.settle(deadline);
    // Taken after settle, so that the time spent waiting there is already off the remainder. With
    // 30 ms left the driver still gets its minimum of 100 ms.
    setTimeout(qMax(1, deadline.remainingMsCeil()));
}

std::function<void()> UsbTmcTransport::interrupt() const
{
    // The driver ends a transfer in progress at once and cleans up after it.
    const int fd = mFd;
    // Holds the descriptor and not the object, so it reads no member when it runs. Cleanup follows
    // only if the driver accepted the cancel.
    return [fd] {
        if (::ioctl(fd, USBTMC_IOCTL_CANCEL_IO) == 0)
            ::ioctl(fd, USBTMC_IOCTL_CLEANUP_IO);
    };
}

void UsbTmcTransport::write(const QByteArray& data, bool end, const Deadline& deadline)
{
    prepare(deadline);
    // Tells the driver whether the coming write ends the message; with 0 the instrument expects
    // more data to follow. It has to be set before the write starts.
    const __u8 eom = end ? 1 : 0;
    ::ioctl(mFd, USBTMC_IOCTL_EOM_ENABLE, &eom);
    const int fd = mFd;
    // The lambda returns errno as its result because errno belongs to the thread that made the
    // call, which may be a worker. Its own copy of data keeps the bytes alive for as long as the
    // call runs.
    const int err = mCalls.run<int>(
        deadline,
        [fd, data] {
            qsizetype done = 0;
            while (done < data.size()) {
                // The driver may take only a part: if 2048 of 5000 bytes went out, the next call
                // starts at offset 2048 with 2952 left. Empty data makes no call at all.
                const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
                if (n > 0)
                    done += n;
                else if (!(n < 0 && errno == EINTR))
                    return n < 0 ? errno : EIO;
            }
            return 0;
        },
        interrupt());
    if (err == 0)
        return;
    if (err == ETIMEDOUT)
        VisaErr::raiseTimeout();
    VisaErr::raise(err == ENODEV ? VisaErr::ConnectionLost : VisaErr::Io,
                   QStringLiteral("\"%1\": writing failed (%2).").arg(mName, QString::fromLocal8Bit(strerror(err))));
}

VisaChunk UsbTmcTransport::read(qsizetype maxBytes, const Deadline& deadline)
{
    VisaChunk c;
    // Checked before prepare, which would otherwise grant the driver at least 100 ms more.
    if (deadline.expired()) {
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    // A count of 0 or less becomes 1, so the buffer size stays valid.
    const qsizetype asked = qMax<qsizetype>(maxBytes, 1);
    const int fd = mFd;
    struct Read {
        int err = 0;
        QByteArray buf;
    };
    Read r;
    try {
        prepare(deadline);
        r = mCalls.run<Read>(
            deadline,
            [fd, asked] {
                Read r;
                r.buf = QByteArray(asked, Qt::Uninitialized);
                for (;;) {
                    const ssize_t n = ::read(fd, r.buf.data(), static_cast<size_t>(asked));
                    if (n >= 0) {
                        // Cuts off the tail that the driver did not fill, since the buffer starts
                        // uninitialized.
                        r.buf.truncate(n);
                        return r;
                    }
                    if (errno != EINTR) {
                        r.err = errno;
                        r.buf.clear();
                        return r;
                    }
                }
            },
            interrupt());
    } catch (const KivError& e) {
        // A time-out of a read is a status and not an exception, so one thrown while preparing or
        // waiting is turned into the chunk's status. Other errors go on to the caller.
        if (e.number() != VisaErr::Timeout)
            throw;
        c.status = VisaChunk::Status::Timeout;
        return c;
    }
    switch (r.err) {
    case 0:
        // With 1024 bytes asked, 200 received set end to true; a full 1024 leave it false, since
        // more may follow.
        c.data = r.buf;
        // The driver returns less than asked once the message ended.
        c.end = r.buf.size() < asked;
        return c;
    case ETIMEDOUT:
        c.status = VisaChunk::Status::Timeout;
        return c;
    // A device that is gone is reported by status here, whereas write raises ConnectionLost for
    // it.
    case ENODEV:
        c.status = VisaChunk::Status::PeerClosed;
        return c;
    default:
        VisaErr::raise(VisaErr::Io,
                       QStringLiteral("\"%1\": reading failed (%2).").arg(mName, QString::fromLocal8Bit(strerror(r.err))));
    }
}

// An empty result means that the driver or instrument does not offer the status request; a
// time-out and other failures are thrown.
std::optional<int> UsbTmcTransport::serialPoll(const Deadline& deadline)
{
    prepare(deadline);
    const int fd = mFd;
    struct Poll {
        int rc = 0;
        int err = 0;
        unsigned char stb = 0;
    };
    const Poll p = mCalls.run<Poll>(
        deadline,
        [fd] {
            Poll p;
            p.rc = ::ioctl(fd, USBTMC488_IOCTL_READ_STB, &p.stb);
            // errno is saved inside the call, on the thread that made it, and only when the
            // request failed.
            p.err = p.rc < 0 ? errno : 0;
            return p;
        },
        interrupt());
    if (p.rc < 0) {
        if (p.err == ETIMEDOUT)
            VisaErr::raiseTimeout();
        // Instruments without the USB488 status request answer "*STB?" instead.
        if (p.err == EPERM || p.err == ENOTTY || p.err == EINVAL)
            return std::nullopt;
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": reading the status byte failed (%2).")
                                        .arg(mName, QString::fromLocal8Bit(strerror(p.err))));
    }
    // The byte is unsigned, so a status of 0x90 comes back as 144 and not as a negative number.
    return p.stb;
}

// Returns false only where the clear request is not available; a time-out or another failure is
// thrown, so true means that the driver carried it out.
bool UsbTmcTransport::deviceClear(const Deadline& deadline)
{
    prepare(deadline);
    const int fd = mFd;
    struct Clear {
        int rc = 0;
        int err = 0;
    };
    const Clear c = mCalls.run<Clear>(
        deadline,
        [fd] {
            Clear c;
            c.rc = ::ioctl(fd, USBTMC_IOCTL_CLEAR);
            c.err = c.rc < 0 ? errno : 0;
            return c;
        },
        interrupt());
    if (c.rc < 0) {
        if (c.err == ETIMEDOUT)
            VisaErr::raiseTimeout();
        // A device node that is no USBTMC device (or a driver without the
        // request): no device clear here.
        if (c.err == EPERM || c.err == ENOTTY || c.err == EINVAL)
            return false;
        VisaErr::raise(VisaErr::Io, QStringLiteral("\"%1\": device clear failed (%2).")
                                        .arg(mName, QString::fromLocal8Bit(strerror(c.err))));
    }
    return true;
}
