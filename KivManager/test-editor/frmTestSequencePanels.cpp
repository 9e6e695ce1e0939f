// The test sequence window: the Control and VISA step panels, their
// grids' floating editors, and the Control items the connected source
// offers.

#include "frmTestSequence.h"

#include "CellListEditor.h"
#include "CellTextEditor.h"
#include "ControlItems.h"
#include "DialogService.h"
#include "NumberText.h"
#include "StepEntry.h"
#include "StepGridModel.h"
#include "Timing.h"
#include "Twips.h"
#include "VisaAttributes.h"
#include "frmKivStudio.h"
#include "frmOutputSeq.h"
#include "frmOutputSeqBrowser.h"
#include "frmViewEdit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// An add command is kControlAdd plus the item's index in ControlItems, so the numbers above 24832
// belong to the table: index 4 gives 24837. The delete command has to stay outside that run.
constexpr int kControlDelete = 24832;
constexpr int kControlAdd = 24833;

frmViewEdit* boundSession(frmKivStudio* studio)
{
    if (!studio || !studio->engine().connected())
        return nullptr;
    return studio->mFrmKiv;
}

// Builds the two-column grid shared by the Control and VISA panels. Qt's own cell editing is
// switched off because the floating editors do that work, and the fixed horizontal policy with
// AdjustToContents lets the grid's width follow its columns.
QTableWidget* makePanelGrid(const QString& name, const QString& left, const QString& right)
{
    auto* g = new QTableWidget(0, 2);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels({left, right});
    QFont bold = g->horizontalHeader()->font();
    bold.setBold(true);
    g->horizontalHeader()->setFont(bold);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setTabKeyNavigation(false);
    g->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    g->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return g;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align)
{
    auto* item = new QTableWidgetItem(text);
    // Without the editable flag a cell cannot be changed in place; new text comes through the
    // commit functions, which also write the step.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

// A typed number with "." taken as the locale's decimal sign.
std::optional<double> typedNumber(const QString& text)
{
    QString t = KivText::trimBlanks(text).toString();
    // In a locale with a decimal comma, 2.5 becomes 2,5 before parsing and is read as two and a
    // half, so both signs are accepted. Text that is no number gives an empty result.
    t.replace(u'.', QLocale().decimalPoint());
    return KivText::parseLocale(t, QLocale(), false);
}

// Sets a panel grid's column to `twips`, or wider where a text of the column
// (any row, hidden ones too, so the width does not change with the rows
// shown; its picture included) or its title needs more at this font.
void fitColumn(QTableWidget* g, int column, int twips)
{
    // With a focus margin of 2 the padding is 2 * (2 + 1) + 4 = 10 pixels. A text of 80 pixels
    // beside a 16-pixel picture then needs 80 + 10 + 16 + 10 = 116, and the column takes that if
    // it exceeds the width asked for.
    const int margin = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1) + 4;
    const QFontMetrics fm(g->font());
    int width = Twips::toPixels(twips);
    for (int r = 0; r < g->rowCount(); ++r) {
        const QTableWidgetItem* item = g->item(r, column);
        if (!item)
            continue;
        int w = fm.horizontalAdvance(item->text()) + margin;
        if (!item->data(Qt::DecorationRole).isNull())
            w += g->iconSize().width() + margin;
        width = std::max(width, w);
    }
    if (const QTableWidgetItem* title = g->horizontalHeaderItem(column))
        width = std::max(width, QFontMetrics(g->horizontalHeader()->font()).horizontalAdvance(title->text()) + 2 * margin);
    g->setColumnWidth(column, width);
}

void numericError()
{
    MsgBox(QStringLiteral("Value must be numeric."), vbCritical | vbOKOnly, QStringLiteral("Entry Error"));
}

} // namespace

// ---------------------------------------------------------------- building

