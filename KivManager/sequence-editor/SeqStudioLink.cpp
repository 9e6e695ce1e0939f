/*
 * Passes the sequence editor's requests on to the Studio's engine window and copies the resulting
 * state back. Operations that write to the controller run prepare() first, which lets the owner
 * hand its mErrSource to the Studio, then call the engine, then sync(). The fields the editor
 * reads are snapshots and hold what the engine had at the last sync(). The owner contains the
 * session, points mFrmKiv at it and refreshes it before its own fields. Both hold their window
 * through a QPointer, which turns null when the window is destroyed, so each use checks it.
 */
#include "SeqStudioLink.h"

#include "KeyedStatusBar.h"
#include "KivError.h"
#include "SetupExchanges.h"
#include "StudioExecute.h"
#include "StudioStatus.h"
#include "ToggleButton.h"
#include "WindowList.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include "PhaseGrid.h"
#include "PhaseGridView.h"
#include "SeqNumbers.h"
#include "WaveformRefStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>


StudioSeqSession::StudioSeqSession(frmViewEdit* engine) : mEngine(engine)
{
    sync();
}

// Without an engine only mConnected is cleared; the other fields keep their last values, so they
// mean something only while mConnected is true.
void StudioSeqSession::sync()
{
    frmViewEdit* e = mEngine;
    if (!e) {
        mConnected = false;
        return;
    }
    const ControllerEngine& en = e->engine();
    const ControllerIdentity& id = en.identity();
    mModel = id.mModel;
    mSupportedForms = id.mSupportedForms;
    mHasPHAS1 = id.mHasPHAS1;
    mHasCurrProt = id.mHasCurrProt;
    mTransRmsMode = id.mTransRmsMode;
    mMaxWaveforms = id.mMaxWaveforms;
    mFirmwareRev = id.mFirmwareRev;
    mFreqRangeLow = id.mFreqRangeLow;
    mFreqRangeHigh = id.mFreqRangeHigh;
    mVoltRangeHigh = id.mVoltRangeHigh;
    mConnected = en.connected();
    mRsrcName = en.session().rsrcName;
    const SetupValues& setup = en.setup();
    // num[k] mirrors setup box k one to one, so a text written to box 0 by setManualFrequency
    // comes back in num[0].
    for (size_t k = 0; k < num.size(); ++k)
        num[k] = setup.text(int(k));
    const FrontPanelState& keys = en.frontPanel();
    cmdOutput = keys.output();
    cmdOutputTag = en.OutputRequest();
    cmdExecute = keys.executing();
    cmdTrans = keys.transient();
    mSoftStart = en.status().softStart;
    transOnColor = mSoftStart ? 15116940u : 65535u;
    mExecuteStartTime = en.status().executeStartTime;
    mTriggerStartTime = en.status().triggerStartTime;
    spanItems = setup.items(2);
    spanIndex = setup.current(2);
    ckbTransientAutoRms = setup.checked(5);
    mdb = en.database();
    mProgRS = e->engine().shown().program;
}

void StudioSeqSession::setOutput(bool on)
{
    prepare();
    if (mEngine) {
        // cmdOutputTag is a plain field of this view, so a value put there must be handed over
        // before the switch; a sync() in between would overwrite it with the engine's own request.
        mEngine->engine().SetOutputRequest(cmdOutputTag);
        mEngine->engine().SetOutput(on);
    }
    sync();
}

void StudioSeqSession::setExecute(bool on)
{
    prepare();
    if (mEngine) {
        // "ON" on the OUTPUT button asks the execute to switch the output on
        // in the same write.
        mEngine->engine().SetOutputRequest(cmdOutputTag);
        mEngine->engine().SetExecute(on);
    }
    sync();
}

void StudioSeqSession::setTrans(bool on)
{
    prepare();
    if (mEngine)
        mEngine->engine().SetTransient(on);
    sync();
}

