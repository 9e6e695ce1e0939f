#pragma once

#include <QTextEdit>

// The rich-text box of a ZAD result window, over the result document it is
// given: read-only, its text selectable with the mouse and the keyboard.
//
// A run writes the document at every turn of the event loop, each time a
// little longer: the box's scroll bar repaints for a new length only when
// that changes what the bar shows (once its slider is as short as it gets,
// a longer document looks the same).
class ZadResultsBox : public QTextEdit {
    Q_OBJECT
public:
    explicit ZadResultsBox(QTextDocument* document, QWidget* parent = nullptr);
};
