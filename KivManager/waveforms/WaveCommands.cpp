/*
 * Runs the sample grid's edit commands and the one cell editor that floats over two grids. Menu
 * items and Ctrl keys both lead to run(), which works on the window's mSamples, hands writeText to
 * the WaveEdit functions as a callback for the cell texts, and ends a change in finishChange. The
 * editor is opened by beginCellEdit, copied to the selected rows by liveCopy while typing, and
 * closed by commitCellEdit or cancelCellEdit; harmonic values go on to SynthesizeWaveform instead.
 * Rows from selection() and in the mEdit fields count from 1, while sample indices and Qt rows
 * count from 0.
 */
#include "WaveCommands.h"

#include "DialogService.h"
#include "GridKeys.h"
#include "NumberText.h"
#include "WaveEdit.h"
#include "WaveformGraph.h"
#include "frmWaves.h"

#include <QAction>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>
#include <random>

namespace {

// Noise comes from one generator for the whole run, always seeded alike, so
// that the same noise repeats from run to run.
std::mt19937& noiseGenerator()
{
    // Built on the first call and not reseeded here, so a second Noise command continues the
    // sequence instead of adding the same values again.
    static std::mt19937 generator(1024u);
    return generator;
}

// Cell text uses the locale's decimal sign, the form numberOf reads back: with a decimal comma,
// "12.5" is shown as "12,5".
QString sampleText(float v)
{
    return KivText::singleText(v).replace(QLatin1Char('.'), KivText::localeDecimalSign());
}

// An answer as a number: each "." read as the locale's decimal sign.
std::optional<double> numberOf(QString& text)
{
    // Changes the caller's string in place, so a "not numeric" message quotes the text with the
    // locale's sign already in it.
    text.replace(QLatin1Char('.'), KivText::localeDecimalSign());
    return KivText::parseLocale(text, QLocale(), false);
}

void showNotNumeric(const QString& text)
{
    MsgBox(QLatin1Char('"') + text + QStringLiteral("\" is not a numeric value."), vbCritical,
           QStringLiteral("Data Entry Error"));
}

} // namespace

// The window's grids must exist before this runs, because filters, menus and the editor are
// attached to them here. As a child of the window, the object is deleted with it at the latest.
WaveCommands::WaveCommands(frmWaves* window) : QObject(window), w(window)
{
    mSamplePopup = new QMenu(w);
    mSamplePopup->setObjectName(QStringLiteral("SamplePopup"));
    addSampleItems(mSamplePopup);
    mSamplePopup->addSeparator();
    // The check mark is for display: DoWaveCommand sets it from the toolbar button before the menu
    // shows, and run() switches the button, not this item.
    QAction* mirror = addItem(mSamplePopup, Mirror, QStringLiteral("Mirror"));
    mirror->setCheckable(true);

    QTableWidget* g = w->grid[0];
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates, so the viewport, not the grid,
    // maps it to the screen.
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint& pos) { DoWaveCommand(mSamplePopup, g->viewport()->mapToGlobal(pos)); });

    // One cell editor, laid over a "Percent" cell of the sample grid or a
    // "Mag %" or "Phase" cell of the synthesis grid.
    txtCellEdit = new QLineEdit(g->viewport());
    txtCellEdit->setObjectName(QStringLiteral("txtCellEdit"));
    txtCellEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtCellEdit->hide();
    txtCellEdit->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so beginCellEdit calls liveCopy
    // itself when a first character opens the edit.
    connect(txtCellEdit, &QLineEdit::textEdited, this, [this](const QString& text) { liveCopy(text); });
    for (int k = 0; k < 2; ++k) {
        QTableWidget* grid = w->grid[k];
        GridKeys::Editor editor;
        editor.begin = [this, k](const QModelIndex& cell, const QString& first) { return beginCellEdit(k, cell, first); };
        editor.commit = [this, grid](bool enter) {
            // The flag must be set before the focus moves, since the editor's focus loss already
            // runs commitCellEdit, which reads it. The direct call after that covers an editor
            // that did not hold the focus; otherwise it finds the editor hidden and returns.
            if (enter)
                mForceCommit = true;
            grid->setFocus(Qt::OtherFocusReason);
            commitCellEdit();
            return !txtCellEdit->isVisible();
        };
        editor.cancel = [this] { cancelCellEdit(); };
        // The two grids share one editor, so a grid reports it as open only while mEditGrid names
        // that grid.
        editor.open = [this, k]() -> QWidget* { return txtCellEdit->isVisible() && mEditGrid == k ? txtCellEdit : nullptr; };
        GridKeys::install(grid, editor);
        // A click on an editable cell edits it; inside a selection of
        // several rows the selection stays and the typed value goes to all
        // of them.
        grid->viewport()->installEventFilter(this);
        // A click while an edit is open starts nothing, so that text being typed is not reset.
        connect(grid, &QTableWidget::cellClicked, this, [this, k, grid](int row, int col) {
            if (!txtCellEdit->isVisible())
                beginCellEdit(k, grid->model()->index(row, col), QString());
        });
    }
    for (QTableWidget* grid : w->grid)
        grid->installEventFilter(this);
    // A click on the heading leaves no row selected.
    g->horizontalHeader()->setSectionsClickable(false);
    // The heading's own viewport receives the mouse press, so it needs the filter; eventFilter
    // then clears the selection and the current cell.
    g->horizontalHeader()->viewport()->installEventFilter(this);
}

