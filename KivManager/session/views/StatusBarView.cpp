/*
 * Builds the bottom row of a session window, a line of keys stacked over a keyed status bar, and
 * switches that bar between an idle layout of indicator panels and a busy layout with progress and
 * status text. The constructor makes everything hidden; the bar has to be shown first, then
 * placeKeys lets six of the keys follow it. Lamp state stays in StatusLamps: bindLamps redraws a
 * panel when its lamp changes, and panelClick hands a click back to the lamps. Panels are found by
 * key string, so the constructor, kIndicators and the handlers must use the same spellings.
 */
#include "StatusBarView.h"

#include "KeyedStatusBar.h"
#include "KivError.h"
#include "ShowThrottle.h"
#include "StatusLamps.h"
#include "ToggleButton.h"
#include "Twips.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>

namespace {
int tw(double twips) { return Twips::toPixels(twips); }

// The panels of the idle layout: showBusy hides them while busy and shows them afterwards, and
// panelsWidth adds them up. A key listed here must also be added in the constructor, because the
// panel found for it is used without a null check. PROGRESS and STATUS are left out since they
// show exactly when these do not.
const char* const kIndicators[] = {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG"};

// A front-panel key is as wide as its caption needs (a push button's size
// hint is wider than these small keys).
int frontPanelKeyWidth(const QPushButton* b)
{
    // The caption plus 240 twips of margin, but at least 600 twips. At 96 dpi that is 16 and 40
    // pixels: a caption 30 pixels wide gives a key of 46, one 20 pixels wide stays at 40.
    return std::max(tw(600), b->fontMetrics().horizontalAdvance(b->text()) + tw(240));
}

// Enabling matters beyond the look: panelClick ignores a panel that is not enabled, so a lamp's
// panel takes clicks only once it has been drawn lit.
void setPanelSet(StatusPanel* p, const QString& picture, const QString& tag)
{
    p->setPicture(picture);
    p->setBevel(StatusPanel::Bevel::Raised);
    p->setPanelEnabled(true);
    p->setTag(tag);
}
} // namespace

StatusBarView::StatusBarView(QWidget* window) : QObject(window)
{
    staStatus = new KeyedStatusBar(window);
    addStatusImages(staStatus);
    // The same 330 twips are the bar's minimum height below, so a lamp's cell comes out about
    // square.
    const int ind = tw(330);
    staStatus->addPanel("CAPTURE", "Query/Command Capture", QString(), ind);
    staStatus->addPanel("ERR", "Error", QString(), ind);
    staStatus->addPanel("PON", "Power On Event", QString(), ind);
    staStatus->addPanel("SHUTDOWN", "Power Source Shutdown", QString(), ind);
    staStatus->addPanel("URQ", "User Request (\"Local\" key pressed)", QString(), ind);
    staStatus->addPanel("PROT", "Current/Voltage Protect", QString(), ind);
    staStatus->addPanel("REM", "Remote Interface Status", QString(), ind);
    auto* prog = staStatus->addPanel("PROG", "Program Executing", "MANUAL MODE", tw(1500));
    prog->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    staStatus->addPanel("PROGRESS", "Progress", QString(), tw(1500));
    auto* status = staStatus->addPanel("STATUS", QString(), "Program 99, Segment 100...");
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The bar starts in the idle layout, the same state that showBusy(false) restores.
    for (const char* k : {"PROGRESS", "STATUS"})
        staStatus->panel(QString::fromLatin1(k))->setPanelVisible(false);
    staStatus->setMinimumHeight(tw(330));

    // Front-panel buttons, shown over the right end of the status bar once connected.
    cmdExecute = new ToggleButton(QStringLiteral("Execute"), window);
    cmdExecute->setOnText(QStringLiteral("Busy..."));
    cmdOutput = new ToggleButton(QStringLiteral("Output"), window);
    cmdOutput->setToolTip(QStringLiteral("Output Enable"));
    cmdOutput->setOnColor(QColor(0, 200, 0));
    cmdTrans = new ToggleButton(QStringLiteral("Trans"), window);
    cmdTrans->setToolTip(QStringLiteral("Transient On/Off"));
    cmdTrans->setOnColor(QColor(255, 200, 0));
    cmdLock = new ToggleButton(QStringLiteral("Lock"), window);
    cmdLock->setOnText(QStringLiteral("Local"));
    cmdLock->setToolTip(QStringLiteral("Local Lockout"));
    cmdBeep = new ToggleButton(QStringLiteral("Beep"), window);
    cmdBeep->setToolTip(QStringLiteral("Beep KIV Speaker"));
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), window);
    cmdStatus = new QPushButton(QStringLiteral("Status"), window);
    cmdProgView = new QPushButton(QStringLiteral("View"), window);
    cmdProgView->setToolTip(QStringLiteral("Preview Program"));
    // The keys lie in a row at the right end, just above the status bar, in
    // reading order; each takes the keyboard focus. (Beside the indicator
    // panels they would make the window wider than a small screen.)
    mRow = new QWidget(window);
    mRow->setObjectName(QStringLiteral("frontPanel"));
    auto* rows = new QVBoxLayout(mRow);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* keys = new QHBoxLayout;
    keys->setContentsMargins(0, 0, 0, 0);
    keys->setSpacing(0);
    // The stretch comes before the keys and takes the spare width, which pushes them to the right
    // end.
    keys->addStretch(1);
    rows->addLayout(keys);
    staStatus->setParent(mRow);
    rows->addWidget(staStatus);
    int i = 0;
    for (QPushButton* b : std::initializer_list<QPushButton*>{cmdProgView, cmdExecute, cmdOutput, cmdTrans, cmdBeep,
                                                               cmdLock, cmdStatus, cmdRefresh}) {
        b->setParent(mRow);
        // The names count in screen order, so frontPanelKey0 is View and frontPanelKey7 is
        // Refresh; moving a key in this list renames it and those after it.
        b->setObjectName(QStringLiteral("frontPanelKey%1").arg(i++));
        b->setFocusPolicy(Qt::StrongFocus);
        // An explicit minimum overrides the size hint's in a Qt layout, so a narrow window can
        // squeeze the key down to its caption. The Fixed policy keeps it from growing past its
        // hint in a wide one.
        b->setMinimumWidth(frontPanelKeyWidth(b));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        keys->addWidget(b);
    }
    // Tab meets them as they read, left to right.
    const QList<QWidget*> reading{cmdProgView, cmdExecute, cmdOutput, cmdTrans, cmdBeep, cmdLock, cmdStatus, cmdRefresh};
    // Each call places one key right after its left neighbour, so the pairs have to be linked from
    // the left for the chain to hold.
    for (qsizetype k = 1; k < reading.size(); ++k)
        QWidget::setTabOrder(reading[k - 1], reading[k]);
    for (QWidget* b : std::initializer_list<QWidget*>{cmdExecute, cmdOutput, cmdTrans, cmdLock, cmdBeep,
                                                       cmdRefresh, cmdStatus, cmdProgView})
        b->hide();
    staStatus->hide();
}

