// The ZAD console as the operator meets it in the main window: opened from
// the File menu, its toggles connecting the simulated controller and the
// bench instruments, the instruments' errors in their titled boxes, the
// step checks, the Run menu, the adjustment panel, a close during a run,
// bad entries, a silent controller and the window at every size.
#include "../../session/engine/tests/EngineOnLink.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "ControllerEngine.h"
#include "SessionLink.h"
#include "DemoControllers.h"
#include "KivError.h"
#include "PopupKeys.h"
#include "TestEnv.h"
#include "ZadBench.h"
#include "ZadConsoleFixture.h"
#include "ZadDialogs.h"
#include "ResultDocument.h"
#include "ZadEngine.h"
#include "frmDaq6133.h"
#include "frmHp34401.h"
#include "frmKivOsc.h"
#include "frmLoad.h"
#include "frmZAD.h"
#include "frmZADResults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTableWidget>
#include <QAbstractTextDocumentLayout>
#include <QBackingStore>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <QWindow>

namespace {

class ZadConsoleTest : public ZadConsoleFixture {
protected:
    void SetUp() override
    {
        openConsole({{QStringLiteral("ZX-45"), {{QStringLiteral("Nominal Current"), QStringLiteral("0.5")}}},
                     {QStringLiteral("ZX-90"), {}}},
                    demoInterface());
    }
    // Stand-in procedures for all sixteen steps; each calls `body` with
    // the engine and its step number.
    void stubSteps(std::function<void(ZadEngine&, int)> body)
    {
        for (int n = 1; n <= 16; ++n)
            zad->engine().setStep(n, [body, n](ZadEngine& e) { body(e, n); });
    }
    // The operator clicks Cancel once the wait of `caption` shows itself;
    // `seen` looks at the window first.
    void cancelOnceWaitShows(QTimer& watch, const QString& caption, std::function<void()> seen = {})
    {
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [this, &watch, caption, seen] {
            if (zad->lblStatus->text() != caption || !zad->cmdCancel->isEnabled())
                return;
            watch.stop();
            if (seen)
                seen();
            QTest::mouseClick(zad->cmdCancel, Qt::LeftButton);
        });
        watch.start();
    }
};

// A console whose models file is not there.
class ZadStatusLineTest : public ZadConsoleFixture {
protected:
    void TearDown() override
    {
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"), QString());
        ZadConsoleFixture::TearDown();
    }
};

// A result window's paragraphs as it shows them, one line each: indent and
// tab stops in twips (stops at 0 left out), then the runs of text of one
// bold and colour and the pictures ("[PASS_ICON]", "[image]").
QStringList shownParagraphs(const QTextDocument& doc)
{
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line = QString::number(std::lround(b.blockFormat().leftMargin() * 15));
        for (const QTextOption::Tab& t : b.blockFormat().tabPositions())
            if (std::lround(t.position * 15) > 0)
                line += QStringLiteral(",%1").arg(std::lround(t.position * 15));
        QString last;
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QString name = f.toImageFormat().name();
                line += name.startsWith(QLatin1String("zadicon:")) ? u'[' + name.mid(8) + u']' : QStringLiteral("[image]");
                last.clear();
                continue;
            }
            const QString format = QStringLiteral("|%1%2:")
                                       .arg(QLatin1String(f.fontWeight() == QFont::Bold ? "b" : ""))
                                       .arg(f.foreground().color().rgb() & 0xffffff, 6, 16, QLatin1Char('0'));
            line += (format == last ? QString() : format) + it.fragment().text();
            last = format;
        }
        lines << line;
    }
    return lines;
}

// The same of what was written into a result document.
QStringList writtenParagraphs(const ResultDocument& doc)
{
    QStringList lines;
    for (const ResultDocument::Paragraph& p : doc.paragraphs()) {
        QString line = QString::number(p.leftIndent);
        for (int t : p.tabs)
            if (t > 0)
                line += QStringLiteral(",%1").arg(t);
        QString last;
        for (const ResultDocument::Run& r : p.runs) {
            if (r.text.isEmpty()) {
                line += r.iconKey.isEmpty() ? QStringLiteral("[image]") : u'[' + r.iconKey + u']';
                last.clear();
                continue;
            }
            const QString format = QStringLiteral("|%1%2:")
                                       .arg(QLatin1String(r.bold ? "b" : ""))
                                       .arg(r.colour & 0xffffff, 6, 16, QLatin1Char('0'));
            line += (format == last ? QString() : format) + r.text;
            last = format;
        }
        lines << line;
    }
    return lines;
}

// What a widget shows on the screen: its part of its window's picture in
// the backing store, as the paints so far left it.
QImage onScreen(QWidget* w)
{
    QWidget* top = w->window();
    QPaintDevice* device = top->backingStore() ? top->backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const QImage& all = *static_cast<QImage*>(device);
    const qreal ratio = all.devicePixelRatio();
    const QRect at(w->mapTo(top, QPoint(0, 0)) * ratio, w->size() * ratio);
    return all.copy(at).convertToFormat(QImage::Format_RGB32);
}

