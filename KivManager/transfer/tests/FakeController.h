#pragma once

// A scripted controller for the reading steps: a clsKiv on a VISA session
// whose transport answers from a table. Commands written with the status
// check (";*STB?" appended) are recorded without it and answered with the
// status byte 0; queries are answered from `answers` by the exact text
// written, or by `handler`; a query without an answer times out.

#include "ScriptedTransport.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class FakeController {
public:
    FakeController()
    {
        transport = std::make_shared<ScriptedTransport>();
        transport->onMessage = [this](const QString& m) { onMessage(m); };
        visa.setTransport(transport);
        kiv.Init(&visa);
        kiv.rsrcName(QStringLiteral("GPIB0::5"));
        kiv.OpenRsrc();
    }

    // Every text written, in order: commands without the status query,
    // queries as written.
    QStringList sent;
    // Commands only (no queries).
    QStringList commands;
    QMap<QString, QString> answers;
    // Answers a query that `answers` lacks; nullopt: no answer.
    std::function<std::optional<QString>(const QString& query)> handler;
    // Commands that the controller refuses (status byte 4, then the error).
    QStringList refused;

    VisaSession visa;
    clsKiv kiv;
    std::shared_ptr<ScriptedTransport> transport;

    bool wasSent(const QString& text) const { return sent.contains(text); }
    int count(const QString& text) const { return int(sent.count(text)); }

private:
    void onMessage(const QString& m)
    {
        const QString stb = QStringLiteral(";*STB?");
        if (m == QLatin1String("*STB?")) {
            sent.append(QStringLiteral("~"));
            transport->queueReply(QStringLiteral("0"));
            return;
        }
        if (m == QLatin1String(":SYST:ERR?") && mPendingError) {
            mPendingError = false;
            sent.append(m);
            transport->queueReply(QStringLiteral("-221,\"Settings conflict\""));
            return;
        }
        if (m.endsWith(stb)) {
            const QString c = m.left(m.size() - stb.size());
            sent.append(c);
            commands.append(c);
            if (refused.contains(c)) {
                mPendingError = true;
                transport->queueReply(QStringLiteral("4"));
            } else {
                transport->queueReply(QStringLiteral("0"));
            }
            return;
        }
        sent.append(m);
        if (answers.contains(m)) {
            transport->queueReply(answers.value(m));
            return;
        }
        if (handler)
            if (auto r = handler(m))
                transport->queueReply(*r);
    }

    bool mPendingError = false;
};
