/*
 * Reads the calling thread's scheduler figures from Linux.
 */
#include "ThreadTimes.h"

#include <QFile>
#include <QList>

ThreadTimes threadTimes()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = f.readAll().split(' ');
    if (fields.size() < 2)
        return {};
    // The kernel counts in nanoseconds: 2500000 becomes 2 ms.
    return {fields[0].toLongLong() / 1000000, fields[1].toLongLong() / 1000000};
}
