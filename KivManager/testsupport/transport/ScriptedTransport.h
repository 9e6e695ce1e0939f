#pragma once

#include "VisaTransport.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

// A scripted instrument for tests: it records every message written and
// answers from a script. Messages arrive whole (the session joins the
// pieces written without END), exactly as written, with no terminator.
// With nothing to read, a read times out at once, without waiting, unless
// waitsWhenSilent is set.
class ScriptedTransport : public VisaTransport {
public:
    explicit ScriptedTransport(int interfaceType = 1 /* GPIB */);

    // What the test sees.
    QStringList writes;            // every message, in order
    QList<int> readTimeouts;       // the session's timeout at every read
    int opens = 0;

    // Answers: a reply for a message as written (exact match), or the
    // handler, which may queue replies itself.
    QMap<QString, QString> replies;
    std::function<void(const QString& message)> onMessage;
    // Queues input; each reply is one message with END.
    void queueReply(const QString& reply);
    // Serial-poll answers; with none queued and pollable() true a poll times
    // out. pollable() false makes the session ask "*STB?" instead.
    std::deque<int> pollReplies;
    void setPollable(bool on) { mPollable = on; }
    // Fail the next open with this error text.
    QString failOpen;
    // A read with nothing to give waits until its deadline, running the
    // pump, as a silent instrument does (else it times out at once).
    bool waitsWhenSilent = false;

    int interfaceType() const override { return mInterfaceType; }
    bool isStream() const override { return false; }
    void open(const VisaResource& resource, const VisaIoSettings& settings, const Deadline& deadline) override;
    void close() override { mOpen = false; }
    bool isOpen() const override { return mOpen; }
    void write(const QByteArray& data, bool end, const Deadline& deadline) override;
    VisaChunk read(qsizetype maxBytes, const Deadline& deadline) override;
    qsizetype bytesAvailable() override;
    void discardInput() override { mInput.clear(); }
    std::optional<int> serialPoll(const Deadline& deadline) override;
    void applySettings(const VisaIoSettings& settings) override { mSettings = settings; }

private:
    int mInterfaceType;
    bool mOpen = false;
    bool mPollable = true;
    VisaIoSettings mSettings;
    std::deque<QByteArray> mInput;
};
