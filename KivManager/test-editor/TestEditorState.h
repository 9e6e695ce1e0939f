#pragma once

// The test sequence window's state that needs no widgets: its stored size
// and split share, and what the File menu and the main toolbar offer for a
// document in a given state.

#include "ShellInterfaces.h"

#include <QSize>
#include <QString>
#include <QStringList>

class TestSequenceDocument;

namespace TestEditorSettings {

// The window's design client size, in twips.
constexpr int kDesignWidth = 13845;
constexpr int kDesignHeight = 7800;
// The share of the free height the tab area gets: the default, and the range
// it is held to.
constexpr double kDefaultShare = 0.5;
constexpr double kMinShare = 0.1;
constexpr double kMaxShare = 0.9;

inline const QString& widthKey()
{
    static const QString k = QStringLiteral("Test Sequence Width");
    return k;
}
inline const QString& heightKey()
{
    static const QString k = QStringLiteral("Test Sequence Height");
    return k;
}
inline const QString& splitterKey()
{
    static const QString k = QStringLiteral("Test Sequence Splitter");
    return k;
}

// The share as stored (a number with "."): one from 0.1 to 0.9 is kept; any
// other value, or a text that is no number, gives 0.5.
double shareFromSetting(const QString& stored);
// The share as it is stored: a number with ".".
QString shareSetting(double share);
// The share the user set by moving the split: the tab area's part of both
// heights, held to 0.1..0.9. With no height to share (a window too small for
// its panels) the share stays `stored`.
double shareFromHeights(int tabAreaHeight, int lowerHeight, double stored);

// A stored width or height in twips; a text that is no number, or a size
// below one pixel, gives the design value.
int sizeFromSetting(const QString& stored, int designTwips);
// The window size in pixels from the stored texts, never larger than
// `available` (the room of the main window's area or screen); a text that
// gives no size takes the design size (twips) instead.
QSize windowSize(const QString& width, const QString& height, const QSize& available,
                 const QSize& designTwips = QSize(kDesignWidth, kDesignHeight));

} // namespace TestEditorSettings

// What the File menu and the main toolbar offer for a document.
struct TestFileMenuState {
    bool idle = true;     // no run in progress
    bool savable = false; // changed, saved before, idle
    bool invalid = false; // an error mark or an enabled invalid step (User Input steps aside)

    // `errorMarks`: the tag texts of the limits grid, the template choice
    // and the Program List label.
    static TestFileMenuState of(const TestSequenceDocument& doc, const QStringList& errorMarks);

    bool newEnabled() const { return idle; }
    bool openEnabled() const { return idle; }
    bool saveAsEnabled() const { return idle; }
    bool saveEnabled() const { return savable; }
    bool revertEnabled() const { return savable; }
    // The main toolbar's six buttons while the window is the active child.
    ToolbarSet toolbar() const;
};
