/*
 * Shows a meter step's table as boxes and a grid, and turns edits into a new step text.
 * FillMeterPanel() parses the text into mTable and rebuilds the widgets from it. An edit copies
 * mTable, changes the copy and passes it to apply(), which only emits applied(); the panel shows
 * the change once FillMeterPanel() is called with the new text. The grid has two layouts, chosen
 * by mTable.waveform(), and the row and column arithmetic depends on which one is shown. mFilling,
 * mLimitOpen and mCommitting keep a refill or a closing editor from starting another edit.
 */
#include "MeterPanel.h"

#include "DialogService.h"
#include "GridKeys.h"
#include "StepGridModel.h"
#include "Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

using MeterParameter::MeterTable;

namespace {

// The data value of a check cell (its flag) and the key of its picture.
constexpr int kFlagRole = Qt::UserRole;
constexpr int kPictureRole = Qt::UserRole + 1;

// Draws a cell's picture centred, over the cell's usual background and text.
class PictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class paints first, so the picture lies on top; a cell without a picture key stays
    // as the base drew it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QString key = index.data(kPictureRole).toString();
        if (key.isEmpty())
            return;
        const QPixmap pm = StepGridModel::picture(key);
        // The size in logical pixels, so a picture made for a high-resolution screen is not drawn
        // too large.
        const QSize size = pm.deviceIndependentSize().toSize();
        const QRect r(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
        painter->drawPixmap(r, pm);
    }
};

// Enabled but neither selectable nor editable, so the table's own cell editor does not open;
// limits are typed into txtLimit instead.
QTableWidgetItem* cellItem(const QString& text, bool bold, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    item->setTextAlignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* checkItem(int flag)
{
    auto* item = cellItem(QString(), false, true);
    item->setData(kFlagRole, flag);
    item->setData(kPictureRole, flag != 0 ? QStringLiteral("CHECK_ON") : QStringLiteral("CHECK_OFF"));
    return item;
}

} // namespace

// ---------------------------------------------------------------- the grid

