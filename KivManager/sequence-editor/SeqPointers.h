#pragma once

// The editor window's mouse pointer pictures: "SELECT" (the arrow), "HAND"
// (panning), "ZOOM_UP" and "ZOOM_DN" (a magnifying glass with a plus or a
// minus, drawn here).

#include <QCursor>
#include <QString>

QCursor SeqPointer(const QString& picture);
