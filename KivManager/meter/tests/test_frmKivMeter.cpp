// The meter window as a user meets it: opened by a session window that
// connects to the simulated KIV-74, its first reading, REFRESH with the mouse
// and with F5, templates and data logs from the VI menu in the main window's
// menu bar, the data-log set-up dialog, the harmonic views with a limits
// file, and a controller that goes silent in the middle of a reading.
#include "frmDataLog.h"
#include "frmKivMeter.h"
#include "HarmonicBarGraph.h"
#include "PopupKeys.h"
#include "WaveGraphView.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DemoControllers.h"
#include "ExchangeWait.h"
#include "LoopbackScpiServer.h"
#include "MeterViews.h"
#include "PrinterPage.h"
#include "ProgramValues.h"
#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "ScriptedPrintDialog.h"
#include "SimController.h"
#include "SimDemoSource.h"
#include "SimLink.h"
#include "SimStore.h"
#include "SessionParts.h"
#include "TestEnv.h"
#include "VisaSession.h"
#include "WindowRegistry.h"
#include "clsKiv.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QSpinBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

namespace {

void settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(10);
    QCoreApplication::processEvents();
}

// Waits (pumping events) until the condition holds; false after a generous
// time.
bool waitFor(const std::function<bool()>& done, int seconds = 60)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

QString cell(frmKivMeter* m, int row, int column)
{
    QTableWidgetItem* i = m->gridVI()->item(row - 1, column);
    return i ? i->text() : QString();
}

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(f.readAll());
    text.chop(2);
    return text.split("\r\n");
}

// A meter window alone on a controller on the network (the responder on
// that port), in a program folder of its own that is put back when it goes.
struct NetworkMeter {
    NetworkMeter(const char* folderName, quint16 port) : oldFolder(AppInfo::programFolder())
    {
        AppInfo::setProgramFolder(TestEnv::freshFolder(folderName));
        kiv.Init(&visa);
        kiv.rsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(port));
        visa.setTimeout(60000);
        kiv.OpenRsrc();
        m = new frmKivMeter;
        m->Init(&kiv, "KIV-74", true, kiv.ResourceName(), nullptr, 0);
        m->show();
        exposed = QTest::qWaitForWindowExposed(m);
    }
    ~NetworkMeter()
    {
        delete m;
        AppInfo::setProgramFolder(oldFolder);
    }
    NetworkMeter(const NetworkMeter&) = delete;
    NetworkMeter& operator=(const NetworkMeter&) = delete;

    QString oldFolder;
    VisaSession visa;
    clsKiv kiv;
    ScriptedDialogService dialogs;
    frmKivMeter* m = nullptr;
    bool exposed = false;
};

// The text of a printed file as pdftotext reads it (pages end in a form
// feed).
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pixels of a printed page's first page that are pure red, as pdftoppm
// renders it; -1 when it cannot be rendered.
int redPixels(const QString& pdf)
{
    const QString stem = pdf + QStringLiteral("-page");
    if (QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                       pdf, stem}) != 0)
        return -1;
    const QImage image(stem + QStringLiteral(".png"));
    QFile::remove(stem + QStringLiteral(".png"));
    if (image.isNull())
        return -1;
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 220 && c.green() < 40 && c.blue() < 40;
        }
    return red;
}

class MeterWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        folder = TestEnv::freshFolder("meter-window");
        AppInfo::setProgramFolder(folder);
        SetSettingsSection(QString());
        DeleteSetting(SettingsSection());
        QDir().mkpath(AppInfo::programPath("Data Log"));
        WindowFactories f;
        f.openSessionWindow = [](const QString& title, const QString& path, int mode) -> QWidget* {
            auto* w = new frmViewEdit;
            w->InitTable(title, path, mode);
            if (!w->Load())
                return nullptr;
            w->ShowWindow();
            return w;
        };
        SetWindowFactories(f);
        MeterViews::install();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", DemoControllers::file("KIV-74"));
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
    }
    void TearDown() override
    {
        for (QList<QWidget*> open = WindowRegistry::windows(); !open.isEmpty(); open = WindowRegistry::windows())
            delete WindowRegistry::frameOf(open.first());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWindowFactories({});
        SessionParts::setMeterFactory(nullptr);
        DeleteSetting(SettingsSection());
        SetSettingsSection(QString());
        AppInfo::setProgramFolder(oldFolder);
    }

    // The main window, a session window connected to the simulator, and
    // the meter it opened.
    frmKivMeter* connectSession()
    {
        main = std::make_unique<frmMDI>();
        main->MDIForm_Load(StartupKeys{false, true});
        main->resize(1300, 900);
        main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        main->tlbMDI_ButtonClick("Control");
        session = qobject_cast<frmViewEdit*>(main->activeChild());
        if (!session)
            return nullptr;
        session->Connect();
        EXPECT_TRUE(session->sessionConnected());
        settle();
        return session->frmMeter() ? qobject_cast<frmKivMeter*>(session->frmMeter()->window()) : nullptr;
    }
    void activate(frmKivMeter* m)
    {
        WindowRegistry::activate(m);
        settle();
    }
    // The meter of a connected session, brought to the front, and its frame
    // in the main window; false when either is missing.
    bool activeMeter(frmKivMeter*& m, QMdiSubWindow*& sub)
    {
        m = connectSession();
        if (!m)
            return false;
        activate(m);
        sub = qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(m));
        return sub;
    }
    // The controller as the user left it at its front panel.
    void controller(const QString& commands) { session->frmRead()->mKiv()->Wr(commands); }
    // Phase 1 plays a waveform of that shape (waveform 2 of the controller).
    void playOnPhase1(const QString& shape)
    {
        SimController* sim = SimLink::of(*session->frmRead()->mKiv());
        SimTable* w = sim->store()->table(u"Waveform2");
        const QVector<float> h = SimDemoSource::waveform(shape);
        for (int r = 0; r < 1024; ++r)
            w->setValue(r, 0, h[r]);
        controller(":WAVEFORM1 2;:OUTP 1");
    }
    // What the session sent to the controller from now on.
    QStringList& watchSent()
    {
        sent.clear();
        QObject::connect(session->frmRead()->mKiv(), &clsKiv::SentString, main.get(),
                         [this](const QString& s) { sent << s; });
        return sent;
    }
    static QString harmCell(frmKivMeter* m, int row, int column)
    {
        QTableWidgetItem* i = m->gridHarm()->item(row - 1, column);
        return i ? i->text() : QString();
    }
    static QColor harmColor(frmKivMeter* m, int row, int column)
    {
        QTableWidgetItem* i = m->gridHarm()->item(row - 1, column);
        return i && i->background().style() != Qt::NoBrush ? i->background().color() : QColor();
    }
    static QStringList visibleItems(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->isVisible())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    void writeLimits(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(AppInfo::programPath("Harmonics Limits"));
        QFile f(AppInfo::programPath("Harmonics Limits") + "/" + name + ".csv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QStringList sent;
    static void clickKey(frmKivMeter* m, const QString& key)
    {
        QTest::mouseClick(m->tlbMeter()->widgetForAction(m->toolButton(key)), Qt::LeftButton);
        settle();
    }
    // Opens a menu of the main window's bar with its Alt key and picks
    // items by their keys.
    void menuKeys(const QList<QKeyCombination>& keys)
    {
        for (QKeyCombination k : keys) {
            QWidget* target = QApplication::activePopupWidget();
            // A menu takes the keys once it has the keyboard.
            if (target)
                (void)QTest::qWaitFor([target] { return PopupKeys::popupReady(target); }, 10000);
            if (!target)
                target = QApplication::focusWidget() ? QApplication::focusWidget() : main.get();
            QTest::keyClick(target, k.key(), k.keyboardModifiers());
            settle();
        }
    }

    QString oldFolder, folder;
    std::unique_ptr<frmMDI> main;
    frmViewEdit* session = nullptr;
    ScriptedDialogService dialogs;
};

} // namespace

// Connecting opens the meter beside the session window with a first reading;
// REFRESH reads what the controller now holds.
TEST_F(MeterWindow, OpensOnConnectAndReadsWhatTheControllerHolds)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(main->activeChild(), session) << "the session window keeps the focus";
    EXPECT_TRUE(m->windowTitle().startsWith("KIV Volts/Amps - SIM::KIV-74 - ")) << m->windowTitle().toStdString();
    EXPECT_TRUE(m->toolButton("VI")->isChecked());
    EXPECT_EQ(m->gridVI()->horizontalHeaderItem(1)->text(), "Phase A");
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(cell(m, 1, p), "120.000") << p;
        EXPECT_EQ(cell(m, 3, p), "0.000") << "the output is off";
        EXPECT_EQ(cell(m, 9, p), "60.000");
    }
    EXPECT_EQ(cell(m, 10, 2), "120");

    controller(":VOLT1 100;:VOLT2 110;:VOLT3 115;:OUTP 1");
    activate(m);
    clickKey(m, "REFRESH");
    EXPECT_EQ(cell(m, 1, 1), "100.000");
    EXPECT_EQ(cell(m, 1, 2), "110.000");
    EXPECT_EQ(cell(m, 1, 3), "115.000");
    EXPECT_EQ(cell(m, 3, 1), "16.667");
    EXPECT_EQ(cell(m, 6, 2), "2.017");

    // F5 refreshes from the keyboard.
    controller(":VOLT1 90");
    m->gridVI()->setFocus();
    QTest::keyClick(m->gridVI(), Qt::Key_F5);
    settle();
    EXPECT_EQ(cell(m, 1, 1), "90.000");

    // While the meter is the active child its menus are the main window's.
    QStringList bar;
    for (QAction* a : main->menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&Window", "&Meter", "V&I", "&Help"}));

    // The close box hides it; the session shows the same meter again.
    m->close();
    settle();
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(session->frmMeter()->window(), m);
    EXPECT_EQ(cell(m, 1, 1), "90.000");
}

