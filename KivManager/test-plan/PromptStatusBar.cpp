/*
 * Shows one of two sets of panels: the indicators, or a status text beside a progress bar. The bar
 * starts with the indicators, and StatusMessage() switches between the sets. Relayed panel changes
 * go through StatusEvent() in either state, so the indicators are up to date when they return.
 */
#include "PromptStatusBar.h"

#include "KivError.h"
#include "SequenceStatusPanels.h"

#include <QProgressBar>

namespace {
const char* const kIndicators[] = {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG"};
}

PromptStatusBar::PromptStatusBar(QWidget* parent) : KeyedStatusBar(parent)
{
    setObjectName(QStringLiteral("staStatus"));
    AddSequenceStatusPanels(this);
    panel(QStringLiteral("PROG"))->setPanelText(QStringLiteral("MANUAL MODE"));
    panel(QStringLiteral("STATUS"))->setPanelText(QStringLiteral("Program 99, Segment 100..."));
    mProgress = addProgressBar(QStringLiteral("PROGRESS"), 2, 3);
    mProgress->hide();
    panel(QStringLiteral("PROGRESS"))->setPanelVisible(false);
    panel(QStringLiteral("STATUS"))->setPanelVisible(false);
}

void PromptStatusBar::StatusEvent(const StatusPanel& from)
{
    if (!mirror(from))
        throw KivError(35601, QStringLiteral("frmUserPrompt"),
                       QStringLiteral("Element not found: the status bar has no panel \"%1\".").arg(from.key()));
}

void PromptStatusBar::StatusMessage(const QString& text)
{
    if (text.isEmpty()) {
        showMessagePanels(false);
        return;
    }
    showMessagePanels(true);
    panel(QStringLiteral("STATUS"))->setPanelText(text);
}

bool PromptStatusBar::messageShown() const
{
    // The PROGRESS panel's visibility is the only record of which set is showing, so it must
    // change together with the others.
    return panel(QStringLiteral("PROGRESS"))->panelVisible();
}

void PromptStatusBar::showMessagePanels(bool on)
{
    // Only a repeated switch to the indicators is skipped. A repeated switch to the message goes
    // on, so each new text sets the progress bar back to its minimum.
    if (!on && !messageShown())
        return;
    for (const char* key : kIndicators)
        panel(QString::fromLatin1(key))->setPanelVisible(!on);
    panel(QStringLiteral("PROGRESS"))->setPanelVisible(on);
    panel(QStringLiteral("STATUS"))->setPanelVisible(on);
    if (on)
        mProgress->setValue(mProgress->minimum());
    mProgress->setVisible(on);
}