int MeterGrid::contentWidth() const
{
    int w = 2 * frameWidth();
    for (int c = 0; c < columnCount(); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    return w;
}

// Hidden phases take no height. The scroll bar is added to the rows, as it would otherwise cover
// the last one and call up a vertical bar.
int MeterGrid::contentHeight(bool withScrollBar) const
{
    int h = 2 * frameWidth();
    for (int r = 0; r < rowCount(); ++r)
        if (!isRowHidden(r))
            h += rowHeight(r);
    if (withScrollBar)
        h += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return h;
}

QSize MeterGrid::sizeHint() const
{
    // The hint depends on the present width: 500 pixels of columns in a grid 400 wide add room for
    // the horizontal scroll bar, in one 500 wide they do not.
    return {contentWidth(), contentHeight(contentWidth() > width())};
}

QSize MeterGrid::minimumSizeHint() const
{
    // At least the phase column and one item; the rest scrolls.
    const int w = std::min(contentWidth(), 2 * frameWidth() + Twips::toPixels(800 + 330 + 1000));
    return {w, sizeHint().height()};
}

void MeterGrid::fitHeight()
{
    // The shown rows, and the horizontal scroll bar while the columns are
    // wider than the grid.
    const int h = contentHeight(contentWidth() > width());
    // setFixedHeight() causes another resizeEvent(), which calls this again; setting it only on a
    // change ends that loop.
    if (minimumHeight() != h || maximumHeight() != h)
        setFixedHeight(h);
}

void MeterGrid::resizeEvent(QResizeEvent* e)
{
    QTableWidget::resizeEvent(e);
    fitHeight();
}

// ---------------------------------------------------------------- the panel

MeterPanel::MeterPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fraMeter"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);

    auto* boxes = new QGridLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    lblType = new QLabel(QStringLiteral("&Type:"));
    cboType = new QComboBox;
    cboType->setObjectName(QStringLiteral("cboMeterType"));
    cboType->addItems(MeterParameter::TypeNames());
    lblType->setBuddy(cboType);
    lblAction = new QLabel(QStringLiteral("If Outside Limits:"));
    cboAction = new QComboBox;
    cboAction->setObjectName(QStringLiteral("cboMeterAction"));
    cboAction->addItems({QStringLiteral("Fail"), QStringLiteral("Continue")});
    lblAction->setBuddy(cboAction);
    lblForm = new QLabel(QStringLiteral("&Form:"));
    cboForm = new QComboBox;
    cboForm->setObjectName(QStringLiteral("cboMeterForm"));
    cboForm->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    lblForm->setBuddy(cboForm);
    lblSamples = new QLabel(QStringLiteral("&Samples:"));
    txtSamples = new QLineEdit;
    txtSamples->setObjectName(QStringLiteral("txtMeterSamples"));
    txtSamples->setMaximumWidth(Twips::toPixels(1000));
    lblSamples->setBuddy(txtSamples);
    lblInterval = new QLabel(QStringLiteral("&Interval:"));
    txtInterval = new QLineEdit;
    txtInterval->setObjectName(QStringLiteral("txtMeterInterval"));
    txtInterval->setMaximumWidth(Twips::toPixels(1000));
    lblInterval->setBuddy(txtInterval);
    lblSeconds = new QLabel(QStringLiteral("Sec (approx)"));
    boxes->addWidget(lblType, 0, 0);
    boxes->addWidget(cboType, 0, 1);
    boxes->addWidget(lblAction, 0, 2);
    boxes->addWidget(cboAction, 0, 3);
    boxes->addWidget(lblForm, 0, 4);
    boxes->addWidget(cboForm, 0, 5);
    boxes->addWidget(lblSamples, 1, 0);
    boxes->addWidget(txtSamples, 1, 1, Qt::AlignLeft);
    boxes->addWidget(lblInterval, 1, 2);
    auto* interval = new QHBoxLayout;
    interval->setContentsMargins(0, 0, 0, 0);
    interval->addWidget(txtInterval);
    interval->addWidget(lblSeconds);
    boxes->addLayout(interval, 1, 3, 1, 3, Qt::AlignLeft);
    boxes->setColumnStretch(6, 1);
    v->addLayout(boxes);

    gridMeter = new MeterGrid;
    gridMeter->setObjectName(QStringLiteral("gridMeter"));
    gridMeter->horizontalHeader()->hide();
    gridMeter->verticalHeader()->hide();
    gridMeter->setSelectionMode(QAbstractItemView::NoSelection);
    gridMeter->setTextElideMode(Qt::ElideRight);
    gridMeter->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridMeter->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridMeter->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    gridMeter->setWordWrap(false);
    gridMeter->setItemDelegate(new PictureDelegate(gridMeter));
    gridMeter->verticalHeader()->setMinimumSectionSize(Twips::toPixels(255));
    gridMeter->verticalHeader()->setDefaultSectionSize(
        std::max(Twips::toPixels(255), gridMeter->fontMetrics().height() + 6));
    // The layout makes the grid no wider than its columns; when it is narrower, it scrolls. The
    // height is left to fitHeight().
    gridMeter->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(0, 0, 0, 0);
    gridRow->addWidget(gridMeter, 1);
    gridRow->addStretch(0);
    v->addLayout(gridRow);
    v->addStretch(1);

    // A child of the viewport, so the rectangle from visualRect() can be used as its geometry
    // unchanged.
    txtLimit = new QLineEdit(gridMeter->viewport());
    txtLimit->setObjectName(QStringLiteral("txtMeterLimit"));
    txtLimit->hide();

    GridKeys::Editor editor;
    editor.begin = [this](const QModelIndex& cell, const QString& first) {
        // Limits lie in the even columns from 2 on, below the heading row; the waveform layout has
        // none.
        if (mTable.waveform() || cell.row() < 1 || cell.column() < 2 || cell.column() % 2 != 0)
            return false;
        openLimitEditor(cell.row(), cell.column(), first.isEmpty() ? cell.data().toString() : first);
        return true;
    };
    editor.commit = [this](bool) {
        commitLimit();
        return true;
    };
    editor.cancel = [this] { cancelLimit(); };
    editor.open = [this]() -> QWidget* { return mLimitOpen ? txtLimit : nullptr; };
    // Must stay ahead of installEventFilter(this) below: Qt asks the filter installed last first.
    GridKeys* keys = GridKeys::install(gridMeter, editor);
    // Tab into the table lands on the first cell that takes a limit (or, in
    // the waveform layout, a tick), not on the "Phase" heading; an item's
    // heading or a cell the user left current stays current.
    keys->setEntryCell([this](const QModelIndex& current) {
        if (current.isValid() && current.column() > 0)
            return QModelIndex();
        const bool wave = mTable.waveform();
        if (mTable.items.isEmpty())
            return QModelIndex();
        // With phase 0 hidden and phase 1 shown, the target is row 3, column 2 for limits and row
        // 2, column 1 for ticks.
        for (int p = 0; p < 3; ++p)
            if (mTable.phaseShown(p))
                return gridMeter->model()->index(wave ? p + 1 : 2 * p + 1, wave ? 1 : 2);
        return QModelIndex();
    });
    // Ours run first: Space, Delete, the menu key and the item moves.
    gridMeter->installEventFilter(this);
    // Mouse events reach the viewport and key events the table itself, so both need the filter.
    gridMeter->viewport()->installEventFilter(this);
    txtSamples->installEventFilter(this);
    txtInterval->installEventFilter(this);

    // editingFinished comes with Enter and also with a loss of focus; the commit methods return
    // early when nothing is left to store.
    connect(txtLimit, &QLineEdit::editingFinished, this, [this] { commitLimit(); });
    connect(txtSamples, &QLineEdit::editingFinished, this, [this] { commitSamples(); });
    connect(txtInterval, &QLineEdit::editingFinished, this, [this] { commitInterval(); });
    connect(cboType, &QComboBox::activated, this, [this](int i) { typeChosen(i); });
    connect(cboAction, &QComboBox::activated, this, [this](int i) {
        MeterTable t = mTable;
        t.action = i;
        apply(t);
    });
    connect(cboForm, &QComboBox::activated, this, [this](int i) {
        MeterTable t = mTable;
        t.form = i + 1;
        apply(t);
    });
    connect(gridMeter, &QAbstractItemView::clicked, this, [this] { gridClicked(); });

    setTabOrder(cboType, cboAction);
    setTabOrder(cboAction, cboForm);
    setTabOrder(cboForm, txtSamples);
    setTabOrder(txtSamples, txtInterval);
    setTabOrder(txtInterval, gridMeter);
}

