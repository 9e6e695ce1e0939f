#pragma once

#include <QString>
#include <cstdint>

// A VISA resource name, taken apart. The grammar (letter case of the
// keywords is ignored; host names and serial numbers keep theirs):
//   TCPIP[n]::host::port::SOCKET                 raw socket
//   TCPIP[n]::host[::inst0][::INSTR]             VXI-11 (any LAN device name but hislip)
//   TCPIP[n]::host::hislip0[,port][::INSTR]      HiSLIP
//   ASRL<n>[::INSTR]                             serial port n
//   ASRL<device path>[::INSTR]                   a serial device by path
//   USB[n]::vid::pid::serial[::interface][::INSTR]  USBTMC
//   GPIB[b]::<primary>[::<secondary>][::INSTR]   GPIB through linux-gpib
struct VisaResource {
    enum class Kind { TcpSocket, Vxi11, Hislip, Serial, Usb, Gpib };

    Kind kind = Kind::TcpSocket;
    int board = 0;              // the interface number after the prefix
    QString host;               // TCPIP
    int port = 0;               // SOCKET port, or HiSLIP port (4880 by default)
    QString lanDevice;          // TCPIP INSTR: "inst0", "hislip0", "gpib0,5", ...
    int serialPort = 0;         // ASRL<n>; 0 when a device path is given
    QString serialDevice;       // ASRL with a device path
    uint16_t vendorId = 0;      // USB
    uint16_t productId = 0;
    QString serialNumber;
    int usbInterface = -1;      // -1: any
    int primaryAddress = 0;     // GPIB
    int secondaryAddress = -1;  // -1: none
    QString text;               // the name as given

    // VISA interface type: 1 GPIB, 4 serial, 6 TCPIP, 7 USB.
    int interfaceType() const;
    // The canonical spelling, e.g. "TCPIP0::127.0.0.1::5025::SOCKET".
    QString canonical() const;

    // Parses a name; throws KivError (VisaErr::InvalidResourceName) with a
    // text that names the resource and says what is wrong.
    // GPIB-VXI, VXI and RSIB names throw VisaErr::NotSupported: this system
    // has no driver for them.
    static VisaResource parse(const QString& name);
    // True when the name has the form of a VISA resource name (an interface
    // prefix followed by "::" or a serial device path), whatever its details.
    static bool looksLikeVisaName(const QString& name);
    // A resource that names a simulation file: a path ("/" or "\\" in it)
    // that is not a VISA-form name (ASRL/dev/ttyUSB0::INSTR is a serial
    // port). The one rule for the session and for display names.
    static bool isSimulationPath(const QString& name);
};
