// The digitizer window and its meter window as a user meets them in the
// main window: connected and measured with the mouse, set up with the
// keyboard alone, refused entries, both views of the meter, and every
// control reachable at every size, on the simulated bench and on the
// absent board.

#include "AppSettings.h"
#include "ChildWindowTest.h"
#include "DaqTestSupport.h"
#include "KeyedStatusBar.h"
#include "TraceColors.h"
#include "Twips.h"
#include "frmDaq6133.h"
#include "frmDaq6133Meter.h"
#include "frmLoad.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

class frmDaq6133Test : public ChildWindowTest {
protected:
    void SetUp() override
    {
        openMain();
        controller.open(DemoControllers::store(QStringLiteral("KIV-7")));
        controller.send(QStringLiteral(":OUTP 1"));
        for (int port = 0; port < 6; ++port)
            load.setDirection(port, DigitalIoBoard::kOutput);
        for (int b = 0; b < 3; ++b)
            load.writePort(b, 128 | 2 | 4);
        load.writePort(3, 32);
    }
    void TearDown() override
    {
        unload(w);
        closeMain();
    }
    void open(bool withBench)
    {
        std::unique_ptr<Digitizer> board;
        if (withBench) {
            auto b = std::make_unique<DigitizerBench>(&controller, &load, nullptr);
            bench = b.get();
            board = std::move(b);
        }
        w = new frmDaq6133(std::move(board));
        w->beep = [this] { ++beeps; };
        QObject::connect(w, &frmDaq6133::Error, w, [this](const QString& m) { events.append("error " + m); });
        QObject::connect(w, &frmDaq6133::ConnectState, w,
                         [this](int s) { events.append(QString("state %1").arg(s)); });
        showChild(w);
    }
    frmDaq6133Meter* meter() const { return w->frmMeter(); }
    StatusPanel* panel(const char* key) const { return w->staStatus->panel(QString::fromLatin1(key)); }
    QString cell(int r, int c) const { return meter()->gridVI->item(r, c)->text(); }

    SimController controller;
    SimulatedLoadFixture load{[] { return 0.0; }};
    DigitizerBench* bench = nullptr;
    QPointer<frmDaq6133> w;
    QStringList events;
    int beeps = 0;
};

TEST_F(frmDaq6133Test, ConnectAndMeasureWithTheMouse)
{
    open(true);
    EXPECT_FALSE(w->cmdMeter->isEnabled());
    click(w->cmdConnect);
    EXPECT_EQ(events, (QStringList{"state 4", "state 3"}));
    EXPECT_TRUE(w->mConnected());
    EXPECT_TRUE(w->digitizerConnected());
    EXPECT_EQ(panel("STATUS")->panelText(), "Connected");

    click(w->cmdMeter);
    ASSERT_TRUE(IsWindowShown(meter()));
    EXPECT_EQ(w->meterWindow(), meter());
    EXPECT_TRUE(meter()->gridVI->isVisible());
    EXPECT_FALSE(meter()->graph->isVisible());
    click(meter()->cmdRefresh);
    EXPECT_EQ(events, (QStringList{"state 4", "state 3"}));
    EXPECT_EQ(cell(0, 1), "Phase A");
    EXPECT_EQ(cell(1, 0), "Vrms");
    for (int c = 1; c <= 3; ++c)
        EXPECT_NEAR(KivText::parseLocale(cell(1, c)).value_or(0), 120, 0.5) << c;
    EXPECT_NEAR(KivText::parseLocale(cell(2, 1)).value_or(0), 120 / 83.333, 0.01);
    EXPECT_EQ(meter()->lblStatus->text(), "Ready") << "the status ends with the work";
    EXPECT_EQ(w->lbl19->text(), "Samples in Graph: 20000");
    EXPECT_TRUE(w->lbl20->text().startsWith("Measured Freq: 60"));
    // The autorange shows in the lists.
    EXPECT_EQ(w->cboVpk->currentText(), "200");
    EXPECT_EQ(w->cboApk->currentText(), "25");

    // The waveform view: the graph with six traces, the check boxes in the
    // trace colours, the angles beside them.
    click(meter()->cmdWave);
    EXPECT_FALSE(meter()->gridVI->isVisible());
    for (QWidget* shown : std::initializer_list<QWidget*>{meter()->graph, meter()->fraVolts, meter()->fraAmps,
                                                          meter()->fraSync})
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
    const DaqGraph& g = meter()->meter().graph();
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(g.plots[c].y.size(), 20000);
        EXPECT_TRUE(g.plots[c].visible);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(meter()->ckbVolts[size_t(i)]->palette().color(QPalette::WindowText), TraceColor(2 * i));
        EXPECT_EQ(meter()->ckbAmps[size_t(i)]->palette().color(QPalette::WindowText), TraceColor(2 * i + 1));
        EXPECT_FALSE(meter()->lblVoltPhase[size_t(i)]->text().isEmpty());
    }
    EXPECT_FALSE(meter()->lblSync->text().isEmpty());
    tick(meter()->ckbAmps[1]);
    EXPECT_FALSE(g.plots[DaqChannel::AmpsB].visible);
    tick(meter()->ckbSync);
    EXPECT_TRUE(g.plots[6].visible);
    // A refresh in this view captures without measuring.
    const int captures = bench->captures();
    click(meter()->cmdRefresh);
    EXPECT_EQ(bench->captures(), captures + 1);
    EXPECT_EQ(meter()->lblStatus->text(), "Ready");

    // The cursors from the Meter menu, kept as the preference.
    meter()->mnuWaveformCursor->trigger();
    settle();
    EXPECT_TRUE(g.cursor("Peak1")->display);
    EXPECT_EQ(GetSetting("Preferences", "NI-DAQ-6133 Cursor"), "True");
    click(meter()->cmdVI);
    EXPECT_TRUE(meter()->gridVI->isVisible());
    EXPECT_FALSE(meter()->graph->isVisible());

    click(w->cmdConnect);
    EXPECT_EQ(events.mid(2), (QStringList{"state 2", "state 1"}));
    EXPECT_FALSE(w->cmdMeter->isEnabled());
}