// The keyboard alone: the VI menu picks a template, F5 reads only what it
// selects.
TEST_F(MeterWindow, KeyboardPicksATemplateAndRefreshes)
{
    const QString templates = AppInfo::programPath("Meter Data", "Templates");
    QDir().mkpath(templates);
    {
        QFile f(templates + "/Irms.csv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Function,Phase A,Phase B,Phase C\r\nVrms,0,0,0\r\nVll,0,0,0\r\nIrms,1,1,1\r\n");
    }
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    controller(":OUTP 1");
    activate(m);
    // Alt+I opens the VI menu; M its Measure list; the second entry is Irms.
    menuKeys({Qt::ALT | Qt::Key_I, QKeyCombination(Qt::Key_M), QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Return)});
    EXPECT_EQ(GetSetting(SettingsSection(), "Meter Template File"), "Irms");
    EXPECT_EQ(cell(m, 1, 1), "") << "choosing a template blanks the values";
    EXPECT_EQ(m->windowTitle(), "KIV Volts/Amps - SIM::KIV-74");
    m->gridVI()->setFocus();
    QTest::keyClick(m->gridVI(), Qt::Key_F5);
    settle();
    EXPECT_EQ(cell(m, 1, 1), "");
    EXPECT_EQ(cell(m, 3, 1), "20.000");
    EXPECT_EQ(cell(m, 3, 3), "20.000");
    EXPECT_EQ(m->engine().mVIData, "20.000;20.000;20.000");
    QStringList checked;
    for (QAction* a : m->mnuVIMeasure()->actions())
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList{"Irms"});
}

// A log started from the VI menu: the set-up dialog, the rows, and REFRESH
// refused while the log runs.
TEST_F(MeterWindow, DataLogFromTheViMenu)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    activate(m);
    const QString path = AppInfo::programPath("Data Log") + "/bench.txt";
    dialogs.answerModal([](QDialog& d) {
        auto& dlg = static_cast<frmDataLog&>(d);
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.cboFileType()->setFocus();
        QTest::keyClick(dlg.cboFileType(), Qt::Key_Down);
        dlg.txtFileName()->setFocus();
        QTest::keyClicks(dlg.txtFileName(), "bench");
        dlg.txt(0)->setFocus();
        QTest::keyClick(dlg.txt(0), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dlg.txt(0), "4");
        dlg.txt(1)->setFocus();
        QTest::keyClick(dlg.txt(1), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dlg.txt(1), "0.5");
        QTest::mouseClick(dlg.cmdStart(), Qt::LeftButton);
        return dlg.result();
    });
    menuKeys({Qt::ALT | Qt::Key_I, QKeyCombination(Qt::Key_D)});
    ASSERT_TRUE(waitFor([&] { return m->engine().DataLogging(); }, 30));
    ASSERT_TRUE(waitFor([&] { return m->fraDataLog()->isVisible(); }, 30));
    EXPECT_EQ(m->mnuVIDataLog()->text(), "Stop &Data Log");
    EXPECT_FALSE(m->mnuFile()->isEnabled());
    clickKey(m, "REFRESH");
    ASSERT_FALSE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(dialogs.prompts("msgbox").back().title, "Data Log");
    ASSERT_TRUE(waitFor([&] { return m->windowTitle().endsWith(" - Data Log Done"); }, 120))
        << m->windowTitle().toStdString();
    EXPECT_EQ(m->lblLogMax()->text(), "4");
    EXPECT_EQ(m->prgStatus()->value(), 4);
    EXPECT_TRUE(m->mnuFile()->isEnabled());
    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[1], "IDN,Serial Number,Freq Span,Form,Coupling,CSC,ProgZo State,ProgZo Ohms,Interval");
    EXPECT_EQ(lines[2].split(',').size(), 9) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].startsWith(session->mIdn + "," + session->mSerialNum + ",")) << lines[2].toStdString();
    EXPECT_EQ(lines[2].section(',', 3, 4), "3,DIRECT");
    EXPECT_EQ(lines[2].section(',', -1), "0.5");
    EXPECT_EQ(lines[5].section(',', 1, 1), "0");
    for (int k = 6; k < 9; ++k) {
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{3}$").match(lines[k].section(',', 1, 1)).hasMatch())
            << lines[k].toStdString();
        EXPECT_EQ(lines[k].section(',', 2, 2), "120.000");
    }
}

// A controller that goes silent in the middle of a reading: the program goes
// on (timers run), the wait says what it waits for, Escape ends it, the
// failure is reported once and nothing that was not read is shown.
TEST(MeterSilentController, EscapeEndsTheWaitAndNothingUnreadIsShown)
{
    LoopbackScpiServer server([](const QByteArray& line) -> LoopbackScpiServer::Action {
        if (line.startsWith(":PROG:NAME 0;:PROG:DEF?"))
            return {"FORM,3,COUPL,DIRECT,PHAS1,0,PHAS2,120,PHAS3,240\n"};
        if (line.startsWith(":MEAS"))
            return {};  // silence
        return {"0\n"};
    });
    NetworkMeter net("meter-silent", server.port());
    frmKivMeter* m = net.m;
    ASSERT_TRUE(net.exposed);
    QSignalSpy errors(&m->engine(), &MeterEngine::Error);
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(20);
    // While the reading waits, the user looks at the wait bar and presses
    // Escape.
    bool barShown = false;
    QString awaited;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!m->exchangeWait()->waiting() || !m->exchangeWait()->text()->text().contains(":MEAS") || ticks <= 3)
            return;
        user.stop();
        barShown = m->exchangeWait()->bar()->isVisible();
        awaited = m->exchangeWait()->text()->text();
        QTest::keyClick(m->gridVI(), Qt::Key_Escape);
    });
    user.start(20);
    QTest::mouseClick(m->tlbMeter()->widgetForAction(m->toolButton("REFRESH")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(awaited.contains(":MEAS")) << awaited.toStdString();
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(m->exchangeWait()->waiting());
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(cell(m, r, c), "") << r << "," << c;
    EXPECT_TRUE(m->toolButton("REFRESH")->isEnabled());
    QList<QByteArray> lines = server.lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(":MEAS:VOLT1;VOLT2;VOLT3;"));
}

// ---- the set-up dialog ------------------------------------------------------------------

namespace {

class DataLogDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = AppInfo::programFolder();
        folder = TestEnv::freshFolder("meter-dialog");
        AppInfo::setProgramFolder(folder);
        SetSettingsSection(QString());
        DeleteSetting(SettingsSection());
        QDir().mkpath(folder + "/Data Log");
    }
    void TearDown() override
    {
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(old);
    }
    static void type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    QString old, folder;
    ScriptedDialogService dialogs;
};

} // namespace

TEST_F(DataLogDialog, NumberBoxesSettleWhenLeft)
{
    frmDataLog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.txt(0)->text(), "50");
    EXPECT_EQ(d.txt(1)->text(), "1.0");
    struct Case {
        int box;
        const char* typed;
        const char* settled;
    } cases[] = {{1, "2.346", "2.35"}, {1, "", "0.0"}, {1, "0.5", "0.5"}, {1, "3", "3.0"}, {1, "1a.5x", "1.5"},
                 {0, "", "1"},         {0, "0", "1"},   {0, "12.5", "12"}, {0, "99999999999", "2147483647"}};
    for (const Case& c : cases) {
        type(d.txt(c.box), c.typed);
        d.txtFileName()->setFocus();
        settle();
        EXPECT_EQ(d.txt(c.box)->text(), c.settled) << c.typed;
    }
    // Escape in a box puts back what it held when it was last left.
    type(d.txt(0), "77");
    QTest::keyClick(d.txt(0), Qt::Key_Escape);
    EXPECT_EQ(d.txt(0)->text(), "2147483647");
    EXPECT_TRUE(d.isVisible()) << "Escape in a number box does not close the dialog";
    // More than 65532 samples of a comma-delimited log: the warning, which
    // tells why when clicked.
    type(d.txt(0), "70000");
    EXPECT_TRUE(d.imgWarn()->isVisible());
    QTest::mouseClick(d.imgWarn(), Qt::LeftButton);
    ASSERT_FALSE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(dialogs.prompts("msgbox").back().title, "Excel Limitation");
    d.cboFileType()->setCurrentIndex(1);
    EXPECT_FALSE(d.imgWarn()->isVisible());
}

