/*
 * Implements the transport interface as a thin layer over one PosixSocket, which holds the
 * descriptor and does the waiting. open sets the quoted name that write passes on, so it comes
 * first.
 */
#pragma once

#include "PosixSocket.h"
#include "VisaTransport.h"

// TCPIP::host::port::SOCKET: a raw TCP stream.
class TcpSocketTransport : public VisaTransport {
public:
    int interfaceType() const override;
    // TCP keeps no message boundaries, so one read may return part of a reply.
    bool isStream() const override { return true; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override { mSocket.close(); }
    bool isOpen() const override { return mSocket.isOpen(); }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override { return mSocket.bytesAvailable(); }
    void discardInput() override { mSocket.discardInput(); }

private:
    PosixSocket mSocket;
    QString mWhat;   // the resource name in quotes, for error texts
};
