/*
 * Decides which controls of a session window can be used or seen, and applies the decision. The
 * rules are plain functions from a state to a result and touch no widget; the other methods gather
 * the state through the window's callbacks, ask the rules and switch the widgets. Switching the
 * settings controls also switches the program controls. The enabled states saved on the way off
 * are what the way on gives back, so the two calls work as a pair.
 */
#include "SessionEnabling.h"

#include "KeyedStatusBar.h"
#include "SessionParts.h"
#include "WindowPump.h"

#include <QWidget>

SessionEnabling::ProgramControls SessionEnabling::programControls(const ProgramState& s)
{
    ProgramControls c;
    c.keys = s.enable;
    c.gridLocked = !s.enable;
    // The panel needs all three: with the switch on and a program running, but no extended query,
    // it stays off.
    c.programPanel = s.enable && s.executing && s.extendedQuery;
    c.meterToolbar = !s.dataLogging;
    c.wavePhase = s.enable;
    return c;
}

SessionEnabling::SettingsControls SessionEnabling::settingsControls(const SettingsState& s)
{
    // The second value is the change flag. A Lock key already in the wanted state means nothing is
    // left to switch.
    return {s.enable && s.programSelected, s.lockEnabled != s.enable};
}

SessionEnabling::Layout SessionEnabling::connectedLayout(const LayoutState& s)
{
    Layout l;
    l.interfacePanels = !s.connected;
    l.keys = s.connected;
    l.placeKeys = s.connected;
    l.showTab = s.connected && s.tabSelected;
    l.keepInside = s.connected && s.shown;
    return l;
}

void SessionEnabling::EnableProgramControls(bool enable)
{
    const Widgets w = mParts.widgets();
    for (QWidget* k : w.programKeys)
        k->setEnabled(enable);
    ProgramState s;
    s.enable = enable;
    s.executing = mParts.executing();
    s.extendedQuery = mParts.extendedQuery();
    s.dataLogging = w.meter && w.meter->DataLogging();
    const ProgramControls c = programControls(s);
    mParts.setGridLocked(c.gridLocked);
    mParts.panel(QStringLiteral("PROG"))->setPanelEnabled(c.programPanel);
    for (QWidget* b : w.waveButtons)
        b->setEnabled(c.keys);
    if (w.meter) {
        // While the meter logs data its toolbar is left as it is, whichever way the switch goes.
        if (c.meterToolbar)
            w.meter->setToolbarEnabled(enable);
        w.meter->setWavePhaseEnabled(c.wavePhase);
    }
}

void SessionEnabling::EnableSettingsControls(bool enable)
{
    const Widgets w = mParts.widgets();
    const SettingsControls c = settingsControls({enable, mParts.programSelected(), w.lock->isEnabled()});
    w.programView->setEnabled(c.programView);
    // Without this return, a second call to switch off would save the held-off states over the
    // real ones. The program view key is set before it because it also follows the program
    // selection.
    if (!c.change)
        return;
    mParts.announce(enable);
    if (!enable) {
        mSavedEnabled.clear();
        for (QWidget* k : w.settings) { mSavedEnabled.push_back(k->isEnabled()); k->setEnabled(false); }
        mSavedExecuteEnabled = w.execute->isEnabled();
        w.execute->setEnabled(false);
        for (QWidget* o : w.transBased) o->setEnabled(false);
        EnableProgramControls(false);
    } else {
        // States are matched by position, so the list must keep its order between off and on.
        // Saved states of on, off give the second control back disabled; a control beyond the
        // saved ones is left alone.
        size_t i = 0;
        for (QWidget* k : w.settings) {
            if (i < mSavedEnabled.size())
                k->setEnabled(mSavedEnabled[i]);
            ++i;
        }
        w.execute->setEnabled(mSavedExecuteEnabled);
        // No state was saved for these, so they come back enabled whatever they were before.
        for (QWidget* o : w.transBased) o->setEnabled(true);
        EnableProgramControls(true);
    }
    WindowPump::pump();
}

void SessionEnabling::ShowConnectedLayout(bool connected)
{
    mParts.interfaceLayout(connected);
    // The tab and the window's visibility are passed as false here because the three results used
    // below depend on the connection alone. Both are asked for later, once the keys are placed.
    const Layout l = connectedLayout({connected, false, false});
    mParts.panel(QStringLiteral("PROGRESS"))->setPanelVisible(l.interfacePanels);
    mParts.panel(QStringLiteral("STATUS"))->setPanelVisible(l.interfacePanels);
    mParts.panel(QStringLiteral("PROG"))->setPanelText(QString());
    mParts.clearStatusMessage();
    for (QWidget* k : mParts.widgets().layoutKeys)
        k->setVisible(l.keys);
    if (!l.placeKeys)
        return;
    mParts.placeKeys();
    // The selected tab's page comes into view with the tabs.
    const int tab = mParts.tabIndex();
    if (connectedLayout({connected, tab >= 0, false}).showTab)
        mParts.showTab(tab);
    // The pages may need more room than the interface page did.
    if (connectedLayout({connected, true, mParts.shown()}).keepInside)
        mParts.keepInside();
}