// The same part of the window drawn afresh from what its widgets hold now.
QImage drawnAfresh(QWidget* w)
{
    QWidget* top = w->window();
    const QImage all = top->grab().toImage();
    const qreal ratio = all.devicePixelRatio();
    const QRect at(w->mapTo(top, QPoint(0, 0)) * ratio, w->size() * ratio);
    return all.copy(at).convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(ZadConsoleTest, EachToggleConnectsItsInstrumentLitWithItsIdentityAndDisconnectsIt)
{
    struct Case {
        const char* name;
        LitToggle* button;
        QLabel* label;
        std::function<QString()> identity;
        std::function<bool()> connected;
    };
    const Case cases[] = {
        {"KIV", zad->cmdKivConnect, zad->lblKivIdn, [&] { return zad->mFrmKiv().identity().mIdn; },
         [&] { return zad->mFrmKiv().connected(); }},
        {"Daq", zad->cmdDaqConnect, zad->lblDaqIdn, [&] { return zad->mFrmDaq6133()->mIdn(); },
         [&] { return zad->mFrmDaq6133()->mConnected(); }},
        {"HP", zad->cmdHpConnect, zad->lblHpIdn, [&] { return zad->mFrmHp34401()->mIdn(); },
         [&] { return zad->mFrmHp34401()->mConnected(); }},
        {"Osc", zad->cmdKivOscConnect, zad->lblKivOscIdn, [&] { return zad->mFrmKivOsc()->mIdn(); },
         [&] { return zad->mFrmKivOsc()->mConnected(); }},
        {"Load", zad->cmdLoadConnect, zad->lblLoadIdn, [&] { return zad->mFrmLoad()->mIdn(); },
         [&] { return zad->mFrmLoad()->mConnected(); }},
    };
    const QList<QWidget*> console{zad->cmdInterface, zad->cmdPath, zad->cbo[3], zad->cmdEditModel, zad->cbo[1]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label->text(), QStringLiteral("Disconnected"));
        click(c.button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.connected(); }, 20000));
        settle();
        EXPECT_TRUE(c.button->isChecked());
        EXPECT_TRUE(c.button->isEnabled());
        EXPECT_EQ(c.button->litColor(), QColor(0, 255, 0));
        EXPECT_FALSE(c.identity().isEmpty());
        EXPECT_EQ(c.label->text(), c.identity());
        // The whole identity is the label's tip too.
        EXPECT_EQ(c.label->toolTip(), c.identity());
        EXPECT_TRUE(zad->cmdCancel->isEnabled());
        // Only the controller's connection holds the console's entries.
        for (QWidget* w : console)
            EXPECT_EQ(w->isEnabled(), c.button != zad->cmdKivConnect) << w->objectName().toStdString();
        if (c.button == zad->cmdKivConnect) {
            EXPECT_TRUE(c.identity().contains(QStringLiteral("KIV-74"))) << c.identity().toStdString();
            EXPECT_EQ(zad->lblInterface->text(), QStringLiteral("SIM::KIV-74"));
        }
        click(c.button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.connected(); }, 20000));
        settle();
        EXPECT_FALSE(c.button->isChecked());
        EXPECT_EQ(c.label->text(), QStringLiteral("Disconnected"));
        for (QWidget* w : console)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();

    // The keyboard alone: Alt+K connects the controller and the keyboard
    // stays on its button, Space disconnects it; Alt+A is Start.
    zad->cbo[0]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 20000));
    settle();
    EXPECT_TRUE(zad->cmdKivConnect->hasFocus());
    QTest::keyClick(zad->cmdKivConnect, Qt::Key_Space);
    settle();
    EXPECT_FALSE(zad->mFrmKiv().connected());
    EXPECT_TRUE(zad->cmdKivConnect->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    settle();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, QStringLiteral("Serial Number not entered."));
    EXPECT_EQ(boxes().back().title, QStringLiteral("ZAD Error"));
    dialogs.clear();

    // The bench reads the controller the console connected, through the
    // engine's present link: connected again, the digitizer sees its output.
    click(zad->cmdKivConnect);
    click(zad->cmdDaqConnect);
    ASSERT_TRUE(zad->mFrmKiv().connected());
    EXPECT_NE(zad->bench().digitizer().controllerOf(), nullptr);
    click(zad->cmdKivConnect);
}

TEST_F(ZadConsoleTest, InstrumentErrorsAreKeptForTheRunAndShownInTheirTitledBoxes)
{
    // The controller's simulation file is gone: its box carries the date.
    ZadInterface i = ZadInterface::stored();
    const QString goodKiv = i.kiv;
    i.kiv = QDir(TestEnv::freshFolder(QStringLiteral("nokiv"))).filePath(QStringLiteral("Missing.mdb"));
    i.store();
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty(); }, 20000));
    EXPECT_TRUE(boxes().front().title.startsWith(QStringLiteral("KIV Error - "))) << boxes().front().title.toStdString();
    EXPECT_EQ(boxes().front().style & vbCritical, vbCritical);
    EXPECT_FALSE(zad->st().mKivError.isEmpty());
    EXPECT_FALSE(zad->cmdKivConnect->isChecked());
    EXPECT_EQ(zad->lblKivIdn->text(), QStringLiteral("Disconnected"));

    // The digitizer refuses: "Daq6133 Error". A connect button clears the
    // errors before it works, so the controller's is gone.
    dialogs.clear();
    zad->bench().digitizer().failConnect(QStringLiteral("board busy"));
    click(zad->cmdDaqConnect);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front().title, QStringLiteral("Daq6133 Error"));
    EXPECT_TRUE(zad->st().mKivError.isEmpty());
    EXPECT_TRUE(zad->st().mDaqError.contains(QStringLiteral("board busy"))) << zad->st().mDaqError.toStdString();

    // Two load errors before a run looks: both kept, the older first, CR LF
    // between; each box shows its own.
    dialogs.clear();
    click(zad->cmdLoadConnect);
    ASSERT_TRUE(zad->mFrmLoad()->mConnected());
    SimulatedLoadFixture& load = zad->bench().load();
    load.forceBits(6, 8, 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().size() >= 1; }, 10000));
    load.failReads(QStringLiteral("cable pulled"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().size() >= 2; }, 10000));
    load.failReads(QString());
    load.forceBits(6, 0, 0);
    const std::vector<ScriptedDialogService::Prompt> b = boxes();
    EXPECT_EQ(b[0].title, QStringLiteral("Load Error"));
    EXPECT_EQ(b[1].title, QStringLiteral("Load Error"));
    const QStringList lines = zad->st().mLoadError.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2) << zad->st().mLoadError.toStdString();
    EXPECT_EQ(b[0].text, lines[0]);
    EXPECT_TRUE(zad->st().mLoadError.startsWith(b[0].text + QStringLiteral("\r\n") + b[1].text.section(u'\r', 0, 0)))
        << zad->st().mLoadError.toStdString();

    // While a run holds Start, errors are only kept (for the step; the
    // next step begins without them).
    dialogs.clear();
    resultsFolder();
    QString kept;
    stubSteps([&](ZadEngine&, int n) {
        if (n != 1)
            return;
        zad->bench().digitizer().failConnect(QStringLiteral("again"));
        zad->mFrmDaq6133()->Connect();
        kept = zad->st().mDaqError;
    });
    enterUnit();
    click(zad->cmdStart);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(kept.contains(QStringLiteral("again"))) << kept.toStdString();
    EXPECT_TRUE(zad->st().mDaqError.isEmpty());
    i.kiv = goodKiv;
    i.store();
}

TEST_F(ZadConsoleTest, TheMultimetersStatusReachesTheStatusLineOnlyWhileShown)
{
    click(zad->cmdHpConnect);
    ASSERT_TRUE(zad->mFrmHp34401()->mConnected());
    zad->lblStatus->setText(QStringLiteral("idle"));
    zad->engine().mShowHpStatus = false;
    zad->mFrmHp34401()->cmdMeasure_Click();
    EXPECT_EQ(zad->lblStatus->text(), QStringLiteral("idle"));
    zad->engine().mShowHpStatus = true;
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen.isEmpty() || seen.last() != zad->lblStatus->text())
            seen << zad->lblStatus->text();
    });
    watch.start(10);
    zad->mFrmHp34401()->cmdMeasure_Click();
    watch.stop();
    EXPECT_TRUE(seen.contains(QStringLiteral("Measuring HP DC Voltage..."))) << seen.join(" | ").toStdString();
}

