#pragma once

// Lets the window system work (input, timers, repaints, posted events) from
// inside a long operation on the GUI thread, at most once every 50 ms. An
// operation that reports many small steps (a progress mark per exchange,
// controls disabled and enabled around each refresh) keeps its windows live
// and cancellable without painting them again at every step: what changed in
// between paints at the next pump, or when the operation returns to the
// event loop.
namespace WindowPump {

// The least time between two pumps, in milliseconds.
inline constexpr int kIntervalMs = 50;

// Processes the pending events when kIntervalMs or more have passed since
// the last pump (always the first time); returns whether it did.
bool pump();

// Processes the pending events now (a step the user must see at once, a
// window just shown) and counts the interval again from there.
void pumpNow();

} // namespace WindowPump
