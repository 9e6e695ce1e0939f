#pragma once

#include "SessionPage.h"

#include <QPixmap>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class WaveGraph;

// The Waveforms page: one button per waveform of the selected bank, two to
// a row, and the graph of the waveform whose button is down.
class WaveformsPage : public SessionPage {
    Q_OBJECT
public:
    explicit WaveformsPage(QWidget* parent = nullptr);

    // Makes count buttons "1" to count (at least one); the first is down
    // when firstDown.
    void setWaveformCount(int count, bool firstDown);
    // The index of the button that is down, or -1.
    int checkedWaveform() const;
    // Presses one button (the others are released).
    void pressWaveform(int index);
    // Fills the bank list with "1" to count; with more than one bank the
    // list and its label show below the buttons, else both are hidden.
    void setBanks(int count);
    // Selects a bank by its index in the list; an index outside the list
    // changes nothing.
    void selectBank(int index);

    // A button's thumbnails for its released and pressed states, as `draw`
    // makes them (released first). The button shows at once; while the page
    // is not on screen (hidden, or in a window that is) the drawing waits
    // until it shows (a later call for the same button replaces a drawing
    // still waiting), so a window opened on another page, or one that works
    // unseen as another window's engine, draws no thumbnails nobody sees.
    using ButtonPictures = std::function<std::pair<QPixmap, QPixmap>()>;
    void setButtonPictures(int index, ButtonPictures draw);
    // Switches one button without telling anyone. While the buttons are not
    // exclusive several can be down at once (a walk over a range).
    void setButtonOn(int index, bool on);
    void setExclusive(bool exclusive);
    // The height the page needs for the most buttons a controller has (22,
    // eleven rows) with the bank list below them.
    int designedHeight() const;

    QWidget* fraWaveButtons = nullptr;
    std::vector<QPushButton*> optWave;
    WaveGraph* waveGraph = nullptr;
    QWidget* graph = nullptr;   // the graph as a widget
    // The graph's popup menu "Cursor", "Default", "Zoom Rect", "Pan".
    QMenu* mnuWaveform = nullptr;
    QAction* mnuWaveformCursor = nullptr;
    QAction* mnuWaveformDefault = nullptr;
    QAction* mnuWaveformZoom = nullptr;
    QAction* mnuWaveformPan = nullptr;
    QComboBox* cboViewBank = nullptr;
    QLabel* lblBank = nullptr;  // lbl(39) "Bank:"

signals:
    // The user pressed the button of that waveform (counting from 0).
    void waveformClicked(int index);
    // A mouse button went down on a waveform button. A handler that sets
    // *consumed keeps the press from the button.
    void buttonMouseDown(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool* consumed);
    // A mouse button came up on a waveform button (globalPos: where).
    void buttonMouseUp(int index, Qt::MouseButton button, const QPoint& globalPos);
    // Ctrl+A (alt: with Alt) on the page.
    void selectAllWaveforms(bool alt);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void drawWaitingPictures();

    QGridLayout* mButtons = nullptr;
    // Thumbnails that wait for the page to show, by button.
    std::vector<ButtonPictures> mWaitingPictures;
};