TEST_F(ZadConsoleTest, TheAdjustPanelTakesThePlaceOfTheRunControlsAndOkIsTheOperators)
{
    const QList<QWidget*> run{zad->lblStatus, zad->prgStatus, zad->cmdCancel, zad->cmdStart, zad->gridActions};
    EXPECT_FALSE(zad->fraAdjust->isVisible());
    for (QWidget* w : run)
        EXPECT_TRUE(w->isVisible());
    zad->ShowAdjustPanel(true);
    zad->showAdjustment(QStringLiteral("Adjust the oscillator gain pot."), QStringLiteral("120.0 V"));
    settle();
    EXPECT_TRUE(zad->fraAdjust->isVisible());
    EXPECT_EQ(zad->fraAdjust->title(), QStringLiteral("Pot Adjustment"));
    EXPECT_TRUE(zad->cmdOK->isVisible());
    for (QWidget* w : run)
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // It stands where the step grid stood, at the top of its column.
    EXPECT_LT(zad->fraAdjust->mapTo(zad, QPoint()).y(), zad->height() / 4);
    expectReachableAtEverySize(zad);
    // The mouse, then the keyboard alone.
    EXPECT_FALSE(zad->operatorOK());
    click(zad->cmdOK);
    EXPECT_TRUE(zad->operatorOK());
    zad->ShowAdjustPanel(true);
    EXPECT_FALSE(zad->operatorOK());
    settle();
    ASSERT_TRUE(zad->cmdOK->hasFocus());
    QTest::keyClick(zad->cmdOK, Qt::Key_Space);
    EXPECT_TRUE(zad->operatorOK());
    zad->ShowAdjustPanel(false);
    settle();
    EXPECT_FALSE(zad->operatorOK());
    EXPECT_FALSE(zad->fraAdjust->isVisible());
    for (QWidget* w : run)
        EXPECT_TRUE(w->isVisible());
}

TEST_F(ZadConsoleTest, StepChecksToggleByMouseAndSpaceAndTheRunMenuReachesTheRun)
{
    QTableWidget* g = zad->gridActions;
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), QStringLiteral("Step"));
    EXPECT_EQ(g->horizontalHeaderItem(2)->text(), QStringLiteral("Status/Result"));
    EXPECT_EQ(zad->stepText(7, 1), QStringLiteral("Auxillary and AM Input"));
    EXPECT_EQ(zad->stepText(16, 0), QStringLiteral("      16.0"));
    EXPECT_EQ(zad->CheckBoxState(1), 4);
    for (int row = 2; row <= 16; ++row)
        EXPECT_EQ(zad->CheckBoxState(row), 2) << row;
    auto clickCheck = [&](int row) {
        const QRect r = g->visualRect(g->model()->index(row - 1, 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 6, r.center().y()));
        settle();
    };
    clickCheck(3);
    EXPECT_EQ(zad->CheckBoxState(3), 1);
    clickCheck(3);
    EXPECT_EQ(zad->CheckBoxState(3), 2);
    clickCheck(1);
    EXPECT_EQ(zad->CheckBoxState(1), 4);
    zad->CellCheckbox(3, 14);
    clickCheck(14);
    EXPECT_EQ(zad->CheckBoxState(14), 3);
    // A click beside the picture selects the row and changes nothing.
    const QRect text = g->visualRect(g->model()->index(4, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, text.center());
    settle();
    EXPECT_EQ(zad->currentStepRow(), 5);
    EXPECT_EQ(zad->CheckBoxState(5), 2);
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_EQ(zad->CheckBoxState(5), 1);
    EXPECT_EQ(zad->currentStepRow(), 5);

    // Run Step forces the row on and runs it alone; Resume runs from it.
    // Step 5 fails: its titled box, its row, and Show Error shows it again.
    resultsFolder();
    QList<int> ran;
    stubSteps([&](ZadEngine& e, int n) {
        ran << n;
        e.ShowStepStatus(QStringLiteral("Setting the load"));
        if (n == 5)
            throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("The load did not answer."));
    });
    const QString failed = QStringLiteral("Test Step 5.0 - Phase and Frequency Failed");
    const QString error = QStringLiteral("Setting the load\r\nThe load did not answer.");
    const char* items[] = {"Run Step", "Resume"};
    for (int k = 0; k < 2; ++k) {
        dialogs.clear();
        ran.clear();
        PopupKeys::pickInNextMenu({QLatin1String(items[k])});
        QMenuBar* bar = main->menuBar();
        ASSERT_TRUE(main->mnuRun->menuAction()->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(main->mnuRun->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty() && !zad->running(); }, 20000)) << items[k];
        EXPECT_EQ(ran, (QList<int>{5})) << items[k];
        ASSERT_EQ(boxes().size(), 1u) << items[k];
        EXPECT_EQ(boxes()[0].title, failed);
        EXPECT_EQ(boxes()[0].text, error);
        EXPECT_TRUE(zad->stepText(5, 2).startsWith(QStringLiteral("      Error - "))) << zad->stepText(5, 2).toStdString();
        EXPECT_EQ(zad->stepPicture(5, 2), QStringLiteral("FAIL"));
        EXPECT_EQ(zad->stepText(6, 2), QString());
        EXPECT_TRUE(zad->cmdStart->isEnabled());
    }
    EXPECT_EQ(zad->CheckBoxState(5), 2);
    dialogs.clear();
    PopupKeys::pickInNextMenu({QStringLiteral("Show Error")});
    QTest::mouseClick(main->menuBar(), Qt::LeftButton, {},
                      main->menuBar()->actionGeometry(main->mnuRun->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty(); }, 10000));
    EXPECT_EQ(boxes().back().title, failed);
    EXPECT_EQ(boxes().back().text, error);
}

TEST_F(ZadConsoleTest, ClosingTheWindowDuringARunCancelsTheRunAndClosesAfterIt)
{
    QPointer<frmZAD> console(zad);
    QStringList order;
    resultsFolder();
    stubSteps([&](ZadEngine& e, int n) {
        if (n != 1)
            return;
        order << QStringLiteral("run");
        // The user's close box while the run works.
        QTimer::singleShot(50, [frame = QPointer<QWidget>(WindowRegistry::frameOf(zad))] {
            if (frame)
                frame->close();
        });
        QElapsedTimer t;
        t.start();
        while (!e.mCancelRequest && t.elapsed() < 20000)
            QCoreApplication::processEvents();
        order << (e.mCancelRequest ? QStringLiteral("cancelled") : QStringLiteral("not cancelled"));
        EXPECT_TRUE(console->isVisible());
    });
    enterUnit(1);
    click(zad->cmdStart);
    EXPECT_EQ(order, (QStringList{QStringLiteral("run"), QStringLiteral("cancelled")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console; }, 10000));
    EXPECT_EQ(main->mFrmZAD, nullptr);
    EXPECT_FALSE(main->mnuRun->menuAction()->isVisible());
}