// An id may be added once for each menu. The multimap keeps all its actions, so that enabling,
// renaming or checking a command reaches every menu that offers it; ctrlKey finds the id through
// the action's data.
QAction* WaveCommands::addItem(QMenu* menu, int id, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { run(id); });
    mItems.emplace(id, a);
    return a;
}

void WaveCommands::addSampleItems(QMenu* menu)
{
    // The text after the tab is only displayed as a shortcut; no QAction shortcut is set, and the
    // keys arrive through ctrlKey.
    addItem(menu, SelectAll, QStringLiteral("Select All\tCtrl+A"));
    addItem(menu, Copy, QStringLiteral("Copy\tCtrl+C"));
    addItem(menu, Paste, QStringLiteral("Paste\tCtrl+V"));
    addItem(menu, Undo, QStringLiteral("Undo\tCtrl+Z"));
    menu->addSeparator();
    addItem(menu, Scale, QStringLiteral("Scale..."));
    addItem(menu, Set, QStringLiteral("Set..."));
    addItem(menu, Offset, QStringLiteral("Offset..."));
    addItem(menu, Noise, QStringLiteral("Noise..."));
    addItem(menu, ClippedSine, QStringLiteral("Clipped Sine..."));
    addItem(menu, Ring, QStringLiteral("Ring..."));
    addItem(menu, FlipVertical, QStringLiteral("Flip Vertical"));
    addItem(menu, FlipHorizontal, QStringLiteral("Flip Horizontal"));
    addItem(menu, ZeroDc, QStringLiteral("Zero DC Offset"));
}

void WaveCommands::DoWaveCommand(QMenu* menu, const QPoint& globalPos)
{
    // The typed value has to be in mSamples before a command is chosen that reads or changes the
    // samples.
    commitCellEdit();
    // The mirror item shows the toolbar button's state.
    for (auto [it, end] = mItems.equal_range(Mirror); it != end; ++it)
        it->second->setChecked(w->actMirror->isChecked());
    // exec returns when the menu has closed; the chosen item's run() is called from within it.
    menu->exec(globalPos);
    w->grid[0]->setUpdatesEnabled(true);
}

// Gives one span from the topmost to the bottommost selected row, counted from 1. Separate ranges
// are joined: rows 3-5 and 10-12 give 3 to 12, the unselected rows 6-9 included. With nothing
// selected it returns false and leaves both outputs as they were.
bool WaveCommands::selection(int& firstRow, int& lastRow, int gridIndex) const
{
    const QList<QTableWidgetSelectionRange> ranges = w->grid[gridIndex]->selectedRanges();
    if (ranges.isEmpty())
        return false;
    firstRow = ranges.first().topRow() + 1;
    lastRow = ranges.first().bottomRow() + 1;
    for (const QTableWidgetSelectionRange& r : ranges) {
        firstRow = std::min(firstRow, r.topRow() + 1);
        lastRow = std::max(lastRow, r.bottomRow() + 1);
    }
    return firstRow >= 1;
}

