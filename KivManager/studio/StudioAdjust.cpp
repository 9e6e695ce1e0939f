#include "StudioAdjust.h"

#include "NumberText.h"

#include "ToggleButton.h"
#include "frmAdjust.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// The controller setting behind each of the engine's limit and ramp boxes.
QString setupHeader(int k)
{
    switch (k) {
    case 6: return QStringLiteral(":RAMP");
    case 7: return QStringLiteral(":FREQ:LIM:MIN");
    case 8: return QStringLiteral(":FREQ:LIM:MAX");
    case 9: return QStringLiteral(":VOLT:LIM:MIN");
    case 10: return QStringLiteral(":VOLT:LIM:MAX");
    default: return QString();
    }
}

} // namespace

StudioAdjust::StudioAdjust(frmKivStudio* studio) : mStudio(studio)
{
    mForm = new frmAdjust(studio);
    mForm->setOwner(this);
    QObject::connect(mForm, &frmAdjust::CheckBoxChanged, studio, &frmKivStudio::mFrmAdjust_CheckBoxChanged);
    QObject::connect(mForm, &frmAdjust::AdjustChanged, studio, &frmKivStudio::mFrmAdjust_AdjustChanged);
    QObject::connect(mForm, &frmAdjust::PhaseChanged, studio, &frmKivStudio::mFrmAdjust_PhaseChanged);
}

frmAdjust* StudioAdjust::form() const { return mForm; }

StudioAdjust::~StudioAdjust()
{
    if (mForm) {
        mForm->setOwner(nullptr);
        delete mForm;
    }
}

QWidget* StudioAdjust::window() { return mForm; }

void StudioAdjust::ShowAdjust(double centreY, double rightX, int mode, bool force, int index)
{
    if (mForm)
        mForm->ShowAdjust(int(std::lround(centreY)), int(std::lround(rightX)), mode, force, index);
}

void StudioAdjust::RefreshControls(int mode, bool force, int index)
{
    if (mForm)
        mForm->RefreshControls(mode, force, index);
}

int StudioAdjust::mode() const { return mForm ? mForm->mode() : 0; }

void StudioAdjust::SetupChanged(const QString& name, const QString& value)
{
    if (!mForm)
        return;
    {
        // A value the controller reports is never a change of the user's.
        const bool was = mPushing;
        mPushing = true;
        mForm->SetupChanged(name, value);
        mPushing = was;
    }
    static const QStringList names{QStringLiteral("Volt Ramp"), QStringLiteral("Freq Lim Min"),
                                   QStringLiteral("Freq Lim Max"), QStringLiteral("Volt Lim Min"),
                                   QStringLiteral("Volt Lim Max")};
    const int i = names.indexOf(name);
    if (i >= 0) {
        mPushed[size_t(6 + i)] = panelValue(6 + i);
        mPushedText[size_t(6 + i)] = value;
    }
}

QString StudioAdjust::knownLimit(int field) const
{
    if (field < 6 || field > 10)
        return QString();
    const QString v = panelValue(field);
    if (mPushedText[size_t(field)].trimmed().isEmpty() && v == mPushed[size_t(field)])
        return QString();
    return v;
}

QString StudioAdjust::panelValue(int field) const
{
    if (!mForm)
        return QString();
    switch (field) {
    case 6: return mForm->Ramp();
    case 7: return mForm->FreqLimMin();
    case 8: return mForm->FreqLimMax();
    case 9: return mForm->VoltLimMin();
    case 10: return mForm->VoltLimMax();
    default: return QString();
    }
}

void StudioAdjust::setCheckBoxState(int row, int state)
{
    if (mForm)
        mForm->setCheckBoxState(row, state);
}

void StudioAdjust::FlashChanges(bool flashPhase)
{
    mFlashPhase = flashPhase;
    if (mForm)
        mForm->FlashChanges(flashPhase);
}

bool StudioAdjust::frequencyLimitChanged() const
{
    return mForm && (mForm->SetupState(QStringLiteral("Freq Lim Max")) ||
                     mForm->SetupState(QStringLiteral("Freq Lim Min")));
}

QString StudioAdjust::GetAdjustParams() { return mForm ? mForm->GetAdjustParams() : QString(); }

void StudioAdjust::ButtonStatus(int item, bool value)
{
    if (mForm)
        mForm->ButtonStatus(item, value);
}

// ---- the owner's members ----------------------------------------------------------

