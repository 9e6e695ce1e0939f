/*
 * Repeats status, pump and poll in that order, testing the limit and Cancel at the start of each
 * pass.
 */
#include "ZadShutdownWait.h"

double ZadShutdownWait::run()
{
    const double t0 = clock.seconds();
    do {
        const double elapsed = clock.seconds() - t0;
        if (elapsed >= limit() + 5 || cancelled())
            break;
        status(elapsed);
        pump();
        poll();
        if (!shutdown())
            clock.pause(1);
    } while (!shutdown());
    return clock.seconds() - t0;
}