void WaveCommands::ShowEmptySelection()
{
    MsgBox(QStringLiteral("You must select a portion of the waveform before using this function."), vbExclamation,
           QStringLiteral("Empty Selection"));
}

// No value means that the caller should simply stop: a missing selection or a non-numeric answer
// has been reported here already, and Cancel or an empty answer ends quietly.
std::optional<double> WaveCommands::PromptSelectionValue(const QString& prompt, bool needSelection)
{
    int first = 0, last = 0;
    if (needSelection && !selection(first, last)) {
        ShowEmptySelection();
        return std::nullopt;
    }
    QString answer = InputBox(prompt, QStringLiteral("Data Entry"), QString()).value_or(QString());
    if (answer.isEmpty())
        return std::nullopt;
    const std::optional<double> v = numberOf(answer);
    if (!v)
        showNotNumeric(answer);
    return v;
}

// Takes an index from 0 and reads the sample back from mSamples, so the new value must be stored
// before this is called.
void WaveCommands::writeText(int index)
{
    if (QTableWidgetItem* item = w->grid[0]->item(index, 2))
        item->setText(sampleText(w->mSamples[size_t(index)]));
}

// Ends the commands and cell edits that change samples. Callers switch grid painting off before
// they write, and it must come on again here, after which the graph is drawn and the change
// committed once for all rows.
void WaveCommands::finishChange()
{
    w->grid[0]->setUpdatesEnabled(true);
    w->PlotWaveform();
    w->CommitWaveChange();
}

// Rows count from 1 and may come in either order. The current cell is set first because doing so
// can replace the selection; the range is then added over columns 0 to 2.
void WaveCommands::selectRows(int currentRow, int otherRow)
{
    QTableWidget* g = w->grid[0];
    g->setCurrentCell(currentRow - 1, 0);
    g->setRangeSelected(QTableWidgetSelectionRange(std::min(currentRow, otherRow) - 1, 0,
                                                   std::max(currentRow, otherRow) - 1, 2),
                        true);
}

