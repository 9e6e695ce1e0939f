#include "WindowPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace WindowPump {

bool pump()
{
    // Expired at first, so the first call pumps.
    static QDeadlineTimer next(0);
    if (!next.hasExpired())
        return false;
    // A pump asked for from inside this one (a handler that runs a step of
    // its own) waits too; the time counts again from the end of this pump,
    // so a pump that took long (a big repaint) is not followed by another
    // at once.
    next.setRemainingTime(kIntervalMs);
    QCoreApplication::processEvents();
    next.setRemainingTime(kIntervalMs);
    return true;
}

} // namespace WindowPump