int MeterPanel::currentRow() const
{
    return gridMeter->currentIndex().isValid() ? gridMeter->currentIndex().row() : -1;
}

int MeterPanel::currentColumn() const
{
    return gridMeter->currentIndex().isValid() ? gridMeter->currentIndex().column() : -1;
}

void MeterPanel::setCurrent(int row, int col)
{
    const QModelIndex i = gridMeter->model()->index(row, col);
    gridMeter->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
}

void MeterPanel::setEditable(bool editable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cboType, cboAction, cboForm, txtSamples, txtInterval, gridMeter})
        w->setEnabled(editable);
}

void MeterPanel::FillMeterPanel(const QString& text)
{
    // Rebuilding may move the current cell and the scroll position, so both are noted here and put
    // back once the new grid exists.
    const int row = currentRow();
    const int col = currentColumn();
    const int scroll = gridMeter->horizontalScrollBar()->value();
    // While this is set, typeChosen(), commitSamples() and commitInterval() return at once, as the
    // boxes and mTable may disagree.
    mFilling = true;
    mTable = MeterTable::fromText(text);
    const bool wave = mTable.waveform();
    {
        const QSignalBlocker b0(cboType), b1(cboAction), b2(cboForm);
        cboType->setCurrentIndex(mTable.type);
        // One box serves both layouts: entry 0 or 1 is Fail or Continue for limits, and L-N or L-L
        // for waveforms.
        const QStringList actions = wave ? QStringList{QStringLiteral("L-N"), QStringLiteral("L-L")}
                                         : QStringList{QStringLiteral("Fail"), QStringLiteral("Continue")};
        cboAction->setItemText(0, actions[0]);
        cboAction->setItemText(1, actions[1]);
        lblAction->setText(wave ? QStringLiteral("&Reference:") : QStringLiteral("If &Outside Limits:"));
        cboAction->setCurrentIndex(mTable.action);
        cboForm->setCurrentIndex(mTable.form - 1);
    }
    txtSamples->setText(mTable.samples);
    txtInterval->setText(mTable.interval);
    // Only form 1 of the waveform layout hides the box.
    const bool actionShown = !wave || mTable.form != 1;
    lblAction->setVisible(actionShown);
    cboAction->setVisible(actionShown);
    for (QWidget* w : std::initializer_list<QWidget*>{lblSamples, txtSamples, lblInterval, txtInterval, lblSeconds})
        w->setVisible(!wave);
    buildGrid();
    if (row >= 0 && row < gridMeter->rowCount() && col >= 0 && col < gridMeter->columnCount())
        setCurrent(row, col);
    gridMeter->horizontalScrollBar()->setValue(scroll);
    mFilling = false;
    // Row visibility and column widths may have changed, so the height and the layout are worked
    // out again.
    gridMeter->fitHeight();
    gridMeter->updateGeometry();
}