void WaveCommands::run(int id)
{
    std::vector<float>& s = w->mSamples;
    // Grid rows are used below as indices without further checks, so the list must hold all
    // kSamples values; missing ones become 0.
    s.resize(WaveEdit::kSamples, 0.0f);
    const bool mirror = w->mirrorMode();
    const WaveEdit::Written written = [this](int i) { writeText(i); };
    QTableWidget* g = w->grid[0];
    int first = 0, last = 0;
    const bool selected = selection(first, last);
    switch (id) {
    case SelectAll:
        selectRows(1, WaveEdit::kSamples);
        return;
    case Copy:
        if (!selected)
            return;
        // The end iterator is exclusive while last is inclusive: rows 3 to 5 copy indices 2, 3 and
        // 4. The buffer is kept until the next Copy, also when another waveform is loaded.
        mCopyBuffer.assign(s.begin() + (first - 1), s.begin() + last);
        return;
    case Paste: {
        if (mCopyBuffer.empty())
            return;
        // No row to paste to: nothing is written anywhere.
        if (!selected) {
            ShowEmptySelection();
            return;
        }
        g->setUpdatesEnabled(false);
        // Only the first selected row matters: the number of samples comes from the buffer, not
        // from the selection. The rows from there to the returned one are selected afterwards.
        const int lastPasted = WaveEdit::PasteSamples(s, mCopyBuffer, first, mirror, written);
        finishChange();
        selectRows(first, lastPasted);
        return;
    }
    case Undo:
        // State 0 means there is nothing to undo or redo; UndoWaveEdit serves both directions.
        if (w->mUndoState != 0)
            w->UndoWaveEdit();
        return;
    case Scale:
    case Set:
    case Offset:
    case Noise: {
        static const QString prompts[] = {QStringLiteral("Enter Scale factor %:"), QStringLiteral("Enter Fixed value %:"),
                                          QStringLiteral("Enter Offset value %:"), QStringLiteral("Enter Noise value %:")};
        // The prompt is picked by distance from Scale, so these four ids must stay consecutive and
        // in the order of the array: Offset, 24583 - 24581 = 2, takes the third text.
        const std::optional<double> v = PromptSelectionValue(prompts[id - Scale], true);
        if (!v)
            return;
        g->setUpdatesEnabled(false);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // For a sample of 40: Scale 50 gives 20, Set 50 gives 50, Offset 5 gives 45. Noise 10 adds
        // 10 times a number from -0.5 up to 0.5, so the result lies between 35 and 45; the value
        // typed is the full width of the noise, not its amplitude.
        for (int i = first - 1; i <= last - 1; ++i) {
            const double x = s[size_t(i)];
            double value = x;
            if (id == Scale)
                value = x * *v / 100.0;
            else if (id == Set)
                value = double(float(*v));
            else if (id == Offset)
                value = x + *v;
            else
                value = x + *v * (unit(noiseGenerator()) - 0.5);
            WaveEdit::SetSample(s, i, float(value), mirror, written);
        }
        finishChange();
        return;
    }
    case ClippedSine: {
        // No rows are passed to ClippedSine, so a selection is not asked for.
        const std::optional<double> v = PromptSelectionValue(QStringLiteral("Enter THD value (0-47%):"), false);
        if (!v)
            return;
        g->setUpdatesEnabled(false);
        WaveEdit::ClippedSine(s, float(*v), mirror, written);
        finishChange();
        return;
    }
    case FlipVertical:
    case FlipHorizontal:
        if (!selected) {
            ShowEmptySelection();
            return;
        }
        g->setUpdatesEnabled(false);
        // The flips take indices from 0, naming the first and last selected samples: rows 3 to 5
        // become 2 and 4.
        if (id == FlipVertical)
            WaveEdit::FlipVertical(s, first - 1, last - 1, mirror, written);
        else
            WaveEdit::FlipHorizontal(s, first - 1, last - 1, mirror, written);
        finishChange();
        return;
    case ZeroDc: {
        const int r = w->mLoadedRow;
        if (r < 1)
            return;
        // The offset the row holds for the samples shown.
        const WaveEdit::DcRemoval removal = WaveEdit::RemoveDcOffset(s, w->mTable.row(r).dcOffset);
        // The factor stays 1 when nothing clips or when the answer is No, and Yes takes the one
        // from rescale(). Cancel leaves before painting is switched off and before ApplyDcRemoval.
        float k = 1.0f;
        if (removal.clips()) {
            const int answer = MsgBox(QStringLiteral("Removing the DC offset will cause clipping. Click \"Yes\" to "
                                                     "rescale to prevent clipping, or \"No\" to allow clipping."),
                                      vbYesNoCancel | vbExclamation, QStringLiteral("Waveform Clipping"));
            if (answer == vbCancel)
                return;
            if (answer == vbYes)
                k = removal.rescale();
        }
        g->setUpdatesEnabled(false);
        WaveEdit::ApplyDcRemoval(s, removal, k, mirror, written);
        finishChange();
        return;
    }
    case Ring:
        w->openRing();
        return;
    case Mirror:
        // Setting the check state from code does not count as a click, so toolClicked is called by
        // hand to carry out the button's action.
        w->actMirror->setChecked(!w->actMirror->isChecked());
        w->toolClicked(w->actMirror);
        return;
    default:
        return;
    }
}

bool WaveCommands::ctrlKey(int key)
{
    // Separators in the menu carry no data and read as 0, so they cannot match one of the ids set
    // below.
    int id = 0;
    switch (key) {
    case Qt::Key_A: id = SelectAll; break;
    case Qt::Key_C: id = Copy; break;
    case Qt::Key_V: id = Paste; break;
    case Qt::Key_Z: id = Undo; break;
    default: return false;
    }
    // Only while the sample grid's menu offers it.
    for (QAction* a : mSamplePopup->actions())
        if (a->data().toInt() == id && a->isEnabled())
            run(id);
    // The key counts as handled even when its item is greyed, which keeps the table's own Ctrl+A
    // and Ctrl+C from acting instead.
    return true;
}

