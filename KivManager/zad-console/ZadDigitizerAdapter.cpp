/*
 * Passes the ZAD steps' calls on to the digitizer window, its set-up and its meter. Each call that
 * needs the window fetches it afresh through window(), and setup() and meter() build on that, so
 * the adapter holds no state but the function that finds it. Requests that cannot be met, such as
 * a missing window, an unknown list item or peaks without a capture, end in cannot(), which throws
 * a KivError to the caller. Those checks come before the forwarded call.
 */
#include "ZadDigitizerAdapter.h"

#include "DaqMeter.h"
#include "DaqSetup.h"
#include "KivError.h"
#include "frmDaq6133.h"

#include <QImage>
#include <QStringList>

namespace {

// Being noreturn, it lets window() and cursorOf() dereference their pointer right after the null
// check.
[[noreturn]] void cannot(const QString& what)
{
    throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), what);
}

// A cursor of the digitizer's graph by name; one it lacks is an error.
DaqCursor& cursorOf(DaqGraph& graph, const QString& name)
{
    DaqCursor* c = graph.cursor(name);
    if (!c)
        cannot(QStringLiteral("The digitizer's graph has no cursor %1.").arg(name));
    return *c;
}

} // namespace

// Both an empty function and a null result count as no window. The reference is meant for the
// current call only; keeping it would miss a window that has since closed or been replaced.
frmDaq6133& ZadDigitizerAdapter::window() const
{
    frmDaq6133* w = mWindow ? mWindow() : nullptr;
    if (!w)
        cannot(QStringLiteral("The digitizer window does not exist."));
    return *w;
}

DaqSetup& ZadDigitizerAdapter::setup() const { return window().setup(); }

DaqMeter& ZadDigitizerAdapter::meter() const { return window().frmMeter()->meter(); }

void ZadDigitizerAdapter::Connect() { window().Connect(); }
void ZadDigitizerAdapter::Disconnect() { window().Disconnect(); }
void ZadDigitizerAdapter::ClearError() { window().ClearError(); }
QString ZadDigitizerAdapter::mIdn() const { return window().mIdn(); }
bool ZadDigitizerAdapter::mConnected() const { return window().mConnected(); }

// Puts the set-up and the meter into a fixed starting state, so a step does not depend on what the
// operator or an earlier step chose. The list indexes go straight to the set-up, without the check
// in chooseCaptureItem().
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
    // The meter's own sync setting is separate from the set-up's sync list chosen above; both are
    // set.
    m.AnnotateWave(show);
    m.setSync(false);
    m.graph().showCursors(false);
}

// An index outside 0 to kEntries - 1 reads as empty, and setTxt() ignores it. In both cases the
// window is not asked for, so its absence raises no error.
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
// The row count is a constant of the meter, so it can be read without a digitizer window.
int ZadDigitizerAdapter::gridRows() const { return DaqMeter::kRows; }
QString ZadDigitizerAdapter::gridVI(int row, int column) const { return meter().gridVI(row, column); }

QString ZadDigitizerAdapter::lblVoltPhase(int phase) const { return meter().lblVoltPhase(phase); }
QString ZadDigitizerAdapter::lblAmpPhase(int phase) const { return meter().lblAmpPhase(phase); }

QString ZadDigitizerAdapter::lblSync() const { return meter().lblSync(); }

void ZadDigitizerAdapter::setCkbVolts(int phase, bool on) { meter().setVolts(phase, on); }
void ZadDigitizerAdapter::setCkbAmps(int phase, bool on) { meter().setAmps(phase, on); }

// Counts from the letter A: phase 0 gives "Phase A" and phase 2 gives "Phase C".
QString ZadDigitizerAdapter::ckbVoltsCaption(int phase) const { return QStringLiteral("Phase ") + QChar(u'A' + phase); }
QRgb ZadDigitizerAdapter::ckbVoltsColor(int phase) const { return DaqMeter::voltsColor(phase).rgb(); }
QRgb ZadDigitizerAdapter::ckbAmpsColor(int phase) const { return DaqMeter::ampsColor(phase).rgb(); }
void ZadDigitizerAdapter::setWindowSize(int widthTwips, int heightTwips) { meter().setWindowSize(widthTwips, heightTwips); }
QImage ZadDigitizerAdapter::graphImage() const { return meter().graphImage(); }

// ---- the capture lists, the AM and short-circuit evaluations