void MeterPanel::buildGrid()
{
    MeterGrid* g = gridMeter;
    const MeterTable& t = mTable;
    const int n = int(t.items.size());
    g->setUpdatesEnabled(false);
    // Spans of the earlier layout would otherwise stay and merge the wrong cells.
    g->clearSpans();
    if (t.waveform()) {
        // Waveform: row 0 holds the headings, rows 1 to 3 the phases, and column c shows item c -
        // 1.
        g->setRowCount(4);
        g->setColumnCount(1 + n);
        g->setItem(0, 0, cellItem(t.title, true, true));
        for (int c = 1; c <= n; ++c)
            g->setItem(0, c, cellItem(t.items[c - 1], true, true));
        for (int r = 1; r <= 3; ++r) {
            g->setItem(r, 0, cellItem(t.phaseLabel(r - 1), false, true));
            for (int c = 1; c <= n; ++c)
                g->setItem(r, c, checkItem(c - 1 < t.phases[r - 1].size() ? t.phases[r - 1][c - 1].flag : 0));
            // Set either way each time, as a row hidden for an earlier table would stay hidden.
            g->setRowHidden(r, !t.phaseShown(r - 1));
        }
        g->setRowHidden(0, false);
        for (int c = 0; c <= n; ++c)
            g->setColumnWidth(c, Twips::toPixels(800));
    } else {
        // Limits: phase p has its low limit in row 2p + 1 and its high limit in row 2p + 2; item k
        // has its tick in column 2k + 1 and its limits in column 2k + 2. Item 2 of phase 1 thus
        // takes rows 3 and 4, columns 5 and 6.
        g->setRowCount(7);
        g->setColumnCount(1 + 2 * n);
        g->setItem(0, 0, cellItem(t.title, true, true));
        for (int k = 0; k < n; ++k) {
            const int c = 2 * k + 1;
            g->setItem(0, c, cellItem(t.items[k], true, true));
            g->setItem(0, c + 1, cellItem(t.items[k], true, true));
            g->setSpan(0, c, 1, 2);
        }
        g->setRowHidden(0, false);
        for (int p = 0; p < 3; ++p) {
            const int r = 2 * p + 1;
            for (int rr : {r, r + 1})
                g->setItem(rr, 0, cellItem(t.phaseLabel(p), true, true));
            g->setSpan(r, 0, 2, 1);
            for (int k = 0; k < n; ++k) {
                const int c = 2 * k + 1;
                // A phase with fewer cells than there are items shows an empty cell here instead
                // of reading past its end.
                const MeterParameter::Cell cell = k < t.phases[p].size() ? t.phases[p][k] : MeterParameter::Cell{};
                g->setItem(r, c, checkItem(cell.flag));
                // The lower cell lies under the span but carries the same flag, so either row
                // gives the same answer.
                g->setItem(r + 1, c, checkItem(cell.flag));
                g->setSpan(r, c, 2, 1);
                g->setItem(r, c + 1, cellItem(cell.low, false, false));
                g->setItem(r + 1, c + 1, cellItem(cell.high, false, false));
            }
            g->setRowHidden(r, !t.phaseShown(p));
            g->setRowHidden(r + 1, !t.phaseShown(p));
        }
        g->setColumnWidth(0, Twips::toPixels(800));
        for (int k = 0; k < n; ++k) {
            g->setColumnWidth(2 * k + 1, Twips::toPixels(330));
            // A limit column is as wide as its longest limit, so "> 200.000"
            // shows whole.
            int width = Twips::toPixels(1000);
            // All six limit rows are measured, hidden phases included; the extra pixel is for the
            // grid line.
            for (int r = 1; r <= 6; ++r)
                width = std::max(width, g->sizeHintForIndex(g->model()->index(r, 2 * k + 2)).width()
                                            + (g->showGrid() ? 1 : 0));
            g->setColumnWidth(2 * k + 2, width);
        }
    }
    g->setUpdatesEnabled(true);
}