TEST_F(DataLogDialog, StartMakesThePathAndRefusesBadNames)
{
    const QString logs = QDir(folder + "/Data Log").absolutePath();
    {
        QFile f(logs + "/results.csv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    frmDataLog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.currentFolder(), logs);
    EXPECT_FALSE(d.cmdStart()->isEnabled());
    type(d.txtFileName(), "   ");
    EXPECT_FALSE(d.cmdStart()->isEnabled()) << "blanks only";
    type(d.txtFileName(), "a:b");
    QTest::mouseClick(d.cmdStart(), Qt::LeftButton);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Invalid File Name");
    EXPECT_TRUE(d.isVisible());
    // Another extension takes the chosen type's; an existing file is
    // replaced only when the user says so, and it is not deleted here.
    type(d.txtFileName(), "results.dat");
    dialogs.answerMsgBox(vbNo);
    QTest::mouseClick(d.cmdStart(), Qt::LeftButton);
    EXPECT_EQ(dialogs.prompts("msgbox").back().title, "Save Data Log to:");
    EXPECT_EQ(dialogs.prompts("msgbox").back().text,
              "\"" + logs + "/results.csv\" already exists. Do you want to replace it?");
    EXPECT_TRUE(d.isVisible());
    dialogs.answerMsgBox(vbYes);
    QTest::mouseClick(d.cmdStart(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.mFilePath, logs + "/results.csv");
    EXPECT_TRUE(QFile::exists(d.mFilePath)) << "the old log stays until the new one is made";
    EXPECT_EQ(GetSetting(SettingsSection(), "Data Log Path"), d.mFilePath);

    // The next time the dialog opens on that file; a saved ".txt" path
    // chooses the text type.
    SaveSetting(SettingsSection(), "Data Log Path", logs + "/run.txt");
    frmDataLog again;
    EXPECT_EQ(again.cboFileType()->currentIndex(), 1);
    EXPECT_EQ(again.txtFileName()->text(), "run.txt");
    EXPECT_TRUE(again.mFilePath.isEmpty());
    // Changing the type empties the name.
    again.cboFileType()->setCurrentIndex(0);
    EXPECT_EQ(again.txtFileName()->text(), "");
    again.reject();
    EXPECT_TRUE(again.mFilePath.isEmpty());
}

// ---- reachability ---------------------------------------------------------------------------

// The total width of a grid's shown columns and the width of its view.
std::pair<int, int> columnsAndView(const QTableView* grid)
{
    int columns = 0;
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
        if (!grid->isColumnHidden(c))
            columns += grid->columnWidth(c);
    return {columns, grid->viewport()->width()};
}

// Maximised, the readings' columns fill the grid's width (no empty band at
// the right); back at its own size they are as wide as the grid again, and
// never narrower than their own width.
TEST_F(MeterWindow, MaximisedTheReadingsColumnsFillTheGridsWidth)
{
    frmKivMeter* m = nullptr;
    QMdiSubWindow* sub = nullptr;
    ASSERT_TRUE(activeMeter(m, sub));
    QTableWidget* grid = m->gridVI();
    ASSERT_TRUE(waitFor([&] { return grid->columnCount() == 4; }));
    const int own = grid->horizontalHeader()->defaultSectionSize();
    sub->showMaximized();
    EXPECT_TRUE(waitFor([&] { return columnsAndView(grid).first == columnsAndView(grid).second; }, 10))
        << columnsAndView(grid).first << " of " << columnsAndView(grid).second;
    EXPECT_NE(grid->columnWidth(1), own) << "the columns did not widen";
    const int maximised = columnsAndView(grid).first;
    sub->showNormal();
    auto fitsAgain = [&] {
        const auto [columns, view] = columnsAndView(grid);
        return columns < maximised && columns == std::max(view, 4 * own);
    };
    EXPECT_TRUE(waitFor(fitsAgain, 10)) << columnsAndView(grid).first << " of " << columnsAndView(grid).second
                                        << ", own " << own;
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(grid->columnWidth(c) >= own) << "column " << c << " narrower than its own width";
}

TEST_F(MeterWindow, ReachableAtEverySize)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    activate(m);
    auto* sub = qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(m));
    ASSERT_NE(sub, nullptr);
    auto check = [&](const std::string& what) {
        settle();
        const QStringList problems = Reachability::problems(m);
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join("\n  ").toStdString();
    };
    // Maximised, then at its minimum size, then back to normal.
    auto checkOtherSizes = [&](const std::string& view) {
        sub->showMaximized();
        check(view + "maximised");
        sub->showNormal();
        settle();
        sub->resize(sub->minimumSizeHint().expandedTo(sub->minimumSize()));
        check(view + "minimum size");
        sub->showNormal();
        settle();
    };
    check("default size");
    const QStringList round = Reachability::tabWalkProblems(m);
    EXPECT_TRUE(round.isEmpty()) << "Tab round:\n  " << round.join("\n  ").toStdString();
    checkOtherSizes("");

    // The harmonic views, as bars and as a grid.
    clickKey(m, "VHARM");
    ASSERT_TRUE(waitFor([&] { return m->engine().harmonicView(0).graph.hasPlots(); }));
    for (const char* presentation : {"bars", "grid"}) {
        if (std::string(presentation) == "grid")
            m->meterItem("mnuMeterHarmGrid")->trigger();
        sub->resize(900, 560);
        check(std::string("harmonics as ") + presentation);
        const QStringList harmRound = Reachability::tabWalkProblems(m);
        EXPECT_TRUE(harmRound.isEmpty()) << presentation << " Tab round:\n  " << harmRound.join("\n  ").toStdString();
        checkOtherSizes(std::string("harmonics as ") + presentation + ", ");
    }

    // The waveform view.
    clickKey(m, "WAVE");
    ASSERT_TRUE(waitFor([&] { return m->graph()->graph()->plots.size() == 12 && !m->engine().busy(); }));
    sub->resize(900, 560);
    check("waveforms");
    const QStringList waveRound = Reachability::tabWalkProblems(m);
    EXPECT_TRUE(waveRound.isEmpty()) << "waveforms Tab round:\n  " << waveRound.join("\n  ").toStdString();
    checkOtherSizes("waveforms, ");

    frmDataLog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.resize(d.sizeHint().expandedTo(d.size()));
    auto checkDialog = [&](const std::string& what) {
        settle();
        const QStringList problems = Reachability::problems(&d);
        EXPECT_TRUE(problems.isEmpty()) << "dialog, " << what << ":\n  " << problems.join("\n  ").toStdString();
    };
    checkDialog("default size");
    const QStringList dialogRound = Reachability::tabWalkProblems(&d);
    EXPECT_TRUE(dialogRound.isEmpty()) << "dialog Tab round:\n  " << dialogRound.join("\n  ").toStdString();
    d.showMaximized();
    checkDialog("maximised");
    d.showNormal();
    d.resize(d.minimumSize());
    checkDialog("minimum size");
}

// ---- harmonic views ------------------------------------------------------------------

// A view that needs a larger window grows it within the main window's area:
// a meter placed at the area's right and bottom edges moves back in.
TEST_F(MeterWindow, EachViewKeepsTheWindowInsideTheArea)
{
    frmKivMeter* m = nullptr;
    QMdiSubWindow* sub = nullptr;
    ASSERT_TRUE(activeMeter(m, sub));
    QWidget* area = sub->parentWidget();
    ASSERT_NE(area, nullptr);
    for (const char* view : {"VHARM", "AHARM", "WAVE", "VI"}) {
        SCOPED_TRACE(view);
        clickKey(m, "VI");
        sub->resize(sub->minimumSizeHint().expandedTo(sub->minimumSize()));
        sub->move(area->width() - sub->width(), area->height() - sub->height());
        settle();
        clickKey(m, view);
        ASSERT_TRUE(waitFor([&] { return !m->engine().busy(); }));
        settle();
        EXPECT_GE(sub->width(), sub->minimumSizeHint().width()) << "the window shows the whole view";
        if (sub->width() <= area->width() && sub->height() <= area->height()) {
            EXPECT_TRUE(area->rect().contains(sub->geometry()))
                << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height() << " in "
                << area->width() << "x" << area->height();
        }
    }
}

// The mouse: VHARM measures the volt harmonics and shows them as bars; a
// limits file picked from the list judges them; Grid shows the cells in
// their colours; the Pass/Fail key shows the whole spectrum; AHARM measures
// the amps.
TEST_F(MeterWindow, HarmonicViewsWithTheMouse)
{
    writeLimits("Strict", "Desc,Volts %Fund,Amps %Fund,Volts,Amps\r\nTHD,25,30,,\r\n3,25,25,7.5,2\r\n5,5,5,6,1.5\r\n"
                          "7,1,1,1,1\r\n");
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    playOnPhase1("harmonics 1:100, 3:18, 5:10");
    activate(m);
    ASSERT_TRUE(m->tlbMeter()->widgetForAction(m->toolButton("VHARM"))->isVisible());
    QStringList& s = watchSent();
    clickKey(m, "VHARM");
    ASSERT_TRUE(waitFor([&] { return m->engine().harmonicView(0).graph.hasPlots(); }));
    EXPECT_TRUE(s.contains(":MEAS:SPECT:VOLT1?;:MEAS:VOLT1?")) << s.join(" | ").toStdString();
    EXPECT_TRUE(s.contains(":MEAS:SPECT:VOLT3?;:MEAS:VOLT3?"));
    EXPECT_TRUE(m->toolButton("VHARM")->isChecked());
    EXPECT_FALSE(m->toolButton("VI")->isChecked());
    EXPECT_TRUE(m->windowTitle().startsWith("KIV Volt Harmonics - SIM::KIV-74 - ")) << m->windowTitle().toStdString();
    EXPECT_TRUE(m->graphHarm()->isVisible());
    EXPECT_FALSE(m->gridHarm()->isVisible());
    EXPECT_FALSE(m->gridVI()->isVisible());
    EXPECT_TRUE(m->fraBarOptions()->isVisible());
    EXPECT_EQ(m->lblMaxHarm()->text(), "Max Harmonic = 51");
    EXPECT_EQ(m->numHarm(0)->value(), 2);
    EXPECT_EQ(m->numHarm(1)->value(), 20);
    EXPECT_FALSE(m->cmdPass()->isVisible()) << "no limits file chosen";
    EXPECT_EQ(m->graphHarm()->graph()->amplMax, 20) << "the 1-2-5 step above the largest of harmonics 2 to 20";
    // The Meter menu offers the harmonic items now.
    EXPECT_TRUE(m->meterItem("mnuMeterHarmGrid")->isVisible());
    EXPECT_TRUE(m->meterItem("mnuMeterHarmBars")->isChecked());
    EXPECT_TRUE(m->meterItem("mnuMeterHarmFund")->isChecked());

    // The limits list, opened by the mouse, is read from the folder.
    QTest::mouseClick(m->cboLimits(), Qt::LeftButton);
    settle();
    ASSERT_EQ(m->cboLimits()->count(), 2);
    QTest::keyClick(m->cboLimits()->view(), Qt::Key_Down);
    QTest::keyClick(m->cboLimits()->view(), Qt::Key_Return);
    settle();
    EXPECT_EQ(GetSetting(SettingsSection(), "Limits File"), "Strict");
    ASSERT_TRUE(m->cmdPass()->isVisible());
    EXPECT_EQ(m->cmdPass()->text(), "Fail") << "harmonic 5 of phase A is 10 % against 5";
    const HarmonicPlot* failed = m->graphHarm()->graph()->plot("Failed");
    ASSERT_NE(failed, nullptr);
    EXPECT_NEAR(failed->y[3 * 5], 10, 0.2);
    EXPECT_EQ(failed->y[3 * 3], 0);

    // Grid from the Meter menu: the cells in their colours.
    m->meterItem("mnuMeterHarmGrid")->trigger();
    settle();
    EXPECT_TRUE(m->gridHarm()->isVisible());
    EXPECT_FALSE(m->graphHarm()->isVisible());
    EXPECT_FALSE(m->fraBarOptions()->isVisible());
    EXPECT_EQ(GetSetting(SettingsSection(), "Harmonic View"), "0");
    EXPECT_EQ(m->gridHarm()->horizontalHeaderItem(1)->text(), "Va Mag%Fund");
    EXPECT_EQ(m->gridHarm()->horizontalHeaderItem(7)->text(), "Volts %Fund");
    EXPECT_EQ(harmCell(m, 6, 7), "25");
    EXPECT_EQ(harmColor(m, 6, 1), QColor(0, 255, 0)) << "harmonic 3: 18 % within 25";
    EXPECT_EQ(harmColor(m, 8, 1), QColor(255, 0, 0)) << "harmonic 5: 10 % above 5";
    EXPECT_EQ(harmColor(m, 7, 1), QColor()) << "harmonic 4 has no limit";
    EXPECT_EQ(harmColor(m, 8, 3), QColor(0, 255, 0)) << "phase B plays a sine";
    // A right click over the grid: its five items.
    const QRect cellRect = m->gridHarm()->visualItemRect(m->gridHarm()->item(5, 1));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cellRect.center(),
                                m->gridHarm()->viewport()->mapToGlobal(cellRect.center()));
    QApplication::sendEvent(m->gridHarm()->viewport(), &menuEvent);
    settle();
    ASSERT_TRUE(waitFor([&] { return m->mnuHarm()->isVisible(); }, 10));
    EXPECT_EQ(visibleItems(m->mnuHarm()), QStringList({"&Grid", "&Bars", "-", "% &Fundamental", "Ab&solute"}));
    QTest::keyClick(m->mnuHarm(), Qt::Key_B);  // back to the bars
    settle();
    EXPECT_TRUE(m->graphHarm()->isVisible());

    // The Fail key shows every harmonic, and the amplitude axis follows.
    QTest::mouseClick(m->cmdPass(), Qt::LeftButton);
    settle();
    EXPECT_EQ(m->numHarm(0)->value(), 1);
    EXPECT_EQ(m->numHarm(1)->value(), 51);
    EXPECT_EQ(m->graphHarm()->graph()->harmMin, 0);
    EXPECT_EQ(m->graphHarm()->graph()->harmMax, 51);
    EXPECT_EQ(m->graphHarm()->graph()->amplMax, 100);

    // A right click over the graph: all nine items; Pan, then a drag pans.
    const QPoint mid = m->graphHarm()->plotArea().center().toPoint();
    QTest::mouseClick(m->graphHarm(), Qt::RightButton, {}, mid);
    ASSERT_TRUE(waitFor([&] { return m->mnuHarm()->isVisible(); }, 10));
    EXPECT_EQ(visibleItems(m->mnuHarm()).size(), 9);
    QTest::keyClick(m->mnuHarm(), Qt::Key_P);
    settle();
    EXPECT_TRUE(m->graphHarm()->panMode());
    const double before = m->graphHarm()->graph()->harmMin;
    QTest::mousePress(m->graphHarm(), Qt::LeftButton, {}, mid);
    QTest::mouseMove(m->graphHarm(), mid + QPoint(-60, 0));
    QTest::mouseRelease(m->graphHarm(), Qt::LeftButton, {}, mid + QPoint(-60, 0));
    settle();
    EXPECT_GT(m->graphHarm()->graph()->harmMin, before);
    // Default puts both axes back.
    m->graphHarm()->setFocus();
    QTest::keyClick(m->graphHarm(), Qt::Key_Menu);
    ASSERT_TRUE(waitFor([&] { return m->mnuHarm()->isVisible(); }, 10));
    QTest::keyClick(m->mnuHarm(), Qt::Key_D);
    settle();
    EXPECT_EQ(m->graphHarm()->graph()->harmMin, 0);
    EXPECT_EQ(m->graphHarm()->graph()->harmMax, 51);

    // AHARM measures the amps of every phase.
    s.clear();
    clickKey(m, "AHARM");
    ASSERT_TRUE(waitFor([&] { return m->engine().harmonicView(1).graph.hasPlots(); }));
    EXPECT_TRUE(s.contains(":MEAS:SPECT:CURR2?;:MEAS:CURR2?")) << s.join(" | ").toStdString();
    EXPECT_TRUE(m->windowTitle().startsWith("KIV Amp Harmonics - ")) << m->windowTitle().toStdString();
    EXPECT_EQ(m->graphHarm()->graph()->plots.first().name, "Ia");
    // Switching back to the volts measures nothing; REFRESH does.
    s.clear();
    clickKey(m, "VHARM");
    EXPECT_TRUE(s.filter("SPECT").isEmpty()) << s.join(" | ").toStdString();
    clickKey(m, "REFRESH");
    EXPECT_TRUE(s.contains(":MEAS:SPECT:VOLT1?;:MEAS:VOLT1?"));
    // And VI shows the volts-and-amps grid again, without a harmonic item.
    clickKey(m, "VI");
    EXPECT_TRUE(m->gridVI()->isVisible());
    EXPECT_FALSE(m->graphHarm()->isVisible());
    EXPECT_FALSE(m->fraLimits()->isVisible());
    EXPECT_FALSE(m->meterItem("mnuMeterHarmGrid")->isVisible());
    EXPECT_TRUE(m->windowTitle().startsWith("KIV Volts/Amps - ")) << m->windowTitle().toStdString();
}

