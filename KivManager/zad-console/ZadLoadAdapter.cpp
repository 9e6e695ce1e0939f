/*
 * Carries the test run's load operations to the frmLoad window and its LoadPanel. Methods that
 * take an index check it first, so a bad index is reported even when the window is gone; the call
 * then goes through panel(), which raises an error if there is no window. ClearError, mIdn and
 * mConnected instead accept a missing window. Values read back come from the panel itself, as
 * nothing is cached here.
 */
#include "ZadLoadAdapter.h"

#include "KivError.h"
#include "LoadPanel.h"
#include "frmLoad.h"

namespace {
// Accepts 0 to count - 1 and throws KivError 9 for the rest. With count 3, index 3 gives "The load
// has no channel 3.", and -1 is refused the same way.
void checkIndex(int index, int count, const char* what)
{
    if (index < 0 || index >= count)
        throw KivError(9, QStringLiteral("Load"), QStringLiteral("The load has no %1 %2.").arg(QLatin1String(what)).arg(index));
}
} // namespace

// Looks the window up again at each call, because the QPointer turns null once the window is
// destroyed. The reference belongs to the window, so callers use it at once and don't keep it.
LoadPanel& ZadLoadAdapter::panel() const
{
    if (!mWindow)
        throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("The window \"frmLoad\" does not exist."));
    return mWindow->panel();
}

void ZadLoadAdapter::Connect()
{
    // Called for its throw alone: without it the next line would go through a null pointer when
    // the window is gone.
    panel();
    mWindow->Connect();
}
void ZadLoadAdapter::Disconnect()
{
    panel();
    mWindow->Disconnect();
}
void ZadLoadAdapter::ClearError()
{
    // Clearing an error has nothing to do without a window, so this returns quietly where Connect
    // would throw.
    if (mWindow)
        mWindow->ClearError();
}
QString ZadLoadAdapter::mIdn() const { return mWindow ? mWindow->mIdn() : QString(); }
bool ZadLoadAdapter::mConnected() const { return mWindow && mWindow->mConnected(); }

int ZadLoadAdapter::contactor() const { return panel().contactor(); }
void ZadLoadAdapter::setContactor(int option)
{
    checkIndex(option, 4, "contactor position");
    panel().setContactor(option);
}
void ZadLoadAdapter::optContactor_Click(int option)
{
    checkIndex(option, 4, "contactor position");
    panel().optContactor_Click(option);
}
bool ZadLoadAdapter::loadOnOff() const { return panel().power(); }
void ZadLoadAdapter::setLoadOnOff(bool on) { panel().setPower(on); }
int ZadLoadAdapter::range(int channel) const
{
    checkIndex(channel, 3, "channel");
    return panel().bank(channel).range;
}
void ZadLoadAdapter::setRange(int channel, int index)
{
    checkIndex(channel, 3, "channel");
    checkIndex(index, 2, "range");
    panel().setRange(channel, index);
}
double ZadLoadAdapter::volts(int channel) const
{
    checkIndex(channel, 3, "channel");
    return panel().bank(channel).volts;
}
void ZadLoadAdapter::setVolts(int channel, double volts)
{
    checkIndex(channel, 3, "channel");
    panel().setVolts(channel, volts);
}
QString ZadLoadAdapter::ampsText(int channel) const
{
    checkIndex(channel, 3, "channel");
    return panel().bank(channel).amps;
}
void ZadLoadAdapter::setAmpsText(int channel, const QString& text)
{
    checkIndex(channel, 3, "channel");
    panel().setAmpsText(channel, text);
}
void ZadLoadAdapter::txtAmps_LostFocus(int channel)
{
    checkIndex(channel, 3, "channel");
    // Held for the whole method, so that a refusal is reported with the amps and volts of the same
    // panel that refused. Channels 0, 1 and 2 appear in the message as phases A, B and C.
    LoadPanel& p = panel();
    // A current the panel refuses sets no resistors: the step must not go
    // on as if the load were set.
    if (!p.txtAmps_LostFocus(channel))
        throw KivError(KivErr::BadData, QStringLiteral("Load"),
                       QStringLiteral("The load refused %1 A at %2 V on phase %3.")
                           .arg(p.bank(channel).amps)
                           .arg(p.bank(channel).volts)
                           .arg(QChar(u'A' + channel)));
}
QString ZadLoadAdapter::ohmsText(int channel) const
{
    checkIndex(channel, 3, "channel");
    return panel().bank(channel).ohms;
}
bool ZadLoadAdapter::resistor(int k) const
{
    checkIndex(k, 24, "relay");
    // Relays are numbered straight through the three banks, eight to a bank: relay 13 is bank 1,
    // resistor 5, and relay 23 is bank 2, resistor 7.
    return panel().bank(k / 8).resistor[size_t(k % 8)];
}
void ZadLoadAdapter::setResistor(int k, bool on)
{
    checkIndex(k, 24, "relay");
    // The straight number goes to the panel undivided, unlike in resistor(), which splits it here.
    panel().setResistor(k, on);
}
bool ZadLoadAdapter::capacitor(int i) const
{
    checkIndex(i, 3, "capacitor bank");
    return panel().capacitor(i);
}
void ZadLoadAdapter::setCapacitor(int i, bool on)
{
    checkIndex(i, 3, "capacitor bank");
    panel().setCapacitor(i, on);
}
bool ZadLoadAdapter::isolation() const { return panel().isolation(); }
void ZadLoadAdapter::setIsolation(bool on) { panel().setIsolation(on); }
// What the test run calls chassis is the panel's leakage switch; the getter and the setter must
// stay on the same one.
bool ZadLoadAdapter::chassis() const { return panel().leakage(); }
void ZadLoadAdapter::setChassis(bool on) { panel().setLeakage(on); }
bool ZadLoadAdapter::neutral() const { return panel().neutral(); }
void ZadLoadAdapter::setNeutral(bool on) { panel().setNeutral(on); }
bool ZadLoadAdapter::dcOffset() const { return panel().dcOffset(); }
void ZadLoadAdapter::setDcOffset(bool on) { panel().setDcOffset(on); }
void ZadLoadAdapter::setSense(int index)
{
    checkIndex(index, 2, "sense choice");
    panel().setSense(index);
}
void ZadLoadAdapter::setHpPhase(int index)
{
    checkIndex(index, 3, "multimeter phase");
    panel().setHpPhase(index);
}
QString ZadLoadAdapter::GetConfiguration() const { return panel().GetConfiguration(); }
