#pragma once

#include <QTextEdit>

#include <optional>

class ResultDocument;

// The rich-text box of a ZAD result window, over the result document it is
// given: read-only, its text selectable with the mouse and the keyboard.
//
// A run writes the document at every turn of the event loop, each time a
// little longer. The box's scroll bar repaints for a new length only when
// that changes what the bar shows (once its slider is as short as it gets,
// a longer document looks the same). While the box shows the top of a
// document whose last paragraph lies below it, and the scroll bar would
// look the same for any longer document, what the run writes stays held in
// the document (its lines would not be seen); all of it is shown before the
// box lets the user scroll, select, click, type or resize, and as soon as
// the box would show any of it.
class ZadResultsBox : public QTextEdit {
    Q_OBJECT
public:
    explicit ZadResultsBox(ResultDocument& content, QWidget* parent = nullptr);
    ~ZadResultsBox() override;

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Whether what the document holds, with the widest picture among it,
    // and anything a run adds to it, would change nothing the box shows.
    bool unseen(int widestPicture) const;
    // Shows all that is held before an event that lets the user look
    // further or changes what the box shows.
    void showAllFor(const QEvent* e);
    ResultDocument& mContent;
    // The last answer of unseen() and what it was given.
    struct View {
        int value, minimum, maximum, pageStep, sliderPosition;
        bool sliderDown, barVisible;
        QSize bar, viewport;
        int characters, blocks;
        const QStyle* style;
        bool operator==(const View&) const = default;
    };
    struct Asked {
        View view;
        bool unseen;
    };
    mutable std::optional<Asked> mAsked;
};
