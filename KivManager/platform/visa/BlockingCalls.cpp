/*
 * Runs one blocking call at a time, on a detached worker when the deadline has a pump. Worker and
 * caller share a Job, whose mutex guards its result fields. A job given up on stays in
 * mLeftRunning, and the next runJob settles it before starting its own work.
 */
#include "BlockingCalls.h"

#include "VisaErrors.h"

#include <thread>

bool BlockingCalls::waitFor(Job& job, const Deadline& deadline)
{
    for (;;) {
        {
            std::unique_lock lock(job.m);
            if (job.cv.wait_for(lock, std::chrono::milliseconds(deadline.sliceMs()), [&] { return job.done; }))
                return true;
        }
        if (deadline.expired())
            return false;
        // The lock is released by now, so the worker can finish while the pump runs; what the pump
        // throws reaches runJob's catch.
        deadline.pump();
    }
}

bool BlockingCalls::busy() const
{
    if (!mLeftRunning)
        return false;
    std::lock_guard lock(mLeftRunning->m);
    return !mLeftRunning->done;
}

void BlockingCalls::settle(const Deadline& deadline)
{
    if (!mLeftRunning)
        return;
    if (!waitFor(*mLeftRunning, deadline))
        VisaErr::raiseTimeout();
    mLeftRunning.reset();
}

void BlockingCalls::closeWhenIdle(std::function<void()> closer)
{
    if (mLeftRunning) {
        std::unique_lock lock(mLeftRunning->m);
        if (!mLeftRunning->done) {
            // The worker sets done and takes after under this same lock, so the closer runs once:
            // there, or below when done is already set.
            mLeftRunning->after = std::move(closer);
            mLeftRunning.reset();
            return;
        }
    }
    mLeftRunning.reset();
    closer();
}

void BlockingCalls::runJob(const Deadline& deadline, std::function<void()> work, const std::function<void()>& interrupt)
{
    settle(deadline);
    if (!deadline.pumps()) {
        work();
        return;
    }
    auto job = std::make_shared<Job>();
    std::thread([job, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::function<void()> after;
        {
            std::lock_guard lock(job->m);
            job->error = error;
            job->done = true;
            after = std::move(job->after);
            job->cv.notify_all();
        }
        if (after)
            after();
    }).detach();
    bool done = false;
    try {
        done = waitFor(*job, deadline);
    } catch (...) {
        if (interrupt)
            interrupt();
        mLeftRunning = job;
        throw;
    }
    if (!done) {
        if (interrupt)
            interrupt();
        mLeftRunning = job;
        VisaErr::raiseTimeout();
    }
    // Read without the lock: waitFor saw done under it, and error was written before done.
    if (job->error)
        std::rethrow_exception(job->error);
}
