/*
 * Sleeps the calling thread; negative values must not reach the unsigned cast.
 */
#include "ZadMonotonicClock.h"

#include <QThread>

void ZadMonotonicClock::pause(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}