// Changes neither mTable nor the widgets. The time is NaN for a waveform table, whose samples and
// interval boxes are hidden.
void MeterPanel::apply(const MeterTable& t)
{
    emit applied(t.toText(), t.waveform() ? std::numeric_limits<double>::quiet_NaN() : t.seconds());
}

void MeterPanel::typeChosen(int index)
{
    if (mFilling || index < 0)
        return;
    MeterTable t = mTable;
    // Within one layout the items and limits are kept when the type changes; across layouts they
    // do not fit, so the table restarts from the preset of the new type.
    if (MeterParameter::layoutOf(index) != MeterParameter::layoutOf(t.type))
        t = MeterTable::fromText(QString::number(index) + MeterParameter::presetFor(index));
    else
        t.type = index;
    apply(t);
}

void MeterPanel::AddMeterItem(const QString& name)
{
    if (mTable.waveform())
        return;
    MeterTable t = mTable;
    const int c = currentColumn();
    // Columns 5 and 6 both belong to item 2; without a current item column the index passed is -1.
    t.addItem(name, c <= 0 ? -1 : (c - 1) / 2);
    apply(t);
}

void MeterPanel::DeleteMeterItem()
{
    // Comes first, since committing may refill the grid; the current cell is read afterwards.
    endEdit();
    const int c = currentColumn();
    if (mTable.waveform() || currentRow() != 0 || c < 1)
        return;
    MeterTable t = mTable;
    t.deleteItem((c - 1) / 2);
    apply(t);
}

void MeterPanel::moveCurrentItem(int step)
{
    const int r = currentRow();
    const int c = currentColumn();
    if (mTable.waveform() || c < 1)
        return;
    const int k = (c - 1) / 2;
    const int to = k + step;
    if (to < 0 || to >= mTable.items.size())
        return;
    MeterTable t = mTable;
    t.moveItem(k, to);
    apply(t);
    // Done after apply(), because a refill puts the old cell back. The column keeps its kind: from
    // a limit of item 1 in column 4, a step right leads to column 6.
    setCurrent(std::max(r, 0), c + 2 * step);
}

// Both rows of a phase lead to the same one: row 3 or 4 with column 5 means phase 1, item 2. In
// the waveform layout row 3, column 5 means phase 2, item 4. Callers pass a row and column of at
// least 1.
void MeterPanel::togglePhase(int row, int col)
{
    MeterTable t = mTable;
    if (t.waveform())
        t.toggle(row - 1, col - 1);
    else
        t.toggle((row - 1) / 2, (col - 1) / 2);
    apply(t);
}

// ---------------------------------------------------------------- editors

void MeterPanel::openLimitEditor(int row, int col, const QString& initial)
{
    mEditRow = row;
    mEditCol = col;
    setCurrent(row, col);
    const QModelIndex i = gridMeter->model()->index(row, col);
    // Scrolled before visualRect() is asked, as the rectangle changes with the scroll position.
    gridMeter->scrollTo(i);
    txtLimit->setGeometry(gridMeter->visualRect(i));
    txtLimit->setText(initial);
    mLimitOpen = true;
    txtLimit->show();
    txtLimit->setFocus(Qt::OtherFocusReason);
    // A typed character must not be selected, or the next key would replace it: 7 and then 2 is to
    // give 72. Text taken from the cell is selected, so typing replaces it.
    if (initial.size() == 1 && initial != gridMeter->model()->data(i).toString())
        txtLimit->deselect();
    else
        txtLimit->selectAll();
}

void MeterPanel::cancelLimit()
{
    if (!mLimitOpen)
        return;
    // Cleared before hiding, since the focus loss can emit editingFinished and commitLimit() would
    // then store the abandoned text.
    mLimitOpen = false;
    txtLimit->hide();
    gridMeter->setFocus(Qt::OtherFocusReason);
}

