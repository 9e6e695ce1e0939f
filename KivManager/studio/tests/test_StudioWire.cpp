// What the controller receives from the Studio, recorded once and held byte
// for byte: the connect, changes staged in Safe mode and sent with EXECUTE,
// the same kind of changes in Immediate mode, and the OUTPUT key.
#include "ScriptedDialogService.h"
#include "SettingsPrint.h"
#include "ShownControls.h"
#include "StudioTestSupport.h"
#include "StudioUserPath.h"
#include "ToggleButton.h"
#include "WireTranscript.h"
#include "clsKiv.h"
#include "WaveformView.h"
#include "WaveformsPage.h"
#include "WaveGraph.h"
#include "WindowRegistry.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <algorithm>
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTabBar>
#include <QTableView>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

namespace {
class StudioWire : public StudioTest {
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        s = open();
        ASSERT_TRUE(s);
        s->show();
        s->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    }
    void connectAndRecord()
    {
        QObject::connect(s->engine().reader(), &SessionReader::SentString, &recording, [this](const QString& t) { sent << t; });
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    }
    static QString path(const QString& name) { return "KivManager/studio/tests/wire/" + name + ".txt"; }
    // The OUTPUT key, on and off, goes out as recorded, and nothing asked.
    void outputOnAndOff()
    {
        sent.clear();
        clickTool("OUTPUT");
        clickTool("OUTPUT");
        EXPECT_TRUE(WireTranscript::matches(sent, path("output-kiv74")));
        for (const auto& p : dialogs.prompts("msgbox"))
            ADD_FAILURE() << qPrintable(p.title + ": " + p.text);
    }
    void clickTool(const char* key) { clickStudioTool(*s, key); }
    void enter(int index, const QString& text) { enterLiveField(*s, index, text); }
    // Chooses an item of the EXECUTE menu with the arrow keys and Enter.
    void choose(int id)
    {
        choose(s->ExecuteMenu, [id](QAction* a) { return a->data().toInt() == id; });
    }
    // Chooses the item of a menu the predicate picks, with the keyboard.
    void choose(QMenu* menu, const std::function<bool(QAction*)>& picks)
    {
        ASSERT_TRUE(menu);
        menu->popup(s->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* wanted = nullptr;
        for (QAction* a : menu->actions())
            if (picks(a))
                wanted = a;
        ASSERT_TRUE(wanted);
        for (int i = 0; i < 8 && menu->activeAction() != wanted; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), wanted);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    QStringList sent;
    QObject recording;
};
} // namespace

TEST_F(StudioWire, ConnectSafeExecuteImmediateAndOutput)
{
    connectAndRecord();
    EXPECT_TRUE(WireTranscript::matches(sent, path("connect-kiv74")));

    // Safe mode: changes wait for EXECUTE.
    sent.clear();
    enter(3, "2.5");
    QTest::mouseClick(s->optForm[0], Qt::LeftButton);
    QTest::mouseClick(s->optFreq[0], Qt::LeftButton);
    enter(1, "12.5");
    ASSERT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    clickTool("EXECUTE");
    EXPECT_TRUE(WireTranscript::matches(sent, path("execute-safe-kiv74")));

    // Immediate mode: the password, then each accepted change goes out at once.
    sent.clear();
    dialogs.answerInput(QStringLiteral("QUIVER"));
    choose(24609);
    ASSERT_EQ(s->mStaging.executionState(), StudioStaging::Immediate);
    QTest::mouseClick(s->optFreq[1], Qt::LeftButton);
    enter(2, "5");
    QTest::mouseClick(s->optForm[2], Qt::LeftButton);
    EXPECT_TRUE(WireTranscript::matches(sent, path("execute-immediate-kiv74")));

    // The OUTPUT key, on and off.
    outputOnAndOff();
}

TEST_F(StudioWire, TheSessionWindowOfTheControlMenuIsAViewOverTheStudiosEngineAndClosingItLeavesTheStudioWorking)
{
    connectAndRecord();
    // The connect read and wrote on the engine's own link: no read or write
    // window stands behind it.
    const auto windowsOf = [](const char* kind) {
        const QList<QWidget*> all = QApplication::allWidgets();
        return std::count_if(all.begin(), all.end(), [kind](QWidget* w) { return w->inherits(kind); });
    };
    EXPECT_EQ(windowsOf("frmReceiveSettings"), 0);
    EXPECT_EQ(windowsOf("frmSendSettings"), 0);

    // CONTROL, Setup: the session window shows its Setup page over the
    // Studio's engine and link.
    QPointer<frmViewEdit> session = s->mFrmKiv;
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->isVisible());
    choose(s->ControlMenu, [](QAction* a) { return a->text() == QLatin1String("Setup"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return session && session->isVisible(); }, 5000));
    EXPECT_EQ(&session->engine(), &s->engine());
    ASSERT_TRUE(session->frmRead());
    EXPECT_EQ(session->frmRead()->kiv(), s->engine().link());
    EXPECT_EQ(session->selectedTabKey(), QStringLiteral("Setup"));

    // Closed, it goes out of sight and the Studio's OUTPUT key still goes
    // out as before on the same link.
    WindowRegistry::frameOf(session)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session || !session->isVisible(); }, 5000));
    ASSERT_EQ(s->mFrmKiv, session);
    outputOnAndOff();
}

