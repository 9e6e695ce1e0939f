#pragma once

#include "InfoText.h"
#include "SessionPage.h"

class QTextEdit;

// The Info page: the identity of the controller whose settings the window
// shows, as rich text.
class InfoPage : public SessionPage {
    Q_OBJECT
public:
    explicit InfoPage(QWidget* parent = nullptr);

    // Shows the Info text (the unqueried block red).
    void showInfo(const InfoText& text);
    void databaseClosed() override;

    QTextEdit* rtfInfo = nullptr;
};
