// The Studio's manual-mode program grid: the in-cell editor of the Volts and
// Degree cells, its commit with the numeric checks, the spreading into
// linked phases, the staging of changed values and the link marks.
#include "frmKivStudio.h"

#include "DialogService.h"
#include "NumberText.h"
#include "StudioAdjust.h"
#include "frmAdjust.h"
#include "StudioLiveRules.h"
#include "GridKeys.h"
#include "Twips.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QStyledItemDelegate>
#include <QComboBox>
#include <QTableWidget>
#include <QToolBar>

namespace {
int tw(double twips) { return Twips::toPixels(twips); }

// The link marks: a closed chain for a linked cell, an open one otherwise.
QPixmap drawLinkPicture(bool linked)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(linked ? QColor(0, 90, 170) : QColor(150, 150, 150), 1.5));
    p.drawEllipse(QRectF(1, 3, 6, 6));
    if (linked)
        p.drawEllipse(QRectF(5, 3, 6, 6));
    else
        p.drawArc(QRectF(6, 3, 6, 6), -60 * 16, 120 * 16);
    return pm;
}

// The link mark, drawn once for every Studio: each new Studio's grid shares
// the picture the first one drew.
QIcon sharedLinkIcon(bool linked)
{
    const QString key = linked ? QStringLiteral("frmKivStudio:link:1") : QStringLiteral("frmKivStudio:link:0");
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        pm = drawLinkPicture(linked);
        QPixmapCache::insert(key, pm);
    }
    return QIcon(pm);
}

// The Waveform column's phase cells keep the waveform number as their text
// (what the lists and EXECUTE read) but draw only their link marks: the
// phase's waveform list covers the rest of the cell.
class WaveformCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() > 0)
            option->text.clear();
    }
};
} // namespace

void frmKivStudio::buildWaveformColumn()
{
    tblProgram->setItemDelegateForColumn(2, new WaveformCellDelegate(tblProgram));
    for (QComboBox* c : cboWave)
        c->setIconSize(QSize(tw(480), tw(270)));
}

void frmKivStudio::placeWaveformLists()
{
    // Right of the link mark, 15 twips below the cell's top, to the cell's
    // right and bottom grid lines.
    const int x = tblProgram->columnViewportPosition(2) + tw(300);
    const int w = tblProgram->columnWidth(2) - tw(300) - 1;
    for (int i = 0; i < 3; ++i) {
        const int r = i + 1;
        const int y = tblProgram->rowViewportPosition(r) + tw(15);
        cboWave[size_t(i)]->setGeometry(x, y, w, tblProgram->rowHeight(r) - tw(15) - 1);
    }
}

void frmKivStudio::buildCellEditor()
{
    txtCellEdit = new QLineEdit(tblProgram->viewport());
    txtCellEdit->setObjectName(QStringLiteral("txtCellEdit"));
    txtCellEdit->setFrame(false);
    txtCellEdit->hide();
    txtCellEdit->installEventFilter(this);
    connect(tblProgram, &QTableWidget::cellClicked, this, [this](int row, int col) { tblProgram_Click(row, col); });
    tblProgram->viewport()->installEventFilter(this);
    // The header row and the Phase column are never the current cell: the
    // arrow keys stop at the first value cell.
    connect(tblProgram, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
        if (row >= 0 && col >= 0 && (row < 1 || col < 1))
            tblProgram->setCurrentCell(std::max(row, 1), std::max(col, 1));
    });
    // The keyboard edits a cell through the same editor and commit as the
    // mouse: typing or F2 opens it, Enter commits, Escape reverts, Tab
    // commits and leaves the grid. On a Waveform cell the phase's list takes
    // the keys.
    GridKeys::Editor editor;
    editor.begin = [this](const QModelIndex& at, const QString& first) {
        const int row = at.row(), col = at.column();
        if (row < 1 || row > 3)
            return false;
        if (col == 2) {
            QComboBox* list = cboWave[size_t(row - 1)];
            if (!list->isVisible() || !list->isEnabled() || !first.isEmpty())
                return false;
            list->setFocus(Qt::OtherFocusReason);
            list->showPopup();
            return true;
        }
        if (!openCellEditor(row, col))
            return false;
        if (!first.isEmpty()) {
            txtCellEdit->setText(first);
            mirrorCellEdit();
        }
        return true;
    };
    editor.commit = [this](bool enter) {
        if (enter) {
            // Enter commits even an unchanged text.
            mForceCommit = true;
            tblProgram->setFocus();
        }
        commitCellEdit();
        return !txtCellEdit->isVisible();
    };
    editor.cancel = [this] { cancelCellEdit(); };
    editor.open = [this]() -> QWidget* { return txtCellEdit->isVisible() ? txtCellEdit : nullptr; };
    GridKeys::install(tblProgram, editor);
}

