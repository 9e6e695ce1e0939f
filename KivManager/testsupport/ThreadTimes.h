#pragma once

#include <QtGlobal>

// Milliseconds the calling thread has run on a CPU and has waited for one
// while ready to run (0 where the kernel does not say). Tests that time how
// long the event loop sat still take these out: a thread that computed or
// waited for a CPU on a loaded machine was not blocked.
struct ThreadTimes {
    qint64 running = 0;
    qint64 queued = 0;
};
ThreadTimes threadTimes();