// The keyboard alone: the Meter menu picks the volt harmonics and Absolute;
// the range fields take typed numbers; the menu key opens the graph's menu.
// The choices come back at the next start.
TEST_F(MeterWindow, HarmonicsWithTheKeyboardAlone)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    playOnPhase1("harmonics 1:100, 3:20");
    controller(":VOLT1 100");
    activate(m);
    QStringList& s = watchSent();
    menuKeys({Qt::ALT | Qt::Key_M, QKeyCombination(Qt::Key_H)});
    ASSERT_TRUE(waitFor([&] { return m->engine().harmonicView(0).graph.hasPlots(); }));
    EXPECT_TRUE(m->meterItem("mnuMeterVoltHarm")->isChecked());
    // Absolute: another view, measured as it is shown for the first time.
    s.clear();
    menuKeys({Qt::ALT | Qt::Key_M, QKeyCombination(Qt::Key_S)});
    ASSERT_TRUE(waitFor([&] { return m->engine().harmonicView(2).graph.hasPlots(); }));
    EXPECT_TRUE(s.contains(":MEAS:SPECT:VOLT1?;:MEAS:VOLT1?")) << "the large family asks percentages and RMS";
    EXPECT_EQ(m->engine().HarmonicViewIndex(), 2);
    EXPECT_EQ(GetSetting(SettingsSection(), "Harmonic Mode"), "0");
    EXPECT_EQ(m->graphHarm()->graph()->amplCaption, "Amplitude Absolute Volts");
    const double fundamental = m->engine().harmonicView(2).grid.cell(4, 1).toDouble();
    const double third = m->engine().harmonicView(2).grid.cell(6, 1).toDouble();
    EXPECT_NEAR(fundamental, 100 * 100 / std::sqrt(100.0 * 100 + 20 * 20), 0.2);
    EXPECT_NEAR(third, 100 * 20 / std::sqrt(100.0 * 100 + 20 * 20), 0.1);

    // Alt+T reaches "Thru" from the limits list too (which would take the
    // letter for a search): 10 and Return narrow the range.
    QTest::keyClick(m->graphHarm(), Qt::Key_L, Qt::AltModifier);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), m->cboLimits());
    QTest::keyClick(m->cboLimits(), Qt::Key_T, Qt::AltModifier);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), m->numHarm(1))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    QTest::keyClick(m->numHarm(1), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(m->numHarm(1), "10");
    QTest::keyClick(m->numHarm(1), Qt::Key_Return);
    settle();
    EXPECT_EQ(m->engine().harmonicRange().last, 10);
    EXPECT_EQ(m->graphHarm()->graph()->harmMax, 10);
    EXPECT_EQ(m->engine().harmonicView(0).graph.harmMax, 10) << "the range holds for every view";
    EXPECT_EQ(m->graphHarm()->graph()->amplMax, 20) << "the third's 19.6 V is the largest from 2 to 10";

    // The graph takes Tab; the menu key opens its menu; Escape closes it.
    m->graphHarm()->setFocus();
    QTest::keyClick(m->graphHarm(), Qt::Key_Menu);
    ASSERT_TRUE(waitFor([&] { return m->mnuHarm()->isVisible(); }, 10));
    EXPECT_EQ(visibleItems(m->mnuHarm()).size(), 9);
    QTest::keyClick(m->mnuHarm(), Qt::Key_G);
    settle();
    EXPECT_TRUE(m->gridHarm()->isVisible());
    EXPECT_EQ(GetSetting(SettingsSection(), "Harmonic View"), "0");

    // A new meter reads the choices back: grid, absolute.
    frmKivMeter again;
    EXPECT_TRUE(again.engine().harmGrid);
    EXPECT_TRUE(again.engine().harmAbs);
    EXPECT_FALSE(again.engine().harmFund);
}