void MeterPanel::commitLimit()
{
    if (!mLimitOpen || mCommitting)
        return;
    // Closed before the box hides, so an editingFinished brought on by hiding finds nothing to
    // commit.
    mLimitOpen = false;
    mCommitting = true;
    const QString typed = txtLimit->text();
    const int row = mEditRow;
    const int col = mEditCol;
    txtLimit->hide();
    gridMeter->setFocus(Qt::OtherFocusReason);
    // A refused entry closes the box, shows the message and leaves the cell as it was.
    const auto stored = MeterParameter::limitEntry(typed);
    if (!stored) {
        MsgBox(MeterParameter::limitErrorText(), vbCritical, MeterParameter::limitErrorTitle());
    } else if (!mTable.waveform() && row >= 1 && row <= 6 && col >= 2 && col % 2 == 0) {
        MeterTable t = mTable;
        // Row 4, column 6 gives phase 1, item 2 and, as the row is even, the high limit.
        const int p = (row - 1) / 2;
        const int k = (col - 2) / 2;
        if (k < t.phases[p].size()) {
            QString& target = row % 2 == 1 ? t.phases[p][k].low : t.phases[p][k].high;
            if (target != *stored) {
                target = *stored;
                apply(t);
            }
        }
    }
    mCommitting = false;
}

void MeterPanel::commitSamples()
{
    // Text equal to the stored value ends here, so merely passing through the box changes nothing.
    if (mFilling || mCommitting || txtSamples->text() == mTable.samples)
        return;
    // The message box takes the focus, which can emit editingFinished again; this flag prevents a
    // second message.
    mCommitting = true;
    if (const auto n = MeterParameter::samplesEntry(txtSamples->text())) {
        MeterTable t = mTable;
        t.samples = QString::number(*n);
        txtSamples->setText(t.samples);
        if (t.samples != mTable.samples)
            apply(t);
    } else {
        MsgBox(MeterParameter::samplesErrorText(), vbCritical, MeterParameter::samplesErrorTitle());
        txtSamples->setText(mTable.samples);
    }
    mCommitting = false;
}

void MeterPanel::commitInterval()
{
    if (mFilling || mCommitting || txtInterval->text() == mTable.interval)
        return;
    MeterTable t = mTable;
    // Nothing is refused here: intervalEntry() gives a text for whatever was typed, and that text
    // replaces the entry in the box.
    t.interval = MeterParameter::intervalEntry(txtInterval->text());
    txtInterval->setText(t.interval);
    if (t.interval != mTable.interval)
        apply(t);
}

// Stores what is still being typed. Samples and interval are committed when they lose the focus,
// so only the box that has it now can hold unsaved text.
void MeterPanel::endEdit()
{
    if (mLimitOpen)
        commitLimit();
    if (txtSamples->hasFocus())
        commitSamples();
    if (txtInterval->hasFocus())
        commitInterval();
}

// ---------------------------------------------------------------- mouse and keys

bool MeterPanel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == gridMeter->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A double click counts as another press, so two quick clicks on a tick toggle it
            // twice.
            return gridPress(static_cast<QMouseEvent*>(e));
        case QEvent::MouseMove:
            gridMove(static_cast<QMouseEvent*>(e));
            return mDragCol >= 0;
        case QEvent::MouseButtonRelease:
            return gridRelease(static_cast<QMouseEvent*>(e));
        default:
            return false;
        }
    }
    if (watched == gridMeter && e->type() == QEvent::KeyPress)
        return gridKey(static_cast<QKeyEvent*>(e));
    if ((watched == txtSamples || watched == txtInterval) && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        auto* box = static_cast<QLineEdit*>(watched);
        // Back to the stored text; the box keeps the focus, and leaving it later finds no change
        // to commit.
        box->setText(box == txtSamples ? mTable.samples : mTable.interval);
        box->selectAll();
        return true;
    }
    return false;
}

bool MeterPanel::gridPress(QMouseEvent* m)
{
    const QPoint pos = m->position().toPoint();
    const QModelIndex at = gridMeter->indexAt(pos);
    // Kept as plain numbers, because commitLimit() below may refill the grid and make the index
    // stale.
    const int r = at.isValid() ? at.row() : -1;
    const int c = at.isValid() ? at.column() : -1;
    if (mLimitOpen)
        commitLimit();
    mPressButton = m->button();
    if (r > 0 && c >= 1) {
        if (mTable.waveform() || c % 2 == 1)
            togglePhase(r, c);
        return false; // the grid makes the cell current
    }
    if (r > 0 && c == 0) {
        setCurrent(0, std::max(currentColumn(), 0));
        gridMeter->setFocus(Qt::MouseFocusReason);
        return true;
    }
    // The header row (or no row): the grid itself would not select it.
    if (r == 0)
        setCurrent(0, c);
    else
        gridMeter->selectionModel()->clearCurrentIndex();
    gridMeter->setFocus(Qt::MouseFocusReason);
    // Only a single left press on an item heading can start a drag; gridMove() decides whether it
    // becomes one.
    if (r == 0 && c >= 1 && !mTable.waveform() && m->button() == Qt::LeftButton
        && m->type() == QEvent::MouseButtonPress) {
        mDragCol = c;
        mDragFrom = pos;
        mDragging = false;
    }
    return true;
}

