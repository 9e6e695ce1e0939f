/*
 * Checks how a VISA resource name is parsed, refused and told apart from a file path, without
 * opening a device. Good names go through parse() and are compared by kind, canonical spelling and
 * interface number, then must also pass looksLikeVisaName(). Bad names must throw a KivError whose
 * text says which field is wrong. The tables carry the expectations, so a new spelling needs only
 * a new row.
 */
#include "VisaErrors.h"
#include "VisaResource.h"

#include <gtest/gtest.h>

using Kind = VisaResource::Kind;

TEST(VisaResource, ParsesEveryInterfaceIgnoringKeywordCase)
{
    struct Case {
        const char* name;
        Kind kind;
        const char* canonical;
        int interfaceType;
    };
    // The canonical form fills in what the name left out: board 0, "inst0" for a bare LAN host,
    // and the closing "::INSTR". Keywords go to upper case, while host names and serial numbers
    // keep their case. USB ids come out as four hex digits, so decimal 2391 and 6037 become 0x0957
    // and 0x1795.
    const Case cases[] = {
        {"TCPIP::127.0.0.1::5025::SOCKET", Kind::TcpSocket, "TCPIP0::127.0.0.1::5025::SOCKET", 6},
        {"tcpip1::Bench-Host::5025::socket", Kind::TcpSocket, "TCPIP1::Bench-Host::5025::SOCKET", 6},
        {"TCPIP::[::1]::5025::SOCKET", Kind::TcpSocket, "TCPIP0::[::1]::5025::SOCKET", 6},
        {"TCPIP::10.1.2.3::INSTR", Kind::Vxi11, "TCPIP0::10.1.2.3::inst0::INSTR", 6},
        {"TCPIP0::10.1.2.3", Kind::Vxi11, "TCPIP0::10.1.2.3::inst0::INSTR", 6},
        {"TCPIP::host::gpib0,5::INSTR", Kind::Vxi11, "TCPIP0::host::gpib0,5::INSTR", 6},
        {"TCPIP::host::HISLIP0::instr", Kind::Hislip, "TCPIP0::host::HISLIP0::INSTR", 6},
        {"TCPIP::127.0.0.1::hislip0,4999::INSTR", Kind::Hislip, "TCPIP0::127.0.0.1::hislip0,4999::INSTR", 6},
        {"ASRL3::INSTR", Kind::Serial, "ASRL3::INSTR", 4},
        {"asrl12", Kind::Serial, "ASRL12::INSTR", 4},
        {"ASRL/dev/ttyUSB0::INSTR", Kind::Serial, "ASRL/dev/ttyUSB0::INSTR", 4},
        {"USB0::0x0957::0x1755::MY123::INSTR", Kind::Usb, "USB0::0x0957::0x1755::MY123::INSTR", 7},
        {"usb::2391::6037::abc::0::instr", Kind::Usb, "USB0::0x0957::0x1795::abc::0::INSTR", 7},
        {"GPIB0::5", Kind::Gpib, "GPIB0::5::INSTR", 1},
        {"gpib1::22::3::INSTR", Kind::Gpib, "GPIB1::22::3::INSTR", 1},
        {"GPIB::1::INSTR", Kind::Gpib, "GPIB0::1::INSTR", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VisaResource r = VisaResource::parse(QString::fromLatin1(c.name));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.canonical(), QString::fromLatin1(c.canonical));
        // The number follows the bus, not the protocol: socket, VXI-11 and HiSLIP names all give
        // 6.
        EXPECT_EQ(r.interfaceType(), c.interfaceType);
        EXPECT_TRUE(VisaResource::looksLikeVisaName(QString::fromLatin1(c.name)));
    }
    const VisaResource h = VisaResource::parse(QStringLiteral("TCPIP::h::hislip0,4999::INSTR"));
    EXPECT_EQ(h.port, 4999);
    // Without ",port" after the HiSLIP device name the port is 4880.
    EXPECT_EQ(VisaResource::parse(QStringLiteral("TCPIP::h::hislip0")).port, 4880);
    const VisaResource g = VisaResource::parse(QStringLiteral("GPIB2::7"));
    EXPECT_EQ(g.board, 2);
    EXPECT_EQ(g.primaryAddress, 7);
    // -1 means no secondary address was given; 0 could not say so, as it is a number like any
    // other.
    EXPECT_EQ(g.secondaryAddress, -1);
}

TEST(VisaResource, MalformedNamesGiveClearErrors)
{
    struct Case {
        const char* name;
        const char* mentions;
    };
    // Numbers are tried just outside their range as well as misspelt: port 0 and 70000 (the
    // highest is 65535), GPIB addresses -1 and 31.
    const Case cases[] = {
        {"", "empty"},
        {"COM1", "does not begin with TCPIP, ASRL, USB or GPIB"},
        {"TCPIP::host::70000::SOCKET", "\"70000\" is not a port number"},
        {"TCPIP::host::0::SOCKET", "\"0\" is not a port number"},
        {"TCPIP::host::x5025::SOCKET", "is not a port number"},
        {"TCPIP::::5025::SOCKET", "empty field"},
        {"TCPIP::ho st::5025::SOCKET", "not a host name"},
        {"TCPIP::host::5025", "not a LAN device name"},
        {"ASRLx::INSTR", "not a serial port number"},
        {"ASRL0::INSTR", "not a serial port number"},
        {"ASRL1::2::INSTR", "ASRL<port>::INSTR"},
        {"USB::0x12345::1::S::INSTR", "not a vendor id"},
        {"USB::0x1234::zz::S::INSTR", "not a product id"},
        {"USB::0x1234::0x1::INSTR", "USB::vendor::product::serial::INSTR"},
        {"USB::1::2::../x::INSTR", "not a serial number"},
        {"GPIB0::31", "not a primary address"},
        {"GPIB0::-1", "not a primary address"},
        {"GPIBx::1", "not a GPIB board"},
        {"GPIB0", "GPIB<board>::<address>"},
        {"GPIB0::1::40::INSTR", "not a secondary address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            VisaResource::parse(QString::fromLatin1(c.name));
            // Reached only when parse() returns; without it a wrongly accepted name would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), VisaErr::InvalidResourceName);
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.mentions))) << e.what();
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Invalid VISA resource name"))) << e.what();
        }
    }
}

TEST(VisaResource, FilePathsAreNotVisaNames)
{
    EXPECT_FALSE(VisaResource::looksLikeVisaName(QStringLiteral("/home/u/Simulate/Unit 7.mdb")));
    EXPECT_FALSE(VisaResource::looksLikeVisaName(QStringLiteral("C:\\Kiv\\Simulate\\Unit.mdb")));
    // Beginning with an interface keyword is not enough to be a VISA name.
    EXPECT_FALSE(VisaResource::looksLikeVisaName(QStringLiteral("GPIB.mdb")));
    EXPECT_TRUE(VisaResource::looksLikeVisaName(QStringLiteral("ASRL/dev/ttyS0::INSTR")));
}