// ---- the waveform view ------------------------------------------------------------------

namespace {

// A cycle of 512 samples of a sine of that peak, as a controller sends it.
QByteArray cycleReply(double peak)
{
    QStringList values;
    for (int k = 0; k < 512; ++k)
        values << QString::number(peak * std::sin(k * 2 * M_PI / 512), 'f', 2);
    return values.join(',').toLatin1() + "\n";
}

const QRegularExpression kReadout3(
    "^Degrees=\\d+\\.\\d\\d, Va=-?\\d+\\.\\d\\d, Vb=-?\\d+\\.\\d\\d, Vc=-?\\d+\\.\\d\\d, Ia=-?\\d+\\.\\d\\d, "
    "Ib=-?\\d+\\.\\d\\d, Ic=-?\\d+\\.\\d\\d$");

} // namespace

// The mouse: WAVE captures every phase of the three-phase demo controller;
// the graph's menu shows the cursor, which follows the pointer with its
// readout; a check box hides a trace everywhere; L-L shows the differences;
// Pan and Default; back to VI and again to WAVE without a new capture.
TEST_F(MeterWindow, WaveformsWithTheMouse)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    controller(":VOLT1 100;:VOLT2 110;:VOLT3 120;:OUTP 1");
    activate(m);
    ASSERT_TRUE(m->tlbMeter()->widgetForAction(m->toolButton("WAVE"))->isVisible());
    QStringList& s = watchSent();
    clickKey(m, "WAVE");
    ASSERT_TRUE(waitFor([&] { return m->windowTitle().startsWith("KIV Waveform - SIM::KIV-74 - "); }))
        << m->windowTitle().toStdString();
    EXPECT_EQ(s.filter(":FETCH:"), QStringList({":FETCH:VOLT1?", ":FETCH:CURR1?", ":FETCH:VOLT2?", ":FETCH:CURR2?",
                                                ":FETCH:VOLT3?", ":FETCH:CURR3?"}));
    EXPECT_TRUE(m->toolButton("WAVE")->isChecked());
    EXPECT_FALSE(m->toolButton("VI")->isChecked());
    EXPECT_TRUE(m->meterItem("mnuMeterWave")->isChecked());
    EXPECT_TRUE(m->graph()->isVisible());
    EXPECT_TRUE(m->fraWavePhase()->isVisible());
    EXPECT_FALSE(m->gridVI()->isVisible());
    EXPECT_FALSE(m->fraLimits()->isVisible());
    const TraceGraph& g = *m->graph()->graph();
    ASSERT_EQ(g.plots.size(), 12);
    EXPECT_EQ(g.volts.max, 200) << "a 170 V peak";
    EXPECT_EQ(g.plots[4].y.size(), 512);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(m->mnuMeterPhase(i)->isVisible()) << i;
        EXPECT_TRUE(m->ckbPhase(i)->isVisible()) << i;
        EXPECT_TRUE(g.plots[i].visible) << i;
        EXPECT_FALSE(g.plots[i + 6].visible) << i;
    }
    EXPECT_EQ(m->ckbPhase(3)->text(), "Amps Phase B");
    EXPECT_FALSE(g.cursorShown) << "no cursor setting yet";

    // The graph's menu from the right button: Cursor.
    const QPoint mid = m->graph()->plotArea().center().toPoint();
    QTest::mouseClick(m->graph(), Qt::RightButton, {}, mid);
    ASSERT_TRUE(waitFor([&] { return m->mnuWaveform()->isVisible(); }, 10));
    EXPECT_EQ(visibleItems(m->mnuWaveform()).replaceInStrings("&", ""),
              QStringList({"Default", "Zoom Rect", "Pan", "Cursor", "-", "Volts Phase A", "Amps Phase A",
                           "Volts Phase B", "Amps Phase B", "Volts Phase C", "Amps Phase C"}));
    QTest::keyClick(m->mnuWaveform(), Qt::Key_C);
    settle();
    EXPECT_TRUE(g.cursorShown);
    EXPECT_EQ(GetSetting(SettingsSection(), "Meter Cursor"), "True");

    // The cursor follows the pointer; the readout gives every trace there.
    QTest::mouseMove(m->graph(), m->graph()->pointOf(90, 0).toPoint());
    settle();
    EXPECT_NEAR(g.cursorX, 90, 2);
    EXPECT_TRUE(kReadout3.match(g.readout).hasMatch()) << g.readout.toStdString();
    const float va = g.readout.section("Va=", 1).section(',', 0, 0).toFloat();
    EXPECT_NEAR(std::abs(va), 100 * std::sqrt(2.0), 6) << "the peak of phase A at 90 degrees";

    // Unticking Amps Phase B in its box: the menus follow, both of its
    // plots hide, the readout loses it.
    QTest::mouseClick(m->ckbPhase(3), Qt::LeftButton);
    settle();
    EXPECT_FALSE(m->mnuMeterPhase(3)->isChecked());
    EXPECT_FALSE(m->mnuWave(3)->isChecked());
    EXPECT_FALSE(m->ckbPhase(3)->isChecked());
    EXPECT_FALSE(m->PlotVisible(3));
    EXPECT_FALSE(g.plots[3].visible);
    EXPECT_FALSE(g.plots[9].visible);
    EXPECT_FALSE(g.readout.contains("Ib=")) << g.readout.toStdString();
    EXPECT_TRUE(g.readout.contains("Ic=")) << g.readout.toStdString();

    // L-L: the line-to-line captions and traces, the volts rescaled.
    QTest::mouseClick(m->optLine(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(m->ckbPhase(0)->text(), "Volts Phase A-B");
    EXPECT_EQ(m->mnuMeterPhase(5)->text().remove('&'), "Amps Phase C-A");
    EXPECT_EQ(m->mnuWave(2)->text().remove('&'), "Volts Phase B-C");
    EXPECT_TRUE(g.plots[6].visible);
    EXPECT_FALSE(g.plots[0].visible);
    EXPECT_FALSE(g.plots[9].visible) << "amps B-C stays unticked";
    EXPECT_EQ(g.volts.max, 500) << "about 300 V between the phases";
    EXPECT_TRUE(g.readout.contains(", Va-b=")) << g.readout.toStdString();

    // Pan, a drag, then Default puts the ranges back.
    QTest::mouseClick(m->graph(), Qt::RightButton, {}, mid);
    ASSERT_TRUE(waitFor([&] { return m->mnuWaveform()->isVisible(); }, 10));
    QTest::keyClick(m->mnuWaveform(), Qt::Key_P);
    settle();
    EXPECT_TRUE(m->graph()->panMode());
    QTest::mousePress(m->graph(), Qt::LeftButton, {}, mid);
    QTest::mouseMove(m->graph(), mid + QPoint(-80, 30));
    QTest::mouseRelease(m->graph(), Qt::LeftButton, {}, mid + QPoint(-80, 30));
    settle();
    EXPECT_GT(g.phase.min, 0);
    EXPECT_GT(g.volts.max, 500);
    QTest::mouseClick(m->graph(), Qt::RightButton, {}, mid);
    ASSERT_TRUE(waitFor([&] { return m->mnuWaveform()->isVisible(); }, 10));
    QTest::keyClick(m->mnuWaveform(), Qt::Key_D);
    settle();
    EXPECT_EQ(g.phase.min, 0);
    EXPECT_EQ(g.phase.max, 360);
    EXPECT_EQ(g.volts.max, 500);
    // Zoom Rect: a dragged rectangle becomes the ranges.
    QTest::mouseClick(m->graph(), Qt::RightButton, {}, mid);
    ASSERT_TRUE(waitFor([&] { return m->mnuWaveform()->isVisible(); }, 10));
    QTest::keyClick(m->mnuWaveform(), Qt::Key_Z);
    settle();
    EXPECT_FALSE(m->graph()->panMode());
    QTest::mousePress(m->graph(), Qt::LeftButton, {}, m->graph()->pointOf(90, 200).toPoint());
    QTest::mouseMove(m->graph(), m->graph()->pointOf(180, -200).toPoint());
    QTest::mouseRelease(m->graph(), Qt::LeftButton, {}, m->graph()->pointOf(180, -200).toPoint());
    settle();
    EXPECT_NEAR(g.phase.min, 90, 2);
    EXPECT_NEAR(g.phase.max, 180, 2);
    EXPECT_NEAR(g.volts.max, 200, 5);

    // VI hides the view and the trace items; WAVE shows the same capture
    // again without asking; REFRESH captures anew.
    clickKey(m, "VI");
    EXPECT_FALSE(m->graph()->isVisible());
    EXPECT_FALSE(m->fraWavePhase()->isVisible());
    EXPECT_FALSE(m->mnuMeterPhase(0)->isVisible());
    EXPECT_TRUE(m->gridVI()->isVisible());
    EXPECT_TRUE(m->windowTitle().startsWith("KIV Volts/Amps - ")) << m->windowTitle().toStdString();
    s.clear();
    clickKey(m, "WAVE");
    EXPECT_TRUE(s.filter(":FETCH:").isEmpty()) << s.join(" | ").toStdString();
    EXPECT_TRUE(m->windowTitle().startsWith("KIV Waveform - SIM::KIV-74 - ")) << m->windowTitle().toStdString();
    clickKey(m, "REFRESH");
    ASSERT_TRUE(waitFor([&] { return s.filter(":FETCH:").size() == 6 && !m->engine().busy(); }));
}

// The keyboard alone: the Meter menu picks Waveforms; the menu key opens the
// graph's menu; the arrows move the cursor; Tab and Space reach the trace
// boxes; Alt+L picks line-to-line; F5 captures again.
TEST_F(MeterWindow, WaveformsWithTheKeyboardAlone)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    controller(":OUTP 1");
    activate(m);
    QStringList& s = watchSent();
    menuKeys({Qt::ALT | Qt::Key_M, QKeyCombination(Qt::Key_W)});
    ASSERT_TRUE(waitFor([&] { return m->windowTitle().startsWith("KIV Waveform - SIM::KIV-74 - "); }))
        << m->windowTitle().toStdString();
    EXPECT_EQ(s.filter(":FETCH:").size(), 6);
    ASSERT_EQ(QApplication::focusWidget(), m->graph()) << "the keyboard is on the graph";

    QTest::keyClick(m->graph(), Qt::Key_Menu);
    ASSERT_TRUE(waitFor([&] { return m->mnuWaveform()->isVisible(); }, 10));
    QTest::keyClick(m->mnuWaveform(), Qt::Key_C);
    settle();
    const TraceGraph& g = *m->graph()->graph();
    EXPECT_TRUE(g.cursorShown);
    QTest::keyClick(m->graph(), Qt::Key_Right);
    QTest::keyClick(m->graph(), Qt::Key_Right, Qt::ShiftModifier);
    settle();
    EXPECT_DOUBLE_EQ(g.cursorX, 11 * 360.0 / 512);
    EXPECT_TRUE(g.readout.startsWith("Degrees=7.73, Va=")) << g.readout.toStdString();
    QTest::keyClick(m->graph(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(m->graph(), Qt::Key_Left, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(g.cursorX, 0) << "the cursor stops at 0";

    // Tab to the box of Volts Phase C; Space unticks it. (The offscreen
    // platform does not hand the activation back after a popup closes.)
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    activate(m);
    m->graph()->setFocus();
    for (int k = 0; k < 30 && QApplication::focusWidget() != m->ckbPhase(4); ++k)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), m->ckbPhase(4));
    QTest::keyClick(m->ckbPhase(4), Qt::Key_Space);
    settle();
    EXPECT_FALSE(m->mnuMeterPhase(4)->isChecked());
    EXPECT_FALSE(m->mnuWave(4)->isChecked());
    EXPECT_FALSE(g.plots[4].visible);
    EXPECT_FALSE(g.readout.contains("Vc=")) << g.readout.toStdString();

    // Alt+L: line to line.
    QTest::keyClick(m->ckbPhase(4), Qt::Key_L, Qt::AltModifier);
    settle();
    EXPECT_TRUE(m->optLine(1)->isChecked());
    EXPECT_EQ(m->mnuMeterPhase(0)->text().remove('&'), "Volts Phase A-B");
    EXPECT_TRUE(g.plots[6].visible);
    EXPECT_FALSE(g.plots[10].visible) << "volts C-A follows the unticked item";

    // F5 captures again.
    s.clear();
    QTest::keyClick(m->graph(), Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return s.filter(":FETCH:").size() == 6 && !m->engine().busy(); }));

    // A new meter starts with the cursor shown.
    frmKivMeter again;
    again.Init(nullptr, "KIV-74", true, QString(), nullptr, 0);
    EXPECT_TRUE(again.graph()->graph()->cursorShown);
}