// State 0 greys the item, 2 names it "Redo", and other values show an enabled "Undo".
void WaveCommands::SetUndoState(int state)
{
    for (auto [it, end] = mItems.equal_range(Undo); it != end; ++it) {
        it->second->setText((state == 2 ? QStringLiteral("Redo") : QStringLiteral("Undo")) + QStringLiteral("\tCtrl+Z"));
        it->second->setEnabled(state != 0);
    }
}

// Select All, Copy and Mirror stay enabled because they change no samples, and Undo is left to
// SetUndoState.
void WaveCommands::UpdateEditAvailability(bool editable)
{
    for (int id : {int(Paste), int(Scale), int(Set), int(Offset), int(Noise), int(ClippedSine), int(Ring),
                   int(FlipVertical), int(FlipHorizontal), int(ZeroDc)})
        for (auto [it, end] = mItems.equal_range(id); it != end; ++it)
            it->second->setEnabled(editable);
}

// ---- the cell editor ------------------------------------------------------

bool WaveCommands::cellEditOpen() const
{
    return txtCellEdit->isVisible();
}

// The loaded row must also be the current waveform, so that typed values do not go into samples
// belonging to another row. Hidden harmonic rows and the third grid are refused.
bool WaveCommands::editableCell(int gridIndex, const QModelIndex& cell) const
{
    // Waveform #1 cannot be edited, neither its samples nor the harmonics
    // it would be synthesized from.
    if (w->currentWaveform() < 2 || w->mLoadedRow != w->currentWaveform() || !cell.isValid())
        return false;
    if (gridIndex == 0)
        return cell.column() == 2;
    return gridIndex == 1 && (cell.column() == 1 || cell.column() == 2) && !w->grid[1]->isRowHidden(cell.row());
}

bool WaveCommands::beginCellEdit(int gridIndex, const QModelIndex& cell, const QString& first)
{
    if (!editableCell(gridIndex, cell))
        return false;
    QTableWidget* g = w->grid[gridIndex];
    mEditGrid = gridIndex;
    mEditCol = cell.column();
    mEditRow = cell.row() + 1;
    int a = 0, b = 0;
    // An edit inside the selected span covers the whole span: with rows 3-7 selected, a cell in
    // row 5 edits 3 to 7, while one in row 9 edits row 9 alone.
    if (selection(a, b, gridIndex) && mEditRow >= a && mEditRow <= b) {
        mEditFirstRow = a;
        mEditLastRow = b;
    } else {
        mEditFirstRow = mEditLastRow = mEditRow;
    }
    // setParent hides a widget, so the move to the other grid has to come before show().
    if (txtCellEdit->parentWidget() != g->viewport())
        txtCellEdit->setParent(g->viewport());
    // Scrolling comes first because visualRect depends on the scroll position.
    g->scrollTo(cell);
    txtCellEdit->setGeometry(g->visualRect(cell));
    const QString text = g->item(cell.row(), mEditCol)->text();
    txtCellEdit->setText(text);
    // Kept so that commitCellEdit can put the old text back when the input is not a number.
    mEditTag = text;
    mForceCommit = false;
    txtCellEdit->show();
    txtCellEdit->selectAll();
    txtCellEdit->setFocus(Qt::OtherFocusReason);
    // The character that opened the edit replaces the old text. setText also drops the selection
    // made by selectAll and puts the cursor at the end, so the next key is appended rather than
    // overwriting the first.
    if (!first.isEmpty()) {
        txtCellEdit->setText(first);
        liveCopy(first);
    }
    return true;
}

// Changes texts only. The samples and the harmonics' UserRole values stay as they were, which is
// what lets rewriteSelectedTexts undo it.
void WaveCommands::liveCopy(const QString& text)
{
    // The selected rows show the value while it is typed.
    QTableWidget* g = w->grid[mEditGrid];
    g->setUpdatesEnabled(false);
    for (int r = mEditFirstRow; r <= mEditLastRow; ++r)
        g->item(r - 1, mEditCol)->setText(text);
    g->setUpdatesEnabled(true);
}

