// The calibration pages' part of the session window: their view shows them
// for the output form the window shows and works out the range of
// programmable output impedance; the window forwards what callers name on it.
#include "frmViewEdit.h"

#include "CalibrationPageView.h"
#include "GridCellEditor.h"
#include "KivError.h"
#include "SettingsDatabase.h"
#include "WindowPageLink.h"

#include <QComboBox>
#include <QLineEdit>

void frmViewEdit::bindCalibrationPages()
{
    CalibrationPageView::Hooks hooks;
    hooks.report = [this](const KivError& e) {
        LogError(FailureText(QStringLiteral("Command Failed."), e.description()), e.number());
    };
    hooks.show = [this](SessionPage* page) { showPage(page); };
    hooks.link = [this]() -> SessionLink& { return link(); };
    hooks.statusCleared = [this] { emit StatusMessage(QString()); };
    hooks.readSetup = [this] { ReadSetup(false); };
    hooks.fieldText = [this](int index) { return mNum[size_t(index)]->text(); };
    hooks.listIndex = [this](int index) { return mCbo[size_t(index)]->currentIndex(); };
    mCalibration = new CalibrationPageView(*mEngine, mPageArea, mKivForm, std::move(hooks));
}

void frmViewEdit::ReadKFactors(bool show) { mCalibration->ReadKFactors(show); }
void frmViewEdit::ReadProgZoCal(bool show) { mCalibration->ReadProgZoCal(show); }

ValueCheck frmViewEdit::valueCheck() { return ValueCheck(SettingsDb::ValueLimitsOf(mDb)); }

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

void frmViewEdit::CalcProgZoLimits(int form, const QString& coupling, float& min, float& max, bool readMissing)
{
    mCalibration->CalcProgZoLimits(form, coupling, min, max, readMissing);
}