// A single-phase controller on the network that goes silent, then answers,
// then sends a garbled reply: the wait ends with Escape, each failure is
// reported once, what was drawn stays and the caption keeps the last whole
// capture; the link stays in step for the next capture.
TEST(MeterWaveformController, SinglePhaseSilentAndGarbled)
{
    std::atomic<int> amps{0};  // 0 silent, 1 answers, 2 garbled
    const QByteArray volts = cycleReply(170);
    const QByteArray current = cycleReply(2);
    LoopbackScpiServer server([&](const QByteArray& line) -> LoopbackScpiServer::Action {
        if (line.startsWith(":PROG:NAME 0;:PROG:DEF?"))
            return {"FORM,1,COUPL,DIRECT\n"};
        if (line.startsWith(":FETCH:VOLT1?"))
            return {volts};
        if (line.startsWith(":FETCH:CURR1?")) {
            if (amps == 0)
                return {};
            return {amps == 1 ? current : QByteArray("1,2,#@!,4\n")};
        }
        if (line.startsWith("*OPC?"))
            return {"1\n"};
        return {"0\n"};
    });
    NetworkMeter net("meter-wave-net", server.port());
    frmKivMeter* m = net.m;
    ASSERT_TRUE(net.exposed);
    QSignalSpy errors(&m->engine(), &MeterEngine::Error);
    const QString base = "KIV Waveform - " + net.kiv.ResourceName();

    // The user presses Escape while the amps are awaited.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!m->exchangeWait()->waiting() || !m->exchangeWait()->text()->text().contains("CURR1"))
            return;
        user.stop();
        QTest::keyClick(m->graph(), Qt::Key_Escape);
    });
    user.start(20);
    QTest::mouseClick(m->tlbMeter()->widgetForAction(m->toolButton("WAVE")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return errors.count() == 1 && !m->engine().busy(); }));
    const TraceGraph& g = *m->graph()->graph();
    EXPECT_EQ(g.plots[0].y.size(), 512) << "the volts drawn before the failure stay";
    EXPECT_NEAR(g.plots[0].y[128], 170, 0.01);
    EXPECT_EQ(m->windowTitle(), base) << "no time stamp";
    EXPECT_TRUE(m->toolButton("REFRESH")->isEnabled());
    // Single phase: two items, no line choice.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m->ckbPhase(i)->isVisible(), i < 2) << i;
        EXPECT_EQ(m->mnuWave(i)->isVisible(), i < 2) << i;
        EXPECT_EQ(m->mnuMeterPhase(i)->isVisible(), i < 2) << i;
    }
    EXPECT_EQ(m->ckbPhase(0)->text(), "Volts Phase 1");
    EXPECT_EQ(m->mnuWave(1)->text().remove('&'), "Amps Phase 1");
    EXPECT_FALSE(m->optLine(0)->isVisible());
    EXPECT_FALSE(m->optLine(1)->isVisible());

    // The controller answers now.
    amps = 1;
    QTest::mouseClick(m->tlbMeter()->widgetForAction(m->toolButton("REFRESH")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return m->windowTitle().startsWith(base + " - ") && !m->engine().busy(); }))
        << m->windowTitle().toStdString();
    EXPECT_EQ(errors.count(), 1);
    EXPECT_NEAR(g.plots[1].y[128], 2, 0.01);
    EXPECT_EQ(g.amps.max, 2);
    const QString stamped = m->windowTitle();

    // A garbled reply.
    amps = 2;
    QTest::mouseClick(m->tlbMeter()->widgetForAction(m->toolButton("REFRESH")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return errors.count() == 2 && !m->engine().busy(); }));
    EXPECT_TRUE(errors.last()[0].toString().contains("#@!")) << errors.last()[0].toString().toStdString();
    EXPECT_EQ(m->windowTitle(), stamped);
    EXPECT_EQ(g.plots[1].y, QVector<float>(512, 0.0f)) << "none of the garbled reply is drawn";

    amps = 1;
    QTest::mouseClick(m->tlbMeter()->widgetForAction(m->toolButton("REFRESH")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return g.plots[1].y.size() == 512 && !m->engine().busy(); }));
    EXPECT_EQ(errors.count(), 2);
    QStringList fetched;
    for (const QByteArray& l : server.lines())
        if (l.startsWith(":FETCH"))
            fetched << QString::fromLatin1(l);
    EXPECT_EQ(fetched.filter("VOLT2").size() + fetched.filter("CURR2").size() + fetched.filter("3?").size(), 0)
        << "single phase: phase 1 only";
}

