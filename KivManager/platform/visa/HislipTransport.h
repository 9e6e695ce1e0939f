#pragma once

#include "PosixSocket.h"
#include "VisaTransport.h"

#include <QString>

// TCPIP::host::hislip0[,port]::INSTR: the HiSLIP protocol (IVI-6.1) over
// its synchronous and asynchronous TCP channels. Data goes as Data/DataEnd
// messages on the synchronous channel; the status byte is asked for with
// AsyncStatusQuery on the asynchronous one.
class HislipTransport : public VisaTransport {
public:
    int interfaceType() const override;
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override;
    bool isOpen() const override { return mSync.isOpen(); }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override;
    void discardInput() override;
    std::optional<int> serialPoll(const Deadline& deadline) override;
    bool deviceClear(const Deadline& deadline) override;

    // Message types used here.
    enum : quint8 {
        Initialize = 0,
        InitializeResponse = 1,
        FatalError = 2,
        Error = 3,
        Data = 6,
        DataEnd = 7,
        DeviceClearComplete = 8,
        DeviceClearAcknowledge = 9,
        AsyncInitialize = 17,
        AsyncInitializeResponse = 18,
        AsyncStatusQuery = 21,
        AsyncStatusResponse = 22,
        AsyncDeviceClear = 19,
        AsyncDeviceClearAcknowledge = 23,
    };
    struct Header {
        quint8 type = 0;
        quint8 control = 0;
        quint32 parameter = 0;
        quint64 length = 0;
    };
    static QByteArray encode(quint8 type, quint8 control, quint32 parameter, const QByteArray& payload = {});
    // Parses the 16-byte header; false when it is not a HiSLIP header.
    static bool decode(const QByteArray& bytes, Header& h);

    // The largest payload accepted from an instrument.
    static constexpr quint64 MaxPayload = 16u << 20;

private:
    // Reads one message from a channel; the payload is read in full. Bytes
    // of a message that a timeout cut off stay in the channel's buffer, so
    // the next read goes on with the same message.
    VisaChunk readMessage(PosixSocket& channel, QByteArray& buffer, const Deadline& deadline, Header& h);

    PosixSocket mSync;
    PosixSocket mAsync;
    QByteArray mSyncBuffer;    // received, not yet taken as a whole message
    QByteArray mAsyncBuffer;
    QString mName;
    QString mWhat;
    quint32 mMessageId = 0xFFFFFF00u;
    quint32 mLastSentId = 0xFFFFFF00u;
    bool mReplyDelivered = false;   // a DataEnd came since the last status query
    int mStatusAnswersOwed = 0;     // status queries sent whose answer was not read
};
