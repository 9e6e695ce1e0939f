#pragma once

// The operator prompt's status bar: the controller's indicator panels, as
// the Studio relays them, or, while the running test has a status text, that
// text with a progress bar.

#include "KeyedStatusBar.h"

class QProgressBar;

class PromptStatusBar : public KeyedStatusBar {
    Q_OBJECT
public:
    explicit PromptStatusBar(QWidget* parent = nullptr);

    // Copies a relayed panel's picture, bevel, enabled state, tool tip and
    // tag onto the panel of the same key (a hidden one too). A key this bar
    // lacks raises KivError to the relaying window.
    void StatusEvent(const StatusPanel& panel);
    // A text switches to the message panels (the progress bar back at its
    // minimum) and shows it; empty text switches back to the indicators.
    void StatusMessage(const QString& text);

    bool messageShown() const;
    QProgressBar* progressBar() const { return mProgress; }

private:
    void showMessagePanels(bool on);

    QProgressBar* mProgress = nullptr;
};