TEST_F(ZadConsoleTest, StartNamesTheFilesAndRunsTheCheckedRowsWithStatusPicturesAndTheElapsedCaption)
{
    const QDir folder(resultsFolder());
    // A file of another run of this unit is there: the counter moves on.
    QFile old(folder.filePath(QStringLiteral("ZX-45_SN1_WO2.dat")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    QList<int> ran;
    QStringList captions, during;
    stubSteps([&](ZadEngine& e, int n) {
        ran << n;
        during << QString::number(zad->cmdStart->isEnabled()) + zad->stepText(n, 2);
        e.ShowStepStatus(QStringLiteral("Measuring"));
        during.back() += u'|' + zad->stepText(n, 2);
        if (n == 3) {
            // Until the elapsed-time timer has ticked a second or more.
            QElapsedTimer t;
            t.start();
            const auto ticked = [&] { return !captions.isEmpty() && !captions.last().endsWith(u"(00:00:00)"); };
            while (!(captions.size() > 1 && ticked()) && t.elapsed() < 15000)
                e.WaitSeconds(QStringLiteral("Settling"), 0.1f);
        }
        if (n == 8)
            e.CheckLimit(QStringLiteral("Output volts"), 119.0f, 125.0f, 121.0f);
    });
    // Step 4 is turned off with the mouse on its check picture; step 14
    // does not apply.
    QTableWidget* g = zad->gridActions;
    const QRect r4 = g->visualRect(g->model()->index(3, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(r4.left() + 6, r4.center().y()));
    zad->CellCheckbox(3, 14);
    enterUnit();
    // Every caption the window shows from the start on.
    const QMetaObject::Connection recording =
        QObject::connect(zad, &QWidget::windowTitleChanged, zad, [&](const QString& title) { captions << title; });
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Start with the keyboard.
    QTest::keyClick(zad, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running() && ran.size() > 0; }, 30000));
    const qint64 runSeconds = sinceStart.elapsed() / 1000;
    QObject::disconnect(recording);

    QList<int> expected;
    for (int n = 1; n <= 16; ++n)
        if (n != 4 && n != 14)
            expected << n;
    EXPECT_EQ(ran, expected);
    // While a step ran, Start was off and its row said what it did.
    EXPECT_EQ(during.value(0), QStringLiteral("0|Measuring..."));
    EXPECT_TRUE(boxes().empty());

    const struct {
        int row;
        const char* text;
        const char* picture;
    } rows[] = {
        {1, "      Passed - ", "PASS"},     {3, "      Passed - 00:00:0", "PASS"},
        {4, "      Skipped", "WARN"},       {8, "      Out Of Tol (1) - ", "TOL"},
        {14, "", ""},                       {16, "      Passed - ", "PASS"},
    };
    for (const auto& c : rows) {
        const QString text = zad->stepText(c.row, 2);
        EXPECT_TRUE(*c.text ? text.startsWith(QLatin1String(c.text)) : text.isEmpty())
            << c.row << " " << text.toStdString();
        EXPECT_EQ(zad->stepPicture(c.row, 2), QLatin1String(c.picture)) << c.row;
    }
    EXPECT_TRUE(zad->cmdStart->isEnabled());
    EXPECT_EQ(zad->prgStatus->value(), 0);
    EXPECT_EQ(zad->lblStatus->text(), QString());

    // The files were named after the unit with the next counter, and hold
    // what the documents show, summary included.
    const QString base = QStringLiteral("ZX-45_SN1_WO2_001");
    EXPECT_EQ(zad->mFrmData()->mFileTitle(), base + QStringLiteral(".dat"));
    EXPECT_EQ(zad->mFrmReport()->mFileTitle(), base + QStringLiteral(".rpt"));
    EXPECT_EQ(zad->mFrmReport()->windowTitle(), base + QStringLiteral(".rpt - Report"));
    for (frmZADResults* d : {zad->mFrmData(), zad->mFrmReport()}) {
        ASSERT_TRUE(QFileInfo::exists(d->mFileName())) << d->mFileName().toStdString();
        EXPECT_TRUE(d->rtfResults->toPlainText().contains(QStringLiteral("Test Summary")));
        frmZADResults reread(d->document().kind());
        reread.SetFile(folder.path(), base);
        EXPECT_TRUE(reread.PROTECT());
        EXPECT_EQ(reread.rtfResults->toPlainText(), d->rtfResults->toPlainText());
    }
    EXPECT_TRUE(zad->mFrmReport()->content().iconKeys().contains(QStringLiteral("TOL_ICON")))
        << zad->mFrmReport()->content().iconKeys().join(u',').toStdString();

    // The caption named the files, then counted the run's seconds: never
    // back, past a second, and no more than the run took.
    ASSERT_GE(captions.size(), 2);
    EXPECT_EQ(captions.first(), QStringLiteral("ZAD - ") + base) << captions.first().toStdString();
    const QRegularExpression counted(QStringLiteral("^ZAD - %1 \\((\\d\\d):(\\d\\d):(\\d\\d)\\)$").arg(base));
    int shown = -1;
    for (const QString& c : captions.mid(1)) {
        const QRegularExpressionMatch m = counted.match(c);
        ASSERT_TRUE(m.hasMatch()) << c.toStdString();
        const int seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
        EXPECT_GE(seconds, shown) << c.toStdString();
        shown = seconds;
    }
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, runSeconds + 1);
}

TEST_F(ZadConsoleTest, TheSummarysFailureRowsKeepTheColumnsOfTheirHeadingInTheShownReport)
{
    // Step 13's failed shutdown times under the widest phase names.
    const QStringList names{QStringLiteral("Phase A Seconds"), QStringLiteral("Phase AB Seconds"),
                            QStringLiteral("Phase BC Seconds"), QStringLiteral("Phase CA Seconds")};
    stubSteps([&](ZadEngine& e, int n) {
        if (n == 13)
            for (const QString& name : names)
                e.CheckLimit(name, -1e30f, 5.2f, 0.2f);
    });
    enterUnit();
    click(zad->cmdStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 30000));
    ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();

    // Where each column of a paragraph of the report window begins, as it
    // is laid out on the screen.
    QTextDocument* doc = zad->mFrmReport()->rtfResults->document();
    const auto columns = [doc](const QTextBlock& b) {
        doc->documentLayout()->blockBoundingRect(b);
        QList<qreal> at;
        const QString text = b.text();
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == u'\t')
                at << b.layout()->lineForTextPosition(int(i + 1)).cursorToX(int(i + 1));
        return at;
    };
    QTextBlock heading;
    int rows = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text() == QStringLiteral("Step\tDescription\tMinimum\tMeasured\tMaximum"))
            heading = b;
        if (!heading.isValid() || !b.text().startsWith(QStringLiteral("13.")))
            continue;
        ++rows;
        EXPECT_EQ(columns(b), columns(heading)) << b.text().toStdString();
    }
    EXPECT_EQ(rows, names.size());
}

TEST_F(ZadConsoleTest, TheStatusPollNeverTakesTheReplyOfAQueryARunIsWaitingFor)
{
    enterUnit();
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 20000));
    // A step asks for a waveform and lets events run for longer than the
    // connection's status poll waits between polls before it reads.
    QString reply, failure;
    stubSteps([&](ZadEngine& e, int n) {
        if (n != 2)
            return;
        SessionLink* link = zad->mFrmKiv().link();
        link->Wr(QStringLiteral(":FETCH:VOLT1?"));
        e.WaitSeconds(QStringLiteral("Settling"), 2.5f);
        try {
            reply = link->Rd();
        } catch (const KivError& ex) {
            failure = ex.description();
        }
    });
    click(zad->cmdStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 30000));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_GE(reply.count(u','), 100) << reply.left(200).toStdString();
    EXPECT_TRUE(zad->st().mKivError.isEmpty()) << zad->st().mKivError.toStdString();
}

