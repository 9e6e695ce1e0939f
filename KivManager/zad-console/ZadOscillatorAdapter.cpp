/*
 * Passes the test run's oscillator operations to the frmKivOsc window, and the relay boxes to that
 * window's controller. window() raises an error once the window is gone; ClearError, mIdn and
 * mConnected accept that and do nothing or answer empty or false.
 */
#include "ZadOscillatorAdapter.h"

#include "KivError.h"
#include "OscController.h"
#include "frmKivOsc.h"

frmKivOsc& ZadOscillatorAdapter::window() const
{
    if (!mWindow)
        throw KivError(KivErr::BadData, QStringLiteral("KIV Oscillator"),
                       QStringLiteral("The window \"frmKivOsc\" does not exist."));
    return *mWindow;
}

void ZadOscillatorAdapter::Connect() { window().Connect(); }
void ZadOscillatorAdapter::Disconnect() { window().Disconnect(); }
void ZadOscillatorAdapter::ClearError()
{
    if (mWindow)
        mWindow->ClearError();
}
QString ZadOscillatorAdapter::mIdn() const { return mWindow ? mWindow->mIdn() : QString(); }
bool ZadOscillatorAdapter::mConnected() const { return mWindow && mWindow->mConnected(); }

bool ZadOscillatorAdapter::relay(int index) const
{
    // Two relays exist, 0 and 1. The index is checked before the window, so relay 2 gives this
    // error even with no window.
    if (index < 0 || index > 1)
        throw KivError(9, QStringLiteral("KIV Oscillator"), QStringLiteral("The oscillator has no relay %1.").arg(index));
    return window().controller().relayBox(index);
}

void ZadOscillatorAdapter::setRelay(int index, bool on)
{
    if (index < 0 || index > 1)
        throw KivError(9, QStringLiteral("KIV Oscillator"), QStringLiteral("The oscillator has no relay %1.").arg(index));
    window().controller().setRelayBox(index, on);
}

QString ZadOscillatorAdapter::GetConfigDetail() const { return window().GetConfigDetail(); }