void frmTestSequence::buildStepPanels(QVBoxLayout* layout)
{
    // Until a source is bound, every item is known and none is offered.
    ControlItems = ControlItemTable::unbound();
    // Control: the items of the step, with the warning while one of them
    // may switch the output off.
    fra[8] = new QWidget;
    fra[8]->setObjectName(QStringLiteral("fraControl"));
    auto* control = new QVBoxLayout(fra[8]);
    control->setContentsMargins(0, 0, 0, 0);
    gridControl = makePanelGrid(QStringLiteral("gridControl"), QStringLiteral("Item"), QStringLiteral("Value"));
    auto* row = new QHBoxLayout;
    img[2] = new QLabel;
    img[2]->setPixmap(StepGridModel::picture(QStringLiteral("CONTROL")));
    row->addWidget(gridControl);
    auto* notes = new QVBoxLayout;
    lbl[33] = new QLabel(QStringLiteral("Right-click table to add/remove item. Drag \"Item\" column to reorder rows."));
    lbl[33]->setWordWrap(true);
    auto* warning = new QHBoxLayout;
    img[0] = new QLabel;
    img[0]->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    lbl[3] = new QLabel(QStringLiteral("Changing this item may temporarily disable the output."));
    warning->addWidget(img[2]);
    warning->addWidget(img[0]);
    warning->addWidget(lbl[3], 1);
    notes->addLayout(warning);
    notes->addWidget(lbl[33]);
    notes->addStretch(1);
    row->addLayout(notes, 1);
    control->addLayout(row, 1);
    fra[8]->hide();
    layout->addWidget(fra[8], 1);

    // VISA: the resource attributes beside the read/write attributes.
    fra[9] = new QWidget;
    fra[9]->setObjectName(QStringLiteral("fraVisa"));
    auto* visa = new QHBoxLayout(fra[9]);
    visa->setContentsMargins(0, 0, 0, 0);
    gridVisa[0] = makePanelGrid(QStringLiteral("gridVisa0"), QStringLiteral("Resource"), QStringLiteral("Value"));
    gridVisa[1] = makePanelGrid(QStringLiteral("gridVisa1"), QStringLiteral("Read/Write"), QStringLiteral("Value"));
    visa->addWidget(gridVisa[0]);
    visa->addWidget(gridVisa[1]);
    visa->addStretch(1);
    fra[9]->hide();
    layout->addWidget(fra[9], 1);

    cboCell = new CellListEditor(this);

    // The grids' mouse and keys: a click or typing on a value opens its
    // editor; the Control grid's right button gives its menu, Delete
    // removes its item, and Ctrl+Up/Down (or a drag of the item's name)
    // moves it.
    connect(gridControl, &QTableWidget::cellClicked, this, [this](int r, int c) { openControlCell(r, c, QString()); });
    // buildEditLock creates mCellEditor, so it has to run before the grids hand the editor to
    // installKeys.
    CellTextEditor::installKeys(gridControl, mCellEditor,
                                [this](int r, int c, const QString& first) { return openControlCell(r, c, first); });
    gridControl->viewport()->installEventFilter(this);
    // Qt calls the filter installed last first, so this window sees Delete and Ctrl+Up/Down ahead
    // of any filter set on the grid earlier. The viewport needs its own filter because mouse
    // events go there, while keys go to the grid.
    gridControl->installEventFilter(this);

    for (int i : {0, 1}) {
        connect(gridVisa[i], &QTableWidget::cellClicked, this,
                [this, i](int r, int c) { openVisaCell(i, r, c, QString()); });
        CellTextEditor::installKeys(gridVisa[i], mCellEditor, [this, i](int r, int c, const QString& first) {
            return openVisaCell(i, r, c, first);
        });
    }
}

// ---------------------------------------------------------------- Init

