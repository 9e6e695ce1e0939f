#pragma once

#include <QModelIndex>
#include <QObject>
#include <QList>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QFocusEvent;
class QKeyEvent;
class QWidget;

// The keyboard of a grid as a desktop user expects it, the same for every
// grid of the program:
// - the arrow keys move between cells (the view's own keys);
// - typing a character or pressing F2 starts an edit of the current cell
//   (typing replaces the text, F2 keeps it);
// - Enter commits an open edit and moves to the cell below; with no edit
//   open, in a grid whose rows open something, it opens the current row;
// - Space, with no edit open, ticks or clears the check box of the current
//   cell (a checkable item, or a box the grid draws itself);
// - Escape reverts an open edit;
// - Tab and Shift+Tab leave the grid, an open edit committed, for the next
//   or the previous control of the window;
// - Ctrl+PageDown and Ctrl+PageUp turn the window's pages (PageKeys), an
//   open edit committed as when the grid is left.
//
// A grid whose cells edit through the view's own item editors needs nothing
// more than `install(view)`. A grid with an editor of its own says how an
// edit starts and ends through `Editor`; whatever has the focus inside the
// view's viewport counts as its open editor. A grid whose editor lives
// outside the view (laid over it by the window) names it through
// `Editor::open` alone, so that it counts as part of the grid.
class GridKeys : public QObject {
    Q_OBJECT
public:
    struct Editor {
        // Opens the editor over `cell`; `first` is the typed character that
        // replaces the cell's text, empty for F2. False when the cell does
        // not edit.
        std::function<bool(const QModelIndex& cell, const QString& first)> begin;
        // Commits the open edit: `enter` true for the Enter key, false when
        // the grid is left. True when the editor closed.
        std::function<bool(bool enter)> commit;
        // Reverts the open edit as Escape does.
        std::function<void()> cancel;
        // The editor while an edit is open, else nullptr. Other controls
        // that live in the viewport (lists laid over cells) are no editor.
        std::function<QWidget*()> open;
    };

    // Installs the behaviour on `view` (owned by it). A second call replaces
    // the editor of the first.
    static GridKeys* install(QAbstractItemView* view, Editor editor = {});
    // Gives every table view of the program the behaviour as it is first
    // shown, unless it has its own already (once; later calls do nothing).
    static void installEverywhere();
    // The grid behaviour installed on `view`, or nullptr.
    static GridKeys* of(const QAbstractItemView* view);

    // The control that Tab (forward) or Shift+Tab leaves `view` for: the
    // next one in the window's focus chain that takes the keyboard focus and
    // is neither the view nor its open editor. nullptr when there is none.
    // Works for any view; one with the behaviour installed knows its editor.
    static QWidget* leaveTarget(const QAbstractItemView* view, bool forward);

    // True when `w` is the view or its open editor.
    bool isPartOfGrid(const QWidget* w) const;
    // The grid with the behaviour whose open editor `w` is, or nullptr.
    static QAbstractItemView* editedBy(const QWidget* w);
    // Ends an open edit as leaving the grid does (committed), and gives the
    // keyboard back to the view. False when the editor stays open (the grid
    // kept a text it refused).
    bool endEdit();

    // For a grid whose rows open something (a document, a dialog) on a
    // double click: Enter on the current cell, no edit open, opens it too.
    void setOpenCell(std::function<void(const QModelIndex& cell)> open) { mOpenCell = std::move(open); }
    // For a grid that draws check boxes of its own: Space on the current
    // cell, no edit open, toggles its box; false when the cell has none.
    // Checkable items (Qt::ItemIsUserCheckable) need nothing of this.
    void setToggleCell(std::function<bool(const QModelIndex& cell)> toggle) { mToggleCell = std::move(toggle); }
    // For a grid whose first cells are headings: the cell that Tab or
    // Shift+Tab into the grid makes current, given the current one (invalid
    // when there is none). An invalid answer keeps the current cell.
    void setEntryCell(std::function<QModelIndex(const QModelIndex& current)> entry) { mEntryCell = std::move(entry); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit GridKeys(QAbstractItemView* view);
    ~GridKeys() override;
    bool viewKey(QKeyEvent* k);
    bool editorKey(QWidget* editor, QKeyEvent* k);
    void focusChanged(QWidget* old, QWidget* now);
    bool beginEdit(const QString& first);
    bool toggleCheck();
    void enter(const QFocusEvent* e);
    void moveDown();
    void leave(bool forward);
    void commitOpenEdit(QWidget* editor);
    bool editorOpen() const { return openEditor() != nullptr; }
    QWidget* openEditor() const;

    // The view, or nullptr once it is being destroyed (the events that come
    // then must not touch it).
    QAbstractItemView* grid() const;
    QPointer<QObject> mView;
    Editor mEditor;
    std::function<void(const QModelIndex& cell)> mOpenCell;
    std::function<bool(const QModelIndex& cell)> mToggleCell;
    std::function<QModelIndex(const QModelIndex& current)> mEntryCell;
    QList<QPointer<QWidget>> mItemEditors;
};
