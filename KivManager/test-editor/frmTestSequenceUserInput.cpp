// The test sequence window's User Input step panel: the preamble box and the
// item grid, edited in place. Every change is written into the step at once,
// and the panel is shown again from what the step then holds.

#include "frmTestSequence.h"

#include "CellListEditor.h"
#include "CellTextEditor.h"
#include "StepEntry.h"
#include "StepGridModel.h"
#include "SequenceReport.h"
#include "StepParameters.h"
#include "Twips.h"

#include <QAction>
#include <QBoxLayout>
#include <QColor>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <utility>

namespace {

// The numbers by which menuAction finds the two menu entries that need a current item.
constexpr int kInputDelete = 24613;
constexpr int kInputExport = 24616;
// The report's form field type of a check box.
constexpr int kCheckBoxField = 3;

// The position in this list is the type number written into the step: 0 for Textbox, 1 for
// Checkbox, 2 for Listbox. The order therefore has to match keys[] in LoadUserInputRow and the
// numbers readType returns.
const QStringList& inputTypeNames()
{
    static const QStringList names{QStringLiteral("Textbox"), QStringLiteral("Checkbox"), QStringLiteral("Listbox")};
    return names;
}

// The flags leave out ItemIsEditable, so the table itself cannot change a cell. The caller owns
// the item until setItem hands it to the table.
QTableWidgetItem* inputCell(const QString& text, Qt::Alignment align = Qt::AlignLeft)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

// The choices of a list item's stored value (its first field is the choice
// made), up to the first empty one.
QStringList listChoices(const QString& initial)
{
    // With tabs between the fields, "B, A, B, C, (empty)" loses the leading B, then is cut at the
    // empty field, leaving A, B, C. An empty value splits into one empty field and gives no
    // choices.
    QStringList choices = initial.split(u'\t');
    if (!choices.isEmpty())
        choices.removeFirst();
    const qsizetype empty = choices.indexOf(QString());
    if (empty >= 0)
        choices.resize(empty);
    return choices;
}

} // namespace