// Static, so that a bar without a StatusBarView can take the same pictures. Lamps refer to a
// picture by its key, and each _GRAY entry repeats the letter of its coloured counterpart on a
// grey face.
void StatusBarView::addStatusImages(KeyedStatusBar* bar)
{
    struct Img { const char* key; QColor face; const char* label; };
    static const Img images[] = {
        {"OFF", QColor(160, 160, 160), ""},   {"ERR", QColor(220, 40, 40), "!"},
        {"WARN", QColor(240, 200, 0), "!"},   {"USER", QColor(60, 120, 220), "U"},
        {"PROTECT", QColor(240, 140, 0), "P"}, {"ERROR", QColor(220, 40, 40), "E"},
        {"SHUTDOWN", QColor(150, 0, 0), "S"}, {"POWER", QColor(40, 170, 60), "~"},
        {"KIV", QColor(40, 170, 60), "K"},    {"REM_ERR", QColor(220, 40, 40), "R"},
        {"POWER_GRAY", QColor(180, 180, 180), "~"}, {"ERROR_GRAY", QColor(180, 180, 180), "E"},
        {"CAPTURE", QColor(60, 120, 220), "C"}, {"PROTECT_GRAY", QColor(180, 180, 180), "P"},
        {"USER_GRAY", QColor(180, 180, 180), "U"}, {"SHUTDOWN_GRAY", QColor(180, 180, 180), "S"}};
    for (const Img& i : images)
        bar->setImage(QString::fromLatin1(i.key),
                            KeyedStatusBar::indicatorImage(i.face, QString::fromLatin1(i.label)));
}

