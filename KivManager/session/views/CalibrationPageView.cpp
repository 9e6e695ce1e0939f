#include "CalibrationPageView.h"

#include "ControllerEngine.h"
#include "KFactorsPage.h"
#include "KivError.h"
#include "ProgZoCalPage.h"
#include "WindowPageLink.h"

#include <QCoreApplication>
#include <QTableWidget>

CalibrationPageView::CalibrationPageView(ControllerEngine& engine, QWidget* pageArea, Hooks hooks)
    : QObject(pageArea), mHooks(std::move(hooks)), mRows(engine)
{
    mKFactors = new KFactorsPage(pageArea);
    mProgZo = new ProgZoCalPage(pageArea);
}

QTableWidget* CalibrationPageView::grid(int index) const
{
    switch (index) {
    case 0: return mKFactors->grid;
    case 1: return mProgZo->direct;
    case 2: return mProgZo->xfmr;
    default: return nullptr;
    }
}

void CalibrationPageView::report(const KivError& e) const
{
    if (mHooks.report)
        mHooks.report(e);
}

QString CalibrationPageView::ShowKFactors(int form)
{
    if (!mRows.ReadKFactors(form)) {
        mKFactors->grid->hide();
        return QString();
    }
    mKFactors->showFactors(mRows.grid(0));
    return mRows.kFactorsText();
}

void CalibrationPageView::ShowProgZoCal(QString& directText, QString& xfmrText)
{
    const bool present = mRows.ReadProgZoCal();
    if (present)
        mProgZo->showCalibration(mRows.grid(1), mRows.grid(2));
    else
        mProgZo->databaseClosed();
    directText = mRows.progZoDirectText();
    xfmrText = mRows.progZoXfmrText();
    // Without table ProgZo the page's frame is hidden: no empty grids that
    // look like a calibration of nothing.
    for (QWidget* c : mProgZo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        c->setVisible(present);
}

void CalibrationPageView::UpdateTableField(int index, int row, int col, const QString& value)
{
    QTableWidget* t = grid(index);
    if (!t)
        return;
    // Row 0 of every grid is its heading row: calibration rows are numbered
    // from 1, and a cell the grid does not have is refused.
    if (!mRows.hasValueCell(index, row, col)) {
        report(KivError(KivErr::BadData, QStringLiteral("UpdateTableField"), *mRows.refusal(index, row, col, value)));
        return;
    }
    // A value the controller cannot take changes nothing: not the cell, not
    // the cache, and nothing is sent; the grid shows what the cache holds.
    if (const auto problem = mRows.problem(index, row, col, value)) {
        report(KivError(KivErr::BadData, QStringLiteral("UpdateTableField"), *problem));
        mHooks.shownAfresh(index, false);
        return;
    }
    if (!t->item(row - 1, col))
        t->setItem(row - 1, col, new QTableWidgetItem);
    t->item(row - 1, col)->setText(value);
    PageWaitCursor h;
    QCoreApplication::processEvents();
    CalibrationExchanges::Reads reads = mHooks.reads();
    reads.reported = [this](const KivError& e) { report(e); };
    try {
        mRows.UpdateTableField(index, row, col, value, mHooks.form(), mHooks.link(), reads);
    } catch (const KivError& e) {
        report(e);
    }
    // The grid shows what the table holds (a refused text goes away).
    mHooks.shownAfresh(index, true);
}