TEST_F(StudioWire, TheEngineDrawsItsWaveformThumbnailsOnlyOnceTheControlMenuShowsItsWaveformsPage)
{
    connectAndRecord();
    // The connect went through the engine's Waveforms page unseen: no
    // thumbnail was drawn for it.
    QPointer<frmViewEdit> session = s->mFrmKiv;
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->isVisible());
    const int buttons = int(s->engine().identity().mMaxWaveforms);
    // The Waveforms page's buttons, by their names.
    const auto optWave = [&](int i) { return named<QPushButton>(session, QStringLiteral("optWave%1").arg(i)); };
    ASSERT_TRUE(buttons >= 2 && buttons <= numbered<QPushButton>(session, QStringLiteral("optWave")).size()) << buttons;
    for (int i = 0; i < buttons; ++i)
        EXPECT_TRUE(optWave(i)->icon().isNull()) << "button " << i + 1;

    // CONTROL, Waveforms: the page comes on screen with every button's
    // thumbnails, released and pressed, drawn from the waveforms the
    // connect stored.
    choose(s->ControlMenu, [](QAction* a) { return a->text() == QLatin1String("Waveforms"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return session && optWave(0) && optWave(0)->isVisible(); }, 5000));
    for (int i = 0; i < buttons; ++i) {
        const std::optional<QList<float>> samples = ReadWaveformSamples(session->mdb(), i + 1, 1);
        ASSERT_TRUE(samples.has_value()) << "waveform " << i + 1;
        ASSERT_NE(optWave(i), nullptr) << "button " << i + 1;
        for (const bool on : {false, true})
            EXPECT_EQ(optWave(i)->icon().pixmap(32, 26, QIcon::Normal, on ? QIcon::On : QIcon::Off).toImage(),
                      WaveformView::ButtonPicture(i + 1, samples, on).toImage())
                << "button " << i + 1 << (on ? " pressed" : " released");
    }
    WindowRegistry::frameOf(session)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session || !session->isVisible(); }, 5000));
}