TEST_F(ZadConsoleTest, AControllerSilentDuringAWaveformFetchEndsTheStepWithOneReportOfIt)
{
    LoopbackController ctl(DemoControllers::file(QStringLiteral("KIV-74")));
    ZadInterface i = ZadInterface::stored();
    i.kiv = ctl.resource();
    i.store();
    enterUnit();
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 60000));
    // Step 6's controller meter fetches the waveforms while the controller
    // says nothing; it answers again once the fetch has failed.
    stubSteps([&](ZadEngine& e, int n) {
        if (n != 6)
            return;
        ctl.silent = true;
        try {
            e.wiring().kivMeter->RefreshWaveforms();
        } catch (...) {
            ctl.silent = false;
            throw;
        }
        ctl.silent = false;
    });
    click(zad->cmdStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 180000));
    // The step's box carries the failure; it is not also kept as the
    // controller's error for the next check.
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].title, QStringLiteral("Test Step 6.0 - KIV Volt/Amp Waveform Failed"));
    EXPECT_TRUE(b[0].text.contains(QStringLiteral("Timeout"), Qt::CaseInsensitive)) << b[0].text.toStdString();
    EXPECT_TRUE(zad->stepText(6, 2).startsWith(QStringLiteral("      Error - "))) << zad->stepText(6, 2).toStdString();
    EXPECT_TRUE(zad->st().mKivError.isEmpty()) << zad->st().mKivError.toStdString();
}

TEST_F(ZadConsoleTest, CancelDuringAWaitEndsTheWaitTheStepAndTheRun)
{
    resultsFolder();
    QList<int> ran;
    stubSteps([&](ZadEngine& e, int n) {
        ran << n;
        if (n == 2)
            e.WaitSeconds(QStringLiteral("Warming up"), 600.0f);
    });
    enterUnit();
    // The operator clicks Cancel once the wait shows itself.
    QStringList seen;
    QTimer watch;
    cancelOnceWaitShows(watch, QStringLiteral("Warming up"),
                        [&] { seen << zad->stepText(2, 2) << QString::number(zad->cmdStart->isEnabled()); });
    // The click returns once the run has ended: the ten-minute wait ended
    // at the operator's Cancel (the ctest time-out would end it otherwise).
    click(zad->cmdStart);
    EXPECT_FALSE(zad->running());
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("0")}));
    EXPECT_EQ(ran, (QList<int>{1, 2}));
    EXPECT_TRUE(zad->stepText(2, 2).startsWith(QStringLiteral("      Cancelled - "))) << zad->stepText(2, 2).toStdString();
    EXPECT_EQ(zad->stepPicture(2, 2), QStringLiteral("CANCEL"));
    for (int row = 3; row <= 16; ++row)
        EXPECT_EQ(zad->stepText(row, 2), QString()) << row;
    EXPECT_EQ(zad->prgStatus->value(), 0);
    EXPECT_EQ(zad->lblStatus->text(), QString());
    EXPECT_TRUE(zad->cmdStart->isEnabled());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(zad->mFrmReport()->rtfResults->toPlainText().contains(QStringLiteral("Cancelled")));
}

// A run that changes tab stops after the windows have shown the paragraph,
// writes bold and coloured runs, status pictures and a graph, and is
// cancelled midway: both windows show every paragraph as it was written,
// with its indent, tab stops, runs and pictures.
TEST_F(ZadConsoleTest, ACancelledRunsWindowsShowEveryParagraphWithItsFormatsRunsAndPictures)
{
    resultsFolder();
    QImage graph(24, 12, QImage::Format_RGB32);
    graph.fill(qRgb(20, 90, 200));
    stubSteps([&](ZadEngine& e, int n) {
        e.SetTabStops(200 * n, 1500, 3);
        e.WriteBold(QStringLiteral("Step %1\t").arg(n), 3);
        e.ShowStepStatus(QStringLiteral("Measuring"));
        // The windows have shown this paragraph: its stops change.
        e.SetTabStops(400, 1000 + 100 * n, 3);
        e.SetTextColor(qRgb(255, 0, 0), 2);
        e.WriteText(QStringLiteral("12%1.5\t").arg(n), 3);
        e.SetTextColor(qRgb(0, 0, 0), 2);
        e.WriteIcon(QStringLiteral("PASS_ICON"), 3);
        e.WriteText(QStringLiteral("\r\n"), 3);
        e.ShowStepStatus(QStringLiteral("Graphing"));
        e.SetTabStops(0, 2000, 1);
        e.WriteGraph(graph, 1);
        e.WriteText(QStringLiteral("\r\n\r\n"), 3);
        if (n == 3)
            e.WaitSeconds(QStringLiteral("Warming up"), 600.0f);
    });
    enterUnit();
    QTimer watch;
    cancelOnceWaitShows(watch, QStringLiteral("Warming up"));
    click(zad->cmdStart);
    EXPECT_FALSE(zad->running());
    EXPECT_EQ(zad->stepPicture(3, 2), QStringLiteral("CANCEL"));
    EXPECT_EQ(zad->stepText(4, 2), QString());
    for (frmZADResults* w : {zad->mFrmData(), zad->mFrmReport()}) {
        SCOPED_TRACE(w->mode().toStdString());
        const QString all = writtenParagraphs(w->content()).join(u'\n');
        EXPECT_EQ(shownParagraphs(*w->rtfResults->document()).join(u'\n').toStdString(), all.toStdString());
        EXPECT_TRUE(all.contains(QStringLiteral("400,1700,3000,4300,5600,6900,8200,9500|b000000:Step 3\t"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QLatin1String("Step 4\t")));
    }
    const QString report = writtenParagraphs(zad->mFrmReport()->content()).join(u'\n');
    EXPECT_TRUE(report.contains(QStringLiteral("|b000000:Step 3\t|ff0000:123.5\t[PASS_ICON]"))) << report.toStdString();
    const QString data = writtenParagraphs(zad->mFrmData()->content()).join(u'\n');
    EXPECT_TRUE(data.contains(QStringLiteral("|000000:123.5\t[PASS_ICON]\n0,2000,4000,6000,8000,10000,12000,14000[image]")))
        << data.toStdString();
}

// A run writes the report window's document a line at a time, with pumps
// between (one in the middle of each line), so that its scroll bar's slider
// shrinks step by step and then stays at its shortest. After every few
// pumps the window on the screen shows the scroll bar and the text as they
// are drawn afresh from its document, and what the document has not shown
// yet of what the run wrote would change nothing there: showing all of it
// leaves the window as it was.
TEST_F(ZadConsoleTest, AResultWindowShowsAfterEveryPumpWhatTheWholeWrittenDocumentShows)
{
    resultsFolder();
    frmZADResults* report = zad->mFrmReport();
    WindowRegistry::activate(report);
    settle();
    QTextEdit* box = report->rtfResults;
    QScrollBar* bar = box->verticalScrollBar();
    int checked = 0, stale = 0, changed = 0, held = 0;
    QSet<int> sliders;
    stubSteps([&](ZadEngine& e, int n) {
        for (int line = 0; line < 30; ++line) {
            e.WriteText(QStringLiteral("Step %1 reading %2\t").arg(n).arg(line), 2);
            e.ShowStepStatus(QStringLiteral("Reading"));
            e.WriteText(QStringLiteral("%1.5\r\n").arg(line), 2);
            e.ShowStepStatus(QStringLiteral("Judging"));
            if (!box->isVisible() || line % 4)
                continue;
            ++checked;
            const QImage shown = onScreen(box);
            if (shown != drawnAfresh(box))
                ++stale;
            if (box->document()->blockCount() < int(report->content().paragraphs().size()))
                ++held;
            report->content().showAll();
            settle();
            if (onScreen(box) != shown)
                ++changed;
            if (bar->isVisible())
                sliders << bar->pageStep() * 1000 / std::max(1, bar->maximum() + bar->pageStep());
        }
    });
    enterUnit();
    click(zad->cmdStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 60000));
    EXPECT_EQ(stale, 0) << "of " << checked;
    EXPECT_EQ(changed, 0) << "of " << checked;
    EXPECT_GE(checked, 16 * 7);
    // The slider took many lengths, and lines were held while out of sight.
    EXPECT_GE(sliders.size(), 5);
    EXPECT_GT(held, 0);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(onScreen(box), drawnAfresh(box));
    EXPECT_EQ(shownParagraphs(*box->document()), writtenParagraphs(report->content()));
}

