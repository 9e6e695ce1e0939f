/*
 * Carries a raw byte stream by handing each call to a PosixSocket, with the quoted resource name
 * kept for error texts.
 */
#include "TcpSocketTransport.h"

#include "VisaErrors.h"

int TcpSocketTransport::interfaceType() const
{
    return VisaInterface::Tcpip;
}

void TcpSocketTransport::open(const VisaResource& r, const VisaIoSettings& s, const Deadline& deadline)
{
    mWhat = QStringLiteral("\"%1\"").arg(r.text);
    mSocket.connect(r.host, r.port, deadline, mWhat);
}

// The end flag goes unused, as a TCP stream has no message end to mark.
void TcpSocketTransport::write(const QByteArray& data, bool, const Deadline& deadline)
{
    mSocket.sendAll(data.constData(), data.size(), deadline, mWhat);
}

VisaChunk TcpSocketTransport::read(qsizetype maxBytes, const Deadline& deadline)
{
    return mSocket.receive(maxBytes, deadline);
}
