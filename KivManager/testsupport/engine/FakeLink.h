#pragma once

#include "KivError.h"
#include "SessionLink.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

// A controller session that records what the window writes and answers
// from a queue; a command listed in failOn fails with a controller error.
class FakeLink : public SessionLink {
public:
    QStringList written;
    std::deque<QString> replies;
    QStringList failOn;

    // Runs inside every Wr, after it was recorded (a user acting meanwhile).
    std::function<void(const QString&)> onWrite;
    // The failure of a command in failOn: a controller error, or a
    // controller that stayed silent (silent() true afterwards).
    bool failSilently = false;
    bool silentNow = false;
    QStringList raw;   // what went out through WrRaw

    void Wr(const QString& c) override
    {
        written << c;
        if (onWrite)
            onWrite(c);
        silentNow = false;
        if (failOn.contains(c)) {
            silentNow = failSilently;
            if (failSilently)
                throw KivError(30521, QStringLiteral("VISA"), QStringLiteral("Timeout expired before operation completed."));
            throw KivError(-10, QStringLiteral("Wr"), QStringLiteral("Unable to get status byte"));
        }
    }
    bool silent() const override { return silentNow; }
    QString Rd() override
    {
        if (replies.empty())
            throw KivError(-11, QStringLiteral("Rd"), QStringLiteral("Timeout"));
        QString r = replies.front();
        replies.pop_front();
        return r;
    }
    std::function<void(const QString&)> onRaw;
    void WrRaw(const QString& c) override
    {
        written << c;
        raw << c;
        if (onRaw)
            onRaw(c);
    }
    QList<int> interpreted;
    int remotePolls = 0;
    bool trigger = true;
    void InterpretSTB(int stb, long, const QString&) override { interpreted << stb; }
    std::function<void()> onRemoteStatus;
    void RemoteStatus(bool, bool) override
    {
        ++remotePolls;
        if (onRemoteStatus)
            onRemoteStatus();
    }
    bool answersTrigger() const override { return trigger; }
};
