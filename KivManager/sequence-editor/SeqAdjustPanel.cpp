/*
 * Stands between the sequence editor and its adjust form and passes calls both ways. The editor's
 * calls go to the form or to its inner panel, while the form, as owner of its data, asks this
 * object for table cells, waveform choices, limits and session values, which are read from the
 * editor at the time of the call. No copies of those values are kept here. After construction the
 * form may be absent, as may the session and the waveform library, so calls then do nothing or
 * give neutral answers such as an empty text, 0 or the widest range.
 */
#include "SeqAdjustPanel.h"

#include "NumberText.h"
#include "OutputSeqEditor.h"
#include "Twips.h"
#include "frmAdjust.h"

#include <limits>

namespace {

// Reads the cell's text in the invariant number form first and falls back on QVariant's own
// conversion. That conversion gives 0 for what it cannot convert, so a caller cannot tell an
// unreadable cell from a real zero.
double cellNumber(const QVariant& v)
{
    if (auto n = KivText::parseInvariant(v.toString()))
        return *n;
    return v.toDouble();
}

} // namespace

// The form reaches the editor in two ways: questions come through the owner pointer set here, but
// its three change signals are connected straight to the editor's slots and bypass this object.
SeqAdjustPanel::SeqAdjustPanel(OutputSeqEditor* editor, QWidget* window) : mEditor(editor)
{
    mForm = new frmAdjust(window);
    mForm->setPositionContainer(window);
    mForm->setOwner(this);
    QObject::connect(mForm, &frmAdjust::CheckBoxChanged, editor, &OutputSeqEditor::mFrmAdjust_CheckBoxChanged);
    QObject::connect(mForm, &frmAdjust::AdjustChanged, editor, &OutputSeqEditor::mFrmAdjust_AdjustChanged);
    QObject::connect(mForm, &frmAdjust::PhaseChanged, editor, &OutputSeqEditor::mFrmAdjust_PhaseChanged);
}

frmAdjust* SeqAdjustPanel::form() const { return mForm; }

// Passing the present window flags along matters: setParent without them would reset the flags and
// turn the form into a child widget embedded in the window. Qt also hides a widget when its parent
// changes, so a visible form has to be shown again afterwards.
void SeqAdjustPanel::setWindow(QWidget* window)
{
    if (!mForm)
        return;
    // A panel of the window stays above it and goes with it.
    mForm->setParent(window, mForm->windowFlags());
    mForm->setPositionContainer(window);
}

SeqAdjustPanel::~SeqAdjustPanel()
{
    if (mForm) {
        // The owner is cleared before the delete, so that the form cannot call back into this
        // half-destroyed object while it is being torn down.
        mForm->setOwner(nullptr);
        delete mForm;
    }
}

// ---- what the editor calls ----------------------------------------------------------

void SeqAdjustPanel::setVoltLimMin(const QString& text) { if (mForm) mForm->panel().setVoltLimMin(text); }
void SeqAdjustPanel::setVoltLimMax(const QString& text) { if (mForm) mForm->panel().setVoltLimMax(text); }
void SeqAdjustPanel::setFreqLimMin(const QString& text) { if (mForm) mForm->panel().setFreqLimMin(text); }
void SeqAdjustPanel::setFreqLimMax(const QString& text) { if (mForm) mForm->panel().setFreqLimMax(text); }
void SeqAdjustPanel::setRamp(const QString& text) { if (mForm) mForm->panel().setRamp(text); }
void SeqAdjustPanel::setRampRowVisible(bool visible) { if (mForm) mForm->panel().setRampRowVisible(visible); }
void SeqAdjustPanel::hide() { if (mForm) mForm->panel().hide(); }

void SeqAdjustPanel::RefreshControls(int mode, bool force, int index)
{
    if (mForm)
        mForm->RefreshControls(mode, force, index);
}

QString SeqAdjustPanel::freqLimMinText() const { return mForm ? mForm->FreqLimMin() : QString(); }
QString SeqAdjustPanel::freqLimMaxText() const { return mForm ? mForm->FreqLimMax() : QString(); }
QString SeqAdjustPanel::voltLimMinText() const { return mForm ? mForm->VoltLimMin() : QString(); }
QString SeqAdjustPanel::voltLimMaxText() const { return mForm ? mForm->VoltLimMax() : QString(); }
QString SeqAdjustPanel::rampText() const { return mForm ? mForm->Ramp() : QString(); }
int SeqAdjustPanel::mode() const { return mForm ? mForm->mode() : 0; }
int SeqAdjustPanel::seg() const { return mForm ? mForm->seg() : 0; }
// Reads the panel's own visible member, not QWidget::isVisible() of the form.
bool SeqAdjustPanel::isVisible() const { return mForm && mForm->panel().visible; }

void SeqAdjustPanel::CheckBoxState(int index, int state)
{
    if (mForm)
        mForm->setCheckBoxState(index, state);
}

void SeqAdjustPanel::SetupChanged(const QString& name, const QString& value)
{
    if (mForm)
        mForm->SetupChanged(name, value);
}

