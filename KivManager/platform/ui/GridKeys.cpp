#include "GridKeys.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

namespace {
const char* const kName = "GridKeys";

// Installs the behaviour on each table view as it is polished.
class EveryGrid : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Polish)
            if (auto* view = qobject_cast<QTableView*>(watched); view && !GridKeys::of(view))
                GridKeys::install(view);
        return false;
    }
};

bool takesTab(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// Shift+F10, the desktop's menu key on keyboards without one: first as the
// menu key itself, for the grids that take that key; else as the menu the
// desktop asks for when that key is not taken, at the current cell.
// Every grid with the behaviour, to find the one an editor outside its
// view belongs to.
QList<GridKeys*>& everyGrid()
{
    static QList<GridKeys*> all;
    return all;
}

bool menuKey(QAbstractItemView* view)
{
    QPointer<QAbstractItemView> grid(view);
    QKeyEvent menu(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    if (QCoreApplication::sendEvent(view, &menu) && menu.isAccepted())
        return true;
    if (!grid)
        return true;
    const QRect cell = grid->visualRect(grid->currentIndex());
    const QPoint at = grid->viewport()->mapTo(grid, cell.isValid() ? cell.center() : QPoint(0, 0));
    QContextMenuEvent asked(QContextMenuEvent::Keyboard, at, grid->mapToGlobal(at));
    QCoreApplication::sendEvent(grid, &asked);
    return true;
}
} // namespace

GridKeys::GridKeys(QAbstractItemView* view) : QObject(view), mView(view)
{
    setObjectName(QString::fromLatin1(kName));
    everyGrid() << this;
}

GridKeys::~GridKeys()
{
    everyGrid().removeOne(this);
}

void GridKeys::installEverywhere()
{
    static QPointer<QObject> every;
    if (every || !qApp)
        return;
    every = new EveryGrid(qApp);
    qApp->installEventFilter(every);
}

QAbstractItemView* GridKeys::grid() const
{
    return qobject_cast<QAbstractItemView*>(mView.data());
}

GridKeys* GridKeys::of(const QAbstractItemView* view)
{
    return view ? view->findChild<GridKeys*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly) : nullptr;
}

GridKeys* GridKeys::install(QAbstractItemView* view, Editor editor)
{
    if (!view)
        return nullptr;
    GridKeys* keys = of(view);
    if (!keys) {
        keys = new GridKeys(view);
        view->installEventFilter(keys);
        view->viewport()->installEventFilter(keys);
        connect(qApp, &QApplication::focusChanged, keys, &GridKeys::focusChanged);
    }
    // Tab belongs to the window, not to the cells.
    view->setTabKeyNavigation(false);
    keys->mEditor = std::move(editor);
    if (keys->mEditor.begin) {
        // The grid's own editor is the only one: the view opens none of its own.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    for (QWidget* child : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(keys);
    return keys;
}

namespace {

// The window a control belongs to as the user sees it: its own window, or
// the child window of the main window's area it sits in.
const QWidget* userWindow(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->isWindow() || w->windowType() == Qt::SubWindow)
            return w;
    return nullptr;
}

} // namespace

QWidget* GridKeys::leaveTarget(const QAbstractItemView* view, bool forward)
{
    if (!view)
        return nullptr;
    const GridKeys* keys = of(view);
    const QWidget* editor = keys ? keys->openEditor() : view->focusWidget();
    QWidget* w = const_cast<QAbstractItemView*>(view);
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == view)
            return nullptr;
        if (w == editor || userWindow(w) != userWindow(view))
            continue;
        if (takesTab(w))
            return w;
    }
}

QWidget* GridKeys::openEditor() const
{
    if (!grid())
        return nullptr;
    if (mEditor.open)
        return mEditor.open();
    // The view's item editors are the viewport's children made after the
    // behaviour was installed; controls laid over cells before that are not.
    QWidget* f = grid()->focusWidget();
    if (!f || f == grid() || !grid()->viewport()->isAncestorOf(f) || !f->isVisible())
        return nullptr;
    for (QWidget* w = f; w && w != grid()->viewport(); w = w->parentWidget())
        if (mItemEditors.contains(w))
            return f;
    return nullptr;
}

bool GridKeys::isPartOfGrid(const QWidget* w) const
{
    return grid() && w && (w == grid() || w == openEditor());
}

QAbstractItemView* GridKeys::editedBy(const QWidget* w)
{
    if (!w)
        return nullptr;
    for (const GridKeys* keys : everyGrid())
        if (keys->grid() && keys->openEditor() == w)
            return keys->grid();
    return nullptr;
}