// Replaces what liveCopy left in the cells with the stored values: mSamples for the sample grid,
// the items' UserRole data for the harmonics.
void WaveCommands::rewriteSelectedTexts()
{
    QTableWidget* g = w->grid[mEditGrid];
    g->setUpdatesEnabled(false);
    for (int r = mEditFirstRow; r <= mEditLastRow; ++r) {
        if (mEditGrid == 0) {
            writeText(r - 1);
        } else {
            // Both harmonic columns from the values they hold.
            for (int c = 1; c <= 2; ++c)
                if (QTableWidgetItem* item = g->item(r - 1, c))
                    item->setText(sampleText(item->data(Qt::UserRole).toFloat()));
        }
    }
    g->setUpdatesEnabled(true);
}

// The editor is hidden before the focus moves. The commitCellEdit that a focus loss brings then
// finds it hidden and returns, so the typed value is not applied.
void WaveCommands::cancelCellEdit()
{
    txtCellEdit->hide();
    w->grid[mEditGrid]->setFocus(Qt::OtherFocusReason);
    rewriteSelectedTexts();
    mForceCommit = false;
}

void WaveCommands::commitCellEdit()
{
    if (!txtCellEdit->isVisible() || mCommitting)
        return;
    // Hiding the editor or showing a message box can move the focus and call this again from
    // eventFilter. The flag turns such a nested call into a no-op, so each way out below must
    // clear it.
    mCommitting = true;
    txtCellEdit->hide();
    QString t = txtCellEdit->text().trimmed();
    const std::optional<double> v = numberOf(t);
    // Read and cleared at once, so that an Enter ending in an error or in no change does not force
    // the next edit.
    const bool force = mForceCommit;
    mForceCommit = false;
    QTableWidget* g = w->grid[mEditGrid];
    if (!v) {
        showNotNumeric(t);
        g->item(mEditRow - 1, mEditCol)->setText(mEditTag);
        rewriteSelectedTexts();
        mCommitting = false;
        return;
    }
    if (mEditGrid == 1) {
        commitHarmonic(float(*v), force);
        mCommitting = false;
        return;
    }
    std::vector<float>& s = w->mSamples;
    const float value = float(*v);
    // Unchanged only when every edited row holds the value already (Enter
    // writes it all the same).
    bool unchanged = !force;
    // The typed value is compared in the form SampleValue gives it. One row that differs is enough
    // to have all of them written.
    for (int r = mEditFirstRow; unchanged && r <= mEditLastRow; ++r)
        unchanged = s[size_t(r - 1)] == WaveEdit::SampleValue(value);
    if (unchanged) {
        // Nothing is committed, but the rows still show the characters as typed.
        rewriteSelectedTexts();
        mCommitting = false;
        return;
    }
    g->setUpdatesEnabled(false);
    for (int r = mEditFirstRow; r <= mEditLastRow; ++r)
        WaveEdit::SetSample(s, r - 1, value, w->mirrorMode(), [this](int i) { writeText(i); });
    finishChange();
    mCommitting = false;
}

// Limits the typed value, stores it in each edited row and synthesizes once at the end. A
// magnitude of 200 becomes 150, a phase of -400 becomes -360.
void WaveCommands::commitHarmonic(float typed, bool force)
{
    QTableWidget* g = w->grid[1];
    // Magnitudes from 0 to 150 %, phases from -360 to 360 degrees.
    const float value = mEditCol == 1 ? std::clamp(typed, 0.0f, 150.0f) : std::clamp(typed, -360.0f, 360.0f);
    bool unchanged = !force;
    for (int r = mEditFirstRow; unchanged && r <= mEditLastRow; ++r)
        unchanged = g->item(r - 1, mEditCol)->data(Qt::UserRole).toFloat() == typed;
    if (unchanged) {
        rewriteSelectedTexts();
        return;
    }
    g->setUpdatesEnabled(false);
    for (int r = mEditFirstRow; r <= mEditLastRow; ++r) {
        QTableWidgetItem* item = g->item(r - 1, mEditCol);
        item->setText(sampleText(value));
        // Text and data must be set together, because rewriteSelectedTexts builds the text from
        // this value again.
        item->setData(Qt::UserRole, value);
    }
    g->setUpdatesEnabled(true);
    w->SynthesizeWaveform();
}