// The keyboard alone: Tab reaches the entries, Enter takes an entry, a
// refused one beeps, keeps the set-up and says why; Space connects; F5
// measures in the meter.
TEST_F(frmDaq6133Test, SetUpAndMeasureWithTheKeyboardAlone)
{
    open(true);
    EXPECT_TRUE(Reachability::tabWalkProblems(w).isEmpty()) << Reachability::tabWalkProblems(w).join("\n").toStdString();
    struct Case {
        int entry;
        const char* text;
    };
    const Case refused[] = {{DaqSetup::Frequency, "abc"}, {DaqSetup::Frequency, "0"}, {DaqSetup::Frequency, "-50"},
                            {DaqSetup::TotalSamples, "1e12"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        QLineEdit* field = w->txt[size_t(c.entry)];
        const QString old = field->text();
        const int beepsBefore = beeps;
        events.clear();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(c.text));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        EXPECT_EQ(beeps, beepsBefore + 1);
        EXPECT_EQ(field->text(), old);
        EXPECT_EQ(w->setup().txt(c.entry), old);
        EXPECT_TRUE(field->hasFocus());
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events[0].contains("refused")) << events[0].toStdString();
        EXPECT_EQ(panel("STATUS")->panelText(), events[0].mid(6));
        EXPECT_EQ(panel("ERR")->panelText(), "ERR");
    }
    // A click on the ERR panel clears it.
    click(panel("ERR"));
    EXPECT_EQ(panel("ERR")->panelText(), "");
    EXPECT_TRUE(w->setup().mErrorStr.isEmpty());

    // Good entries: Alt with a label's letter reaches its entry, and Tab
    // takes a changed entry too.
    QLineEdit* freq = w->txt[DaqSetup::Frequency];
    w->txt[DaqSetup::Cycles]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::AltModifier);
    settle();
    EXPECT_TRUE(freq->hasFocus());
    freq->setFocus();
    QTest::keyClick(freq, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(freq, "50");
    QTest::keyClick(freq, Qt::Key_Tab);
    settle();
    EXPECT_EQ(w->setup().txt(DaqSetup::Frequency), "50");
    EXPECT_EQ(w->txt[DaqSetup::SamplesPerSec]->text(), "250000");
    w->cboSync->setFocus();
    QTest::keyClick(w->cboSync, Qt::Key_Up);
    settle();
    EXPECT_EQ(w->setup().cboSync(), 5);
    w->numMaxHarm->setFocus();
    QTest::keyClick(w->numMaxHarm, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->numMaxHarm, "0");
    QTest::keyClick(w->numMaxHarm, Qt::Key_Return);
    settle();
    EXPECT_EQ(w->setup().numMaxHarm(), 0);

    w->cmdConnect->setFocus();
    QTest::keyClick(w->cmdConnect, Qt::Key_Space);
    settle();
    ASSERT_TRUE(w->mConnected());
    w->cmdMeter->setFocus();
    QTest::keyClick(w->cmdMeter, Qt::Key_Space);
    settle();
    ASSERT_TRUE(IsWindowShown(meter()));
    EXPECT_TRUE(Reachability::tabWalkProblems(meter()).isEmpty());
    // Triggered on Ic: phase C's bank draws 2.04 A peak, past the 2 A threshold.
    meter()->gridVI->setFocus();
    QTest::keyClick(meter()->gridVI, Qt::Key_F5);
    settle();
    EXPECT_NEAR(KivText::parseLocale(cell(10, 1)).value_or(0), 60, 0.01);
    EXPECT_EQ(cell(11, 1), "");  // no harmonics asked for
    EXPECT_FALSE(cell(12, 1).isEmpty());
}