// ---- meter data files -------------------------------------------------------------------

// File > Export... writes the view on screen; Import... brings a file back
// into it: the VI grid and the waveforms, by the keyboard through the main
// window's menu bar. A file of the other kind is refused and changes
// nothing.
TEST_F(MeterWindow, ExportAndImportTheViewOnScreen)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    controller(":VOLT1 100;:VOLT2 110;:VOLT3 120;:OUTP 1");
    activate(m);
    clickKey(m, "REFRESH");
    const QString dir = AppInfo::programPath("Meter Data");
    QDir().mkpath(dir);

    dialogs.answerFile(dir + "/vi.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_E)});
    QStringList lines = fileLines(dir + "/vi.csv");
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "Source,Type,Date/Time");
    EXPECT_TRUE(lines[1].startsWith("KIV Volts/Amps,Grid,")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Function,Phase A,Phase B,Phase C");
    EXPECT_TRUE(lines[4].startsWith("Vrms(L-N),100.000,110.000,120.000")) << lines[4].toStdString();
    EXPECT_EQ(dialogs.prompts("save").back().title, "Export Metered VI Data To:");
    EXPECT_EQ(GetSetting(SettingsSection(), "Meter Data Path"), QDir::toNativeSeparators(dir));

    controller(":VOLT1 90");
    clickKey(m, "REFRESH");
    ASSERT_EQ(cell(m, 1, 1), "90.000");
    dialogs.answerFile(dir + "/vi.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_I)});
    EXPECT_EQ(cell(m, 1, 1), "100.000");
    EXPECT_EQ(cell(m, 1, 3), "120.000");
    EXPECT_TRUE(m->windowTitle().startsWith("vi.csv - ")) << m->windowTitle().toStdString();

    // The waveforms.
    clickKey(m, "WAVE");
    ASSERT_TRUE(waitFor([&] { return m->graph()->graph()->plots.size() == 12 && !m->engine().busy(); }));
    const QVector<float> voltsB = m->graphData(2);
    // A name typed without its ending gets ".csv".
    dialogs.answerFile(dir + "/wave");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_E)});
    EXPECT_EQ(dialogs.prompts("save").back().title, "Export Graph To:");
    EXPECT_FALSE(QFile::exists(dir + "/wave"));
    lines = fileLines(dir + "/wave.csv");
    ASSERT_EQ(lines.size(), 9 + 512);
    EXPECT_EQ(lines.mid(2, 3), QStringList({"", "Axes,Scale", "Volts,200"}));
    EXPECT_TRUE(lines[5].startsWith("Amps,")) << lines[5].toStdString();
    EXPECT_EQ(lines.mid(6, 3), QStringList({"Degrees,360", "",
                                            "Degrees,Volts Phase A,Amps Phase A,Volts Phase B,Amps Phase B,"
                                            "Volts Phase C,Amps Phase C"}));
    EXPECT_TRUE(lines[10].startsWith("0.703125,")) << lines[10].toStdString();

    // A Grid file is no waveform: refused, the view unchanged.
    dialogs.answerFile(dir + "/vi.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_I)});
    ASSERT_FALSE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(dialogs.prompts("msgbox").back().title, "Error");
    EXPECT_EQ(dialogs.prompts("msgbox").back().text,
              "Unable to open \"vi.csv\". Make sure this file is not currently in use.\r\nWrong file format");
    EXPECT_EQ(m->graphData(2), voltsB);

    // Another capture, then the file again: its traces, the differences
    // derived again.
    controller(":VOLT2 50");
    clickKey(m, "REFRESH");
    ASSERT_TRUE(waitFor([&] { return !m->engine().busy(); }));
    ASSERT_NE(m->graphData(2), voltsB);
    dialogs.answerFile(dir + "/wave.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_I)});
    EXPECT_EQ(m->graphData(2), voltsB);
    const QVector<float> a = m->graphData(0), ab = m->graphData(6);
    ASSERT_EQ(ab.size(), 512);
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(ab[k], a[k] - voltsB[k]) << k;
    EXPECT_EQ(m->engine().mForm, 3);
    EXPECT_DOUBLE_EQ(m->engine().wave().mDegreesPerSample, 360.0 / 511);
    EXPECT_TRUE(m->windowTitle().startsWith("wave.csv - ")) << m->windowTitle().toStdString();
}

// ---- printing -----------------------------------------------------------------------------

// File > Print... and the main toolbar's Print print the view on screen: the
// VI grid as a table, the harmonic bars with the bars above their limits in
// red, the harmonic grid as a table, the waveforms of the line choice on
// screen. A cancelled dialog prints nothing and says nothing; a printer
// without any of the usual fonts ends in one "Printing Error" box.
TEST_F(MeterWindow, PrintsTheViewOnScreen)
{
    writeLimits("Strict", "Desc,Volts %Fund,Amps %Fund,Volts,Amps\r\nTHD,25,30,,\r\n3,25,25,7.5,2\r\n5,5,5,6,1.5\r\n");
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    controller(":VOLT1 100;:VOLT2 110;:VOLT3 120");
    playOnPhase1("harmonics 1:100, 3:18, 5:10");
    activate(m);
    clickKey(m, "REFRESH");
    ScriptedPrintDialog printer;
    const QString dir = folder + "/printed";
    QDir().mkpath(dir);
    QAction* print = main->tlbButton("Print");
    EXPECT_TRUE(print->isVisible());
    EXPECT_TRUE(print->isEnabled());

    // Cancelled: nothing printed, nothing said.
    printer.answer(std::nullopt);
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
    ASSERT_EQ(printer.shown().size(), 1u);
    EXPECT_EQ(printer.shown()[0], m->windowTitle());
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // The VI grid from the main toolbar: the caption once, the cells.
    printer.answer(dir + "/vi.pdf");
    QTest::mouseClick(main->tlbMDI->widgetForAction(print), Qt::LeftButton);
    settle();
    QString text = pdfText(dir + "/vi.pdf");
    EXPECT_EQ(text.count('\f'), 1) << "one page";
    EXPECT_EQ(text.count(m->windowTitle()), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Function +Phase A +Phase B +Phase C"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Vrms\\(L-N\\) +100\\.000 +110\\.000 +120\\.000")))
        << text.toStdString();
    EXPECT_TRUE(print->isEnabled()) << "enabled again after the print";

    // The harmonic bars against the limits file: harmonic 5 of phase A is
    // above its limit and prints red; without a limits file nothing is red.
    clickKey(m, "VHARM");
    ASSERT_TRUE(waitFor([&] { return m->engine().harmonicView(0).graph.hasPlots() && !m->engine().busy(); }));
    ASSERT_TRUE(m->graphHarm()->isVisible());
    struct Case {
        int limitsEntry;
        bool red;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        m->cboLimits()->setFocus();
        QTest::keyClick(m->cboLimits(), c.limitsEntry ? Qt::Key_End : Qt::Key_Home);
        settle();
        ASSERT_EQ(m->cboLimits()->currentIndex(), c.limitsEntry);
        const QString pdf = dir + QString("/bars%1.pdf").arg(c.limitsEntry);
        printer.answer(pdf);
        menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
        text = pdfText(pdf);
        EXPECT_EQ(text.count(m->windowTitle()), 1) << text.toStdString();
        EXPECT_TRUE(text.contains("Va THD=")) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(" 2 +3 +4 +5 +6 .* 20")));
        EXPECT_TRUE(text.contains("Va, Vb, Vc Harmonic ")) << text.toStdString();
        EXPECT_EQ(text.contains("Limits: Volts %Fund"), c.red) << text.toStdString();
        const int red = redPixels(pdf);
        ASSERT_GE(red, 0);
        EXPECT_EQ(red > 0, c.red) << red;
    }

    // The harmonic grid: a table of every row.
    m->meterItem("mnuMeterHarmGrid")->trigger();
    settle();
    ASSERT_TRUE(m->gridHarm()->isVisible());
    printer.answer(dir + "/grid.pdf");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
    text = pdfText(dir + "/grid.pdf");
    EXPECT_TRUE(text.contains(QRegularExpression("Va Mag%Fund +Va Phase"))) << text.toStdString();
    const HarmonicGrid& g = m->engine().harmonicView(0).grid;
    EXPECT_TRUE(text.contains(QRegularExpression("\\b5 +" + QRegularExpression::escape(g.cell(8, 1)) + " +" +
                                                 QRegularExpression::escape(g.cell(8, 2)))))
        << g.cell(8, 1).toStdString() << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\\b51 +" + QRegularExpression::escape(g.cell(54, 1)))));

    // The waveforms: the phase traces, then the line-to-line ones.
    clickKey(m, "WAVE");
    ASSERT_TRUE(waitFor([&] { return m->graph()->graph()->plots.size() == 12 && !m->engine().busy(); }));
    printer.answer(dir + "/wave.pdf");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
    text = pdfText(dir + "/wave.pdf");
    EXPECT_EQ(text.count('\f'), 1);
    EXPECT_TRUE(text.contains(QRegularExpression("\\b200\\.0\\b"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("-200\\.0\\b")));
    EXPECT_TRUE(text.contains(QRegularExpression("\\b0 +90 +180 +270 +360\\b")));
    EXPECT_TRUE(text.contains(QRegularExpression("Volts +Degrees +Amps")));
    EXPECT_TRUE(text.contains("Volts Phase A")) << text.toStdString();
    EXPECT_FALSE(text.contains("A-B"));
    QTest::mouseClick(m->optLine(1), Qt::LeftButton);
    settle();
    printer.answer(dir + "/wave-ll.pdf");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
    text = pdfText(dir + "/wave-ll.pdf");
    EXPECT_TRUE(text.contains("Volts Phase A-B")) << text.toStdString();
    EXPECT_TRUE(text.contains("Amps Phase C-A"));
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // A printer with none of the usual fonts.
    PrinterPage::setFontListOverride(QStringList{"Nothing Usual"});
    printer.answer(dir + "/nofont.pdf");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
    PrinterPage::setFontListOverride(std::nullopt);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Printing Error");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].style & vbCritical, vbCritical);
    EXPECT_EQ(printer.shown().size(), 8u);
}

