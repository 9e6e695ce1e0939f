#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

// Keeps the keyboard focus visible where the style shows none of its own:
// a list, tree, grid or text pane that has the focus gets a frame around it.
// One marker serves the whole program.
class FocusMarker : public QObject {
    Q_OBJECT
public:
    // Installs the program's marker (once; later calls return the same one).
    static FocusMarker* install();

    // The widget the frame is drawn around, or nullptr.
    QWidget* marked() const;

private:
    FocusMarker();
    void focusChanged(QWidget* old, QWidget* now);

    QPointer<QFocusFrame> mFrame;
};
