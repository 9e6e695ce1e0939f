#pragma once

#include <QObject>

// Notes an Escape key pressed anywhere in the program while it lives, so
// that a long walk can ask between its steps whether the user wants it to
// stop. The key itself still goes where it would have gone. An Escape that
// ended a controller exchange's wait (which keeps the key from everyone
// else) counts too.
class EscapeLatch : public QObject {
    Q_OBJECT
public:
    EscapeLatch();
    ~EscapeLatch() override;

    // True when Escape was pressed since the last read; clears the note.
    bool read();
    // The same, leaving the note for the next read.
    bool pressed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool mPressed = false;
    quint64 mTaken = 0; // waits' Escapes seen so far
};
