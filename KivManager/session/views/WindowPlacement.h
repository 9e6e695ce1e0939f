#pragma once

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