// Import into the harmonic view on screen: its own export comes back after
// another reading, with the form of its columns and its bars; a one-phase
// file of 130 harmonics takes the form from its "AB" heading and prints on
// more than one page. A Grid file larger than the VI grid makes the grid as
// large as the file until the next reading.
TEST_F(MeterWindow, ImportsIntoTheHarmonicViewAndTheViGridTakesTheFilesSize)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    playOnPhase1("harmonics 1:100, 3:18, 5:10");
    activate(m);
    clickKey(m, "VHARM");
    ASSERT_TRUE(waitFor([&] { return m->engine().harmonicView(0).graph.hasPlots() && !m->engine().busy(); }));
    const QString dir = AppInfo::programPath("Meter Data");
    QDir().mkpath(dir);
    const QString third = m->engine().harmonicView(0).grid.cell(6, 1);
    ASSERT_TRUE(third.startsWith("17.") || third.startsWith("18.")) << third.toStdString();

    dialogs.answerFile(dir + "/harm.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_E)});
    EXPECT_EQ(dialogs.prompts("save").back().title, "Export Metered Volt % Harmonics Data To:");
    const QStringList lines = fileLines(dir + "/harm.csv");
    ASSERT_EQ(lines.size(), 3 + 55);
    EXPECT_TRUE(lines[1].startsWith("KIV Volt Harmonics,Grid,")) << lines[1].toStdString();

    playOnPhase1("harmonics 1:100, 3:4");
    clickKey(m, "REFRESH");
    ASSERT_TRUE(waitFor([&] { return !m->engine().busy(); }));
    ASSERT_NE(m->engine().harmonicView(0).grid.cell(6, 1), third);
    dialogs.answerFile(dir + "/harm.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_I)});
    EXPECT_EQ(dialogs.prompts("open").back().title, "Import Metered Data From:");
    const HarmonicGraph* bars = m->graphHarm()->graph();
    EXPECT_EQ(m->engine().harmonicView(0).grid.cell(6, 1), third);
    EXPECT_EQ(m->engine().mForm, 3);
    ASSERT_GE(bars->plots.size(), 3);
    EXPECT_EQ(bars->plots[2].name, "Vc");
    EXPECT_FLOAT_EQ(bars->plots[0].y[3 * 3], third.toFloat()) << "the bars are drawn from the file";
    EXPECT_TRUE(m->windowTitle().startsWith("harm.csv - ")) << m->windowTitle().toStdString();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // One phase, 130 harmonics, in the grid.
    {
        QFile f(dir + "/long.csv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Source,Type,Date/Time\r\nKIV Volt Harmonics,Grid,1/2/2026 3:04:05 PM\r\n\r\n"
                "Harmonic,Vab Mag%Fund,Vab Phase,No Limits\r\nTHD,1.5,,\r\nOHD,1,,\r\nEHD,0.5,,\r\n");
        for (int h = 1; h <= 130; ++h)
            f.write(QString("%1,%2,0,\r\n").arg(h).arg(h == 1 ? 100 : 200.0 / h, 0, 'f', 3).toLatin1());
    }
    m->meterItem("mnuMeterHarmGrid")->trigger();
    settle();
    dialogs.answerFile(dir + "/long.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_I)});
    EXPECT_EQ(m->engine().mForm, 2);
    EXPECT_EQ(m->gridHarm()->columnCount(), 4);
    EXPECT_EQ(m->gridHarm()->rowCount(), 133);
    EXPECT_EQ(harmCell(m, 133, 1), "1.538");
    EXPECT_EQ(m->windowTitle(), "long.csv - 1/2/2026 3:04:05 PM");
    EXPECT_NE(m->engine().harmonicView(0).graph.plot("Vab"), nullptr);
    EXPECT_EQ(m->engine().harmonicView(0).graph.plot("Vb"), nullptr);
    ScriptedPrintDialog printer;
    printer.answer(dir + "/long.pdf");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
    const QString text = pdfText(dir + "/long.pdf");
    EXPECT_GE(text.count('\f'), 2) << "more than one page";
    EXPECT_EQ(text.count(m->windowTitle()), 1) << "the title on the first page only";
    const QString second = text.section('\f', 1, 1);
    EXPECT_TRUE(second.trimmed().contains(QRegularExpression("^\\d+ +\\d"))) << second.left(200).toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\\b130 +1\\.538 +0\\b")));

    // A Grid file of 13 rows and 6 columns in the VI view.
    {
        QFile f(dir + "/wide.csv");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Source,Type,Date/Time\r\nKIV Volts/Amps,Grid,1/2/2026 3:04:05 PM\r\n\r\n");
        for (int r = 0; r < 13; ++r)
            f.write(QString("r%1,a,b,c,d,e%1\r\n").arg(r).toLatin1());
    }
    clickKey(m, "VI");
    ASSERT_TRUE(waitFor([&] { return !m->engine().busy(); }));
    dialogs.answerFile(dir + "/wide.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_I)});
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(m->gridVI()->columnCount(), 6);
    EXPECT_EQ(m->gridVI()->rowCount(), 12);
    EXPECT_EQ(m->gridVI()->horizontalHeaderItem(5)->text(), "e0");
    EXPECT_EQ(cell(m, 12, 5), "e12");
    for (int r = 0; r < 12; ++r)
        EXPECT_FALSE(m->gridVI()->isRowHidden(r)) << r;
    // Exported again, it is the same file.
    dialogs.answerFile(dir + "/wide2.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_E)});
    EXPECT_EQ(fileLines(dir + "/wide2.csv"), fileLines(dir + "/wide.csv"));
    // The next reading lays the grid out again.
    clickKey(m, "REFRESH");
    ASSERT_TRUE(waitFor([&] { return !m->engine().busy(); }));
    EXPECT_EQ(m->gridVI()->columnCount(), 4);
    EXPECT_EQ(m->gridVI()->rowCount(), 10);
    EXPECT_EQ(m->gridVI()->horizontalHeaderItem(1)->text(), "Phase A");
    EXPECT_EQ(cell(m, 1, 0), "Vrms(L-N)");
    EXPECT_EQ(cell(m, 1, 2), "120.000");
}

// A single-phase capture goes to a file with its two traces and comes back
// single phase after a three-phase capture: two trace items, the
// line-to-line traces derived again; printed, the page names the two.
TEST_F(MeterWindow, ASinglePhaseWaveformFileComesBackSinglePhase)
{
    frmKivMeter* m = connectSession();
    ASSERT_NE(m, nullptr);
    controller(":PROG:NAME 0;:FORM 1;:OUTP 1");
    activate(m);
    clickKey(m, "WAVE");
    ASSERT_TRUE(waitFor([&] { return m->graph()->graph()->plots.size() == 12 && !m->engine().busy(); }));
    ASSERT_EQ(m->engine().mForm, 1);
    const QVector<float> volts = m->graphData(0), amps = m->graphData(1);
    const QString dir = AppInfo::programPath("Meter Data");
    QDir().mkpath(dir);
    dialogs.answerFile(dir + "/single.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_E)});
    const QStringList lines = fileLines(dir + "/single.csv");
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[8], "Degrees,Volts Phase 1,Amps Phase 1");

    controller(":PROG:NAME 0;:FORM 3");
    clickKey(m, "REFRESH");
    ASSERT_TRUE(waitFor([&] { return m->engine().mForm == 3 && !m->engine().busy(); }));
    ASSERT_TRUE(m->ckbPhase(5)->isVisible());
    dialogs.answerFile(dir + "/single.csv");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_I)});
    EXPECT_EQ(m->engine().mForm, 1);
    EXPECT_EQ(m->graphData(0), volts);
    EXPECT_EQ(m->graphData(1), amps);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m->ckbPhase(i)->isVisible(), i < 2) << i;
    EXPECT_EQ(m->ckbPhase(0)->text(), "Volts Phase 1");
    const QVector<float> ab = m->graphData(6), b = m->graphData(2);
    ASSERT_EQ(ab.size(), volts.size());
    for (int k = 0; k < ab.size(); ++k)
        ASSERT_EQ(ab[k], volts[k] - b[k]) << k;

    ScriptedPrintDialog printer;
    printer.answer(dir + "/single.pdf");
    menuKeys({Qt::ALT | Qt::Key_F, QKeyCombination(Qt::Key_P)});
    const QString text = pdfText(dir + "/single.pdf");
    EXPECT_TRUE(text.contains(QRegularExpression("Volts Phase 1 +Amps Phase 1"))) << text.toStdString();
    EXPECT_FALSE(text.contains("Phase B"));
    EXPECT_TRUE(text.contains(m->windowTitle())) << "the imported file's caption";
    EXPECT_TRUE(m->windowTitle().startsWith("single.csv - "));
}
