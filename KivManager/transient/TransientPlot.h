#pragma once

// The simulated output voltage over a time window, rebuilt from a
// TransientModel's rows and waveform cache, and the time window itself
// (start, width, 1-2-5 steps, zoom, pan, selection). Plain functions and
// values: the window draws what they compute.

#include <array>
#include <vector>

class TransientModel;

namespace Transient {

constexpr int kMaxPoints = 1000;
constexpr double kMinWidth = 0.000001;
constexpr double kMaxWidth = 10000000;
constexpr double kMinStart = -10;
constexpr double kMaxStart = 100;
constexpr double kCursorFar = 1000000;

struct Plot {
    // One array per simulated phase (line-to-line values when lineToLine).
    std::array<std::vector<float>, 3> points;
    int phases = 0;          // arrays in use: 1 or 3; 0 when no program is shown
    double start = 0;        // time of point 0
    double dt = 0;           // seconds between points
    bool envelope = false;   // fewer than four points per cycle: max/min alternate
    bool lineToLine = false;
    double voltsLimit = 1;   // the volts axis runs from -limit to limit
    // The length of a cycle at each point, in seconds (0 where the waveform
    // stands still).
    std::vector<float> period;
};

// The walk over the rows from `start` for `width` seconds: at most 1000
// points per phase, point i at start + i * width / 1000. `lineToLine`
// shows A-B, B-C, C-A for a three-phase program. A plot with no points
// (phases 0) means nothing to draw.
Plot simulate(const TransientModel& model, double start, double width, bool lineToLine);

// The volts axis limit for a peak: the next 1-2-5 value at or above it.
double voltsAxisLimit(double peak);

// The 1-2-5 series step from `value`, down when direction < 0, else up.
// 0 (or anything not above 0) stays as it is.
double stepTimeSpan(double value, int direction);

// The start moved a quarter width down (direction < 0) or up; a move that
// lands within a quarter width of 0 lands on 0.
double stepTimeStart(double start, double width, int direction);

// The row under time x: the table row and the cursor span, as a select
// click makes them. `found` false: x lies after the last row.
struct Selection {
    bool found = false;
    int gridRow = 0;
    double left = 0;
    double right = 0;
};
Selection selectAt(const TransientModel& model, double x, double dt);

} // namespace Transient