bool frmKivStudio::tblProgram_MouseDown(QMouseEvent* m)
{
    if (mBypassGrid)
        return false;
    const QPoint at = m->position().toPoint();
    const int row = tblProgram->rowAt(at.y()), col = tblProgram->columnAt(at.x());
    if (m->button() == Qt::RightButton) {
        // The adjust panel beside a phase's Volts or Degree cell.
        if (row < 1 || (col != 1 && col != 3))
            return true;
        if (cellDisabled(row, col)) {
            tblProgram->setFocus();
            return true;
        }
        commitCellEdit();
        mEditRow = row;
        mEditCol = col;
        showAdjustBesideCell(row, col);
        return true;
    }
    // The first 300 twips of a value cell (the whole header cell) hold its
    // link mark: a click there links or unlinks the phase, or with Shift the
    // whole column.
    if (col < 1 || row < 0)
        return false;
    const int offset = row == 0 ? 0 : at.x() - tblProgram->columnViewportPosition(col);
    if (offset < 0 || offset > tw(300))
        return false;
    commitCellEdit();
    try {
        if (m->modifiers() == Qt::ShiftModifier) {
            ProgramCells& cells = engine().cells();
            cells.LinkColumn(3, col, cells.CheckBoxState(3, row, col) == 1);
            mFrmKiv_UpdateTableLinks();
        } else {
            engine().cells().TableLinkClick(3, row, col);
        }
    } catch (...) {
    }
    return true;
}

void frmKivStudio::showAdjustBesideCell(int row, int col)
{
    StudioAdjust* panel = adjustPanel();
    if (!panel)
        return;
    const QPoint right = tblProgram->viewport()->mapToGlobal(
        QPoint(tblProgram->columnViewportPosition(col) + tblProgram->columnWidth(col),
               tblProgram->rowViewportPosition(row) + tblProgram->rowHeight(row) / 2));
    panel->ShowAdjust(Twips::fromPixels(right.y()), Twips::fromPixels(right.x()), col == 1 ? 1 : 3, true, 0);
}

bool frmKivStudio::cellEditorEvent(QEvent* e)
{
    // Enter, Escape and Tab come through the grid's keys (buildCellEditor).
    if (e->type() == QEvent::KeyRelease) {
        mirrorCellEdit();
    } else if (e->type() == QEvent::FocusOut) {
        commitCellEdit();
    }
    return false;
}

int frmKivStudio::linkStateOf(int row, int col) const
{
    if (row < 0 || row > 3 || col < 1 || col > 3)
        return 0;
    try {
        return engine().cells().CheckBoxState(3, row, col);
    } catch (...) {
        return 0;
    }
}

bool frmKivStudio::cellLinked(int row, int col) const
{
    return row >= 1 && linkStateOf(row, col) == 2;
}

std::vector<int> frmKivStudio::shownPhaseRows() const
{
    std::vector<int> rows;
    for (int r = 1; r <= 3 && !tblProgram->isRowHidden(r); ++r)
        rows.push_back(r);
    return rows;
}

