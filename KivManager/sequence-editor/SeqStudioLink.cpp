#include "SeqStudioLink.h"

#include "KeyedStatusBar.h"
#include "KivError.h"
#include "ToggleButton.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QLineEdit>

StudioSeqSession::StudioSeqSession(frmViewEdit* engine) : mEngine(engine)
{
    sync();
}

void StudioSeqSession::sync()
{
    frmViewEdit* e = mEngine;
    if (!e) {
        mConnected = false;
        return;
    }
    mModel = e->mModel;
    mSupportedForms = e->mSupportedForms;
    mHasPHAS1 = e->mHasPHAS1;
    mHasCurrProt = e->mHasCurrProt;
    mTransRmsMode = e->mTransRmsMode;
    mMaxWaveforms = e->mMaxWaveforms;
    mFirmwareRev = e->mFirmwareRev;
    mFreqRangeLow = e->mFreqRangeLow;
    mFreqRangeHigh = e->mFreqRangeHigh;
    mConnected = e->sessionConnected();
    mRsrcName = e->sessionRsrcName();
    for (size_t k = 0; k < num.size(); ++k)
        num[k] = e->num(int(k)) ? e->num(int(k))->text() : QString();
    cmdOutput = e->cmdOutput() && e->cmdOutput()->Value();
    cmdOutputTag = e->cmdOutput() ? e->cmdOutput()->Tag : QString();
    cmdExecute = e->cmdExecute() && e->cmdExecute()->Value();
    cmdTrans = e->cmdTrans() && e->cmdTrans()->Value();
    mSoftStart = e->statusExchange().softStart;
    transOnColor = mSoftStart ? 15116940u : 65535u;
    mExecuteStartTime = e->statusExchange().executeStartTime;
    mTriggerStartTime = e->statusExchange().triggerStartTime;
    mdb = e->mdb();
    mProgRS = e->mProgRS();
}

void StudioSeqSession::setOutput(bool on)
{
    prepare();
    if (mEngine && mEngine->cmdOutput()) {
        mEngine->cmdOutput()->Tag = cmdOutputTag;
        mEngine->cmdOutput()->setValue(on);
    }
    sync();
}

void StudioSeqSession::setExecute(bool on)
{
    prepare();
    if (mEngine && mEngine->cmdExecute()) {
        // "ON" on the OUTPUT button asks the execute to switch the output on
        // in the same write.
        if (mEngine->cmdOutput())
            mEngine->cmdOutput()->Tag = cmdOutputTag;
        mEngine->cmdExecute()->setValue(on);
    }
    sync();
}

void StudioSeqSession::setTrans(bool on)
{
    prepare();
    if (mEngine && mEngine->cmdTrans())
        mEngine->cmdTrans()->setValue(on);
    sync();
}

void StudioSeqSession::UpdateControl(const QString& controlSet)
{
    prepare();
    if (mEngine)
        mEngine->UpdateControl(controlSet);
    sync();
}

void StudioSeqSession::SendWaveform(int number, int bank, const SeqWaveRow& wave)
{
    prepare();
    if (!mEngine)
        throw KivError(KivErr::BadData, QStringLiteral("SendWaveform"), QStringLiteral("The session is closed."));
    mEngine->SendWaveform(number, bank, wave.title, wave.source, wave.date, wave.comment,
                          QList<float>(wave.samples.begin(), wave.samples.end()));
    sync();
}

void StudioSeqSession::LogError(const QString& text)
{
    if (mEngine)
        mEngine->LogError(text);
}

void StudioSeqSession::UpdateExecutingProgram()
{
    if (mEngine)
        mEngine->UpdateExecutingProgram();
    sync();
}

void StudioSeqSession::DeleteSelectedProgram(bool refresh)
{
    if (mEngine)
        mEngine->DeleteSelectedProgram(refresh);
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
    setExecute(true);
}

void StudioSeqSession::staStatus_PanelClick(const QString& key)
{
    if (mEngine)
        if (StatusPanel* p = mEngine->panel(key))
            mEngine->staStatus_PanelClick(p);
}

// ---- owner --------------------------------------------------------------------------------

StudioSeqOwner::StudioSeqOwner(frmKivStudio* studio)
    : mStudio(studio), mSession(studio ? studio->mFrmKiv.data() : nullptr)
{
    mFrmKiv = &mSession;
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
    // Not known here: every used waveform counts as different and is sent.
    (void)n;
    return QString();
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
    mStudio->mErrSource = mErrSource;
    mErrDesc = mStudio->mErrDesc;
    mStudio->CheckError();
}

void StudioSeqOwner::setEnabled(bool enabled)
{
    if (mStudio)
        mStudio->setEnabled(enabled);
}