bool GridKeys::endEdit()
{
    QWidget* editor = openEditor();
    if (!editor)
        return true;
    commitOpenEdit(editor);
    if (!grid() || editorOpen())
        return false;
    grid()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool GridKeys::eventFilter(QObject* watched, QEvent* e)
{
    // Only these events concern the grid; others also come while the view
    // is being destroyed, when it must not be touched.
    const QEvent::Type type = e->type();
    if (type != QEvent::ChildAdded && type != QEvent::FocusIn && type != QEvent::KeyPress &&
        type != QEvent::ShortcutOverride)
        return false;
    if (!grid())
        return false;
    if (watched == grid()->viewport()) {
        if (type == QEvent::ChildAdded)
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) {
                w->installEventFilter(this);
                mItemEditors.removeAll(nullptr);
                mItemEditors << w;
            }
        return false;
    }
    if (type == QEvent::FocusIn && watched == grid()) {
        enter(static_cast<QFocusEvent*>(e));
        return false;
    }
    if (e->type() == QEvent::FocusIn && watched != grid()) {
        // Ahead of the item delegate's own filter, which would keep Tab and
        // Enter in the grid.
        watched->removeEventFilter(this);
        watched->installEventFilter(this);
        return false;
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (e->type() == QEvent::ShortcutOverride) {
        // Keys the grid handles are not window shortcuts while it has the focus.
        const bool ours = k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (ours && watched != grid() && watched == openEditor()) {
            e->accept();
            return true;
        }
        return false;
    }
    if (watched == grid())
        return viewKey(k);
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w == openEditor())
        return editorKey(w, k);
    return false;
}

bool GridKeys::viewKey(QKeyEvent* k)
{
    const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(mods & Qt::ControlModifier)) {
        leave(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
        return true;
    }
    if (k->key() == Qt::Key_F2 && mods == Qt::NoModifier)
        return beginEdit(QString());
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier && mOpenCell) {
        const QModelIndex cell = grid()->currentIndex();
        if (cell.isValid()) {
            mOpenCell(cell);
            return true;
        }
    }
    if (k->key() == Qt::Key_F10 && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier)
        return menuKey(grid());
    if (k->key() == Qt::Key_Space && mods == Qt::NoModifier && toggleCheck())
        return true;
    const QString text = k->text();
    if (mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint())
        return beginEdit(text);
    return false;
}

bool GridKeys::editorKey(QWidget* editor, QKeyEvent* k)
{
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    switch (k->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (ctrl)
            return false;
        leave(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        bool closed = true;
        if (mEditor.commit) {
            closed = mEditor.commit(true);
        } else {
            QMetaObject::invokeMethod(grid(), "commitData", Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(grid(), "closeEditor", Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
            grid()->setFocus(Qt::OtherFocusReason);
        }
        if (closed && grid() && !editorOpen())
            moveDown();
        return true;
    }
    case Qt::Key_Escape:
        if (mEditor.cancel) {
            mEditor.cancel();
        } else {
            QMetaObject::invokeMethod(grid(), "closeEditor", Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint,
                                            QAbstractItemDelegate::RevertModelCache));
        }
        if (grid() && !editorOpen())
            grid()->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

void GridKeys::focusChanged(QWidget*, QWidget* now)
{
    if (grid() && now && now != grid() && grid()->viewport()->isAncestorOf(now)) {
        now->removeEventFilter(this);
        now->installEventFilter(this);
    }
}

bool GridKeys::beginEdit(const QString& first)
{
    const QModelIndex cell = grid()->currentIndex();
    if (!cell.isValid())
        return false;
    if (mEditor.begin)
        return mEditor.begin(cell, first);
    if (grid()->editTriggers() == QAbstractItemView::NoEditTriggers || !(cell.flags() & Qt::ItemIsEditable))
        return false;
    grid()->edit(cell);
    QWidget* editor = openEditor();
    if (!editor)
        return false;
    editor->removeEventFilter(this);
    editor->installEventFilter(this);
    if (!first.isEmpty()) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(first);
        } else {
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, first);
            QCoreApplication::sendEvent(editor, &typed);
        }
    }
    return true;
}

void GridKeys::enter(const QFocusEvent* e)
{
    if (!mEntryCell || (e->reason() != Qt::TabFocusReason && e->reason() != Qt::BacktabFocusReason))
        return;
    const QModelIndex cell = mEntryCell(grid()->currentIndex());
    if (cell.isValid() && cell != grid()->currentIndex())
        grid()->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
}

bool GridKeys::toggleCheck()
{
    const QModelIndex cell = grid()->currentIndex();
    if (!cell.isValid())
        return false;
    if (mToggleCell)
        return mToggleCell(cell);
    // A cell shows a box only with a check state; items are checkable by
    // default whether they show one or not.
    const Qt::ItemFlags flags = cell.flags();
    const QVariant state = cell.data(Qt::CheckStateRole);
    if (!state.isValid() || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    // A model that takes no check state this way keeps Space for its editor.
    const bool on = state.toInt() == Qt::Checked;
    return grid()->model()->setData(cell, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void GridKeys::moveDown()
{
    const QModelIndex cell = grid()->currentIndex();
    if (!cell.isValid() || !grid()->model())
        return;
    const auto* table = qobject_cast<QTableView*>(grid());
    const int rows = grid()->model()->rowCount(cell.parent());
    for (int r = cell.row() + 1; r < rows; ++r) {
        if (table && table->isRowHidden(r))
            continue;
        grid()->setCurrentIndex(grid()->model()->index(r, cell.column(), cell.parent()));
        return;
    }
}

void GridKeys::leave(bool forward)
{
    QWidget* target = leaveTarget(grid(), forward);
    if (QWidget* editor = openEditor())
        commitOpenEdit(editor);
    if (target)
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void GridKeys::commitOpenEdit(QWidget* editor)
{
    if (mEditor.commit) {
        // Leaving commits like the editor's loss of focus does.
        mEditor.commit(false);
    } else {
        QMetaObject::invokeMethod(grid(), "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(grid(), "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}