// While a run writes more than its report window shows, the operator
// presses Ctrl+End in the window: it goes to the end of all the run has
// written so far, the line the run is writing included, and shows it.
TEST_F(ZadConsoleTest, CtrlEndInAResultWindowDuringARunGoesToTheLastLineWritten)
{
    resultsFolder();
    frmZADResults* report = zad->mFrmReport();
    WindowRegistry::activate(report);
    settle();
    QTextEdit* box = report->rtfResults;
    QString written, shown, last;
    bool held = false, inSight = false;
    stubSteps([&](ZadEngine& e, int n) {
        for (int line = 0; line < 40; ++line) {
            e.WriteText(QStringLiteral("Step %1 line %2\r\n").arg(n).arg(line), 2);
            e.ShowStepStatus(QStringLiteral("Writing"));
        }
        e.WriteText(QStringLiteral("Step %1 last\t").arg(n), 2);
        e.ShowStepStatus(QStringLiteral("Measuring"));
        if (n != 14)
            return;
        held = box->document()->blockCount() < int(report->content().paragraphs().size());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        settle();
        written = writtenParagraphs(report->content()).join(u'\n');
        shown = shownParagraphs(*box->document()).join(u'\n');
        last = box->textCursor().block().text();
        inSight = box->viewport()->rect().contains(box->cursorRect());
    });
    enterUnit();
    click(zad->cmdStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 60000));
    // Lines were held out of sight when the operator pressed the keys.
    EXPECT_TRUE(held);
    EXPECT_EQ(shown, written);
    EXPECT_EQ(last, QStringLiteral("Step 14 last\t"));
    EXPECT_TRUE(inSight);
}

TEST_F(ZadConsoleTest, BadListFilesAndEntriesGiveClearErrorsAndLoseNothing)
{
    const QDir dir(TestEnv::freshFolder(QStringLiteral("lists")));
    const int width = WindowRegistry::frameOf(zad)->width();
    auto importInto = [&](int index, const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("list%1.txt").arg(index));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        dialogs.answerFile(path);
        PopupKeys::pickInNextMenu({QStringLiteral("Import...")});
        // A right click on the list's text, as the window system delivers it.
        QLineEdit* field = zad->cbo[index]->lineEdit();
        const QPoint at = field->rect().center();
        QTest::mouseClick(field, Qt::RightButton, {}, at);
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &rightClick);
        EXPECT_TRUE(QTest::qWaitFor([&] { return zad->cbo[index]->count() > 0; }, 10000));
        settle();
    };
    // A 1 MB line, and bytes that are no text.
    importInto(1, QByteArray(1 << 20, 'S') + "\r\nSN2\r\n");
    importInto(2, QByteArray("WO\x01\x02\x7f\xff\x00x", 9) + "\r\nWO9\r\n");
    EXPECT_EQ(zad->cbo[1]->count(), 2);
    EXPECT_EQ(zad->cbo[1]->itemText(0).size(), 1 << 20);
    EXPECT_EQ(WindowRegistry::frameOf(zad)->width(), width);
    typeEntry(0, QStringLiteral("Ann"));
    chooseModel(0);

    int runs = 0;
    resultsFolder();
    stubSteps([&](ZadEngine&, int n) { runs += n == 1; });
    dialogs.clear();
    click(zad->cmdStart);
    ASSERT_EQ(boxes().size(), 1u);
    // (The field shows at most 32767 characters of the line.)
    EXPECT_TRUE(boxes()[0].text.startsWith(QStringLiteral("The serial number is too long (")) &&
                boxes()[0].text.endsWith(QStringLiteral(" characters; at most 64).")))
        << boxes()[0].text.left(200).toStdString();
    zad->cbo[1]->setCurrentIndex(1);
    click(zad->cmdStart);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(boxes()[1].text.startsWith(QStringLiteral("The work order holds characters"))) << boxes()[1].text.toStdString();
    EXPECT_EQ(runs, 0);
    // Nothing lost: the lists are as imported.
    EXPECT_EQ(zad->cbo[1]->count(), 2);
    EXPECT_EQ(zad->cbo[2]->count(), 2);
    zad->cbo[2]->setCurrentIndex(1);
    click(zad->cmdStart);
    EXPECT_EQ(runs, 1);

    // A model number field typed as "abc" is refused in the editor and the
    // record keeps its number; "0,5" under de_DE is stored as "0.5".
    ScopedLocale de(QStringLiteral("de_DE"));
    dialogs.clear();
    auto edit = [&](const QString& typed, bool expectRefusal) {
        dialogs.answerModal([&, typed, expectRefusal](QDialog& d) {
            auto& m = static_cast<frmZADModel&>(d);
            m.show();
            settle();
            QTableWidget* grid = m.gridFields;
            const int row = int(ZadModels::recordFields().indexOf(QStringLiteral("Nominal Current")));
            grid->setCurrentCell(row, 1);
            grid->setFocus();
            for (const QChar ch : typed)
                QTest::keyClicks(QApplication::focusWidget(), QString(ch));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            settle();
            d.accept();
            const bool open = d.result() != QDialog::Accepted;
            EXPECT_EQ(open, expectRefusal);
            if (open)
                d.reject();
            return d.result();
        });
        click(zad->cmdEditModel);
    };
    edit(QStringLiteral("abc"), true);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().title, QStringLiteral("Edit Model"));
    EXPECT_TRUE(boxes().back().text.contains(QStringLiteral("\"abc\""))) << boxes().back().text.toStdString();
    EXPECT_EQ(zad->models().text(QStringLiteral("Nominal Current")), QStringLiteral("0.5"));
    edit(QStringLiteral("0,75"), false);
    EXPECT_EQ(zad->models().text(QStringLiteral("Nominal Current")), QStringLiteral("0.75"));
    EXPECT_EQ(zad->models().number(QStringLiteral("Nominal Current")), 0.75f);
}

