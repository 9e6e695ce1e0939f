// The library's status bar under its owner's relays: the busy layout with
// its text and progress and back, the editing controls switched off and
// on, a session panel's state copied, and clicks on panels handed to the
// owner's session only where they mean something.

#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "KeyedStatusBar.h"
#include "ScriptedDialogService.h"
#include "WaveformGraph.h"

#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class Owner : public WaveformOwner {
public:
    WaveformSituation waveformSituation() const override { return {1, 0, 1, 300}; }
    void sessionPanelClick(const QString& key) override { clicked << key; }
    QStringList clicked;
};

const QStringList kNormal = {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG"};

} // namespace

TEST(frmWavesStatus, TheOwnersRelaysShowInTheStatusBar)
{
    ScriptedDialogService dialogs;
    Owner owner;
    frmWaves w;
    w.InitWaves(&owner, 2, 1);
    fillRows(w, {constant(0), constant(5)});
    w.resize(1000, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    KeyedStatusBar* bar = w.staStatus;
    auto shown = [bar](const QString& key) { return bar->panel(key)->panelVisible(); };
    for (const QString& key : kNormal)
        EXPECT_TRUE(shown(key)) << key.toStdString();
    EXPECT_FALSE(shown("PROGRESS"));
    EXPECT_FALSE(shown("STATUS"));
    EXPECT_EQ(bar->panel("PROG")->panelText(), QStringLiteral("MANUAL MODE"));
    EXPECT_EQ(bar->panel("URQ")->toolTip(), QStringLiteral("User Request (\"Local\" key pressed)"));

    // Busy: text and progress over the PROGRESS panel, the hourglass.
    w.StatusMessage(QStringLiteral("Sending Waveform 2..."));
    for (const QString& key : kNormal)
        EXPECT_FALSE(shown(key)) << key.toStdString();
    EXPECT_TRUE(shown("PROGRESS"));
    EXPECT_EQ(bar->panel("STATUS")->panelText(), QStringLiteral("Sending Waveform 2..."));
    EXPECT_TRUE(w.prgStatus->isVisible());
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    w.progress(40);
    EXPECT_EQ(w.prgStatus->value(), 40);
    QTRY_VERIFY(bar->panel("PROGRESS")->geometry().contains(w.prgStatus->geometry().center()));
    // Back, and an empty text once more changes nothing.
    w.StatusMessage(QString());
    EXPECT_TRUE(shown("ERR"));
    EXPECT_FALSE(shown("STATUS"));
    EXPECT_FALSE(w.prgStatus->isVisible());
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    w.setCursor(Qt::CrossCursor);
    w.StatusMessage(QString());
    EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
    w.unsetCursor();

    // The editing controls follow EnableControls; menus and status bar stay.
    w.EnableControls(false);
    for (QWidget* c : {static_cast<QWidget*>(w.tblWave), static_cast<QWidget*>(w.grid[0]),
                       static_cast<QWidget*>(w.tabMode), static_cast<QWidget*>(w.graph),
                       static_cast<QWidget*>(w.toolBar)})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(bar->isEnabled());
    w.EnableControls(true);
    EXPECT_TRUE(w.tblWave->isEnabled());

    // A session panel's state comes across; its text does not.
    KeyedStatusBar session;
    StatusPanel* err = session.addPanel(QStringLiteral("ERR"), QStringLiteral("Error 42"), QStringLiteral("E"));
    err->setPanelEnabled(true);
    err->setTag(QStringLiteral("-42"));
    w.StatusEvent(*err);
    EXPECT_TRUE(bar->panel("ERR")->panelEnabled());
    EXPECT_EQ(bar->panel("ERR")->toolTip(), QStringLiteral("Error 42"));
    EXPECT_EQ(bar->panel("ERR")->tag(), QStringLiteral("-42"));
    EXPECT_TRUE(bar->panel("ERR")->panelText().isEmpty());

    // Clicks: an enabled session panel goes to the owner; a disabled one
    // and PROG do nothing.
    QTest::mouseClick(bar->panel("ERR"), Qt::LeftButton);
    QTest::mouseClick(bar->panel("PON"), Qt::LeftButton);
    bar->panel("PROG")->setPanelEnabled(true);
    QTest::mouseClick(bar->panel("PROG"), Qt::LeftButton);
    EXPECT_EQ(owner.clicked, QStringList{QStringLiteral("ERR")});
}