// Builds the panel hidden at the end of the value layout and wires its events. It has to run
// before the other panel methods, which use the grid and the preamble box without a null check.
void frmTestSequence::bindUserInputPanel(QBoxLayout* valueLayout)
{
    fra[10] = new QWidget;
    fra[10]->setObjectName(QStringLiteral("fraUserInput"));
    auto* v = new QVBoxLayout(fra[10]);
    v->setContentsMargins(0, 0, 0, 0);
    auto* preamble = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Preamble:"));
    txt[5] = new QLineEdit;
    txt[5]->setObjectName(QStringLiteral("txtPreamble"));
    caption->setBuddy(txt[5]);
    preamble->addWidget(caption);
    preamble->addWidget(txt[5], 1);
    v->addLayout(preamble);

    gridUserInput = new QTableWidget(0, 5);
    gridUserInput->setObjectName(QStringLiteral("gridUserInput"));
    const QStringList headers{"#", "Prompt", "Type", "Initial Value", "Report Field"};
    // Widths are in twips, 1440 to the inch: 400 is about 27 pixels at 96 dpi.
    const int widths[] = {400, 3700, 1500, 2000, 1500};
    QFont bold = gridUserInput->horizontalHeader()->font();
    bold.setBold(true);
    for (int c = 0; c < 5; ++c) {
        auto* h = new QTableWidgetItem(headers[c]);
        h->setFont(bold);
        h->setTextAlignment((c == 4 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
        if (c == 4)
            h->setData(Qt::DecorationRole, StepGridModel::picture(QStringLiteral("REPORT")));
        gridUserInput->setHorizontalHeaderItem(c, h);
    }
    // Each column at least as wide as its header with its picture.
    for (int c = 0; c < 5; ++c)
        gridUserInput->setColumnWidth(
            c, std::max(Twips::toPixels(widths[c]), gridUserInput->horizontalHeader()->sectionSizeHint(c)));
    gridUserInput->verticalHeader()->hide();
    gridUserInput->verticalHeader()->setDefaultSectionSize(gridUserInput->fontMetrics().height() + 6);
    gridUserInput->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own cell editor stays shut; edits go through openUserInputCell, which picks the editor
    // by column and item type.
    gridUserInput->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridUserInput->setTabKeyNavigation(false);
    v->addWidget(gridUserInput, 1);
    lbl[30] = new QLabel(QStringLiteral("Note: Right-click \"\"#\"\" column in table to add/remove item..."));
    // The note sign: a click shows the report, whose template names the
    // report fields.
    auto* note = new QHBoxLayout;
    img[1] = new QLabel;
    img[1]->setObjectName(QStringLiteral("imgReportNote"));
    img[1]->setPixmap(StepGridModel::picture(QStringLiteral("INFO")));
    img[1]->setToolTip(QStringLiteral("Show Report"));
    img[1]->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the click is caught in the window's event filter.
    img[1]->installEventFilter(this);
    note->addWidget(img[1]);
    note->addWidget(lbl[30], 1);
    v->addLayout(note);
    fra[10]->hide();
    valueLayout->addWidget(fra[10], 1);

    txt[5]->installEventFilter(this);
    // A click on the "Report Field" header shows the report, whose
    // template has the fields.
    gridUserInput->horizontalHeader()->setSectionsClickable(true);
    connect(gridUserInput->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (c == 4)
            ToolbarRun(QStringLiteral("REPORT"));
    });
    // A click passes no first text, which is what lets openUserInputCell open a list or toggle a
    // check box.
    connect(gridUserInput, &QTableWidget::cellClicked, this,
            [this](int r, int c) { openUserInputCell(r, c, QString()); });
    CellTextEditor::installKeys(gridUserInput, mCellEditor,
                                [this](int r, int c, const QString& first) { return openUserInputCell(r, c, first); });
    // Key presses arrive at the table but mouse events at its viewport, so both are filtered;
    // userInputGridEvent tells them apart by the watched object.
    gridUserInput->installEventFilter(this);
    gridUserInput->viewport()->installEventFilter(this);
}

// Rebuilds the grid from the step's stored text, with Updating set until the method returns. Each
// item is turned back into a line so that shown, inserted and retyped items all go through
// LoadUserInputRow. A smaller row count drops the surplus rows.
void frmTestSequence::ShowUserInputPanel(const QString& parameter)
{
    const QScopedValueRollback updating(Updating, true);
    const StepParameters::UserInputText text = StepParameters::readUserInput(parameter);
    // The box being typed in keeps its text as typed.
    if (!txt[5]->hasFocus())
        txt[5]->setText(text.preamble);
    // The tag takes the stored preamble even when the focused box keeps its own text, so the two
    // can differ while typing.
    txt[5]->setProperty("tag", text.preamble);
    const int rows = int(text.items.size());
    gridUserInput->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        LoadUserInputRow(r, StepParameters::userInputItemLine(text.items[r]));
}

// Fills all five cells of a row, replacing and so deleting the items that were there. A negative
// row is ignored and a row past the end grows the table. StoreUserInputPanel reads the cells
// without a null check, so each row added to the grid has to be filled here.
void frmTestSequence::LoadUserInputRow(int row, const QString& line)
{
    if (row < 0)
        return;
    if (row >= gridUserInput->rowCount())
        gridUserInput->setRowCount(row + 1);
    const StepParameters::UserInputItem item = StepParameters::readUserInputItem(line);
    const int type = StepParameters::readType(item.type);
    gridUserInput->setItem(row, 0, inputCell(QString::number(row + 1), Qt::AlignRight));
    gridUserInput->setItem(row, 1, inputCell(item.prompt));
    // A type the program does not know shows as "?" and is kept as written.
    auto* typeCell = inputCell(type >= 0 ? inputTypeNames()[type] : QStringLiteral("?"));
    // The cell's text is for show, while UserRole carries what is stored. A known type is stored
    // as its number; an unknown one keeps its own text, so storing the panel does not lose it.
    typeCell->setData(Qt::UserRole, type >= 0 ? QString::number(type) : item.type);
    static const char* const keys[] = {"TEXTBOX", "CHECKBOX", "LISTBOX"};
    if (type >= 0)
        typeCell->setData(Qt::DecorationRole, StepGridModel::picture(QString::fromLatin1(keys[type])));
    gridUserInput->setItem(row, 2, typeCell);
    // A list item holding B, A, B, C between tabs shows just B. The full value goes into UserRole
    // below, otherwise the choices would be lost at the next store.
    const QString shown =
        type == StepParameters::ListBox && !item.initial.isEmpty() ? item.initial.section(u'\t', 0, 0) : item.initial;
    auto* initialCell = inputCell(shown);
    initialCell->setData(Qt::UserRole, item.initial);
    gridUserInput->setItem(row, 3, initialCell);
    // A report field the report's template lacks stays, in red.
    auto* fieldCell = inputCell(item.reportField);
    // Without a report there is nothing to check against, and the field keeps the normal colour.
    if (mFrmReport && !mFrmReport->CheckFormField(item.reportField))
        fieldCell->setForeground(QColor(255, 0, 0));
    gridUserInput->setItem(row, 4, fieldCell);
}

// Writes the whole panel into step i, and does nothing if i is out of range or not a User Input
// step. The refresh at the end fills the grid again with new items, so cell pointers taken before
// the call must not be used after it, and callers set the current cell only afterwards.
void frmTestSequence::StoreUserInputPanel(int i)
{
    if (i < 0 || i >= mDoc.mSteps.size() || !mDoc.mSteps[i].isType(TestStepType::UserInput))
        return;
    StepParameters::UserInputText text;
    // Blanks around the preamble are not stored. While the box has focus ShowUserInputPanel leaves
    // its text alone, so a blank just typed at the end does not vanish under the cursor.
    text.preamble = txt[5]->text().trimmed();
    for (int r = 0; r < gridUserInput->rowCount(); ++r) {
        StepParameters::UserInputItem item;
        item.prompt = gridUserInput->item(r, 1)->text();
        // Type and initial value come from UserRole because their cell text is only a display
        // form: a type name or "?", or a list's chosen entry.
        item.type = gridUserInput->item(r, 2)->data(Qt::UserRole).toString();
        item.initial = gridUserInput->item(r, 3)->data(Qt::UserRole).toString();
        item.reportField = gridUserInput->item(r, 4)->text();
        text.items.append(item);
    }
    mDoc.mSteps[i].Parameter = StepParameters::writeUserInput(text);
    // The list rebuild writes the value text, shows the panel again from the
    // stored text and updates the caption.
    RefreshStepRow();
}

void frmTestSequence::DeleteUserInputRow()
{
    // An edit still open is committed first, while its row number still points at the right item.
    mCellEditor->commitPending();
    const int current = gridUserInput->currentRow();
    if (current < 0 || current >= gridUserInput->rowCount() || CurrentStep < 0)
        return;
    gridUserInput->removeRow(current);
    // The "#" cells hold plain text, so the rows below the removed one have to be renumbered.
    for (int r = 0; r < gridUserInput->rowCount(); ++r)
        gridUserInput->item(r, 0)->setText(QString::number(r + 1));
    StoreUserInputPanel(CurrentStep);
    // The item that moved up becomes current, or the new last one: deleting row 2 of rows 0 to 2
    // leaves two rows, and min(2, 1) selects row 1. An emptied grid gets no current cell.
    if (gridUserInput->rowCount() > 0)
        gridUserInput->setCurrentCell(std::min(current, gridUserInput->rowCount() - 1), 0);
}

// The target is the row the item ends up in, not a gap between rows. Moving row 0 of A, B, C, D to
// row 2 first leaves B, C, D, then inserts at 2 and gives B, C, A, D. Targets outside the grid are
// ignored, so callers need not check the ends.
void frmTestSequence::moveUserInputRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= gridUserInput->rowCount() || to >= gridUserInput->rowCount()
        || CurrentStep < 0 || !gridUserInput->isEnabled())
        return;
    // The commit must come before the cells are taken, since committing a text stores the panel
    // and replaces the items.
    mCellEditor->commitPending();
    QList<QTableWidgetItem*> moved;
    // takeItem passes ownership to this list, so removeRow does not delete the cells; setItem
    // below gives them back to the table.
    for (int c = 0; c < gridUserInput->columnCount(); ++c)
        moved << gridUserInput->takeItem(from, c);
    gridUserInput->removeRow(from);
    gridUserInput->insertRow(to);
    for (int c = 0; c < gridUserInput->columnCount(); ++c)
        gridUserInput->setItem(to, c, moved[c]);
    for (int r = 0; r < gridUserInput->rowCount(); ++r)
        gridUserInput->item(r, 0)->setText(QString::number(r + 1));
    StoreUserInputPanel(CurrentStep);
    gridUserInput->setCurrentCell(to, 0);
}

