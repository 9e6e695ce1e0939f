/*
 * Turns a VISA resource name into checked fields and writes such fields back as text. parse()
 * trims and splits the name, picks a branch by the prefix, drops an optional INSTR tail and checks
 * what is left. Errors leave as exceptions, so a caller gets no half-filled result. VisaSession
 * chooses its transport by the kind set here, and canonical() spells out the defaults that parse()
 * filled in. The two form tests look only at the shape of a name and may accept one that parse()
 * refuses.
 */
#include "VisaResource.h"

#include "VisaErrors.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Marked noreturn so that parse() can use it as a plain guard and end on it without a return
// value; this relies on raise() throwing.
[[noreturn]] void bad(const QString& name, const QString& why)
{
    VisaErr::raise(VisaErr::InvalidResourceName,
                   QStringLiteral("Invalid VISA resource name \"%1\": %2.").arg(name, why));
}

// "", "0", "12" after an interface keyword; -1 for anything else.
int boardNumber(const QString& digits)
{
    // No digits means board 0, so "TCPIP::host" and "TCPIP0::host" name the same interface.
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    return ok && n >= 0 && n <= 9999 ? n : -1;
}

// Leaves out untouched on failure or when the value is out of range, so a default set beforehand
// survives.
bool parseInt(const QString& s, int lo, int hi, int& out)
{
    // At most nine digits: 999999999 still fits an int, so toInt() below cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(s).hasMatch())
        return false;
    const int n = s.toInt();
    if (n < lo || n > hi)
        return false;
    out = n;
    return true;
}

// USB ids: "0x1AB1", "0X1ab1" or decimal.
bool parseId(const QString& s, uint16_t& out)
{
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9A-Fa-f]{1,4}$"));
    // A decimal "6833" gives the same id as "0x1AB1". Hex without its prefix, such as "1AB1",
    // matches neither pattern and is refused.
    static const QRegularExpression dec(QStringLiteral("^[0-9]{1,5}$"));
    bool ok = false;
    uint v = 0;
    if (hex.match(s).hasMatch())
        v = s.mid(2).toUInt(&ok, 16);
    else if (dec.match(s).hasMatch())
        v = s.toUInt(&ok, 10);
    // Five decimal digits reach 99999, so the range is checked before the cast would cut the value
    // to 16 bits.
    if (!ok || v > 0xFFFF)
        return false;
    out = static_cast<uint16_t>(v);
    return true;
}

// Splits at "::", keeping a bracketed IPv6 address ("[::1]") in one piece.
QStringList splitFields(const QString& name)
{
    QStringList parts;
    QString cur;
    int depth = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A stray "]" must not take the depth below zero, or no later "::" would split. After a
        // "[" that is never closed, the rest of the name stays in one field.
        if (c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(']') && depth > 0)
            --depth;
        // "TCPIP::[::1]::5025::SOCKET" gives four fields: TCPIP, [::1], 5025 and SOCKET. Empty
        // fields are kept here for parse() to refuse.
        if (depth == 0 && c == QLatin1Char(':') && i + 1 < name.size() && name[i + 1] == QLatin1Char(':')) {
            parts << cur;
            cur.clear();
            ++i;
            continue;
        }
        cur += c;
    }
    parts << cur;
    return parts;
}

// Puts back the brackets that parse() took off. Without them the "::" inside an IPv6 address would
// be read as a field separator.
QString hostField(const QString& host)
{
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

bool validHost(const QString& h)
{
    // Names, IPv4 and IPv6 literals (the latter possibly in brackets).
    static const QRegularExpression re(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[0-9A-Za-z._:-]+)$"));
    return !h.isEmpty() && h.size() <= 253 && re.match(h).hasMatch();
}

} // namespace

int VisaResource::interfaceType() const
{
    switch (kind) {
    case Kind::TcpSocket:
    case Kind::Vxi11:
    case Kind::Hislip: return VisaInterface::Tcpip;
    case Kind::Serial: return VisaInterface::Serial;
    case Kind::Usb: return VisaInterface::Usb;
    case Kind::Gpib: return VisaInterface::Gpib;
    }
    // Stands for no known interface; VisaSession also uses 0 for a name that does not parse.
    return 0;
}

