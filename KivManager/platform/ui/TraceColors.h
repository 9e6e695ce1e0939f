#pragma once

// The colours of the six volts and amps traces, the same in every window
// that draws them (the meter's waveforms, the transient view's traces).

#include <QColor>

// The colour of trace 0..5 (volts A, amps A, volts B, amps B, volts C,
// amps C); black for any other index.
QColor TraceColor(int index);