// Adds an item read from a stored line to the current step. Nothing happens when that step is not
// a User Input step or already holds the maximum number of items.
void frmTestSequence::insertUserInputLine(const QString& line)
{
    if (CurrentStep < 0 || CurrentStep >= mDoc.mSteps.size()
        || !mDoc.mSteps[CurrentStep].isType(TestStepType::UserInput)
        || gridUserInput->rowCount() >= StepParameters::kMaxUserInputItems)
        return;
    mCellEditor->commitPending();
    // Below the current item, or first when none is current.
    const int current = gridUserInput->currentRow();
    // With row 1 current the new item goes to row 2; with none current (-1) it goes to row 0.
    const int target = current < 0 ? 0 : current + 1;
    gridUserInput->insertRow(target);
    LoadUserInputRow(target, line);
    // LoadUserInputRow numbered only the new row; the rows it pushed down still show their old
    // numbers.
    for (int r = 0; r < gridUserInput->rowCount(); ++r)
        gridUserInput->item(r, 0)->setText(QString::number(r + 1));
    StoreUserInputPanel(CurrentStep);
    gridUserInput->setCurrentCell(target, 1);
}

// Starts the edit that fits the cell and returns true if one was opened or the value was changed.
// The first text goes to the text editor as its start; a non-empty one is refused by the other
// kinds of cell.
bool frmTestSequence::openUserInputCell(int row, int column, const QString& first)
{
    // The cell is recorded before the checks because OpenCellTextEditor is given no row or column
    // of its own.
    EditGrid = gridUserInput;
    EditRow = row;
    EditCol = column;
    if (row < 0 || row >= gridUserInput->rowCount() || !gridUserInput->isEnabled())
        return false;
    const int type = StepParameters::readType(gridUserInput->item(row, 2)->data(Qt::UserRole).toString());
    // Prompts are text for every type, but an initial value is free text only for a text box. For
    // an unknown type, column 3 matches no branch and the method returns false.
    if (column == 1 || (column == 3 && type == StepParameters::TextBox)) {
        OpenCellTextEditor(0, first);
        return true;
    }
    // A typed character must not toggle a check box or drop down a list, so from here on only an
    // empty first text goes further.
    if (!first.isEmpty())
        return false;
    if (column == 2) {
        // The choice arrives later, when the grid may have fewer rows, so the row is checked
        // again. Picking the type the item already has resets it too.
        cboCell->open(gridUserInput, row, 2, inputTypeNames(), [this, row](const QString& name) {
            const int chosen = int(inputTypeNames().indexOf(name));
            if (chosen < 0 || row >= gridUserInput->rowCount())
                return;
            // A new type starts the item afresh: no value ("Off" for a
            // check box) and no report field.
            StepParameters::UserInputItem item;
            item.prompt = gridUserInput->item(row, 1)->text();
            item.type = QString::number(chosen);
            item.initial = chosen == StepParameters::CheckBox ? QStringLiteral("Off") : QString();
            LoadUserInputRow(row, StepParameters::userInputItemLine(item));
            StoreUserInputPanel(CurrentStep);
        });
        return true;
    }
    if (column == 3 && type == StepParameters::CheckBox) {
        QTableWidgetItem* c = gridUserInput->item(row, 3);
        // Anything other than "Off" turns into "Off", so an empty value needs two clicks to reach
        // "On". Text and UserRole are set together, as the store reads UserRole.
        const QString next = c->text() == QLatin1String("Off") ? QStringLiteral("On") : QStringLiteral("Off");
        c->setText(next);
        c->setData(Qt::UserRole, next);
        StoreUserInputPanel(CurrentStep);
        return true;
    }
    if (column == 4) {
        // The template's check boxes for a check box item, its other fields
        // for the rest.
        QStringList fields;
        QString name;
        int fieldType = 0;
        // Fields are asked for by index until the report has no more. Without a report the loop
        // does not start and the list is empty.
        for (int i = 0; mFrmReport && mFrmReport->GetFormFieldInfo(i, name, fieldType); ++i)
            if ((fieldType == kCheckBoxField) == (type == StepParameters::CheckBox))
                fields << name;
        cboCell->open(gridUserInput, row, 4, fields, [this, row](const QString& chosen) {
            if (row >= gridUserInput->rowCount())
                return;
            gridUserInput->item(row, 4)->setText(chosen);
            StoreUserInputPanel(CurrentStep);
        });
        // Delete empties the item's report field.
        cboCell->setErase([this, row] {
            if (row >= gridUserInput->rowCount())
                return;
            gridUserInput->item(row, 4)->setText(QString());
            StoreUserInputPanel(CurrentStep);
        });
        return true;
    }
    if (column == 3 && type == StepParameters::ListBox) {
        const QStringList choices = listChoices(gridUserInput->item(row, 3)->data(Qt::UserRole).toString());
        // The choices are captured by value for use when the pick comes. Picking C from A, B, C
        // stores C, A, B, C: the pick goes in front and the choices keep their order.
        cboCell->open(gridUserInput, row, 3, choices, [this, row, choices](const QString& chosen) {
            if (row >= gridUserInput->rowCount())
                return;
            QTableWidgetItem* c = gridUserInput->item(row, 3);
            c->setText(chosen);
            c->setData(Qt::UserRole, (QStringList{chosen} + choices).join(u'\t'));
            StoreUserInputPanel(CurrentStep);
        });
        return true;
    }
    return false;
}