void frmTestSequence::Init(frmKivStudio* owner)
{
    frmViewEdit* session = boundSession(owner);
    // Without a connected source nothing is bound: the table from buildStepPanels stays, with no
    // item on offer, and mSeqEditor is left as it is.
    if (!session)
        return;
    mControlsBound = true;
    mFrmKivStudio = owner;
    // The cast gives nullptr when the studio holds no browser of this type. mSeqEditor is then
    // null too, and the editor functions below treat that as having no editor.
    mFrmOutputSeqBrowser = dynamic_cast<frmOutputSeqBrowser*>(owner->mOwned.browser.get());
    mSeqEditor = mFrmOutputSeqBrowser ? &mFrmOutputSeqBrowser->sequenceEditor() : nullptr;
    const ControllerIdentity& id = session->engine().identity();
    const ControllerCapabilities caps = session->engine().capabilities();
    ControlSource source;
    source.progZo = id.mHasProgZo;
    source.frequencySpan = caps.smallFamily;
    source.currentProtect = id.mHasCurrProt;
    source.voltageProtect = id.mHasVoltProt;
    source.masterSlave = id.mHasMasterSlave;
    source.largeFamily = caps.largeFamily;
    ControlItems = ControlItemTable::forSource(source);
    QMenu* add = popupMenus.value(QStringLiteral("ControlAddMenu"));
    for (int k = 0; k < ControlItems.size(); ++k) {
        if (!ControlItems[k].Available)
            continue;
        QAction* a = add->addAction(ControlItems[k].Name);
        // The data is the index in the table, not the position in the menu, because unavailable
        // items are skipped. If item 2 is missing, the third action is item 3 and carries 24836.
        a->setData(kControlAdd + k);
    }
}

// ---------------------------------------------------------------- the bound sequence editor

frmOutputSeq* frmTestSequence::mFrmOutputSeq() const
{
    return mSeqEditor && mFrmOutputSeqBrowser ? mFrmOutputSeqBrowser->mFrmOutputSeq() : nullptr;
}

int frmTestSequence::editorMode() const
{
    // -1 stands for no bound editor. It differs from modes 2 and 3, so callers that test for those
    // need no separate check of the pointer.
    return mSeqEditor ? mSeqEditor->model.mMode : -1;
}

void frmTestSequence::setEditorMode(int mode)
{
    if (mSeqEditor)
        mSeqEditor->model.mMode = mode;
}

bool frmTestSequence::editorDirty() const
{
    return mSeqEditor && mSeqEditor->model.fileDirty();
}

void frmTestSequence::pressEditorSaveAs()
{
    if (mSeqEditor)
        mSeqEditor->toolBar_ButtonClick(QStringLiteral("SAVEAS"));
}

bool frmTestSequence::editorQueryUnload()
{
    // True means the window may go on closing, so having no editor is no obstacle.
    if (!mSeqEditor)
        return true;
    // The editor offers to save its edits; it closes unless the user cancels.
    int cancel = 0;
    // Form_QueryUnload reports through cancel. Closing is refused only when cancel is set and
    // unsaved edits remain; a cancel with nothing left to save does not hold the window open.
    mSeqEditor->Form_QueryUnload(cancel, -1);
    return !(cancel && editorDirty());
}

void frmTestSequence::closeOutputSequence()
{
    // The editor is the Studio's: a file the user opened there stays.
    const int mode = editorMode();
    // This also covers a missing editor, whose mode is -1, so mSeqEditor can be used below without
    // a test.
    if (mode != 2 && mode != 3)
        return;
    mSeqEditor->HideSeq();
    mSeqEditor->ClearAll();
}

QString frmTestSequence::editorFileName() const
{
    return mSeqEditor ? mSeqEditor->model.mFileName : QString();
}

void frmTestSequence::editorSetupChanged(const QString& name, const QString& value)
{
    if (mSeqEditor)
        mSeqEditor->SetupChanged(name, value, true);
}

// ---------------------------------------------------------------- Control panel

