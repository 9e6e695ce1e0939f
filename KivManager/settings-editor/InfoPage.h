#pragma once

#include "InfoText.h"
#include "SessionPage.h"

// The Info page: the identity of the controller whose settings the window
// shows, as rich text.
class InfoPage : public TextPage {
    Q_OBJECT
public:
    explicit InfoPage(QWidget* parent = nullptr);

    // Shows the Info text (the unqueried block red).
    void showInfo(const InfoText& text);

    QTextEdit* rtfInfo = nullptr;
};
