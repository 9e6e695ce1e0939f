#pragma once

// The zoom tool's mouse pointer over a graph: a magnifier with "+" (in) or
// "-" (out), its hot spot in the middle of the lens.

#include <QCursor>

QCursor zoomPointer(bool out);
