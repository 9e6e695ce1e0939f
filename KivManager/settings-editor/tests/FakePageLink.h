#pragma once

#include "KivError.h"
#include "PageLink.h"
#include "ProgramValues.h"

#include <QStringList>
#include <deque>

// A controller that records what is written and answers from a queue. A
// command in failOn is refused (a controller error after the write); an
// empty queue is a controller that stays silent (a timeout).
class FakePageLink : public PageLink {
public:
    QStringList written;
    QStringList raw;
    std::deque<QString> replies;
    QStringList failOn;

    void Wr(const QString& c) override
    {
        SetLastWrittenCommand(c);
        written << c;
        if (failOn.contains(c))
            throw KivError(-10, QStringLiteral("Wr"), QStringLiteral("KIV Reports: -222,\"Data out of range\""));
    }
    QString Rd() override
    {
        if (replies.empty())
            throw KivError(-11, QStringLiteral("Rd"), QStringLiteral("Timeout expired before operation completed."));
        QString r = replies.front();
        replies.pop_front();
        return r;
    }
    void WrRaw(const QString& c) override
    {
        SetLastWrittenCommand(c);
        written << c;
        raw << c;
    }
};
