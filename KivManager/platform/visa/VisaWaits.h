#pragma once

// True while the hook of any session's wait runs on this thread: code that
// the hook's event loop reaches (a timer, a queued call) sits on top of
// that wait and must not start an exchange of its own until the wait has
// ended.
bool AnyVisaWaitRunning();