TEST_F(frmDaq6133Test, AbsentBoardSaysSoAndStaysDisconnected)
{
    open(false);
    click(w->cmdConnect);
    EXPECT_EQ(events, (QStringList{"state 4", "error " + AbsentDigitizer::reason(), "state 1"}));
    EXPECT_FALSE(w->cmdConnect->isChecked());
    EXPECT_FALSE(w->cmdMeter->isEnabled());
    EXPECT_EQ(panel("ERR")->panelText(), "ERR");
    EXPECT_EQ(panel("STATUS")->panelText(), AbsentDigitizer::reason());
    w->ClearError();
    settle();
    EXPECT_EQ(panel("ERR")->panelText(), "");
    EXPECT_EQ(panel("STATUS")->panelText(), "Not connected");
}

// Code sets the controls as an operator would: the window follows, and a
// refused text leaves the field at the value kept.
TEST_F(frmDaq6133Test, ControlsSetFromCodeShowInTheWindow)
{
    open(true);
    w->setup().setForm(0);
    w->setup().setCapture(1);
    w->setup().setText(DaqSetup::Interval, "100");
    w->setup().setText(DaqSetup::Frequency, "abc");
    settle();
    EXPECT_EQ(w->cboForm->currentText(), "1");
    EXPECT_EQ(w->cboCapture->currentText(), "Interval");
    EXPECT_EQ(w->txt[DaqSetup::Frequency]->text(), "60");
    EXPECT_EQ(w->txt[DaqSetup::SamplesPerSec]->text(), "200000");
    w->Connect();
    settle();
    w->frmMeter()->RefreshVoltsAmps();
    settle();
    EXPECT_EQ(cell(0, 1), "Phase 1");
    EXPECT_EQ(cell(0, 2), "");

    // Another form shows its captions at once, and no readings of the old one.
    ASSERT_FALSE(cell(1, 1).isEmpty());
    w->cboForm->setFocus();
    QTest::keyClick(w->cboForm, Qt::Key_End);
    settle();
    EXPECT_EQ(cell(0, 1), "Phase A");
    EXPECT_EQ(cell(0, 3), "Phase C");
    EXPECT_EQ(cell(1, 1), "");
}

TEST_F(frmDaq6133Test, EveryControlIsReachableAtEverySizeInBothViews)
{
    open(true);
    w->Connect();
    settle();
    expectReachableAtEverySize(w);
    showChild(meter());
    for (bool wave : {false, true}) {
        SCOPED_TRACE(wave ? "WAVE" : "VI");
        if (wave)
            meter()->mnuMeterWave_Click();
        else
            meter()->mnuMeterVoltsAmps_Click();
        meter()->RefreshVoltsAmps();
        settle();
        expectReachableAtEverySize(meter());
    }
    // The caller sets the meter's size before taking the graph's picture.
    meter()->meter().setWindowSize(7500, 6500);
    settle();
    EXPECT_EQ(meter()->size(), QSize(Twips::toPixels(7500), Twips::toPixels(6500)));
    EXPECT_EQ(meter()->meter().graphImage().size(), QSize(Twips::toPixels(7500), Twips::toPixels(6500)));
    // The meter's menu goes to the main window's menu bar.
    ASSERT_EQ(meter()->barMenus().size(), 1);
    EXPECT_EQ(meter()->barMenus()[0]->title(), "&Meter");
}

} // namespace
