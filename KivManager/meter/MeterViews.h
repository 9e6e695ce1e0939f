#pragma once

// Installs the meter window as the meter of every session window made from
// now on.
namespace MeterViews {
void install();
}