namespace {
// What a page of the session window shows: every settings field, box and
// list with its enabled state, the ProgZo Cal grids and the waveform graph,
// each found by its name.
QStringList pageShown(frmViewEdit& w)
{
    QStringList out;
    const auto enabled = [](QWidget* c) { return c->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"); };
    const QList<QLineEdit*> num = numbered<QLineEdit>(&w, QStringLiteral("num"));
    const QList<QCheckBox*> ckb = numbered<QCheckBox>(&w, QStringLiteral("ckb"));
    const QList<QComboBox*> cbo = numbered<QComboBox>(&w, QStringLiteral("cbo"));
    EXPECT_EQ(num.size(), 17);
    EXPECT_EQ(ckb.size(), 7);
    EXPECT_EQ(cbo.size(), 9);
    for (int i = 0; i < num.size(); ++i)
        out << QStringLiteral("num%1 %2 %3").arg(i).arg(num[i]->text(), enabled(num[i]));
    for (int i = 0; i < ckb.size(); ++i)
        out << QStringLiteral("ckb%1 %2 %3").arg(i).arg(ckb[i]->isChecked()).arg(enabled(ckb[i]));
    for (int i = 0; i < cbo.size(); ++i)
        out << QStringLiteral("cbo%1 %2 %3").arg(i).arg(cbo[i]->currentText(), enabled(cbo[i]));
    for (int t : {1, 2}) {
        QTableView* table = named<QTableView>(&w, QStringLiteral("table%1").arg(t));
        EXPECT_NE(table, nullptr) << "table" << t;
        if (QAbstractItemModel* m = table ? table->model() : nullptr)
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    out << QStringLiteral("table%1 %2,%3 %4").arg(t).arg(r).arg(c).arg(m->index(r, c).data().toString());
    }
    WaveGraph* g = named<WaveGraph>(&w, QStringLiteral("graph"));
    EXPECT_NE(g, nullptr);
    if (!g)
        return out;
    out << QStringLiteral("graph %1 %2 points, readout %3").arg(g->isVisible()).arg(g->points().size()).arg(g->readout());
    for (const QPointF& p : g->points())
        out << QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
    return out;
}
} // namespace

TEST_F(StudioWire, EachSessionPageTheControlMenuShowsAfterTheConnectShowsWhatTheWindowShowsOnceRefreshedOnScreen)
{
    connectAndRecord();
    QPointer<frmViewEdit> session = s->mFrmKiv;
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->isVisible());
    const QStringList tabs = session->tabCaptions();
    ASSERT_TRUE(tabs.contains(QStringLiteral("ProgZo Cal"))) << qPrintable(tabs.join(", "));
    for (const QString& page : {QStringLiteral("Setup"), QStringLiteral("ProgZo Cal"), QStringLiteral("Waveforms")}) {
        SCOPED_TRACE(page.toStdString());
        // The page as the hidden window read it during the connect, shown
        // from the Studio's CONTROL menu.
        choose(s->ControlMenu, [&](QAction* a) { return a->text() == page; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return session && session->isVisible(); }, 5000));
        QTabBar* bar = named<QTabBar>(session, QStringLiteral("tabGroup"));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(session->tabCaptions().value(bar->currentIndex()), page);
        const QStringList shown = pageShown(*session);
        // The same page read again from the controller with the window on
        // screen: the refresh key, then the page's tab clicked.
        QPushButton* refresh = captioned<QPushButton>(session, QStringLiteral("Refresh"));
        ASSERT_NE(refresh, nullptr);
        QTest::mouseClick(refresh, Qt::LeftButton);
        const int info = int(session->tabKeys().indexOf(QStringLiteral("Info")));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(info).center());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(int(tabs.indexOf(page))).center());
        ASSERT_EQ(session->tabCaptions().value(bar->currentIndex()), page);
        EXPECT_EQ(shown, pageShown(*session));
        if (page == QLatin1String("Waveforms")) {
            const WaveGraph* graph = named<WaveGraph>(session, QStringLiteral("graph"));
            ASSERT_NE(graph, nullptr);
            EXPECT_TRUE(graph->isVisible());
        }
        WindowRegistry::frameOf(session)->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session || !session->isVisible(); }, 5000));
    }
    // The Studio's live fields took back the keyboard as the connect left them.
    for (QLineEdit* f : s->num)
        EXPECT_TRUE(f->isEnabled()) << qPrintable(f->objectName());
}

namespace {
// Where each shown control of a window lies in it, by name and kind.
QStringList shownGeometry(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        out << QStringLiteral("%1 %2 %3,%4 %5x%6")
                   .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height());
    }
    return out;
}

// The controls of a window whose layout is switched off.
QStringList layoutsOff(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->layout() && !w->layout()->isEnabled())
            out << w->objectName();
    return out;
}
} // namespace

TEST_F(StudioWire, TheHiddenSessionWindowLaysOutItsPagesOnlyWhenTheControlMenuShowsThem)
{
    connectAndRecord();
    QPointer<frmViewEdit> session = s->mFrmKiv;
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->isVisible());
    // The connect read the controller's setup into the Setup page of the
    // hidden window and showed program 0 on its Programs page: the pages
    // hold them, not yet laid out.
    QWidget* frame = named<QWidget>(session, QStringLiteral("fra0"));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->layout(), nullptr);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_TRUE(frame->layout()->geometry().isNull());
    EXPECT_EQ(layoutsOff(session), QStringList());
    for (const QString& page : {QStringLiteral("Programs"), QStringLiteral("Setup"), QStringLiteral("ProgZo Cal")}) {
        SCOPED_TRACE(page.toStdString());
        // CONTROL and the page: the window comes on screen laid out as it
        // is laid out again once made larger and back.
        choose(s->ControlMenu, [&](QAction* a) { return a->text() == page; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return session && session->isVisible(); }, 5000));
        QApplication::processEvents();
        const QStringList shown = shownGeometry(session);
        const QImage picture = session->grab().toImage();
        EXPECT_EQ(layoutsOff(session), QStringList());
        QWidget* outer = WindowRegistry::frameOf(session);
        const QSize size = outer->size();
        outer->resize(size + QSize(40, 40));
        QApplication::processEvents();
        outer->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(shown, shownGeometry(session));
        EXPECT_EQ(picture, session->grab().toImage());
        outer->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session || !session->isVisible(); }, 5000));
    }
}
