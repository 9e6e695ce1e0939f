// The binding of a session window to its engine: the controls the engine
// works, the keys' state, the engine's announcements and its errors.
#include "EngineBinding.h"

#include "ControlPageView.h"
#include "SetupPageView.h"
#include "StatusBarView.h"
#include "ToggleButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// The controls the engine asks this window to work, worked as the user would.
class EngineBinding::EngineControls : public SessionControls {
public:
    EngineControls(StatusBarView& k, SetupPageView& s, const Hooks& h) : keys(k), setup(s), hooks(h) {}
    void pressOutput(bool on) override { keys.cmdOutput->setValue(on); }
    void pressExecute(bool on) override { keys.cmdExecute->setValue(on); }
    void pressLock(bool on) override { keys.cmdLock->setValue(on); }
    void pressTransient(bool on) override { keys.cmdTrans->setValue(on); }
    void pressCsc(bool on) override { setup.ckb()[0]->setChecked(on); }
    void enterSetupText(int field, const QString& text) override { setup.num()[size_t(field)]->setText(text); }
    void chooseSetupItem(int list, int index) override
    {
        setup.cbo()[size_t(list)]->setCurrentIndex(index);
        setup.cbo_Click(list);
    }
    QString outputRequest() const override { return keys.cmdOutput->Tag; }
    void setOutputRequest(const QString& request) override { keys.cmdOutput->Tag = request; }
    void refreshSetup() override
    {
        hooks.showSetup();
        keys.cmdRefresh->click();
    }
    void refreshShownPage() override { keys.cmdRefresh->click(); }
    void refreshStatus() override { keys.cmdStatus->click(); }
    SetupEditing::Hooks editingHooks() override { return hooks.editingHooks(); }

private:
    StatusBarView& keys;
    SetupPageView& setup;
    const Hooks& hooks;
};

// While its window is the engine's error view, a reported error ends the
// meter's data log and shows its box there.
class EngineBinding::ErrorShown : public ControllerEngine::ErrorView {
public:
    explicit ErrorShown(const Hooks& h) : hooks(h) {}
    void showError(const QString& text, bool box) override
    {
        if (hooks.hasMeter())
            hooks.stopDataLog();
        if (box)
            hooks.showErrorBox(text);
    }

private:
    const Hooks& hooks;
};

EngineBinding::EngineBinding(ControllerEngine& engine, bool guest, StatusBarView& keys, SetupPageView& setup,
                             ControlPageView& control, bool& lampsReported, bool& connecting,
                             bool& connectErrorLogged, Hooks hooks)
    : mEngine(engine), mGuest(guest), mKeys(keys), mSetup(setup), mControl(control), mLampsReported(lampsReported),
      mConnecting(connecting), mConnectErrorLogged(connectErrorLogged), mHooks(std::move(hooks))
{
}

EngineBinding::~EngineBinding() = default;

void EngineBinding::bindEngine()
{
    mEngineControls = std::make_unique<EngineControls>(mKeys, mSetup, mHooks);
    if (!mGuest || !mEngine.controls())
        mEngine.bindControls(mEngineControls.get());
    // A window that joins a session under way (a guest, or any window over
    // a connected engine) takes the keys' state from the engine.
    const bool joins = mGuest || mEngine.connected();
    if (!joins) {
        // A new window shows no program selected yet.
        mEngine.programs() = ControllerEngine::ProgramSelection();
        mEngine.shown() = ControllerEngine::ShownRows();
    }
    mControl.bindEngine(joins, mGuest);
    // The window announces what the engine shows, and follows its program
    // deletions.
    connect(&mEngine, &ControllerEngine::SetupChanged, this, &EngineBinding::SetupChanged);
    connect(&mEngine, &ControllerEngine::ProgramDeleted, this, [this](int, bool refresh) { mHooks.programDeleted(refresh); });
    connect(&mEngine, &ControllerEngine::PhaseCellWritten, this,
            [this](int program, bool changed) { mHooks.phaseCellWritten(program, changed); });
    connect(&mEngine, &ControllerEngine::UpdateWaveform, this, &EngineBinding::UpdateWaveform);
    connect(&mEngine, &ControllerEngine::ExecutingProgram, this, [this](int prog) { mHooks.executingProgram(prog); });
    // A lamp click's failure is reported here, unless this is a guest over
    // a session whose lamps report elsewhere already.
    const StatusLamps& lamps = mEngine.lamps();
    if (!mGuest || !(lamps.report || lamps.showError))
        mHooks.takeLampReports();
    mHooks.bindLamps();
}

void EngineBinding::unbindEngine()
{
    if (!mEngineControls)
        return;
    const bool wasWorking = mEngine.controls() == mEngineControls.get();
    mEngine.unbindControls(mEngineControls.get());
    // The rows this window showed let go of the settings file, unless the
    // session goes on in another window's hands.
    if (wasWorking && !mGuest && !mEngine.controls())
        mEngine.shown() = ControllerEngine::ShownRows();
    if (!mGuest)
        mEngine.showStatusInState();
    if (mLampsReported) {
        mEngine.lamps().report = nullptr;
        mEngine.lamps().showError = nullptr;
        mLampsReported = false;
        // The window that goes on with the session reports them now.
        if (EngineBinding* next = mHooks.other(false))
            next->mHooks.takeLampReports();
    }
    mEngineControls.reset();
}

void EngineBinding::bindErrors()
{
    mErrorShown = std::make_unique<ErrorShown>(mHooks);
    if (!mGuest && !mEngine.errorView())
        mEngine.setErrorView(mErrorShown.get());
    // An error reported while this window connects, by whichever window,
    // fails the connect; and it ends this window's data log (the error
    // view's ended before its box).
    connect(&mEngine, &ControllerEngine::Error, this, [this] {
        if (mConnecting)
            mConnectErrorLogged = true;
        if (mHooks.hasMeter() && mEngine.errorView() != mErrorShown.get())
            mHooks.stopDataLog();
    });
    connect(&mEngine, &ControllerEngine::Error, this, &EngineBinding::Error);
}

void EngineBinding::releaseErrors()
{
    if (!mErrorShown || mEngine.errorView() != mErrorShown.get())
        return;
    mEngine.setErrorView(nullptr);
    if (EngineBinding* next = mHooks.other(true); next && next->mErrorShown)
        mEngine.setErrorView(next->mErrorShown.get());
}
