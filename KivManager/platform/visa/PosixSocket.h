#pragma once

#include "VisaTransport.h"

#include <QByteArray>
#include <QString>

// A blocking-free TCP client socket: every wait goes through poll() with the
// caller's deadline, connect and name lookup included.
class PosixSocket {
public:
    PosixSocket() = default;
    ~PosixSocket();
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;

    // Connects to host:port; what names the resource in error texts.
    // Throws KivError: ResourceNotFound (no such host, refused), Timeout.
    void connect(const QString& host, int port, const Deadline& deadline, const QString& what);
    void close();
    bool isOpen() const { return mFd >= 0; }
    int fd() const { return mFd; }

    // Sends everything; throws Timeout or ConnectionLost.
    void sendAll(const char* data, qsizetype size, const Deadline& deadline, const QString& what);
    // Waits for input, then reads at most maxBytes.
    VisaChunk receive(qsizetype maxBytes, const Deadline& deadline);
    // Reads exactly size bytes or fails (Timeout / PeerClosed).
    VisaChunk receiveExactly(qsizetype size, const Deadline& deadline);
    qsizetype bytesAvailable() const;
    void discardInput();

private:
    int mFd = -1;
    int mReceiveTimeoutMs = -1;   // SO_RCVTIMEO as last set
};
