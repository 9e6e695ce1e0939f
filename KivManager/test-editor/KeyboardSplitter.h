#pragma once

// A splitter whose handles the keyboard reaches: Tab stops on a handle, the
// arrow keys move it by a small step and Page Up / Page Down by a large one,
// Home and End to either end. A moved handle reports as a mouse drag does
// (splitterMoved).

#include <QSplitter>
#include <QSplitterHandle>

class KeyboardSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    KeyboardSplitterHandle(Qt::Orientation o, QSplitter* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

class KeyboardSplitter : public QSplitter {
    Q_OBJECT
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};