void ZadDigitizerAdapter::chooseCaptureItem(CaptureList list, int index)
{
    DaqSetup& s = setup();
    // A list index the list lacks is refused here: the list would keep its
    // choice and the capture go on with settings nobody asked for.
    const auto checked = [&](const QStringList& items, const char* name) {
        // Valid indexes run from 0 to size - 1, so in a list of four items 3 is taken and 4
        // refused. It has to run before the setter in each case below.
        if (index < 0 || index >= items.size())
            cannot(QStringLiteral("The digitizer's %1 list has no item %2.").arg(QLatin1String(name)).arg(index));
    };
    switch (list) {
    case CaptureList::Sync:
        checked(DaqSetup::syncItems(), "Sync");
        s.setSync(index);
        break;
    case CaptureList::Capture:
        checked(DaqSetup::captureItems(), "Capture");
        s.setCapture(index);
        break;
    case CaptureList::Vpk:
        checked(DaqSetup::vpkItems(), "Volts peak");
        s.setVpk(index);
        break;
    case CaptureList::Apk:
        checked(DaqSetup::apkItems(), "Amps peak");
        s.setApk(index);
        break;
    }
}

void ZadDigitizerAdapter::setCboCapture(int listIndex) { chooseCaptureItem(CaptureList::Capture, listIndex); }

QStringList ZadDigitizerAdapter::cboApkItems() const
{
    // Called only for its check: the list itself is static, but without a window the caller should
    // get the error rather than choices it cannot use.
    window();
    return DaqSetup::apkItems();
}

void ZadDigitizerAdapter::RefreshWaveforms() { meter().RefreshWaveforms(); }

void ZadDigitizerAdapter::GetMinMax(int channel, float& minPeak, float& maxPeak)
{
    DaqMeter& m = meter();
    // Refused before the meter is asked, so minPeak and maxPeak keep the caller's values.
    if (!m.hasCapture())
        cannot(QStringLiteral("The digitizer has no capture to find the peaks of channel %1 in.").arg(channel));
    m.GetMinMax(channel, minPeak, maxPeak);
}

void ZadDigitizerAdapter::showPeakCursors(float peak1, float peak2, QRgb colour)
{
    DaqMeter& m = meter();
    DaqGraph& g = m.graph();
    // Each cursor crosses a shown volts trace where it reaches that level
    // (the peaks are samples of the capture), else the graph's left edge.
    const auto sampleAt = [&](float level) {
        // The match is exact, and hidden traces and those on other axes are passed over. With
        // samples 0, 3, 5, 3 a level of 3 gives x = 1, the first hit; a level of 4 is looked for
        // in the next trace and gives 0 if none has it.
        for (const DaqPlot& p : g.plots)
            if (p.visible && p.axis == g.volts.name)
                if (const qsizetype k = p.y.indexOf(level); k >= 0)
                    return double(k);
        return 0.0;
    };
    const std::pair<const char*, float> levels[] = {{"Peak1", peak1}, {"Peak2", peak2}};
    for (const auto& level : levels) {
        DaqCursor* c = &cursorOf(g, QString::fromLatin1(level.first));
        // The cursor is tied to the volts axis so that its y is read on the same scale as the
        // peaks.
        c->axis = g.volts.name;
        c->y = level.second;
        c->x = sampleAt(level.second);
        c->color = QColor::fromRgb(colour);
        c->display = true;
    }
    // The cursors were written directly into the graph, so the change is announced here, once for
    // both.
    emit m.changed();
}

void ZadDigitizerAdapter::CalcRmsAmps(int phaseIndex, float frequency, float& rms)
{
    // An empty refusal text means the calculation can go ahead; otherwise the text becomes the
    // error's message and rms is left as it was.
    DaqMeter& m = meter();
    // Without a capture of that phase there is no current to report.
    if (const QString refusal = m.rmsAmpsRefusal(phaseIndex); !refusal.isEmpty())
        cannot(refusal);
    m.CalcRmsAmps(phaseIndex, frequency, rms);
}

float ZadDigitizerAdapter::cursorY(const QString& cursor) const
{
    return float(cursorOf(meter().graph(), cursor).y);
}

void ZadDigitizerAdapter::setAmpsAxis(double minimum, double maximum)
{
    DaqMeter& m = meter();
    // Written as a negation so that NaN limits are refused along with equal or reversed ones: 5 to
    // 5 fails, -5 to 5 passes.
    if (!(minimum < maximum))
        cannot(QStringLiteral("The digitizer's amps axis cannot run from %1 to %2.").arg(minimum).arg(maximum));
    m.graph().amps.min = minimum;
    m.graph().amps.max = maximum;
    emit m.changed();
}