// "tcpip::dmm" comes back as "TCPIP0::dmm::inst0::INSTR". A HiSLIP port needs no field of its own,
// since lanDevice still holds it, as in "hislip0,5000".
QString VisaResource::canonical() const
{
    switch (kind) {
    case Kind::TcpSocket:
        return QStringLiteral("TCPIP%1::%2::%3::SOCKET").arg(board).arg(hostField(host)).arg(port);
    case Kind::Vxi11:
    case Kind::Hislip:
        return QStringLiteral("TCPIP%1::%2::%3::INSTR").arg(board).arg(hostField(host), lanDevice);
    case Kind::Serial:
        return serialDevice.isEmpty() ? QStringLiteral("ASRL%1::INSTR").arg(serialPort)
                                      : QStringLiteral("ASRL%1::INSTR").arg(serialDevice);
    case Kind::Usb: {
        QString s = QStringLiteral("USB%1::0x%2::0x%3::%4")
                        .arg(board)
                        .arg(vendorId, 4, 16, QLatin1Char('0'))
                        .arg(productId, 4, 16, QLatin1Char('0'))
                        .arg(serialNumber);
        // Interface 0 is a valid number, so "any" is -1 and is left out of the name.
        if (usbInterface >= 0)
            s += QStringLiteral("::%1").arg(usbInterface);
        return s + QStringLiteral("::INSTR");
    }
    case Kind::Gpib:
        return secondaryAddress >= 0
                   ? QStringLiteral("GPIB%1::%2::%3::INSTR").arg(board).arg(primaryAddress).arg(secondaryAddress)
                   : QStringLiteral("GPIB%1::%2::INSTR").arg(board).arg(primaryAddress);
    }
    return text;
}

