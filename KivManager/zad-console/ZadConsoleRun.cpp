/*
 * Gives the step run its access to the ZAD window: each call is passed on to the window's
 * controls, step grid or state, so the run needs no widgets of its own. Rows are counted from 1 on
 * the run's side, with row 0 standing for the header, while the table widget counts from 0. The
 * object itself keeps little more than the busy flag and the phase graph view, which is made on
 * first use.
 */
#include "ZadConsoleRun.h"

#include "ZadStepAdapters.h"
#include "frmZAD.h"
#include "ProgressValue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

// The override cursor belongs to the whole application, so a run destroyed while busy must take
// its own back. When it is not busy this does nothing.
ZadConsoleRun::~ZadConsoleRun()
{
    setBusyPointer(false);
}

// Indexes 0 to 2 read the window's combo boxes and 3 the selected model; anything else, such as -1
// or 4, gives an empty text.
QString ZadConsoleRun::entryText(int index) const
{
    if (index == 3)
        return mWindow.models().selected();
    return index >= 0 && index < 3 ? mWindow.cbo[size_t(index)]->currentText() : QString();
}

bool ZadConsoleRun::modelSelected() const
{
    return !mWindow.models().selected().isEmpty();
}

bool ZadConsoleRun::stopOnTolError() const
{
    return mWindow.ckbTolError->isChecked();
}

QString ZadConsoleRun::cellText(int row, int column) const
{
    // Row 0 is the header line, which the table keeps apart from its cells; a column without a
    // header item reads as empty.
    if (row == 0) {
        const QTableWidgetItem* header = mWindow.gridActions->horizontalHeaderItem(column);
        return header ? header->text() : QString();
    }
    return mWindow.stepText(row, column);
}

void ZadConsoleRun::setCellText(int row, int column, const QString& text)
{
    mWindow.setStepText(row, column, text);
}

QString ZadConsoleRun::cellPicture(int row, int column) const
{
    return mWindow.stepPicture(row, column);
}

void ZadConsoleRun::setCellPicture(int row, int column, const QString& key)
{
    mWindow.setStepPicture(row, column, key);
}

StepRowState ZadConsoleRun::CheckBoxState(int row) const
{
    // The state crosses as a plain number both here and in CellCheckbox, so the values of
    // StepRowState must stay in step with the window's.
    return StepRowState(mWindow.CheckBoxState(row));
}

void ZadConsoleRun::CellCheckbox(StepRowState state, int row)
{
    mWindow.CellCheckbox(int(state), row);
}

int ZadConsoleRun::currentRow() const
{
    return mWindow.currentStepRow();
}

void ZadConsoleRun::selectRow(int row, int firstColumn, int lastColumn)
{
    QTableWidget* g = mWindow.gridActions;
    // A row outside 1 to rowCount leaves the present selection as it is.
    if (row < 1 || row > g->rowCount())
        return;
    // This drops the old selection and moves the current cell; the range is added afterwards,
    // since in the other order it would be cleared again. Row 5 becomes table row 4.
    g->setCurrentCell(row - 1, firstColumn, QItemSelectionModel::ClearAndSelect);
    g->setRangeSelected(QTableWidgetSelectionRange(row - 1, firstColumn, row - 1, lastColumn), true);
}

bool ZadConsoleRun::rowVisible(int row) const
{
    QTableWidget* g = mWindow.gridActions;
    const QRect r = g->visualRect(g->model()->index(row - 1, 0));
    // The whole first cell has to lie inside the viewport, so a row cut off at the edge counts as
    // not visible. A row that does not exist gives an invalid rectangle and false.
    return r.isValid() && g->viewport()->rect().contains(r);
}

void ZadConsoleRun::setTopRow(int row)
{
    QTableWidget* g = mWindow.gridActions;
    if (QTableWidgetItem* item = g->item(std::clamp(row, 1, g->rowCount()) - 1, 0))
        g->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void ZadConsoleRun::setRedraw(bool on)
{
    mWindow.gridActions->setUpdatesEnabled(on);
}

void ZadConsoleRun::setHighlightAlways(bool on)
{
    // The running step stays highlighted while the keyboard is elsewhere
    // (on Cancel).
    QTableWidget* g = mWindow.gridActions;
    QPalette p = g->palette();
    const QPalette normal = QApplication::palette(g);
    // Qt paints an unfocused window's selection with the Inactive colours. Switched on, these take
    // the Active ones; switched off, they return to the application's own.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role,
                   on ? normal.color(QPalette::Active, role) : normal.color(QPalette::Inactive, role));
    g->setPalette(p);
}