StatusPanel* StatusBarView::panel(const QString& key) const
{
    return staStatus->panel(key);
}

void StatusBarView::showStatusText(const QString& text)
{
    QString shown = text;
    if (text.size() > 30) {
        // "Reading Waveform Samples of Bank 2..." has 37 characters and its first "ing " at 4, so
        // the text from 8 on is shown: "Waveform Samples of Bank 2...". A text of up to 30
        // characters, or one without a match, stays whole.
        const int at = text.indexOf(QLatin1String("ing "), 0, Qt::CaseInsensitive);
        if (at >= 0)
            shown = text.mid(at + 4);
    }
    panel(QStringLiteral("STATUS"))->setPanelText(shown);
}

void StatusBarView::showProgramPanel(bool active, const QString& text)
{
    StatusPanel* p = panel(QStringLiteral("PROG"));
    p->setPanelText(text);
    // The enabled state also decides whether a click on PROG leads to the executing program.
    p->setPanelEnabled(active);
    p->setBevel(active ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
}

// Call this after the status bar has really been shown: isVisible() is false while any parent is
// still hidden. cmdExecute and cmdProgView are not in the list, so their visibility has to be set
// separately.
void StatusBarView::placeKeys()
{
    // The keys show with the status bar: the row's layout places them.
    for (QPushButton* b : std::initializer_list<QPushButton*>{cmdRefresh, cmdStatus, cmdLock, cmdBeep, cmdTrans,
                                                               cmdOutput})
        b->setVisible(staStatus->isVisible());
}

int StatusBarView::panelsWidth() const
{
    // The status bar's indicator and program panels left of the front-panel
    // keys, which lie over its right end.
    int panels = 0;
    // Each panel counts with 60 twips for the gap. If the constructor's widths are the minimums,
    // that makes 7 x 330 + 1500 + 8 x 60 = 4290 twips.
    for (const char* key : kIndicators)
        panels += panel(QString::fromLatin1(key))->minimumWidth() + tw(60);
    return panels;
}

int StatusBarView::keysWidth() const
{
    // The front-panel keys have a row of their own.
    int keys = 0;
    // Hidden keys count too, so the sum does not jump when Execute or View appears. It follows the
    // captions the keys carry at the time of the call.
    for (const QPushButton* b : std::initializer_list<const QPushButton*>{cmdProgView, cmdExecute, cmdOutput,
                                                                         cmdTrans, cmdBeep, cmdLock, cmdStatus,
                                                                         cmdRefresh})
        keys += frontPanelKeyWidth(b);
    return keys;
}

void StatusBarView::showBusy(bool busy, ShowThrottle& shown, QProgressBar* progressBar)
{
    if (busy) {
        // The reads of a range walk keep the busy layout from the first read
        // to the walk's end.
        StatusPanel* progress = panel(QStringLiteral("PROGRESS"));
        // All three conditions together mean that the busy layout already stands; going on would
        // throw the progress back to its minimum at each read.
        if (shown.active() && progressBar->parentWidget() == progress && progress->panelVisible())
            return;
        shown.flush();
        if (!QApplication::overrideCursor())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        for (const char* k : kIndicators)
            panel(QString::fromLatin1(k))->setPanelVisible(false);
        progress->setPanelVisible(true);
        StatusPanel* status = panel(QStringLiteral("STATUS"));
        status->setPanelText(QString());
        status->setPanelVisible(true);
        shown.value(progressBar->minimum());
        // setParent hides a widget, so the bar is moved only when it sits elsewhere, and show()
        // has to come after it.
        if (progressBar->parentWidget() != progress)
            progressBar->setParent(progress);
        progressBar->setGeometry(progress->rect().adjusted(2, 3, -2, -3));
        progressBar->show();
    } else {
        shown.flush();
        for (const char* k : kIndicators)
            panel(QString::fromLatin1(k))->setPanelVisible(true);
        panel(QStringLiteral("PROGRESS"))->setPanelVisible(false);
        panel(QStringLiteral("STATUS"))->setPanelVisible(false);
        progressBar->hide();
        // Takes down the whole cursor stack, including cursors pushed by callers. A caller's own
        // restoreOverrideCursor afterwards finds the stack empty and does nothing.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

void StatusBarView::bindLamps(StatusLamps& lamps, bool guest)
{
    // A guest shares its lamps with a window that is already showing them, so a reset would put
    // them out there as well. The reset runs before the connection is made, so this view does not
    // hear it.
    if (!guest)
        lamps.Reset();
    auto draw = [&lamps](StatusPanel* p) {
        const StatusLamps::Lamp l = lamps.lamp(p->key());
        if (l.lit)
            setPanelSet(p, l.picture, l.tag);
        else
            p->reset();
        // An empty tip leaves the panel's tool tip as it stands.
        if (!l.toolTip.isEmpty())
            p->setToolTip(l.toolTip);
    };
    connect(&lamps, &StatusLamps::LampChanged, this, [this, draw](const QString& key) {
        StatusPanel* p = panel(key);
        if (!p)
            return;
        draw(p);
        emit LampShown(p);
    });
    // The signal reports only later changes, so lamps lit earlier are drawn once here, without
    // LampShown.
    if (guest)
        for (StatusPanel* p : staStatus->panels())
            if (lamps.lamp(p->key()).lit)
                draw(p);
}

void StatusBarView::panelClick(StatusPanel* clicked, StatusLamps& lamps, const PanelClick& hooks)
{
    if (!clicked || !clicked->panelEnabled())
        return;
    const QString key = clicked->key();
    if (key == QLatin1String("CAPTURE")) {
        hooks.selectTab(QStringLiteral("Probe"));
        clicked->setBevel(StatusPanel::Bevel::Raised);
        return;
    }
    if (key == QLatin1String("PROG")) {
        clicked->setBevel(StatusPanel::Bevel::Inset);
        // The panel stays sunken while the page is brought up and is raised again after success
        // and after a reported KivError alike.
        try {
            hooks.selectTab(QStringLiteral("Programs"));
            hooks.showExecutingProgram();
        } catch (const KivError& e) {
            hooks.report(StatusLamps::ClearFailedText(e.description()));
        }
        clicked->setBevel(StatusPanel::Bevel::Raised);
        return;
    }
    clicked->setBevel(StatusPanel::Bevel::Inset);
    // The optional holds the wait cursor to the end of the function, so it covers Click below, and
    // only for keys whose job is an exchange. The panel stays sunken when Click returns true; on
    // false it is raised at once.
    std::optional<WaitCursor> wait;
    if (StatusLamps::Exchanges(key))
        wait.emplace();
    // The engine does the lamp's job; the lamp goes out on its Cleared.
    if (!lamps.Click(key))
        clicked->setBevel(StatusPanel::Bevel::Raised);
}
