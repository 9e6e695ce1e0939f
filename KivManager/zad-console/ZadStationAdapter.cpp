/*
 * Gives the configure and calibration steps access to single entries of the ZAD window without
 * handing them the window itself. It keeps no values of its own; each call goes to the widgets or
 * to the instrument windows the console holds. Connecting takes the operator's path: the console's
 * button is switched, and the console reacts to that.
 */
#include "ZadStationAdapter.h"

#include "frmZAD.h"
#include "KivError.h"
#include "frmHp34401.h"
#include "frmKivOsc.h"
#include "frmLoad.h"

#include <QCheckBox>
#include <QLabel>

QString ZadStationAdapter::modelsInfo(const QString& field) const
{
    const ZadModels::Info info = mWindow.models().info();
    // The field names are compared exactly, including case; a name other than these three gives an
    // empty string.
    if (field == QLatin1String("Part Number"))
        return info.partNumber;
    if (field == QLatin1String("Version"))
        return info.version;
    if (field == QLatin1String("Changed"))
        return info.changed;
    return {};
}

QString ZadStationAdapter::lblInterface() const { return mWindow.lblInterface->text(); }
bool ZadStationAdapter::oscGainPot() const { return mWindow.ckbOscPots->isChecked(); }
void ZadStationAdapter::setLblAdjust(const QString& text) { mWindow.lblAdjust->setText(text); }
void ZadStationAdapter::setLblResults(const QString& text) { mWindow.lblResults->setText(text); }
bool ZadStationAdapter::operatorOK() const { return mWindow.operatorOK(); }

// Switching the button emits toggled, which the console answers by connecting or disconnecting
// before this call returns. The kind must be one of the five listed, because the pointer is used
// without a further test.
void ZadStationAdapter::setConnectButton(ZadInstrumentKind kind, bool on)
{
    LitToggle* button = nullptr;
    switch (kind) {
    case ZadInstrumentKind::Kiv: button = mWindow.cmdKivConnect; break;
    case ZadInstrumentKind::Daq: button = mWindow.cmdDaqConnect; break;
    case ZadInstrumentKind::Hp: button = mWindow.cmdHpConnect; break;
    case ZadInstrumentKind::KivOsc: button = mWindow.cmdKivOscConnect; break;
    case ZadInstrumentKind::Load: button = mWindow.cmdLoadConnect; break;
    }
    // A button already on stays on: its instrument is connected.
    button->setChecked(on);
}

// Runs the load window's timer handler at once, so the caller need not wait for the next tick. A
// load window that is gone ends in the KivError thrown by mFrmLoad().
void ZadStationAdapter::pollLoadStatus()
{
    if (frmLoad* load = mWindow.mFrmLoad())
        load->tmrRefresh_Timer();
}

QString ZadStationAdapter::multimeterConfig(bool detail) const
{
    frmHp34401* hp = mWindow.mFrmHp34401();
    if (!hp)
        throw KivError(KivErr::BadData, QStringLiteral("HP34401"), QStringLiteral("The multimeter window does not exist."));
    return detail ? hp->GetConfigDetail() : hp->GetConfigShort();
}

QString ZadStationAdapter::oscillatorConfig(bool detail) const
{
    frmKivOsc* osc = mWindow.mFrmKivOsc();
    if (!osc)
        throw KivError(KivErr::BadData, QStringLiteral("KIV Oscillator"),
                       QStringLiteral("The oscillator window does not exist."));
    return detail ? osc->GetConfigDetail() : osc->GetConfigShort();
}