// Moves the edit to another row of the same grid. The open edit is committed before beginCellEdit
// overwrites the mEdit fields; text that is not a number is reported and put back, and the move
// still goes on.
void WaveCommands::SelectGridRow(int row)
{
    QTableWidget* g = w->grid[mEditGrid];
    g->setFocus(Qt::OtherFocusReason);
    commitCellEdit();
    const int last = mEditGrid == 0 ? WaveEdit::kSamples : lastShownRow(mEditGrid);
    // std::clamp needs its upper bound to be no lower than its lower one, so a grid with all rows
    // hidden, where last is 0, gives row 1.
    row = std::clamp(row, 1, std::max(last, 1));
    g->scrollToItem(g->item(row - 1, 0));
    g->setCurrentCell(row - 1, mEditCol);
    beginCellEdit(mEditGrid, g->model()->index(row - 1, mEditCol), QString());
}

// Counts from 1 and gives 0 when all rows are hidden; hidden rows before the last shown one do not
// lower it.
int WaveCommands::lastShownRow(int gridIndex) const
{
    QTableWidget* g = w->grid[gridIndex];
    int last = 0;
    for (int r = 0; r < g->rowCount(); ++r)
        if (!g->isRowHidden(r))
            last = r + 1;
    return last;
}

// Watches the editor, the sample grid's heading, the viewports of the two editable grids and the
// grids themselves. Returning true keeps the event from its widget; the focus loss returns false,
// so the line edit still handles it.
bool WaveCommands::eventFilter(QObject* watched, QEvent* event)
{
    QTableWidget* g = w->grid[0];
    if (watched == txtCellEdit) {
        if (event->type() == QEvent::FocusOut) {
            commitCellEdit();
        } else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Up and Down move the edit by a row; on the first or last row the key goes to the
            // line edit as usual.
            const int last = mEditGrid == 0 ? WaveEdit::kSamples : lastShownRow(mEditGrid);
            if (k->key() == Qt::Key_Down && mEditRow < last) {
                SelectGridRow(mEditRow + 1);
                return true;
            }
            if (k->key() == Qt::Key_Up && mEditRow > 1) {
                SelectGridRow(mEditRow - 1);
                return true;
            }
        }
        return false;
    }
    if (watched == g->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        commitCellEdit();
        g->clearSelection();
        g->setCurrentIndex(QModelIndex());
        return false;
    }
    for (int gi = 0; gi < 2; ++gi) {
        QTableWidget* eg = w->grid[gi];
        if (watched != eg->viewport() || event->type() != QEvent::MouseButtonPress)
            continue;
        auto* m = static_cast<QMouseEvent*>(event);
        const QModelIndex at = eg->indexAt(m->position().toPoint());
        int a = 0, b = 0;
        // A left press on an editable cell inside a selection of several
        // rows edits there and keeps the selection.
        if (m->button() == Qt::LeftButton && m->modifiers() == Qt::NoModifier && editableCell(gi, at) &&
            selection(a, b, gi) && b > a && at.row() + 1 >= a && at.row() + 1 <= b) {
            // The open edit is finished first, since beginCellEdit sets new edit rows. Returning
            // true then withholds the press from the table, which would otherwise reduce the
            // selection to the clicked cell.
            commitCellEdit();
            beginCellEdit(gi, at, QString());
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->modifiers() & Qt::ControlModifier) && ctrlKey(k->key()))
            return true;
        for (int gi = 0; gi < 3; ++gi) {
            QTableWidget* kg = w->grid[gi];
            if (watched != kg)
                continue;
            // The menu keys open the grid's menu at its current cell.
            if (k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier)) {
                // Without a current cell the rectangle is invalid, and the menu opens at the
                // viewport's top left corner.
                const QRect cell = kg->visualRect(kg->currentIndex());
                DoWaveCommand(gi == 0 ? mSamplePopup : w->harmonicPopup(gi),
                              kg->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0)));
                return true;
            }
            // F5 synthesizes on the synthesis tab and analyses on the others.
            if (k->key() == Qt::Key_F5 && k->modifiers() == Qt::NoModifier) {
                // A value still being typed is applied first, so that the refresh works with it.
                commitCellEdit();
                w->refreshKey();
                return true;
            }
        }
    }
    return false;
}
