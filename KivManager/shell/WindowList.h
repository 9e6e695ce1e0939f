#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// Brings a window to the front: lets pending events run once, restores it
// when minimised, shows it (a hidden window comes into view) and raises it.
void ActivateForm(QWidget* window);

// True when the window is shown: neither it nor its MDI frame is hidden.
bool IsWindowShown(const QWidget* window);

// A window's kind: its class name without namespace ("frmViewEdit"), or
// the text of its property kWindowKindProperty when it has one (a view
// whose facade is another class).
inline constexpr const char* kWindowKindProperty = "windowKind";
QString WindowKind(const QWidget* window);

// The Window menu of a window and its entry array. Entry 0 always exists
// (designed as "List"); further entries are created and destroyed as the
// list needs them. Choosing an entry runs SelectWindowListItem.
class WindowListMenu : public QObject {
    Q_OBJECT
public:
    explicit WindowListMenu(QMenu* menu);

    QMenu* menu() const { return mMenu; }
    // The entries, index 0 first.
    const QList<QAction*>& entries() const { return mEntries; }
    QAction* entry(int index) const { return index >= 0 && index < mEntries.size() ? mEntries[index] : nullptr; }
    // An entry's Tag: the text that identifies its window.
    static QString tag(const QAction* entry);

    // Creates entries up to `index`.
    QAction* ensureEntry(int index);
    // Destroys the entries from `index` on (never entry 0).
    void truncate(int index);

private:
    QMenu* mMenu;
    QList<QAction*> mEntries;
};

// Rebuilds the Window list from the open windows (window registry, in load
// order): the fixed ZAD entries in ZAD mode, then one entry for each window
// the list shows, with a check mark on activeWindow. The menu is hidden when
// nothing is listed.
void RefreshWindowList(WindowListMenu& list, QWidget* activeWindow);

// The choice of an entry: brings its window (and its companions) forward,
// or hands the Tag to the main window's loadForm when no window matches.
void SelectWindowListItem(int index, const WindowListMenu& list);
