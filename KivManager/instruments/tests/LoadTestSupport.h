#pragma once

// A clock that only the panel's waits move, and the panel's events as
// text, for the load panel tests.

#include "LoadPanel.h"

#include <QCoreApplication>
#include <QStringList>

struct FakeTime {
    double now = 100.0;
    QList<double> sleeps;
    // Runs inside every wait and pump, as window work that falls into it.
    std::function<void()> during;

    std::function<double()> clock()
    {
        return [this] { return now; };
    }
    LoadPanel::Waits waits()
    {
        return {[this](double s) {
                    sleeps.append(s);
                    now += s;
                    if (during)
                        during();
                },
                [this] {
                    QCoreApplication::processEvents();
                    if (during)
                        during();
                }};
    }
};

// "state 4", "error <text>" and "refused ohms 0" lines, in order.
inline void RecordEvents(LoadPanel& panel, QStringList& into)
{
    QObject::connect(&panel, &LoadPanel::ConnectState, &panel,
                     [&into](int s) { into.append(QStringLiteral("state %1").arg(s)); });
    QObject::connect(&panel, &LoadPanel::Error, &panel, [&into](const QString& m) { into.append(QStringLiteral("error ") + m); });
    QObject::connect(&panel, &LoadPanel::inputRefused, &panel, [&into](LoadPanel::Field f, int bank) {
        into.append(QStringLiteral("refused %1 %2")
                        .arg(f == LoadPanel::Field::Ohms ? QStringLiteral("ohms") : QStringLiteral("amps"))
                        .arg(bank));
    });
}
