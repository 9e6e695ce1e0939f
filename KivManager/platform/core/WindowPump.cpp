#include "WindowPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace WindowPump {

namespace {
// Expired at first, so the first call pumps.
QDeadlineTimer& nextPump()
{
    static QDeadlineTimer next(0);
    return next;
}
} // namespace

bool pump()
{
    if (!nextPump().hasExpired())
        return false;
    pumpNow();
    return true;
}

void pumpNow()
{
    // A pump asked for from inside this one (a handler that runs a step of
    // its own) waits too; the time counts again from the end of this pump,
    // so a pump that took long (a big repaint) is not followed by another
    // at once.
    QDeadlineTimer& next = nextPump();
    next.setRemainingTime(kIntervalMs);
    QCoreApplication::processEvents();
    next.setRemainingTime(kIntervalMs);
}

} // namespace WindowPump