void MeterPanel::gridMove(QMouseEvent* m)
{
    if (mDragCol < 0 || !(m->buttons() & Qt::LeftButton))
        return;
    // A press becomes a drag only after the platform's drag distance, so a shaky click moves no
    // item.
    if (!mDragging
        && (m->position().toPoint() - mDragFrom).manhattanLength() >= QApplication::startDragDistance()) {
        mDragging = true;
        gridMeter->viewport()->setCursor(Qt::ClosedHandCursor);
    }
}

bool MeterPanel::gridRelease(QMouseEvent* m)
{
    const int dragged = mDragCol;
    const bool dragging = mDragging;
    mDragCol = -1;
    mDragging = false;
    if (dragging) {
        gridMeter->viewport()->unsetCursor();
        const int pos = gridMeter->columnAt(m->position().toPoint().x());
        // No column under the pointer counts as the last one, so a drop to the right of the table
        // aims at the end.
        const int c = pos < 0 ? gridMeter->columnCount() - 1 : pos;
        if (const auto move = MeterParameter::dragMove(dragged, c, int(mTable.items.size()))) {
            MeterTable t = mTable;
            t.moveItem(move->first, move->second);
            apply(t);
            // Follows the item to its new heading, column 5 for item 2.
            setCurrent(0, 2 * move->second + 1);
        }
        return true;
    }
    if (mTable.waveform())
        return false;
    // Sent for any button when no drag took place. The false returned after it lets the grid see
    // the release too, which it needs to emit clicked.
    emit gridReleased(m->button(), m->globalPosition().toPoint());
    return false;
}

void MeterPanel::gridClicked()
{
    // The clicked signal carries no button, so the one noted by gridPress() is used.
    if (mPressButton != Qt::LeftButton)
        return;
    const int r = currentRow();
    const int c = currentColumn();
    if (r > 0 && c > 0 && c % 2 == 0 && !mTable.waveform())
        openLimitEditor(r, c, gridMeter->model()->data(gridMeter->model()->index(r, c)).toString());
}

bool MeterPanel::gridKey(QKeyEvent* k)
{
    const int r = currentRow();
    const int c = currentColumn();
    const bool wave = mTable.waveform();
    switch (k->key()) {
    case Qt::Key_Delete:
        if (k->modifiers() == Qt::NoModifier && r == 0 && !wave) {
            DeleteMeterItem();
            return true;
        }
        return k->modifiers() == Qt::NoModifier; // nothing else deletes
    case Qt::Key_Space:
        // Ticks fill every item column of the waveform layout, but only the odd columns of the
        // other.
        if (r > 0 && c >= 1 && (wave || c % 2 == 1)) {
            togglePhase(r, c);
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (r > 0 && c >= 2 && c % 2 == 0 && !wave) {
            openLimitEditor(r, c, gridMeter->model()->data(gridMeter->model()->index(r, c)).toString());
            return true;
        }
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (k->modifiers() == Qt::ControlModifier) {
            // The key is used up even when the item cannot move, so it does not move the current
            // cell instead.
            moveCurrentItem(k->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
        return false;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        if (k->key() == Qt::Key_F10 && k->modifiers() != Qt::ShiftModifier)
            return false;
        if (!wave) {
            const QModelIndex i = gridMeter->currentIndex();
            const QRect cell = i.isValid() ? gridMeter->visualRect(i) : QRect(0, 0, 1, 1);
            // Reported as a right-button release at the cell's centre, so the keyboard takes the
            // same path as the mouse.
            emit gridReleased(Qt::RightButton, gridMeter->viewport()->mapToGlobal(cell.center()));
        }
        return true;
    default:
        return false;
    }
}
