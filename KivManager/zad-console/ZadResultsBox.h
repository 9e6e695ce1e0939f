#pragma once

#include <QTextEdit>

// The rich-text box of a ZAD result window, over the result document it is
// given: read-only, its text selectable with the mouse and the keyboard.
class ZadResultsBox : public QTextEdit {
    Q_OBJECT
public:
    explicit ZadResultsBox(QTextDocument* document, QWidget* parent = nullptr);
};