void frmTestSequence::FillControlPanel(const QString& text)
{
    // Marks the grid changes as the program's own while the panel is filled. The rollback restores
    // the earlier value, not plain false, so a fill nested in another update does not end the
    // outer one.
    const QScopedValueRollback updating(Updating, true);
    bool warn = false;
    int row = 0;
    for (const auto& [name, value] : ControlItemTable::pairs(text)) {
        const int k = ControlItemTable::find(ControlItems, name);
        if (k < 0)
            continue; // a name the program does not know is dropped
        // Rows are reused and the grid grows only when it is too short; the surplus is cut after
        // the loop. With three rows present and two known items in the text, rows 0 and 1 are
        // rewritten and row 2 goes.
        if (row >= gridControl->rowCount())
            gridControl->insertRow(row);
        const ControlItem& item = ControlItems[k];
        QTableWidgetItem* nameCell = cell(name, Qt::AlignRight);
        if (item.DisablesOutput)
            nameCell->setData(Qt::DecorationRole, StepGridModel::picture(QStringLiteral("PROTECT")));
        gridControl->setItem(row, 0, nameCell);
        gridControl->setItem(row, 1, cell(value, Qt::AlignLeft));
        // An item the source does not offer is hidden but keeps its row, so ApplyControlPanel
        // still writes it back and editing a step on another source does not lose it. Hidden items
        // do not raise the output warning.
        gridControl->setRowHidden(row, !item.Available);
        warn = warn || (item.DisablesOutput && item.Available);
        ++row;
    }
    gridControl->setRowCount(row);
    img[0]->setVisible(warn);
    lbl[3]->setVisible(warn);
    for (int c : {0, 1})
        fitColumn(gridControl, c, 1500);
}

void frmTestSequence::ApplyControlPanel(int i)
{
    if (i < 0 || i >= mDoc.mSteps.size())
        return;
    QList<std::pair<QString, QString>> pairs;
    // The step's text is rebuilt from the rows in grid order, hidden ones included, so both cells
    // of a row must be filled before this is called. A name dropped by FillControlPanel has no row
    // and disappears from the text here.
    for (int r = 0; r < gridControl->rowCount(); ++r)
        pairs.append({gridControl->item(r, 0)->text(), gridControl->item(r, 1)->text()});
    mDoc.mSteps[i].Parameter = ControlItemTable::join(pairs);
    RefreshStepRow();
}

QString frmTestSequence::controlItemValue(int k) const
{
    frmViewEdit* session = boundSession(mStudio);
    const ControlItem& item = ControlItems[k];
    // An index outside the choices gives an empty text, so a selection of -1 leaves the new item's
    // value blank.
    auto choice = [&item](int index) { return index >= 0 && index < item.Choices.size() ? item.Choices[index] : QString(); };
    if (k == 2)
        return QStringLiteral("1");
    // With no source to read, a choice item starts at its first choice and the others start blank.
    if (!session)
        return item.Kind == 4 ? choice(0) : QString();
    const SetupValues& setup = session->engine().setup();
    // The case numbers are positions in ControlItems, so reordering that table means renumbering
    // here. Two-state settings pick choice 0 or 1: an output that is on gives Choices[1].
    switch (k) {
    case 0:
        return choice(session->engine().frontPanel().output() ? 1 : 0);
    case 1:
        return choice(setup.checked(0) ? 1 : 0);
    case 3:
        return choice(setup.checked(1) ? 1 : 0);
    case 4:
        return setup.text(5);
    case 5:
        return choice(setup.current(3));
    case 6:
        return choice(setup.current(4));
    case 7:
        return choice(setup.current(5));
    case 8:
        return choice(setup.current(2));
    case 9:
        return setup.text(6);
    case 10:
        return choice(setup.checked(3) ? 1 : 0);
    case 11:
        return choice(setup.checked(4) ? 1 : 0);
    case 12:
        return choice(session->engine().frontPanel().locked() ? 1 : 0);
    case 13:
        return choice(setup.checked(2) ? 1 : 0);
    case 14:
        return choice(setup.current(8));
    default:
        return QString();
    }
}

