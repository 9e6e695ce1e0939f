// The calibration pages' part of the session window: their view is bound
// to the window's reader and error report, the pages are shown for the
// output form the window shows, and the range of programmable output
// impedance is worked out from what the Setup and ProgZo pages show.
#include "frmViewEdit.h"

#include "CalibrationPageView.h"
#include "ControllerOptions.h"
#include "GridCellEditor.h"
#include "KFactorsPage.h"
#include "KivError.h"
#include "ProgZoCalPage.h"
#include "SettingsDatabase.h"
#include "WindowPageLink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

namespace {
// The window's reader's calibration reads, as the engine asks for them.
CalibrationExchanges::Reads readerReads(const frmViewEdit* w)
{
    CalibrationExchanges::Reads reads;
    reads.form = [w] { return w->frmRead()->GetForm(); };
    reads.kFactors = [w] { w->frmRead()->SaveKFactors(); };
    reads.progZo = [w] {
        if (w->frmRead())
            w->frmRead()->SaveProgZoCal();
    };
    return reads;
}
} // namespace

void frmViewEdit::bindReaderCalibration(SessionReader* r)
{
    connect(r, &SessionReader::CalcProgZoLimits, this,
            [this](int* form, QString* coupling, float* min, float* max) {
                frmRead_CalcProgZoLimits(form, coupling, min, max);
            });
}

void frmViewEdit::bindCalibrationPages()
{
    CalibrationPageView::Hooks hooks;
    hooks.report = [this](const KivError& e) {
        LogError(FailureText(QStringLiteral("Command Failed."), e.description()), e.number());
    };
    hooks.form = [this] { return mKivForm; };
    hooks.reads = [this] { return readerReads(this); };
    hooks.link = [this]() -> SessionLink* { return mRead ? mRead->kiv() : nullptr; };
    hooks.shownAfresh = [this](int grid, bool written) {
        if (grid == 0) {
            ReadKFactors(false);
            return;
        }
        if (written)
            emit StatusMessage(QString());
        ReadProgZoCal(false);
    };
    mCalibration = new CalibrationPageView(*mEngine, mPageArea, std::move(hooks));
}

void frmViewEdit::ReadKFactors(bool show)
{
    if (show && mMode == 2) {
        PageWaitCursor h;
        try {
            mKivForm = frmRead() ? frmRead()->GetForm() : 3;
        } catch (const KivError&) {
            // The form is unknown: no factors are shown for a guessed one.
            mKivForm = 3;
            mCalibration->kFactorsPage()->grid->hide();
            showPage(mCalibration->kFactorsPage());
            return;
        }
    }
    mkFactorsStr = mCalibration->ShowKFactors(mKivForm);
    if (show)
        showPage(mCalibration->kFactorsPage());
}

void frmViewEdit::ReadProgZoCal(bool show)
{
    mCalibration->ShowProgZoCal(mProgZoDirectStr, mProgZoXfmrStr);
    if (show)
        showPage(mCalibration->progZoPage());
}

void frmViewEdit::SaveKFactor(int row, int col)
{
    mCalibration->rows().SaveKFactor(row, col);
}

void frmViewEdit::UpdatekFactors(bool send)
{
    CalibrationExchanges(*mEngine, &link()).UpdatekFactors(send, mKivForm, readerReads(this));
}

ValueCheck frmViewEdit::valueCheck()
{
    return ValueCheck(SettingsDb::ValueLimitsOf(mDb));
}

void frmViewEdit::UpdateTableField(int index, int row, int col, const QString& value)
{
    mCellEditor->hide();
    if (index == 3 || index == 4) {
        PageWaitCursor wait;
        mEngine->UpdateTableField(index, row, col, value);
        return;
    }
    mCalibration->UpdateTableField(index, row, col, value);
}

void frmViewEdit::frmRead_CalcProgZoLimits(int* form, QString* coupling, float* min, float* max)
{
    // Asked in the middle of a simulated command: computed from what the
    // pages hold, without another exchange on the same session.
    try {
        CalcProgZoLimits(*form, *coupling, *min, *max, false);
    } catch (const KivError&) {
        // The simulator keeps its own limits.
    }
}

void frmViewEdit::CalcProgZoLimits(int form, const QString& coupling, float& min, float& max, bool readMissing)
{
    if (mCbo[2]->currentIndex() < 0) {
        PageWaitCursor h;
        if (readMissing && frmRead())
            frmRead()->SaveSetup();
        ReadSetup(false);
    }
    const CalibrationRows& rows = mCalibration->rows();
    if (rows.text(2, 0, 0).isEmpty()) {
        PageWaitCursor h;
        if (readMissing && frmRead())
            frmRead()->SaveProgZoCal();
        ReadProgZoCal(false);
    }
    ProgZoInputs in;
    in.xfmrRatio = mNum[11]->text();
    in.ampsVoltsRatio = mEngine->setup().text(12);
    in.amplifiers = mNum[13]->text();
    in.ctLocation = mCbo[6]->currentIndex();
    for (int r = 1; r <= 3; ++r)
        in.direct << rows.text(1, r, 1);
    for (int r = 1; r <= 3 && r <= rows.grid(2).rows.size(); ++r)
        in.ratios.append({rows.text(2, r, 0), rows.text(2, r, 1)});
    in.includesM5151 = ReadControllerOptions(9, mIdn) == QLatin1String("True");
    in.model = mModel;
    ::CalcProgZoLimits(in, form, coupling, min, max);
}