TEST_F(ZadConsoleTest, TheConsoleAndItsDocumentsAreReachableAtEverySizeAndLiveAsLongAsIt)
{
    expectReachableAtEverySize(zad);
    const QStringList walk = Reachability::tabWalkProblems(zad);
    EXPECT_TRUE(walk.isEmpty()) << walk.join("\n").toStdString();
    for (frmZADResults* r : {zad->mFrmData(), zad->mFrmReport()}) {
        ASSERT_TRUE(IsWindowShown(r));
        expectReachableAtEverySize(r);
        // The close box hides a document; it stays for the console.
        frameOf(r)->close();
        settle();
        EXPECT_FALSE(IsWindowShown(r));
    }
    // Connect events write nothing into a missing document: both are there.
    click(zad->cmdKivConnect);
    EXPECT_NE(static_cast<ZadConsole*>(zad)->dataDocument(), nullptr);
    EXPECT_NE(static_cast<ZadConsole*>(zad)->reportDocument(), nullptr);
    click(zad->cmdKivConnect);
}

// With the console active, Alt and a letter opens each of the main window's
// menus, and Alt and the arrows go from one menu to the next; the console's
// own keys use letters of their own, so no key reaches the console before a
// menu.
TEST_F(ZadConsoleTest, AltKeysOpenTheMainMenusAndReachTheConsolesControlsWithoutSharingALetter)
{
    main->tmrRefresh_Timer();  // the Window menu lists the console
    QMenuBar* bar = main->menuBar();
    ASSERT_TRUE(main->mnuRun->menuAction()->isVisible());

    // Every letter has one owner: a menu of the bar or a control of the console.
    QMap<QString, QStringList> owners;
    auto own = [&](const QString& caption) {
        const QString key = QKeySequence::mnemonic(caption).toString();
        if (!key.isEmpty())
            owners[key] << caption;
    };
    for (const QAction* a : bar->actions())
        if (a->isVisible())
            own(a->text());
    for (const QAbstractButton* b : zad->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(zad))
            own(b->text());
    for (const QLabel* l : zad->findChildren<QLabel*>())
        if (l->buddy() && l->isVisibleTo(zad))
            own(l->text());
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(", ").toStdString();

    // Alt and the menu's letter opens it, from a field of the console.
    const struct {
        Qt::Key key;
        QMenu* menu;
    } menus[] = {{Qt::Key_F, main->mnuFile}, {Qt::Key_W, main->mnuWindow}, {Qt::Key_R, main->mnuRun},
                 {Qt::Key_H, main->mnuHelp}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.menu->title().toStdString());
        zad->cbo[0]->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return zad->cbo[0]->hasFocus(); }, 5000));
        QTest::keyClick(QApplication::focusWidget(), m.key, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return PopupKeys::popupReady(m.menu); }, 10000));
        QTest::keyClick(m.menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m.menu->isVisible(); }, 10000));
        QTest::keyClick(bar, Qt::Key_Escape);
        settle();
    }

    // Alt+F, then Right arrows: the Run menu.
    zad->cbo[0]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PopupKeys::popupReady(main->mnuFile); }, 10000));
    QMenu* shown = main->mnuFile;
    for (int k = 0; k < 4 && shown != main->mnuRun; ++k) {
        QTest::keyClick(shown, Qt::Key_Right);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != shown; }, 10000));
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return PopupKeys::popupReady(shown); }, 10000));
    }
    EXPECT_EQ(shown, main->mnuRun);
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->isVisible(); }, 10000));
    QTest::keyClick(bar, Qt::Key_Escape);
    settle();

    // The console's own keys: the work order, Stop on Tol Error, the
    // multimeter's toggle.
    zad->cbo[0]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return zad->cbo[2]->hasFocus(); }, 5000));
    const bool stop = zad->ckbTolError->isChecked();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return zad->ckbTolError->isChecked() != stop; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return zad->cmdHpConnect->isChecked(); }, 30000));
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !zad->cmdHpConnect->isChecked(); }, 30000));
    settle();
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
}

TEST_F(ZadConsoleTest, TheWindowMenuListsTheConsoleAndItsWindowsAndBringsThemForward)
{
    // The main window's refresh tick (its timer runs from the program's
    // start-up, which this fixture leaves out) brings the list up to date.
    main->tmrRefresh_Timer();
    QMenuBar* bar = main->menuBar();
    QAction* window = main->mnuWindow->menuAction();
    ASSERT_TRUE(window->isVisible());
    QStringList captions;
    for (const QAction* a : main->mnuWindow->actions())
        captions << a->text();
    for (const char* entry : {"ZAD", "ZAD Data", "ZAD Report", "Load Control", "NI-DAQ-6133"})
        EXPECT_TRUE(captions.contains(QLatin1String(entry))) << entry << " not in " << captions.join(", ").toStdString();

    // Chosen with the mouse, a document comes forward.
    PopupKeys::pickInNextMenu({QStringLiteral("ZAD Report")});
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->mdiArea()->activeSubWindow() == frameOf(zad->mFrmReport()); }, 10000));
    PopupKeys::pickInNextMenu({QStringLiteral("ZAD Data")});
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->mdiArea()->activeSubWindow() == frameOf(zad->mFrmData()); }, 10000));
}

TEST_F(ZadConsoleTest, TheKivToggleOnASilentLoopbackControllerFailsOnceAndTheWindowKeepsWorking)
{
    LoopbackController ctl;
    ZadInterface i = ZadInterface::stored();
    i.kiv = ctl.resource();
    i.store();
    // Silent: the toggle's connect ends with the controller's error box;
    // timers of the window run while it waits.
    ctl.silent = true;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.prompts(QStringLiteral("msgbox")).empty(); }, 120000));
    const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().title.startsWith(QStringLiteral("KIV Error - ")));
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(zad->mFrmKiv().connected());
    EXPECT_FALSE(zad->cmdKivConnect->isChecked());
    EXPECT_EQ(zad->lblKivIdn->text(), QStringLiteral("Disconnected"));

    // It answers again: the next click connects and shows its identity.
    ctl.silent = false;
    click(zad->cmdKivConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 60000));
    settle();
    EXPECT_TRUE(zad->lblKivIdn->text().contains(QStringLiteral("KIV-7"))) << zad->lblKivIdn->text().toStdString();
    click(zad->cmdKivConnect);
    EXPECT_FALSE(zad->mFrmKiv().connected());
}