void StudioSeqSession::UpdateControl(const QString& controlSet)
{
    prepare();
    if (mEngine) {
        // The engine writes the set as it does the Studio's; a failure is
        // reported as the Studio reports its own.
        try {
            // A KivError ends here as a log entry, so the caller sees no exception and sync()
            // still runs; other exception types pass through.
            SetupExchanges(mEngine->engine()).UpdateControl(controlSet);
        } catch (const KivError& e) {
            const KivError failure = ControlSetFailure(e);
            mEngine->engine().LogError(failure.description(), failure.number());
        }
    }
    sync();
}

void StudioSeqSession::SendWaveform(int number, int bank, const SeqWaveRow& wave)
{
    prepare();
    // Unlike the other writes, which do nothing without an engine, this one throws, so the caller
    // cannot take the waveform as sent.
    if (!mEngine)
        throw KivError(KivErr::BadData, QStringLiteral("SendWaveform"), QStringLiteral("The session is closed."));
    mEngine->SendWaveform(number, bank, wave.title, wave.source, wave.date, wave.comment,
                          QList<float>(wave.samples.begin(), wave.samples.end()));
    sync();
}

void StudioSeqSession::setSpanIndex(int k)
{
    prepare();
    if (mEngine) {
        // k counts from 0 but the message from 1: with four spans, k = 4 is refused as "no
        // frequency span 5".
        if (k < 0 || k >= mEngine->engine().setup().items(2).size())
            throw KivError(KivErr::BadData, QStringLiteral("Frequency Span"),
                           QStringLiteral("The controller has no frequency span %1.").arg(k + 1));
        mEngine->engine().ChooseSetupItem(2, k);
    }
    sync();
}

void StudioSeqSession::setManualFrequency(const QString& text)
{
    prepare();
    if (mEngine)
        mEngine->engine().SetSetupText(0, text);
    sync();
}

std::vector<std::pair<QString, int>> StudioSeqSession::phaseTable() const
{
    std::vector<std::pair<QString, int>> rows;
    const PhaseGrid* g = mEngine ? mEngine->engine().cells().grid(3) : nullptr;
    if (!g)
        return rows;
    // Rows 1 to 3 are phases 1 to 3, so entry 0 is phase 1. The first hidden row ends the list:
    // with row 2 hidden, one entry results whatever row 3 holds.
    for (int r = 1; r <= 3 && !g->rowHidden(r); ++r)
        rows.emplace_back(g->text(r, 1), int(SeqNum::leading(g->text(r, 2))));
    return rows;
}

void StudioSeqSession::setPhaseWaveformToOne(int phase)
{
    prepare();
    if (mEngine) {
        ProgramCells& cells = mEngine->engine().cells();
        // The column's link state is read from heading row 0, and the click must come before the
        // field is written. phase serves directly as the grid row, counted from 1.
        if (cells.CheckBoxState(3, 0, 2) == PhaseGrid::ColumnUnlinked)
            cells.TableLinkClick(3, 0, 2);
        mEngine->engine().UpdateTableField(3, phase, 2, QStringLiteral("1"));
    }
    sync();
}

void StudioSeqSession::LogError(const QString& text)
{
    if (mEngine)
        mEngine->engine().LogError(text);
}

void StudioSeqSession::UpdateExecutingProgram()
{
    if (mEngine)
        mEngine->engine().ShowExecutingProgram();
    sync();
}

void StudioSeqSession::DeleteSelectedProgram(bool refresh)
{
    // The engine removes the rows; its session window follows.
    if (mEngine)
        mEngine->engine().DeleteSelectedProgram(refresh);
    sync();
}

void StudioSeqSession::SendSelectedProgram()
{
    prepare();
    if (mEngine)
        mEngine->SendSelectedProgram();
    sync();
}

void StudioSeqSession::ExecuteSelectedProgram()
{
    // Goes through setExecute so that the output tag and the error source are passed on too. The
    // base class's setExecute calls this method, but the override does not, so there is no
    // recursion.
    setExecute(true);
}

void StudioSeqSession::staStatus_PanelClick(const QString& key)
{
    if (mEngine)
        StudioStatus::ClickLitLamp(mEngine->engine(), key);
}