// Takes the finished text of a prompt or a text box's initial value and stores the panel.
void frmTestSequence::userInputTextCommitted(int row, int column, const QString& text)
{
    if (row < 0 || row >= gridUserInput->rowCount())
        return;
    // A comma would split the item's line: it becomes a blank.
    const QString value = StepEntry::userInputCell(text);
    QTableWidgetItem* c = gridUserInput->item(row, column);
    c->setText(value);
    // The store reads the initial value from UserRole, so setting the text alone would lose the
    // edit.
    if (column == 3)
        c->setData(Qt::UserRole, value);
    StoreUserInputPanel(CurrentStep);
}

void frmTestSequence::userInputMenuAt(const QPoint& viewportPos)
{
    // Delete and export act on the current item and are greyed out without one. The position is
    // mapped from the viewport to the window before the menu is shown.
    const bool item = gridUserInput->currentRow() >= 0;
    menuAction(kInputDelete)->setEnabled(item);
    menuAction(kInputExport)->setEnabled(item);
    DoMenuCommand(popupMenus.value(QStringLiteral("UserInputMenu")),
                  gridUserInput->viewport()->mapTo(this, viewportPos));
}

// Handles the events of both the grid and its viewport. True swallows the event; false lets the
// table go on with its own handling, such as selecting a cell or reporting a click.
bool frmTestSequence::userInputGridEvent(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu) {
        auto* c = static_cast<QContextMenuEvent*>(e);
        // The mouse's menu comes with the button's release; the keyboard's here.
        if (c->reason() == QContextMenuEvent::Keyboard && gridUserInput->isEnabled()) {
            // Without a current row the menu opens at row 0. An empty grid has no cell there, the
            // rectangle is invalid, and the fixed point near the corner is used.
            const int r = std::max(0, gridUserInput->currentRow());
            const QRect at = gridUserInput->visualRect(gridUserInput->model()->index(r, 0));
            userInputMenuAt(at.isValid() ? at.center() : QPoint(10, 10));
        }
        return true;
    }
    if (watched == gridUserInput && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier && gridUserInput->isEnabled()) {
            DeleteUserInputRow();
            return true;
        }
        // Ctrl+Up and Ctrl+Down move the item as a drag by its "#" does.
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::ControlModifier) {
            // On the first row Up asks for row -1, and on the last row Down asks for one past the
            // end; moveUserInputRow ignores both. The key is still swallowed, so the table does
            // not move its current cell as well.
            const int r = gridUserInput->currentRow();
            moveUserInputRow(r, k->key() == Qt::Key_Up ? r - 1 : r + 1);
            return true;
        }
        return false;
    }
    if (watched == gridUserInput->viewport() && e->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // A press on an item's "#" may start a drag of the item.
        const QModelIndex at = gridUserInput->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        // A press in another column or on empty space stores -1, meaning no drag. The press is
        // passed on so that the table still selects the cell.
        mUserInputDragRow = at.isValid() && at.column() == 0 ? at.row() : -1;
        return false;
    }
    if (watched == gridUserInput->viewport() && e->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        const QModelIndex at = gridUserInput->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        // The drag row is cleared however the release ends, so it cannot carry over to a later
        // click. Any column of the target row will do for the drop; releasing on the same row is a
        // plain click and is passed on.
        const int from = std::exchange(mUserInputDragRow, -1);
        if (from < 0 || !at.isValid() || at.row() == from)
            return false;
        moveUserInputRow(from, at.row());
        return true;
    }
    if (watched == gridUserInput->viewport()
        && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::RightButton)
            return false;
        // The press picks the item and the release opens the menu, so the current row is already
        // set when userInputMenuAt decides which entries to enable. A press on empty space leaves
        // the current item as it was.
        if (e->type() == QEvent::MouseButtonPress) {
            // The item under the pointer is the one the menu acts on.
            const QModelIndex at = gridUserInput->indexAt(m->position().toPoint());
            if (at.isValid())
                gridUserInput->setCurrentCell(at.row(), at.column());
        } else {
            userInputMenuAt(m->position().toPoint());
        }
        return true;
    }
    return false;
}