// The status line says a long message whole, over more lines where the
// window is narrow, at the console's default, maximised and minimum size.
TEST_F(ZadStatusLineTest, AMissingModelsFileIsSaidWholeAtEverySize)
{
    const QString missing = TestEnv::freshFolder(QStringLiteral("a folder whose name runs well past the status line")) +
                            QStringLiteral("/the models of this bench/Models.mdb");
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"), missing);
    openConsole({}, demoInterface());
    QLabel* status = zad->lblStatus;
    const QString text = status->text();
    ASSERT_EQ(text, QStringLiteral("The models database \"%1\" does not exist.").arg(QDir::toNativeSeparators(missing)));
    atEverySize(zad, [&] {
        ASSERT_TRUE(status->isVisible());
        // Each line of the text, wrapped at the label's width, is inside the
        // label, and the label inside the window.
        const QRect room = status->contentsRect();
        const QRect lines =
            status->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWrapAnywhere, text);
        EXPECT_LE(lines.height(), room.height()) << room.width();
        EXPECT_LE(lines.width(), room.width());
        EXPECT_TRUE(zad->rect().contains(QRect(status->mapTo(zad, QPoint(0, 0)), status->size())));
        const QStringList problems = Reachability::problems(zad);
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    });
}

// The console opened from the File menu takes the keyboard in its first
// entry: what the technician types goes there, Tab goes on to the serial
// number.
TEST_F(ZadConsoleTest, TheKeyboardStartsInTheTechnicianEntryWhenTheConsoleOpens)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 10000));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ann"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    settle();
    EXPECT_EQ(zad->cbo[0]->currentText(), QStringLiteral("Ann"));
    EXPECT_EQ(zad->cbo[1]->currentText(), QStringLiteral("7"));
}

// A control's Alt+letter pressed again while it has the keyboard toggles it
// again and leaves the keyboard there: letting go of Alt before the letter
// (as hands and the X server do) does not hand it to the menu bar, so Tab
// goes on round the console to the step grid.
TEST_F(ZadConsoleTest, AnAltLetterPressedTwiceLeavesTheKeyboardOnItsControlAndTabGoesOn)
{
    QWindow* top = main->windowHandle();
    ASSERT_NE(top, nullptr);
    // Alt down, the letter down, Alt up, the letter up: through the window
    // system's path, as the keys come from the X server.
    auto altChord = [&](Qt::Key key) {
        QTest::keyPress(top, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyPress(top, key, Qt::AltModifier);
        QTest::keyRelease(top, Qt::Key_Alt, Qt::NoModifier);
        QTest::keyRelease(top, key, Qt::NoModifier);
        settle();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->cbo[0]->hasFocus(); }, 10000));
    altChord(Qt::Key_K);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 20000));
    altChord(Qt::Key_6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmDaq6133()->mConnected(); }, 20000));
    settle();
    EXPECT_TRUE(zad->cmdDaqConnect->hasFocus());

    const struct {
        Qt::Key key;
        QAbstractButton* button;
    } controls[] = {{Qt::Key_N, zad->ckbTolError}, {Qt::Key_G, zad->ckbOscPots}, {Qt::Key_6, zad->cmdDaqConnect}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        const bool before = c.button->isChecked();
        for (int press = 1; press <= 2; ++press) {
            altChord(c.key);
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.button->isChecked() == (press == 1 ? !before : before); },
                                        20000));
            settle();
            EXPECT_TRUE(c.button->hasFocus()) << "press " << press << ": the keyboard is on "
                                              << (QApplication::focusWidget()
                                                      ? QApplication::focusWidget()->metaObject()->className()
                                                      : "nothing");
        }
    }

    // From Stop on Tol Error, Tab goes round the toggles and the enabled
    // buttons to the step grid, where Down picks step 2.
    altChord(Qt::Key_N);
    altChord(Qt::Key_N);
    ASSERT_TRUE(zad->ckbTolError->hasFocus());
    const QList<QWidget*> order{zad->cmdKivConnect,    zad->cmdDaqConnect,  zad->cmdHpConnect,
                                zad->cmdKivOscConnect, zad->cmdLoadConnect, zad->cmdKivSettings,
                                zad->gridActions};
    for (QWidget* next : order) {
        QTest::keyClick(top, Qt::Key_Tab);
        settle();
        EXPECT_TRUE(next->hasFocus()) << next->objectName().toStdString();
    }
    QTest::keyClick(top, Qt::Key_Down);
    settle();
    EXPECT_EQ(zad->currentStepRow(), 2);

    // Alt alone still gives the menu bar the keyboard; Escape gives it back.
    QTest::keyPress(top, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(top, Qt::Key_Alt, Qt::NoModifier);
    settle();
    EXPECT_TRUE(main->menuBar()->hasFocus());
    QTest::keyClick(top, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(zad->gridActions->hasFocus());
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
}

// Each connected instrument's identity is read whole on the screen, at the
// console's default, maximised and minimum size: a long one goes on over
// more lines inside its column, and nothing is cut or covered.
TEST_F(ZadConsoleTest, EveryIdentityShowsWholeAtEverySize)
{
    for (LitToggle* b : {zad->cmdKivConnect, zad->cmdDaqConnect, zad->cmdHpConnect, zad->cmdKivOscConnect,
                         zad->cmdLoadConnect}) {
        click(b);
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->isChecked() && b->isEnabled(); }, 20000));
    }
    settle();
    const QList<QLabel*> labels{zad->lblKivIdn, zad->lblDaqIdn, zad->lblHpIdn, zad->lblKivOscIdn, zad->lblLoadIdn};
    // The bench's digitizer and multimeter have identities longer than the column.
    const QFontMetrics fm(zad->lblDaqIdn->font());
    EXPECT_GT(fm.horizontalAdvance(zad->lblDaqIdn->text()), zad->lblDaqIdn->contentsRect().width());
    atEverySize(zad, [&] {
        for (QLabel* label : labels) {
            SCOPED_TRACE(label->objectName().toStdString());
            const QString text = label->text();
            ASSERT_NE(text, QStringLiteral("Disconnected"));
            ASSERT_TRUE(label->isVisible());
            const QRect room = label->contentsRect();
            const QRect lines =
                label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWrapAnywhere, text);
            EXPECT_LE(lines.height(), room.height()) << room.width() << " " << text.toStdString();
            EXPECT_LE(lines.width(), room.width());
            EXPECT_TRUE(zad->rect().contains(QRect(label->mapTo(zad, QPoint(0, 0)), label->size())));
        }
        const QStringList problems = Reachability::problems(zad);
        EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    });
    for (LitToggle* b : {zad->cmdKivConnect, zad->cmdDaqConnect, zad->cmdHpConnect, zad->cmdKivOscConnect,
                         zad->cmdLoadConnect})
        click(b);
    settle();
}
