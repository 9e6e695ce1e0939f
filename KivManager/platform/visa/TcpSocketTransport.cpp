#include "TcpSocketTransport.h"

#include "VisaErrors.h"

int TcpSocketTransport::interfaceType() const
{
    return VisaInterface::Tcpip;
}

void TcpSocketTransport::open(const VisaResource& r, const VisaIoSettings& s)
{
    mName = r.text;
    mSocket.connect(r.host, r.port, Deadline(s.timeoutMs), QStringLiteral("\"%1\"").arg(r.text));
}

void TcpSocketTransport::write(const QByteArray& data, bool, const Deadline& deadline)
{
    mSocket.sendAll(data.constData(), data.size(), deadline, QStringLiteral("\"%1\"").arg(mName));
}

VisaChunk TcpSocketTransport::read(qsizetype maxBytes, const Deadline& deadline)
{
    return mSocket.receive(maxBytes, deadline);
}