bool frmKivStudio::cellDisabled(int row, int col) const
{
    const QTableWidgetItem* cell = tblProgram->item(row, col);
    return cell && cell->background().style() != Qt::NoBrush && cell->background().color() == QColor(0x80, 0x80, 0x80);
}

void frmKivStudio::tblProgram_Click(int row, int col)
{
    if (!isVisible() || mBypassGrid || !tlbMain->isEnabled() || row == 0 || col == 0 || col == 2)
        return;
    // 1. and 2.
    mEditRow = row;
    mEditCol = col;
    if (mSkipNextClick) {
        mSkipNextClick = false;
        return;
    }
    openCellEditor(row, col);
}

bool frmKivStudio::openCellEditor(int row, int col)
{
    if (!isVisible() || mBypassGrid || !tlbMain->isEnabled() || row < 1 || row > 3 || (col != 1 && col != 3))
        return false;
    mEditRow = row;
    mEditCol = col;
    // 3. Over the cell, clear of its link mark.
    const int mark = tw(300);
    txtCellEdit->setGeometry(tblProgram->columnViewportPosition(col) + mark, tblProgram->rowViewportPosition(row),
                             tblProgram->columnWidth(col) - mark, tblProgram->rowHeight(row));
    // 4.
    if (cellDisabled(row, col))
        return false;
    // 5.
    const QString text = tblProgram->item(row, col)->text().trimmed();
    txtCellEdit->setText(text);
    mCellEditSaved = text;
    txtCellEdit->show();
    txtCellEdit->selectAll();
    txtCellEdit->setFocus();
    return true;
}

void frmKivStudio::mirrorCellEdit()
{
    if (!txtCellEdit->isVisible() || !cellLinked(mEditRow, mEditCol))
        return;
    for (int r : shownPhaseRows())
        if (r != mEditRow && cellLinked(r, mEditCol))
            tblProgram->item(r, mEditCol)->setText(txtCellEdit->text());
}

void frmKivStudio::cancelCellEdit()
{
    // 1.
    txtCellEdit->hide();
    tblProgram->setFocus();
    // 2.
    auto restore = [this](int r) {
        QTableWidgetItem* cell = tblProgram->item(r, mEditCol);
        cell->setText(cell->data(Qt::UserRole).toString());
    };
    if (cellLinked(mEditRow, mEditCol)) {
        for (int r : shownPhaseRows())
            if (r == mEditRow || cellLinked(r, mEditCol))
                restore(r);
    } else if (mEditRow >= 1) {
        restore(mEditRow);
    }
}

void frmKivStudio::commitCellEdit()
{
    if (txtCellEdit && txtCellEdit->isVisible())
        ValidateCellEdit();
}

