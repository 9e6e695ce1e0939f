#include "ControllerEngine.h"

#include "KivError.h"
#include "ProgramEditing.h"
#include "ProgramRecords.h"
#include "SessionReads.h"
#include "VisaWaits.h"
#include "WaveformExchanges.h"

#include <QTimer>

namespace {
// How soon a request held back by a running wait is tried again.
constexpr int kRetryAfterWaitMs = 10;
} // namespace

ControllerEngine::ControllerEngine(QObject* parent) : QObject(parent) { showStatusInState(); }

ControllerEngine::~ControllerEngine()
{
    mLink = nullptr;
    mWriter.reset();
    mReader.reset();
}

void ControllerEngine::setReader(std::unique_ptr<SessionReader> reader)
{
    mLink = nullptr;
    mReader = std::move(reader);
    mLink = mReader ? mReader->kiv() : nullptr;
}

void ControllerEngine::setWriter(std::unique_ptr<SessionWriter> writer) { mWriter = std::move(writer); }

void ControllerEngine::bindControls(SessionControls* controls)
{
    if (!controls)
        return;
    mControls.removeAll(controls);
    mControls.append(controls);
}

void ControllerEngine::unbindControls(SessionControls* controls) { mControls.removeAll(controls); }

void ControllerEngine::setControls(SessionControls* controls)
{
    mControls.clear();
    bindControls(controls);
}

void ControllerEngine::showStatusInState()
{
    mStatus.showOutput = [this](bool on) { mFrontPanel.setValue(FrontPanelState::Output, on); };
    mStatus.showTransient = [this](bool running, bool softStart) {
        mFrontPanel.setSoftStart(running && softStart);
        mFrontPanel.setValue(FrontPanelState::Transient, running);
    };
    mStatus.showOutputPending = [this](bool pending) { mFrontPanel.setOutputPending(pending); };
}

void ControllerEngine::SendWaveform(int wfNum, int bank, const QString& title, const QString& source,
                                    const QDateTime& dateTime, const QString& comments, const QList<float>& samples)
{
    WaveformExchanges::Hooks hooks;
    // An output known to be off is left alone; one that may be on is
    // switched off and read back (the keys show it, nothing more is sent).
    hooks.outputOff = [this] {
        if (mFrontPanel.output() || mFrontPanel.outputPending())
            ProgramEditing(*this, mLink).SwitchOutput(false);
    };
    hooks.shown = [this](int n) { emit WaveformChanged(n); };
    hooks.send = [this](int n, int b) {
        if (!mWriter)
            throw KivError(KivErr::BadData, QStringLiteral("SendWaveform"), QStringLiteral("No connection."));
        mWriter->SendWaveform(n, b);
    };
    WaveformExchanges(*this).SendWaveform(wfNum, bank, samples, hooks);
    emit UpdateWaveform(wfNum, title, source, dateTime, comments);
}

bool ControllerEngine::SetOutput(bool on)
{
    if (controls() && mFrontPanel.output() != on)
        controls()->pressOutput(on);
    return mFrontPanel.output() == on;
}

void ControllerEngine::SetExecute(bool on)
{
    if (controls() && mFrontPanel.executing() != on)
        controls()->pressExecute(on);
}

void ControllerEngine::SetLock(bool on)
{
    if (controls() && mFrontPanel.locked() != on)
        controls()->pressLock(on);
}

void ControllerEngine::SetTransient(bool on)
{
    const quint64 request = ++mTransientRequests;
    // Ended from inside another exchange's wait (an operator's verdict or
    // STOP while a status poll waits for its reply), the transient is ended
    // as soon as that exchange is over: the link takes one exchange at a
    // time, and the end must reach the controller. A trigger asked for in
    // the meantime stands: the held end is dropped, not sent after it.
    if (!on && AnyVisaWaitRunning()) {
        QTimer::singleShot(kRetryAfterWaitMs, this, [this, request] {
            if (request == mTransientRequests)
                SetTransient(false);
        });
        return;
    }
    if (controls() && mFrontPanel.transient() != on)
        controls()->pressTransient(on);
}

void ControllerEngine::SetCsc(bool on)
{
    if (controls() && mSetup.checked(0) != on)
        controls()->pressCsc(on);
}

void ControllerEngine::SetSetupText(int field, const QString& text)
{
    if (controls() && field >= 0 && field < SetupValues::FieldCount)
        controls()->enterSetupText(field, text);
}

void ControllerEngine::ChooseSetupItem(int list, int index)
{
    if (!controls())
        return;
    if (index < 0 || index >= mSetup.items(list).size())
        throw KivError(KivErr::BadData, QStringLiteral("ChooseSetupItem"),
                       QStringLiteral("The setup list %1 has no item %2.").arg(list).arg(index + 1));
    controls()->chooseSetupItem(list, index);
}

QString ControllerEngine::OutputRequest() const { return controls() ? controls()->outputRequest() : QString(); }

void ControllerEngine::SetOutputRequest(const QString& request)
{
    if (controls())
        controls()->setOutputRequest(request);
}

void ControllerEngine::RefreshSetup()
{
    if (controls())
        controls()->refreshSetup();
}

void ControllerEngine::RefreshShownPage()
{
    if (controls())
        controls()->refreshShownPage();
}

void ControllerEngine::RefreshStatus()
{
    if (controls())
        controls()->refreshStatus();
}

bool ControllerEngine::DeleteSelectedProgram(bool refresh)
{
    const int p = mPrograms.selected;
    if (p < 0 || !mSession.editable || !mDatabase.isOpen())
        return false;
    bool removed = false;
    try {
        Transaction t(mDatabase);
        DeleteProgramRows(mDatabase, p);
        t.commit();
        removed = true;
    } catch (const KivError&) {
    }
    emit ProgramDeleted(p, refresh);
    return removed;
}

QString ControllerEngine::LogError(const QString& text, long callerErrNumber)
{
    // A Studio engine's error starts with the operation that failed; an
    // error nobody names a source for repeats its own text there.
    const int slaveMode = mSession.slaveMode;
    QString source = text;
    if (slaveMode == 6 && mErrSource)
        source = mErrSource();
    const QString recorded = mErrors.record(text, slaveMode, callerErrNumber, source);
    mLamps.Light(QStringLiteral("ERR"), QStringLiteral("ERROR"), QStringLiteral("ERR"));
    // The ZAD engine's caller reads the text and says it in its own way.
    const bool zad = slaveMode == 3;
    if (mErrorView)
        mErrorView->showError(recorded, !zad && mErrors.verbose);
    if (!zad)
        ClearError();
    mErrors.verbose = true;
    emit Error(recorded, mErrors.date);
    return recorded;
}

void ControllerEngine::ClearError()
{
    mErrors.text.clear();
    mLamps.PutOut(QStringLiteral("ERR"));
}
