#pragma once

// The phase angle of a sampled cycle, as the meter and the digitizer windows
// show it.

#include <QString>
#include <QVector>

// The angle in degrees of the first rising zero crossing of one cycle of
// samples: a sample at or above 0 after a negative one, unless the sample a
// quarter cycle later is negative again (a ripple: the search goes on after
// it). No crossing gives 0. The angle is more than -30 and at most 330
// (above 330 it is taken as negative), as text with two decimals and the
// locale's decimal sign.
QString ZeroCrossPhase(const QVector<float>& samples);