void StudioSeqSession::ShowProbeTab()
{
    if (!mEngine)
        return;
    mEngine->SelectTab(QStringLiteral("Probe"));
    // An engine inside an MDI subwindow is not shown as a window of its own; it is only activated
    // below.
    if (!qobject_cast<QMdiSubWindow*>(mEngine->parentWidget()))
        mEngine->ShowWindow();
    ActivateForm(mEngine);
}

// ---- owner --------------------------------------------------------------------------------

StudioSeqOwner::StudioSeqOwner(frmKivStudio* studio)
    : mStudio(studio), mSession(studio ? studio->mFrmKiv.data() : nullptr)
{
    mFrmKiv = &mSession;
    // mErrSource is read each time the hook runs, not when it is set, so a write carries the
    // source current at that moment.
    mSession.beforeWrite = [this] {
        if (mStudio)
            mStudio->mErrSource = mErrSource;
    };
    sync();
}

StudioSeqOwner::~StudioSeqOwner() = default;

void StudioSeqOwner::sync()
{
    mSession.sync();
    if (!mStudio)
        return;
    mKivForm = mStudio->mKivForm;
    mCoupling = mStudio->mCoupling;
    mWaveDB = mStudio->mWaveDB;
}

QString StudioSeqOwner::waveformCrcTag(int n) const
{
    // The Studio's waveform library lists the CRC of each waveform the
    // controller holds (read at connect, renewed when a waveform is read or
    // sent); a waveform it does not list counts as different.
    const StudioWaveLibrary* library = mStudio ? mStudio->mOwned.library.get() : nullptr;
    const std::optional<qint16> crc = library ? library->waveformCrc(n) : std::nullopt;
    // The CRC is written as a signed 16-bit number, the form of SeqWaveRow::crcText: bits 0xFFFF
    // give "-1".
    return crc ? QString::number(*crc) : QString();
}

void StudioSeqOwner::SelectProgram(const QString& name)
{
    if (mStudio)
        mStudio->SelectProgram(name);
    sync();
}

void StudioSeqOwner::ClearError()
{
    if (mStudio)
        mStudio->ClearError();
    mErrDesc.clear();
    mErrSource.clear();
}

void StudioSeqOwner::CheckError()
{
    if (!mStudio)
        return;
    // The source goes down and the description comes up before the Studio's check, because that
    // check may throw and mErrDesc must already be filled by then.
    mStudio->mErrSource = mErrSource;
    mErrDesc = mStudio->mErrDesc;
    mStudio->CheckError();
}

void StudioSeqOwner::setEnabled(bool enabled)
{
    if (!mStudio)
        return;
    // The Studio takes no input while a program is stored, but the bar on
    // which its engine's waits for the controller show keeps its Cancel
    // key: its contents are disabled, not the window.
    if (!enabled) {
        // Only widgets enabled at this moment are switched off and remembered, so those already
        // disabled stay so after setEnabled(true). A second setEnabled(false) finds nothing new to
        // add, and one setEnabled(true) restores everything.
        for (QWidget* w : mStudio->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->objectName() != QLatin1String("exchangeWaitBar") && !w->isWindow() && w->isEnabled()) {
                w->setEnabled(false);
                mDisabled << w;
            }
    } else {
        for (const QPointer<QWidget>& w : std::as_const(mDisabled))
            if (w)
                w->setEnabled(true);
        mDisabled.clear();
    }
}

void StudioSeqOwner::UpdateWaveformDB(int n, const SeqWaveRow& wave)
{
    (void)n;
    // Without an open database, or with a sample count other than kSamples, nothing is recorded
    // and the caller is not told.
    if (!mStudio || !mStudio->mWaveDB.isOpen() || wave.samples.size() != size_t(WaveformRefStore::kSamples))
        return;
    WaveformRefStore::recordWaveform(mStudio->mWaveDB, wave.samples,
                                     {wave.title, wave.source, wave.date, wave.comment}, wave.preview);
}
