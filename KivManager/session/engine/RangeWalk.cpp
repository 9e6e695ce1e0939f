/*
 * Steps through the numbers one by one, calling the hooks around each read, and pumps window
 * messages after every number that does not end the walk.
 */
#include "RangeWalk.h"

#include <QCoreApplication>

RangeWalk::Result RangeWalk::run(int first, int last, bool readLast) const
{
    const int step = first <= last ? 1 : -1;
    for (int i = first;; i += step) {
        const bool here = present(i);
        if (here && reached)
            reached(i);
        const bool end = i == last;
        // At `last` the stop hook is not asked, so Last wins over a pending Escape.
        if (!readLast && (end || stop()))
            return {end ? End::Last : End::Stopped, i};
        if (here) {
            if (drop)
                drop(i);
            const bool more = read(i);
            if (!alive())
                return {End::Gone, i};
            if (!more)
                return {End::ReadEnded, i};
        }
        if (readLast && (end || stop()))
            return {end ? End::Last : End::Stopped, i};
        QCoreApplication::processEvents();
        if (!alive())
            return {End::Gone, i};
    }
}
