/*
 * Lets a session window drive the meter form through the SessionMeter interface. install() gives
 * SessionParts a factory, and each call of it makes a new adapter with a form of its own. Signals
 * of the form's engine are passed on as the adapter's signals, while the adapter's calls go down
 * to the form. The form is held by a QPointer, which turns null if the form is deleted elsewhere.
 */
#include "MeterViews.h"

#include "SessionParts.h"
#include "frmKivMeter.h"
#include "frmViewEdit.h"

#include <QPointer>

namespace {

// The session window's meter (its frmMeter).
class SessionMeterWindow : public SessionMeter {
public:
    SessionMeterWindow()
    {
        mMeter = new frmKivMeter;
        MeterEngine& e = mMeter->engine();
        QObject::connect(&e, &MeterEngine::Error, this, &SessionMeter::Error);
        QObject::connect(&e, &MeterEngine::EnableControls, this, &SessionMeter::EnableControls);
        QObject::connect(&e, &MeterEngine::DataLog, this, &SessionMeter::DataLog);
        QObject::connect(&e, &MeterEngine::Progress, this, &SessionMeter::Progress);
        QObject::connect(&e, &MeterEngine::StatusMessage, this, &SessionMeter::StatusMessage);
        QObject::connect(&e, &MeterEngine::VisaActive, this, &SessionMeter::VisaActive);
    }
    ~SessionMeterWindow() override
    {
        if (!mMeter)
            return;
        mMeter->unload();
        // Cut before the form goes, so that no engine signal reaches an adapter that is being
        // destroyed.
        mMeter->engine().disconnect(this);
        // Not in the middle of a reading of its own (the session may go
        // while one waits): then once it has ended.
        if (mMeter->engine().busy()) {
            // A busy engine is still in use further up the call stack, so the form only loses its
            // link and its place on screen here.
            mMeter->engine().setLink(nullptr);
            mMeter->hide();
            mMeter->deleteLater();
        } else {
            delete mMeter.data();
        }
    }
    QWidget* window() override { return mMeter; }
    void Init(clsKiv* session, const QString& model, bool hasHarmonics, const QString& rsrcName, frmViewEdit* owner,
              int slaveMode) override
    {
        mMeter->Init(session, model, hasHarmonics, rsrcName, owner, slaveMode);
    }
    bool DataLogging() const override { return mMeter && mMeter->DataLogging(); }
    void StopDataLog(int reason) override
    {
        if (mMeter)
            mMeter->StopDataLog(reason);
    }
    void setToolbarEnabled(bool enabled) override
    {
        if (mMeter)
            mMeter->setToolbarEnabled(enabled);
    }
    void setWavePhaseEnabled(bool enabled) override
    {
        if (mMeter)
            mMeter->setWavePhaseEnabled(enabled);
    }
    void pressVI() override
    {
        if (mMeter)
            mMeter->pressVI();
    }
    void refresh() override
    {
        // Takes the same path as the toolbar's own button.
        if (mMeter)
            mMeter->tlbMeter_ButtonClick(QStringLiteral("REFRESH"));
    }

private:
    QPointer<frmKivMeter> mMeter;
};

} // namespace

namespace MeterViews {

void install()
{
    // The window passed in is not used here: the form gets its owner later, through Init.
    SessionParts::setMeterFactory([](frmViewEdit*) { return std::make_unique<SessionMeterWindow>(); });
}

} // namespace MeterViews
