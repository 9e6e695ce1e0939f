#pragma once

#include "OncRpc.h"
#include "PosixSocket.h"
#include "VisaTransport.h"

#include <QString>
#include <rpc/rpc.h>

// TCPIP::host[::inst0]::INSTR: the VXI-11 protocol, ONC RPC calls on the
// instrument's core channel (found through the host's portmapper) and its
// abort channel. Every call waits within the session's deadline, a read
// asks for at most the bytes the session has room for and refuses a reply
// that carries more, and the late reply to a call given up on (timeout,
// Cancel) is told apart by its transaction id and dropped.
class Vxi11Transport : public VisaTransport {
public:
    ~Vxi11Transport() override;

    int interfaceType() const override;
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override;
    bool isOpen() const override { return mCore.isOpen(); }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override { return 0; }
    void discardInput() override {}
    std::optional<int> serialPoll(const Deadline& deadline) override;
    bool deviceClear(const Deadline& deadline) override;
    void applySettings(const VisaIoSettings& settings) override { mSettings = settings; }

    // The most bytes one read asks for.
    static constexpr qsizetype MaxReadChunk = 1 << 20;
    // The core channel's port; 0 (the default) asks the host's portmapper.
    // Tests point the client straight at a loopback server.
    static void setCorePort(int port);

private:
    enum class Wait { Done, Timeout };
    // Sends one call on the core channel and waits for its reply, which
    // decode reads; replies to earlier calls are dropped on the way.
    Wait call(quint32 procedure, xdrproc_t args, void* argp, const Deadline& deadline,
              const std::function<bool(const QByteArray& record)>& decode);
    // call() for an exchange the instrument may still be busy with: on
    // Cancel or at the deadline it is asked to give it up. False at the
    // deadline.
    bool callOrAbort(quint32 procedure, xdrproc_t args, void* argp, const Deadline& deadline,
                     const std::function<bool(const QByteArray& record)>& decode);
    // Asks the instrument on the abort channel to end the call in progress.
    void abortCall();
    int portFromPortmapper(const VisaResource& r, const Deadline& deadline);
    [[noreturn]] void deviceError(long error, const QString& what);
    [[noreturn]] void garbled(const QString& what);

    PosixSocket mCore;
    PosixSocket mAbort;
    OncRpc::RecordReader mCoreInput{MaxReadChunk + 1024};   // the core channel's records as they arrive
    QString mName;
    QString mWhat;
    VisaIoSettings mSettings;
    long mLink = 0;
    quint32 mMaxRecvSize = 0;
    quint32 mXid = 0;
};
