#pragma once

#include <QSize>
#include <utility>
#include <vector>

class QWidget;

// Where a live session window opens and where its meter opens beside it:
// the window's top-left corner stored as "Control Top" and "Control Left"
// (in twips; moved 300 twips down and right while another window sits
// there), and the meter's offset from it and its size. Both are stored when
// the window closes.
class WindowPlacement {
public:
    explicit WindowPlacement(QWidget* window) : mWindow(window) {}

    // What the window's default size is made of, in pixels.
    struct Extent {
        int tabsWidth = 0;        // every tab side by side
        int panelsWidth = 0;      // the indicator panels
        int keysWidth = 0;        // the row of front-panel keys
        QSize setup;              // the setup fields side by side
        int tabStripHeight = 0;
        int waveformsHeight = 0;  // eleven rows of waveform buttons
    };
    // Wide enough for every tab, the indicator panels beside the keys, the
    // keys and the setup fields; tall enough for the tallest pane below the
    // tabs and the menu bar; never below 6660 x 5560 twips.
    static QSize defaultSize(const Extent& e);

    // The window's frame corner, in twips, as the placement rules see it.
    int frameTopTwips() const;
    int frameLeftTwips() const;
    bool placed() const { return mPlaced; }
    // The stored corner, moved on past each of the other windows' corners
    // (top, left; in the order given) that it meets.
    void restore(const std::vector<std::pair<int, int>>& others);
    // The shown frame goes to the placement and stays inside the main window.
    void moveFrame();
    // The meter opens at its stored offset and size (back on the screen
    // when it would open off it), or to the right of the window.
    void placeMeter(QWidget* meter) const;
    // Stores the window's corner and the meter's offset and size.
    void save(QWidget* meter) const;

private:
    void set(int topTwips, int leftTwips);
    QWidget* mWindow;
    int mTopTwips = 0, mLeftTwips = 0;
    bool mPlaced = false;
};
