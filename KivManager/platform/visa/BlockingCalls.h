#pragma once

#include "VisaTransport.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The blocking calls of one device handle (a driver or library call that
// cannot be cut into short waits) run so that the caller's pump keeps
// running: with a pumping deadline the call runs on a worker thread while
// the caller waits in slices and runs the pump between them. When the pump
// throws (Cancel) or the deadline passes first, the call is left to end on
// the worker; the handle stays busy until it has, and the next call waits
// for that first. Without a pump, calls run on the caller's thread.
//
// A call must capture what it uses by value (handle, library entry
// points), never the transport: it may outlive it.
class BlockingCalls {
public:
    BlockingCalls() = default;
    BlockingCalls(const BlockingCalls&) = delete;
    BlockingCalls& operator=(const BlockingCalls&) = delete;

    template <typename R>
    R run(const Deadline& deadline, std::function<R()> call, const std::function<void()>& interrupt = {})
    {
        auto result = std::make_shared<std::optional<R>>();
        runJob(deadline, [result, call = std::move(call)] { result->emplace(call()); }, interrupt);
        return std::move(**result);
    }
    // Waits until a call left running has ended; throws Timeout when it has
    // not by the deadline.
    void settle(const Deadline& deadline);
    bool busy() const;
    // Runs closer at once, or on the worker once the call left running ends.
    void closeWhenIdle(std::function<void()> closer);

private:
    struct Job {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
        std::function<void()> after;   // runs on the worker once the call ended
    };
    void runJob(const Deadline& deadline, std::function<void()> work, const std::function<void()>& interrupt);
    // Waits for the job in slices with the pump; false at the deadline.
    static bool waitFor(Job& job, const Deadline& deadline);

    std::shared_ptr<Job> mLeftRunning;
};