void frmTestSequence::AddControlItem(int k)
{
    if (k < 0 || k >= ControlItems.size() || CurrentStep < 0)
        return;
    const int current = gridControl->currentRow();
    // The new item goes below the current row, or to the top when there is none: current row 2
    // gives row 3, and -1 gives row 0.
    const int n = current < 0 ? 0 : current + 1;
    gridControl->insertRow(n);
    gridControl->setItem(n, 0, cell(ControlItems[k].Name, Qt::AlignRight));
    gridControl->setItem(n, 1, cell(controlItemValue(k), Qt::AlignLeft));
    const int step = CurrentStep;
    ApplyControlPanel(step);
    // The current cell is set last because ApplyControlPanel refreshes the step and its panel.
    // Column 1 puts the user on the new value.
    gridControl->setCurrentCell(n, 1);
}

void frmTestSequence::DeleteControlItem()
{
    // A pending edit is committed while its row number still fits. After the removal the same
    // number could belong to the next item, which would then take the text.
    mCellEditor->commitPending();
    const int current = gridControl->currentRow();
    if (current < 0 || current >= gridControl->rowCount() || CurrentStep < 0)
        return;
    gridControl->removeRow(current);
    ApplyControlPanel(CurrentStep);
    if (gridControl->rowCount() > 0)
        gridControl->setCurrentCell(std::min(current, gridControl->rowCount() - 1), 0);
}

void frmTestSequence::moveControlRow(int from, int to)
{
    // Callers pass neighbouring rows untested, so Ctrl+Up on row 0 arrives with a target of -1 and
    // ends here, as does a move with no current row.
    if (from == to || from < 0 || to < 0 || from >= gridControl->rowCount() || to >= gridControl->rowCount()
        || CurrentStep < 0 || !gridControl->isEnabled())
        return;
    mCellEditor->commitPending();
    QList<std::pair<QString, QString>> pairs;
    for (int r = 0; r < gridControl->rowCount(); ++r)
        pairs.append({gridControl->item(r, 0)->text(), gridControl->item(r, 1)->text()});
    // The moved item ends at index to, and those between shift by one: moving 0 to 2 turns A, B,
    // C, D into B, C, A, D. The pending edit was committed first so that its new value is among
    // the pairs.
    pairs.move(from, to);
    mDoc.mSteps[CurrentStep].Parameter = ControlItemTable::join(pairs);
    RefreshStepRow();
    gridControl->setCurrentCell(to, 0);
}

bool frmTestSequence::openControlCell(int row, int column, const QString& first)
{
    EditGrid = gridControl;
    EditRow = row;
    EditCol = column;
    if (row < 0 || column != 1 || !gridControl->isEnabled())
        return false;
    const int k = ControlItemTable::find(ControlItems, gridControl->item(row, 0)->text());
    if (k < 0)
        return false;
    const ControlItem& item = ControlItems[k];
    if (item.Kind == 4) {
        // A list cannot start from a typed character, so typing on a choice item is declined and
        // only a call with no first text opens the list.
        if (!first.isEmpty())
            return false;
        // The callback keeps the row number instead of the cell, because a refill of the panel
        // replaces the cell items.
        cboCell->open(gridControl, row, 1, item.Choices, [this, row](const QString& text) {
            gridControl->item(row, 1)->setText(text);
            ApplyControlPanel(CurrentStep);
        });
        return true;
    }
    OpenCellTextEditor(0, first);
    return true;
}

void frmTestSequence::controlValueCommitted(int row, const QString& text)
{
    if (row < 0 || row >= gridControl->rowCount())
        return;
    // The item's name decides how its text is checked and stored. An empty result means the entry
    // was refused, and the cell and the step keep their old value.
    const std::optional<QString> value = StepEntry::controlValue(gridControl->item(row, 0)->text(), text);
    if (!value) {
        numericError();
        return;
    }
    gridControl->item(row, 1)->setText(*value);
    ApplyControlPanel(CurrentStep);
}