void frmKivStudio::ValidateCellEdit()
{
    const int row = mEditRow, col = mEditCol;
    // 1.
    const QString typed = txtCellEdit->text();
    txtCellEdit->hide();
    if (row < 1 || row > 3 || (col != 1 && col != 3))
        return;
    QTableWidgetItem* cell = tblProgram->item(row, col);
    // 2. and 3.
    const std::optional<QString> text = col == 1 ? GridVoltsText(typed) : GridDegreeText(typed);
    if (!text) {
        cell->setText(typed);
        const bool negative = col == 1 && GridTypedNumber(typed).has_value();
        MsgBox(negative ? QLatin1Char('"') + typed + QStringLiteral("\" is below 0: a phase voltage cannot be negative.")
                        : QLatin1Char('"') + typed + QStringLiteral("\" is not a numeric value."),
               vbCritical, QStringLiteral("Data Entry Error"));
        cell->setText(mCellEditSaved);
        cancelCellEdit();
        mForceCommit = false;
        return;
    }
    // 4.
    const bool linked = cellLinked(row, col);
    for (int r : shownPhaseRows()) {
        QTableWidgetItem* c = tblProgram->item(r, col);
        if (r == row) {
            c->setText(*text);
        } else if (linked && cellLinked(r, col)) {
            c->setText(*text);
            if (c->data(Qt::UserRole).toString() != *text)
                mForceCommit = true;
        }
    }
    // 5.
    if (cell->data(Qt::UserRole).toString() == *text && !mForceCommit)
        return;
    mForceCommit = false;
    // 6. Every shown phase against its waveform's highest voltage and the
    // voltage limits; a refusal (told there) puts the edited and linked
    // cells back, and "Yes" to editing a limit opens the adjust panel.
    if (col == 1) {
        const int result = CheckPhaseVoltages(QString());
        if (result != 0) {
            cancelCellEdit();
            if (result == 6) {
                showAdjustBesideCell(row, col);
                if (StudioAdjust* panel = adjustPanel(); panel && panel->window()) {
                    panel->window()->raise();
                    panel->window()->activateWindow();
                }
            }
            return;
        }
    }
    // 7.
    SelectProgram(QStringLiteral("P0"));
    // 9. Immediate mode: the engine writes the value (and its linked phases)
    // to P0 at once; its ProgramChanged refills the grid from what the
    // controller holds.
    if (mStaging.updateNow()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            engine().UpdateTableField(3, row, col, tblProgram->item(row, col)->text());
        } catch (...) {
            // The engine reports its own failures.
        }
        QApplication::restoreOverrideCursor();
        return;
    }
    // 8. Both columns of each phase are compared with P0, so a value typed
    // back to the controller's clears its flag.
    for (int r : shownPhaseRows()) {
        for (const auto& [c, field, base] : {std::tuple{1, "VOLT", int(StudioStaging::Volt1)},
                                             std::tuple{3, "PHAS", int(StudioStaging::Phas1)}}) {
            QString held;
            try {
                held = GetProgramField(0, QString::fromLatin1(field) + QString::number(r));
            } catch (...) {
            }
            const QString shown = tblProgram->item(r, c)->text();
            mStaging.setPending(base + r - 1, KivText::leadingNumber(held) != KivText::leadingNumber(shown));
        }
        tblProgram->item(r, col)->setData(Qt::UserRole, tblProgram->item(r, col)->text());
    }
    if (mOwned.adjust)
        mOwned.adjust->RefreshControls(0, false, 0);
}

const QIcon& frmKivStudio::linkIcon(bool linked)
{
    // Every link mark of the grid is one of two pictures: they are drawn
    // once, not for each cell each time the marks are shown again.
    QIcon& icon = mLinkIcons[linked ? 1 : 0];
    if (icon.isNull())
        icon = sharedLinkIcon(linked);
    return icon;
}

void frmKivStudio::mFrmKiv_UpdateTableLinks()
{
    const bool was = mBypassGrid;
    mBypassGrid = true;
    tblProgram->setUpdatesEnabled(false);
    for (int c = 1; c <= 3; ++c) {
        for (int r = 0; r < tblProgram->rowCount(); ++r) {
            QTableWidgetItem* cell = tblProgram->item(r, c);
            // Header: 3 the column is linked, 4 not; phase: 2 linked, 1 not, 0 none.
            const int state = linkStateOf(r, c);
            const bool linked = r == 0 ? state == 3 : state == 2;
            const bool none = r > 0 ? state == 0 : state != 3 && state != 4;
            cell->setIcon(none ? QIcon() : linkIcon(linked));
            cell->setToolTip(none ? QString() : linked ? QStringLiteral("Linked") : QStringLiteral("Not linked"));
            if (r > 0 && mOwned.adjust && mOwned.adjust->mode() == c)
                mOwned.adjust->setCheckBoxState(r, state);
        }
    }
    tblProgram->setUpdatesEnabled(true);
    mBypassGrid = was;
}