void ZadConsoleRun::setStatusText(const QString& text)
{
    mWindow.lblStatus->setText(text);
}

void ZadConsoleRun::setProgress(int value)
{
    // Values outside the range are held at its ends, so 130 shows as 100.
    ShowProgressValue(mWindow.prgStatus, std::clamp(value, 0, 100));
}

QString ZadConsoleRun::caption() const
{
    return mWindow.windowTitle();
}

void ZadConsoleRun::setCaption(const QString& text)
{
    mWindow.setWindowTitle(text);
}

void ZadConsoleRun::setStartControlsEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{mWindow.cmdStart, mWindow.cbo[2], mWindow.cbo[0],
                                                       mWindow.cmdKivSettings})
        w->setEnabled(on);
}

void ZadConsoleRun::setBusyPointer(bool on)
{
    // Qt stacks override cursors, so a repeated call must not push a second one; each push is
    // matched by one restore.
    if (on == mBusy)
        return;
    mBusy = on;
    if (on)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ZadConsoleRun::ShowAdjustPanel(bool show)
{
    mWindow.ShowAdjustPanel(show);
}

void ZadConsoleRun::setElapsedTimerEnabled(bool on)
{
    if (on)
        mWindow.tmrElapsed->start();
    else
        mWindow.tmrElapsed->stop();
}

void ZadConsoleRun::beep()
{
    QApplication::beep();
}

void ZadConsoleRun::pumpEvents()
{
    // Handlers of waiting clicks and timers run inside this call, so the window's state may have
    // changed when it returns.
    QCoreApplication::processEvents();
}

ControllerEngine* ZadConsoleRun::mFrmKiv()
{
    return &mWindow.mFrmKiv();
}

// The one mapping from instrument to error text, used for both reading and clearing. It returns a
// pointer into the window's state, or nullptr for a kind outside the list, which both callers
// check.
QString* ZadConsoleRun::errorOf(ZadInstrumentKind kind) const
{
    ZadConsoleState& s = mWindow.st();
    switch (kind) {
    case ZadInstrumentKind::Daq:
        return &s.mDaqError;
    case ZadInstrumentKind::Kiv:
        return &s.mKivError;
    case ZadInstrumentKind::Hp:
        return &s.mHpError;
    case ZadInstrumentKind::Load:
        return &s.mLoadError;
    case ZadInstrumentKind::KivOsc:
        return &s.mKivOscError;
    }
    return nullptr;
}

QString ZadConsoleRun::instrumentError(ZadInstrumentKind kind) const
{
    const QString* e = errorOf(kind);
    return e ? *e : QString();
}

void ZadConsoleRun::clearInstrumentError(ZadInstrumentKind kind)
{
    if (QString* e = errorOf(kind))
        e->clear();
}

// ---- multimeter, phase and capture steps

ZadPhaseGraph* ZadConsoleRun::phaseGraph()
{
    // Without a graph in the window the result is nullptr, and the next call tries again; once
    // made, the same view is returned.
    if (!mGraph && mWindow.graph)
        mGraph = std::make_unique<ZadPhaseGraphView>(mWindow.graph->model(), *mWindow.graph);
    return mGraph.get();
}
// ---- load steps: the current-limit pot adjustment

bool ZadConsoleRun::currentLimitPot() const
{
    return mWindow.ckbCurrLimitPot->isChecked();
}

void ZadConsoleRun::setAdjustTexts(const QString& adjust, const QString& results)
{
    mWindow.showAdjustment(adjust, results);
}

bool ZadConsoleRun::operatorOk() const
{
    // Read afresh at each call, so a loop waiting for it has to let events through, as pumpEvents
    // does.
    return mWindow.st().mOperatorOK;
}