// ---------------------------------------------------------------- VISA panel

void frmTestSequence::FillVisaPanel(const QString& text)
{
    const QScopedValueRollback updating(Updating, true);
    const auto& table = VisaAttributes::table();
    for (int g : {0, 1}) {
        QTableWidget* grid = gridVisa[g];
        // One attribute table feeds both grids: the first takes entries 0 up to kFirstReadWrite,
        // the second those from there up to kCount. The row is the table index less first.
        const int first = g == 0 ? 0 : VisaAttributes::kFirstReadWrite;
        const int last = g == 0 ? VisaAttributes::kFirstReadWrite : VisaAttributes::kCount;
        grid->setRowCount(last - first);
        for (int k = first; k < last; ++k) {
            QTableWidgetItem* name = cell(table[k].Name, Qt::AlignRight);
            // The table index travels with the name cell, since a row of the second grid is not
            // its own index. openVisaCell and visaValueCommitted read it back from here.
            name->setData(Qt::UserRole, k);
            grid->setItem(k - first, 0, name);
            grid->setItem(k - first, 1, cell(VisaAttributeDefault(k, text), Qt::AlignLeft));
        }
    }
    // Read after the fill because row 0 of the resource grid now holds the interface, which
    // decides the other resource rows shown. The loop starts at 1, so that row is not hidden by
    // its own value.
    const QString iface = gridVisa[0]->item(0, 1)->text();
    for (int k = 1; k < VisaAttributes::kFirstReadWrite; ++k)
        gridVisa[0]->setRowHidden(k, !VisaAttributes::shownFor(k, iface));
    fitColumn(gridVisa[0], 0, 1500);
    gridVisa[0]->setColumnWidth(1, Twips::toPixels(2000));
    fitColumn(gridVisa[1], 0, 2000);
    gridVisa[1]->setColumnWidth(1, Twips::toPixels(2000));
}

void frmTestSequence::ApplyVisaPanel(int i)
{
    if (i < 0 || i >= mDoc.mSteps.size())
        return;
    QStringList pairs;
    for (int g : {0, 1})
        for (int r = 0; r < gridVisa[g]->rowCount(); ++r)
            pairs << gridVisa[g]->item(r, 0)->text() + u',' + QString(gridVisa[g]->item(r, 1)->text()).replace(u',', u'\t');
    mDoc.mSteps[i].Parameter = pairs.join(u',');
    RefreshStepRow();
}

bool frmTestSequence::openVisaCell(int index, int row, int column, const QString& first)
{
    QTableWidget* grid = gridVisa.value(index);
    EditGrid = grid;
    EditRow = row;
    EditCol = column;
    if (!grid || row < 0 || column != 1 || !grid->isEnabled())
        return false;
    const int k = grid->item(row, 0)->data(Qt::UserRole).toInt();
    const VisaAttribute& a = VisaAttributes::table()[k];
    // A name cell without a stored index would read as 0 and point at the first attribute.
    // Comparing the names keeps such a row from opening an editor for the wrong entry.
    if (a.Name != grid->item(row, 0)->text())
        return false;
    if (a.Kind == 4) {
        if (!first.isEmpty())
            return false;
        cboCell->open(grid, row, 1, a.Choices, [this, grid, row](const QString& text) {
            grid->item(row, 1)->setText(text);
            ApplyVisaPanel(CurrentStep);
        });
        return true;
    }
    OpenCellTextEditor(0, first);
    return true;
}

