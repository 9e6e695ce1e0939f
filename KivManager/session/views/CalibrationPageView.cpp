#include "CalibrationPageView.h"

#include "ControllerEngine.h"
#include "ControllerOptions.h"
#include "KFactorsPage.h"
#include "KivError.h"
#include "PageRefresh.h"
#include "ProgZoCalPage.h"
#include "ProgZoLimits.h"
#include "SessionReads.h"
#include "WindowPageLink.h"

#include <QCoreApplication>
#include <QTableWidget>

CalibrationPageView::CalibrationPageView(ControllerEngine& engine, QWidget* pageArea, int& form, Hooks hooks)
    : QObject(pageArea), mEngine(engine), mForm(form), mHooks(std::move(hooks)), mRows(engine)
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
        shownAfresh(index, false);
        return;
    }
    if (!t->item(row - 1, col))
        t->setItem(row - 1, col, new QTableWidgetItem);
    t->item(row - 1, col)->setText(value);
    PageWaitCursor h;
    QCoreApplication::processEvents();
    CalibrationExchanges::Reads reads = readerReads();
    reads.reported = [this](const KivError& e) { report(e); };
    try {
        SessionReader* r = mEngine.reader();
        mRows.UpdateTableField(index, row, col, value, mForm, r ? r->kiv() : nullptr, reads);
    } catch (const KivError& e) {
        report(e);
    }
    // The grid shows what the table holds (a refused text goes away).
    shownAfresh(index, true);
}

void CalibrationPageView::shownAfresh(int grid, bool written)
{
    if (grid == 0) {
        ReadKFactors(false);
        return;
    }
    if (written)
        mHooks.statusCleared();
    ReadProgZoCal(false);
}

// The session's reader's calibration reads, as the engine asks for them.
CalibrationExchanges::Reads CalibrationPageView::readerReads() const
{
    CalibrationExchanges::Reads reads;
    ControllerEngine* e = &mEngine;
    reads.form = [e] { return e->reader()->GetForm(); };
    reads.kFactors = [e] { e->reader()->SaveKFactors(); };
    reads.progZo = [e] {
        if (e->reader())
            e->reader()->SaveProgZoCal();
    };
    return reads;
}

void CalibrationPageView::ReadKFactors(bool show)
{
    if (show && mEngine.session().mode == 2) {
        PageWaitCursor h;
        try {
            mForm = mEngine.reader() ? mEngine.reader()->GetForm() : 3;
        } catch (const KivError&) {
            // The form is unknown: no factors are shown for a guessed one.
            mForm = 3;
            mKFactors->grid->hide();
            mHooks.show(mKFactors);
            return;
        }
    }
    mKFactorsText = ShowKFactors(mForm);
    if (show)
        mHooks.show(mKFactors);
}

void CalibrationPageView::ReadProgZoCal(bool show)
{
    ShowProgZoCal(mProgZoDirectText, mProgZoXfmrText);
    if (show)
        mHooks.show(mProgZo);
}

void CalibrationPageView::UpdatekFactors(bool send)
{
    CalibrationExchanges(mEngine, &mHooks.link()).UpdatekFactors(send, mForm, readerReads());
}

void CalibrationPageView::bindReader(SessionReader* reader)
{
    connect(reader, &SessionReader::CalcProgZoLimits, this,
            [this](int* form, QString* coupling, float* min, float* max) {
                // Asked in the middle of a simulated command: computed from
                // what the pages hold, without another exchange on the
                // same session.
                try {
                    CalcProgZoLimits(*form, *coupling, *min, *max, false);
                } catch (const KivError&) {
                    // The simulator keeps its own limits.
                }
            });
}

void CalibrationPageView::CalcProgZoLimits(int form, const QString& coupling, float& min, float& max, bool readMissing)
{
    SessionReader* reader = mEngine.reader();
    if (mHooks.listIndex(2) < 0) {
        PageWaitCursor h;
        if (readMissing && reader)
            reader->SaveSetup();
        mHooks.readSetup();
    }
    if (mRows.text(2, 0, 0).isEmpty()) {
        PageWaitCursor h;
        if (readMissing && reader)
            reader->SaveProgZoCal();
        ReadProgZoCal(false);
    }
    ProgZoInputs in;
    in.xfmrRatio = mHooks.fieldText(11);
    in.ampsVoltsRatio = mEngine.setup().text(12);
    in.amplifiers = mHooks.fieldText(13);
    in.ctLocation = mHooks.listIndex(6);
    for (int r = 1; r <= 3; ++r)
        in.direct << mRows.text(1, r, 1);
    for (int r = 1; r <= 3 && r <= mRows.grid(2).rows.size(); ++r)
        in.ratios.append({mRows.text(2, r, 0), mRows.text(2, r, 1)});
    in.includesM5151 = ReadControllerOptions(9, mEngine.identity().mIdn) == QLatin1String("True");
    in.model = mEngine.identity().mModel;
    ::CalcProgZoLimits(in, form, coupling, min, max);
}

bool CalibrationPageView::refreshFromController(const QString& key, const PageRefresh& refresh)
{
    if (key == QLatin1String("kFactors")) {
        PageWaitCursor wait;
        refresh.step([this] { UpdatekFactors(false); });
        refresh.step([this] {
            mHooks.statusCleared();
            ReadKFactors(true);
        });
        return true;
    }
    if (key == QLatin1String("ProgZo Cal")) {
        PageWaitCursor wait;
        refresh.step([this] {
            if (mEngine.reader())
                mEngine.reader()->SaveProgZoCal();
        });
        refresh.step([this] {
            mHooks.statusCleared();
            ReadProgZoCal(true);
        });
        return true;
    }
    return false;
}