int StudioAdjust::kivForm() const { return mStudio ? mStudio->mKivForm : 1; }

int StudioAdjust::programRowCount() const
{
    return mStudio && mStudio->tblProgram ? mStudio->tblProgram->rowCount() : 0;
}

QString StudioAdjust::programText(int row, int col) const
{
    if (!mStudio || !mStudio->tblProgram)
        return QString();
    const QTableWidgetItem* item = mStudio->tblProgram->item(row, col);
    return item ? item->text() : QString();
}

int StudioAdjust::waveIndex(int phaseIndex) const
{
    if (!mStudio || phaseIndex < 0 || phaseIndex > 2 || !mStudio->cboWave[phaseIndex])
        return -1;
    // The waveform number: item n - 1 of a phase's list shows waveform n.
    return mStudio->cboWave[phaseIndex]->currentIndex() + 1;
}

double StudioAdjust::KivMaxWaveformVrms(int waveform) const
{
    // A waveform the library does not know is held only by the
    // controller's voltage range.
    if (mStudio)
        if (const std::optional<float> max = mStudio->KivMaxWaveformVrms(waveform))
            return *max;
    return engineVoltRangeHigh();
}

QString StudioAdjust::Frequency() const { return mStudio ? mStudio->mFrequency : QString(); }

bool StudioAdjust::LimitChanged(int field, bool toController)
{
    (void)toController;
    if (!mForm || field < 6 || field > 10)
        return false;
    if (mPushing)
        return false;
    const QString panel = panelValue(field);
    const QString engine = engineSetupText(field);
    // An engine that holds no value for the field (its setup not read yet)
    // gives nothing to compare with: only a value the user changed since
    // the controller's was shown counts, so no limit goes out unasked.
    if (engine.trimmed().isEmpty())
        return panel != mPushed[size_t(field)];
    // Compared as numbers where both are: a limit the controller reported
    // is not a change because the panel shows it with two decimals ("100"
    // against "100.00"), and EXECUTE never writes back what it holds.
    const std::optional<double> a = KivText::parseInvariant(panel), b = KivText::parseInvariant(engine);
    if (a && b)
        return *a != *b;
    return panel != engine;
}

bool StudioAdjust::HilightControl(VbColour colour, VbColour& newColour, bool changed)
{
    newColour = (!changed || UpdateNow()) ? vbButtonText : (mFlashPhase ? vbWhite : vbButtonText);
    return colour != newColour;
}

bool StudioAdjust::UpdateNow() const { return mStudio && mStudio->UpdateNow(); }

// ---- its engine ---------------------------------------------------------------

QString StudioAdjust::engineRsrcName() const
{
    return mStudio ? mStudio->engine().session().rsrcName : QString();
}

bool StudioAdjust::engineHasPHAS1() const { return mStudio && mStudio->engine().identity().mHasPHAS1; }

float StudioAdjust::engineFreqRangeLow() const
{
    return mStudio ? mStudio->engine().identity().mFreqRangeLow : 0;
}

float StudioAdjust::engineFreqRangeHigh() const
{
    return mStudio ? mStudio->engine().identity().mFreqRangeHigh : 0;
}

float StudioAdjust::engineVoltRangeLow() const
{
    return mStudio ? mStudio->engine().identity().mVoltRangeLow : 0;
}

float StudioAdjust::engineVoltRangeHigh() const
{
    return mStudio ? mStudio->engine().identity().mVoltRangeHigh : 0;
}

bool StudioAdjust::engineSoftStart() const { return mStudio && mStudio->engine().status().softStart; }

int StudioAdjust::engineCheckBoxState(int table, int row, int col) const
{
    if (!mStudio || row < 1)
        return 0;
    try {
        return mStudio->engine().cells().CheckBoxState(table, row, col);
    } catch (...) {
        return 0;
    }
}

QString StudioAdjust::engineSetupText(int k) const
{
    return mStudio ? mStudio->engine().setup().text(k) : QString();
}

void StudioAdjust::setEngineSetupText(int k, const QString& text)
{
    if (!mStudio)
        return;
    const QString header = setupHeader(k);
    if (header.isEmpty())
        return;
    // The engine's box takes the text and writes it once, reporting a
    // refusal itself and showing the controller's value again.
    mStudio->engine().SetSetupText(k, text);
}

void StudioAdjust::engineStopTransient()
{
    if (mStudio)
        mStudio->engine().SetTransient(false);
}