void frmTestSequence::visaValueCommitted(QTableWidget* grid, int row, const QString& text)
{
    if (!grid || row < 0 || row >= grid->rowCount())
        return;
    const int k = grid->item(row, 0)->data(Qt::UserRole).toInt();
    const int kind = VisaAttributes::table()[k].Kind;
    QString value = text;
    // Kinds 1 and 2 must be numeric, except that kind 2 may be left blank; other kinds keep the
    // text untouched. Kind 1 is stored as a whole number, so 2.6 becomes 3, while kind 2 is
    // checked but stored as typed.
    if (kind == 1 || kind == 2) {
        const QString trimmed = KivText::trimBlanks(text).toString();
        const auto v = typedNumber(trimmed);
        if (!(kind == 2 && trimmed.isEmpty()) && !v) {
            numericError();
            return;
        }
        // Only a blank of kind 2 gets past the test above without a number, so v holds one here.
        if (kind == 1)
            value = QString::number(qint64(KivText::roundHalfEven(*v)));
    }
    grid->item(row, 1)->setText(value);
    ApplyVisaPanel(CurrentStep);
}

// ---------------------------------------------------------------- the Control grid's mouse and keys

void frmTestSequence::controlMenuAt(const QPoint& viewportPos)
{
    const bool edit = gridControl->isEnabled();
    // The states are set just before the menu opens, as they depend on the current row and the
    // items listed at that moment. Delete needs a current row, and a locked grid disables both
    // removing and adding.
    menuAction(kControlDelete)->setEnabled(edit && gridControl->currentRow() >= 0);
    // An item the step holds already, shown or hidden, is not offered again.
    QStringList listed;
    for (int r = 0; r < gridControl->rowCount(); ++r)
        listed << gridControl->item(r, 0)->text();
    for (QAction* a : popupMenus.value(QStringLiteral("ControlAddMenu"))->actions())
        a->setEnabled(edit && !listed.contains(a->text()));
    DoMenuCommand(popupMenus.value(QStringLiteral("ControlMenu")), gridControl->viewport()->mapTo(this, viewportPos));
}

bool frmTestSequence::controlGridEvent(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu) {
        auto* c = static_cast<QContextMenuEvent*>(e);
        // The mouse's menu comes with the button's release; the keyboard's here.
        if (c->reason() == QContextMenuEvent::Keyboard) {
            const int r = std::max(0, gridControl->currentRow());
            const QRect at = gridControl->visualRect(gridControl->model()->index(r, 0));
            // An empty grid has no cell to measure, so its menu opens near the top left corner of
            // the viewport.
            controlMenuAt(at.isValid() ? at.center() : QPoint(10, 10));
        }
        return true;
    }
    if (watched == gridControl && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Delete && gridControl->isEnabled()) {
            DeleteControlItem();
            return true;
        }
        if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && (k->modifiers() & Qt::ControlModifier)) {
            const int r = gridControl->currentRow();
            moveControlRow(r, k->key() == Qt::Key_Up ? r - 1 : r + 1);
            return true;
        }
        // Other keys are passed on, so typing on a value can still open its editor.
        return false;
    }
    if (watched == gridControl->viewport()
        && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            const QModelIndex at = gridControl->indexAt(m->position().toPoint());
            // Only a press on the Item column starts a drag; any other left press clears the mark.
            // The event is not consumed, so the grid still selects the cell.
            mControlDragRow = at.isValid() && at.column() == 0 ? at.row() : -1;
        } else if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::RightButton) {
            const QModelIndex at = gridControl->indexAt(m->position().toPoint());
            if (at.isValid())
                gridControl->setCurrentCell(at.row(), at.column());
            return true;
        } else if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::RightButton) {
            controlMenuAt(m->position().toPoint());
            return true;
        } else if (e->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
            const QModelIndex at = gridControl->indexAt(m->position().toPoint());
            const int from = mControlDragRow;
            // The mark is cleared before the move, so one drag moves one row at most. A release on
            // the starting row or outside the rows is passed on as an ordinary click.
            mControlDragRow = -1;
            if (from >= 0 && at.isValid() && at.row() != from) {
                moveControlRow(from, at.row());
                return true;
            }
        }
    }
    return false;
}
