#pragma once

#include "SessionPage.h"

// The Info page: the identity of the controller whose settings the window
// shows, as rich text.
class InfoPage : public TextPage {
    Q_OBJECT
public:
    explicit InfoPage(QWidget* parent = nullptr);

    void setInfoText(const QString& text);

    QTextEdit* rtfInfo = nullptr;
};
