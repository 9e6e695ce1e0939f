#pragma once

#include "SessionPage.h"

#include <vector>

class QGridLayout;
class QPushButton;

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

    QWidget* fraWaveButtons = nullptr;
    std::vector<QPushButton*> optWave;
    QWidget* graph = nullptr;

signals:
    // The user pressed the button of that waveform (counting from 0).
    void waveformClicked(int index);

private:
    QGridLayout* mButtons = nullptr;
};