// Takes y before x, both in pixels, and hands them on in twips in the same order; swapped
// arguments would compile unnoticed.
void SeqAdjustPanel::ShowAdjust(int y, int x, int mode, bool force, int index)
{
    if (mForm)
        mForm->ShowAdjust(Twips::fromPixels(y), Twips::fromPixels(x), mode, force, index);
}

QString SeqAdjustPanel::GetAdjustParams() const
{
    // Gathering the changed limits renews their change flags.
    return mForm ? mForm->GetAdjustParams() : QString();
}

void SeqAdjustPanel::ButtonStatus(int kind, bool state)
{
    if (mForm)
        mForm->ButtonStatus(kind, state);
}

// ---- the owner's members ----------------------------------------------------------

int SeqAdjustPanel::kivForm() const { return mEditor->model.mKivForm; }
int SeqAdjustPanel::programRowCount() const { return mEditor->model.tblProgram.rows(); }
QString SeqAdjustPanel::programText(int row, int col) const { return mEditor->model.tblProgram.text(row, col); }

double SeqAdjustPanel::programData(int row, int col) const
{
    return cellNumber(mEditor->model.tblProgram.value(row, col));
}

int SeqAdjustPanel::segmentRowCount() const { return mEditor->model.tblSegments.rows(); }
QString SeqAdjustPanel::segmentText(int row, int col) const { return mEditor->model.tblSegments.text(row, col); }

double SeqAdjustPanel::segmentData(int row, int col) const
{
    return cellNumber(mEditor->model.tblSegments.value(row, col));
}

int SeqAdjustPanel::waveIndex(int phaseIndex) const
{
    // The waveform number: item n - 1 of a phase's list shows waveform n.
    if (phaseIndex < 0 || phaseIndex > 2)
        return 0;
    // An item index of 4 gives waveform 5, and an index of -1 gives 0, the same answer as a phase
    // index outside 0 to 2. KivMaxWaveformVrms finds no waveform 0 and so sets no limit for it.
    return mEditor->model.cboWave[phaseIndex].selected + 1;
}

double SeqAdjustPanel::KivMaxWaveformVrms(int waveform) const
{
    // The library shows each waveform's maximum in the locale's number form;
    // a waveform it does not know limits nothing.
    if (SeqWaves* waves = mEditor->mFrmWaves(); waves && waveform >= 1 && waveform <= waves->waveCount()) {
        const QString text = waves->waveRow(waveform).maxVrms;
        if (auto v = KivText::parseLocale(text))
            return *v;
        if (auto v = KivText::parseInvariant(text))
            return *v;
    }
    // Also reached without a library, or when neither number form can read the text. The largest
    // double lets a comparison against this maximum pass.
    return std::numeric_limits<double>::max();
}

QString SeqAdjustPanel::Frequency() const { return mEditor->model.num[0].text; }
bool SeqAdjustPanel::LimitsChanged(int mode) { return mEditor->LimitsChanged(mode); }
bool SeqAdjustPanel::LimitChanged(int field, bool toController) { return mEditor->LimitChanged(field, toController); }

// ---- its session -------------------------------------------------------------------

QString SeqAdjustPanel::engineRsrcName() const
{
    return mEditor->mFrmKiv() ? mEditor->mFrmKiv()->mRsrcName : QString();
}

bool SeqAdjustPanel::engineHasPHAS1() const { return mEditor->mFrmKiv() && mEditor->mFrmKiv()->mHasPHAS1; }

float SeqAdjustPanel::engineFreqRangeLow() const
{
    return mEditor->mFrmKiv() ? mEditor->mFrmKiv()->mFreqRangeLow : 0;
}

// Without a session the range runs from 0 to the largest float, so it does not narrow a frequency
// limit.
float SeqAdjustPanel::engineFreqRangeHigh() const
{
    return mEditor->mFrmKiv() ? mEditor->mFrmKiv()->mFreqRangeHigh : std::numeric_limits<float>::max();
}

// The editor's session does not hold the controller's voltage range; the
// voltage limits are then held only against each other.
float SeqAdjustPanel::engineVoltRangeLow() const { return 0; }
float SeqAdjustPanel::engineVoltRangeHigh() const { return std::numeric_limits<float>::max(); }

QString SeqAdjustPanel::engineSetupText(int k) const
{
    // The size is cast to int to compare it with the signed k; a negative k is turned away before
    // it can index the list.
    if (!mEditor->mFrmKiv() || k < 0 || k >= int(mEditor->mFrmKiv()->num.size()))
        return QString();
    return mEditor->mFrmKiv()->num[k];
}

void SeqAdjustPanel::setEngineSetupText(int k, const QString& text)
{
    // Only the Studio's slew writes the controller's ramp.
    (void)k, (void)text;
}

void SeqAdjustPanel::engineStopTransient()
{
    if (mEditor->mFrmKiv())
        mEditor->mFrmKiv()->cmdTrans = false;
}