bool VisaResource::looksLikeVisaName(const QString& name)
{
    // A serial name may end right after its port or path ("ASRL3"); the other prefixes need a
    // "::".
    static const QRegularExpression re(
        QStringLiteral("^\\s*(TCPIP[0-9]*::|GPIB[0-9]*::|USB[0-9]*::|ASRL[^:]*(::|$))"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool VisaResource::isSimulationPath(const QString& name)
{
    return (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) && !looksLikeVisaName(name);
}

VisaResource VisaResource::parse(const QString& nameIn)
{
    const QString name = nameIn.trimmed();
    if (name.isEmpty())
        bad(nameIn, QStringLiteral("the name is empty"));
    // The message quotes only the first 40 characters, to stay readable.
    if (name.size() > 512)
        bad(nameIn.left(40) + QStringLiteral("..."), QStringLiteral("the name is too long"));

    VisaResource r;
    r.text = nameIn;
    QStringList parts = splitFields(name);
    for (const QString& p : parts)
        if (p.isEmpty())
            bad(nameIn, QStringLiteral("it has an empty field"));

    // head keeps its letter case for device paths; only the prefix tests use the upper-case copy.
    const QString head = parts.first();
    const QString upperHead = head.toUpper();
    const bool endsInstr = parts.size() > 1 && parts.last().compare(QStringLiteral("INSTR"), Qt::CaseInsensitive) == 0;
    const bool endsSocket = parts.size() > 1 && parts.last().compare(QStringLiteral("SOCKET"), Qt::CaseInsensitive) == 0;

    if (upperHead.startsWith(QStringLiteral("TCPIP"))) {
        r.board = boardNumber(head.mid(5));
        if (r.board < 0)
            bad(nameIn, QStringLiteral("\"%1\" is not a TCPIP interface").arg(head));
        if (endsSocket) {
            if (parts.size() != 4)
                bad(nameIn, QStringLiteral("a socket resource is TCPIP::host::port::SOCKET"));
            r.kind = Kind::TcpSocket;
            r.host = parts[1];
            if (!parseInt(parts[2], 1, 65535, r.port))
                bad(nameIn, QStringLiteral("\"%1\" is not a port number (1 to 65535)").arg(parts[2]));
        } else {
            // INSTR is optional, so it is removed before counting: "TCPIP::dmm" and
            // "TCPIP::dmm::INSTR" both leave two fields.
            if (endsInstr)
                parts.removeLast();
            if (parts.size() < 2 || parts.size() > 3)
                bad(nameIn, QStringLiteral("an instrument resource is TCPIP::host[::device]::INSTR"));
            r.host = parts[1];
            r.lanDevice = parts.size() == 3 ? parts[2] : QStringLiteral("inst0");
            static const QRegularExpression hislip(QStringLiteral("^hislip[0-9]+(,([0-9]+))?$"),
                                                   QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression vxi(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*[0-9]*(,[0-9]+)*$"));
            // HiSLIP is tested first because "hislip0" also fits the broader VXI-11 pattern. A
            // bare number fits neither, so "TCPIP::dmm::5025" without SOCKET is refused.
            const auto hm = hislip.match(r.lanDevice);
            if (hm.hasMatch()) {
                r.kind = Kind::Hislip;
                // The default holds unless a port follows the comma: "hislip0,5000" sets 5000.
                r.port = 4880;
                if (!hm.captured(2).isEmpty() && !parseInt(hm.captured(2), 1, 65535, r.port))
                    bad(nameIn, QStringLiteral("\"%1\" is not a port number (1 to 65535)").arg(hm.captured(2)));
            } else if (vxi.match(r.lanDevice).hasMatch()) {
                r.kind = Kind::Vxi11;
            } else {
                bad(nameIn, QStringLiteral("\"%1\" is not a LAN device name").arg(r.lanDevice));
            }
        }
        if (!validHost(r.host))
            bad(nameIn, QStringLiteral("\"%1\" is not a host name or address").arg(r.host));
        // Must follow validHost(), which lets a "[" through only with its closing "]"; otherwise
        // this could cut off a real character.
        if (r.host.startsWith(QLatin1Char('[')))
            r.host = r.host.mid(1, r.host.size() - 2);
        return r;
    }

    if (upperHead.startsWith(QStringLiteral("ASRL"))) {
        r.kind = Kind::Serial;
        if (endsInstr)
            parts.removeLast();
        if (parts.size() != 1)
            bad(nameIn, QStringLiteral("a serial resource is ASRL<port>::INSTR"));
        const QString rest = head.mid(4);
        // A path leaves serialPort at 0, and canonical() then prefers serialDevice.
        if (rest.startsWith(QLatin1Char('/'))) {
            r.serialDevice = rest;
            return r;
        }
        if (!parseInt(rest, 1, 9999, r.serialPort))
            bad(nameIn, QStringLiteral("\"%1\" is not a serial port number").arg(rest));
        return r;
    }

    if (upperHead.startsWith(QStringLiteral("USB"))) {
        r.kind = Kind::Usb;
        r.board = boardNumber(head.mid(3));
        if (r.board < 0)
            bad(nameIn, QStringLiteral("\"%1\" is not a USB interface").arg(head));
        if (endsInstr)
            parts.removeLast();
        // Four fields are the prefix, vendor, product and serial number; a fifth is the interface
        // number.
        if (parts.size() != 4 && parts.size() != 5)
            bad(nameIn, QStringLiteral("a USB resource is USB::vendor::product::serial::INSTR"));
        if (!parseId(parts[1], r.vendorId))
            bad(nameIn, QStringLiteral("\"%1\" is not a vendor id").arg(parts[1]));
        if (!parseId(parts[2], r.productId))
            bad(nameIn, QStringLiteral("\"%1\" is not a product id").arg(parts[2]));
        r.serialNumber = parts[3];
        static const QRegularExpression serialRe(QStringLiteral("^[\\x21-\\x7E]{1,128}$"));
        if (!serialRe.match(r.serialNumber).hasMatch() || r.serialNumber.contains(QLatin1Char('/')))
            bad(nameIn, QStringLiteral("\"%1\" is not a serial number").arg(r.serialNumber));
        if (parts.size() == 5 && !parseInt(parts[4], 0, 255, r.usbInterface))
            bad(nameIn, QStringLiteral("\"%1\" is not an interface number").arg(parts[4]));
        return r;
    }

    // Buses of the VISA standard that this system has no driver for.
    for (const char* bus : {"GPIB-VXI", "VXI", "RSIB"})
        if (upperHead.startsWith(QLatin1String(bus)))
            VisaErr::raise(VisaErr::NotSupported,
                           QStringLiteral("\"%1\": %2 resources are not available on this system.")
                               .arg(nameIn, QLatin1String(bus)));

    // Has to come after the check for unsupported buses: "GPIB-VXI0::9" also starts with GPIB and
    // would fail here as a bad board number instead of NotSupported.
    if (upperHead.startsWith(QStringLiteral("GPIB"))) {
        r.kind = Kind::Gpib;
        r.board = boardNumber(head.mid(4));
        if (r.board < 0)
            bad(nameIn, QStringLiteral("\"%1\" is not a GPIB board").arg(head));
        if (endsInstr)
            parts.removeLast();
        if (parts.size() != 2 && parts.size() != 3)
            bad(nameIn, QStringLiteral("a GPIB resource is GPIB<board>::<address>[::INSTR]"));
        if (!parseInt(parts[1], 0, 30, r.primaryAddress))
            bad(nameIn, QStringLiteral("\"%1\" is not a primary address (0 to 30)").arg(parts[1]));
        // Without a third field secondaryAddress stays -1, since 0 is a valid secondary address.
        if (parts.size() == 3 && !parseInt(parts[2], 0, 31, r.secondaryAddress))
            bad(nameIn, QStringLiteral("\"%1\" is not a secondary address (0 to 31)").arg(parts[2]));
        return r;
    }

    bad(nameIn, QStringLiteral("it does not begin with TCPIP, ASRL, USB or GPIB"));
}
