#include "ZadDigitizerAdapter.h"

#include "DaqMeter.h"
#include "DaqSetup.h"
#include "KivError.h"
#include "frmDaq6133.h"

#include <QImage>

frmDaq6133& ZadDigitizerAdapter::window() const
{
    frmDaq6133* w = mWindow ? mWindow() : nullptr;
    if (!w)
        throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), QStringLiteral("The digitizer window does not exist."));
    return *w;
}

DaqSetup& ZadDigitizerAdapter::setup() const { return window().setup(); }

DaqMeter& ZadDigitizerAdapter::meter() const { return window().frmMeter()->meter(); }

void ZadDigitizerAdapter::Connect() { window().Connect(); }
void ZadDigitizerAdapter::Disconnect() { window().Disconnect(); }
void ZadDigitizerAdapter::ClearError() { window().ClearError(); }
QString ZadDigitizerAdapter::mIdn() const { return window().mIdn(); }
bool ZadDigitizerAdapter::mConnected() const { return window().mConnected(); }

void ZadDigitizerAdapter::SetStandardSettings()
{
    DaqSetup& s = setup();
    s.setCoupling(0);
    s.setMaxHarm(51);
    s.setSync(6);
    s.setText(DaqSetup::Threshold, QStringLiteral("2"));
    s.setCapture(0);
    s.setVpk(0);
    s.setApk(0);
    DaqMeter& m = meter();
    bool show = false;
    m.AnnotateWave(show);
    m.setSync(false);
    m.graph().showCursors(false);
}

QString ZadDigitizerAdapter::txt(int index) const
{
    return index >= 0 && index < DaqSetup::kEntries ? setup().txt(index) : QString();
}

void ZadDigitizerAdapter::setTxt(int index, const QString& text)
{
    if (index >= 0 && index < DaqSetup::kEntries)
        setup().setText(index, text);
}

void ZadDigitizerAdapter::setCboForm(int index) { setup().setForm(index); }
void ZadDigitizerAdapter::setNumMaxHarm(int value) { setup().setMaxHarm(value); }
QString ZadDigitizerAdapter::lbl(int index) const { return setup().lbl(index); }
QString ZadDigitizerAdapter::GetConfigShort() const { return window().GetConfigShort(); }
QString ZadDigitizerAdapter::GetConfigDetail() const { return window().GetConfigDetail(); }

void ZadDigitizerAdapter::mnuMeterVoltsAmps_Click() { meter().mnuMeterVoltsAmps_Click(); }
void ZadDigitizerAdapter::mnuMeterWave_Click() { meter().mnuMeterWave_Click(); }
void ZadDigitizerAdapter::RefreshVoltsAmps() { meter().RefreshVoltsAmps(); }
int ZadDigitizerAdapter::gridRows() const { return DaqMeter::kRows; }
QString ZadDigitizerAdapter::gridVI(int row, int column) const { return meter().gridVI(row, column); }

QString ZadDigitizerAdapter::lblVoltPhase(int phase) const
{
    return phase >= 0 && phase < 3 ? meter().lblVoltPhase(phase) : QString();
}

QString ZadDigitizerAdapter::lblAmpPhase(int phase) const
{
    return phase >= 0 && phase < 3 ? meter().lblAmpPhase(phase) : QString();
}

QString ZadDigitizerAdapter::lblSync() const { return meter().lblSync(); }

void ZadDigitizerAdapter::setCkbVolts(int phase, bool on)
{
    if (phase >= 0 && phase < 3)
        meter().setVolts(phase, on);
}

void ZadDigitizerAdapter::setCkbAmps(int phase, bool on)
{
    if (phase >= 0 && phase < 3)
        meter().setAmps(phase, on);
}

QString ZadDigitizerAdapter::ckbVoltsCaption(int phase) const { return QStringLiteral("Phase ") + QChar(u'A' + phase); }
QRgb ZadDigitizerAdapter::ckbVoltsColor(int phase) const { return DaqMeter::voltsColor(phase).rgb(); }
QRgb ZadDigitizerAdapter::ckbAmpsColor(int phase) const { return DaqMeter::ampsColor(phase).rgb(); }
void ZadDigitizerAdapter::setWindowSize(int widthTwips, int heightTwips) { meter().setWindowSize(widthTwips, heightTwips); }
QImage ZadDigitizerAdapter::graphImage() const { return meter().graphImage(); }
