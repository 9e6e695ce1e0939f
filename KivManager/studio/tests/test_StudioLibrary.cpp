// The Studio's waveform library as a user meets it on the demo controller:
// its rows show the controller's waveforms, and a waveform file imported
// into a row reaches the controller and the reference database.
#include "PopupKeys.h"
#include "AppInfo.h"
#include "ProgramCrc.h"
#include "ScriptedDialogService.h"
#include "SessionReads.h"
#include "StudioTestSupport.h"
#include "StudioUserPath.h"
#include "TestEnv.h"
#include "WireTranscript.h"
#include "WaveformCheck.h"
#include "WaveformDb.h"
#include "WaveformFile.h"
#include "WaveformGraph.h"
#include "WaveformExchanges.h"
#include "clsKiv.h"
#include "frmViewEdit.h"
#include "frmWaves.h"
#include "SessionParts.h"
#include "Twips.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include "KeyedStatusBar.h"
#include "ShownControls.h"
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QAbstractItemView>
#include <QPainter>
#include "UiHelpers.h"
#include "WaveformPreview.h"
#include <cmath>
#include <functional>

const char* testPluginServing();

namespace {
class StudioLibrary : public StudioTest {
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        s = open();
        ASSERT_TRUE(s);
        s->show();
        s->cmdConnect_Click();
        ASSERT_TRUE(s->engine().connected());
        // The Studio's toolbar button opens the library.
        QAction* button = s->tlbMain->findChild<QAction*>(QStringLiteral("WAVE_EDIT"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(s->tlbMain->widgetForAction(button), Qt::LeftButton);
        waves = dynamic_cast<frmWaves*>(s->mOwned.library->window());
        ASSERT_NE(waves, nullptr);
        ASSERT_TRUE(waves->isVisible());
    }
    // The CRC of the controller's waveform n.
    std::optional<qint16> controllerCrc(int n)
    {
        SessionLink* kiv = s->engine().link();
        kiv->Wr(QStringLiteral(":PROG:WFCRC?"));
        return ParseWaveformCrcs(kiv->Rd(), s->engine().identity().mMaxWaveforms).at(size_t(n - 1));
    }
    void importInto(int n, const std::vector<float>& samples, const QString& title)
    {
        const QString path = TestEnv::freshFolder("studio-lib") + "/" + title + ".wfd";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WaveformFile::dataFileText({QList<float>(samples.begin(), samples.end()), title, "", "", QDateTime()}));
        f.close();
        // The row scrolled into view, as a user brings it there.
        waves->tblWave->scrollTo(waves->tblWave->model()->index(n - 1, 1));
        const QRect cell = waves->tblWave->visualRect(waves->tblWave->model()->index(n - 1, 1));
        QTest::mouseClick(waves->tblWave->viewport(), Qt::LeftButton, {}, cell.center());
        dialogs.answerFile(path, 1);
        QTest::mouseClick(waves->toolBar->widgetForAction(waves->actImport), Qt::LeftButton);
    }
    static qint16 crcOf(const std::vector<float>& w) { return CalcWaveformCRC(std::span<const float>(w.data(), w.size())); }
    // From here on every text the controller receives is kept in `sent`.
    void record()
    {
        sent.clear();
        QObject::connect(s->engine().reader(), &SessionReader::SentString, &recording,
                         [this](const QString& t) { sent << t; });
    }
    static QString wire(const char* name) { return QStringLiteral("KivManager/studio/tests/wire/%1.txt").arg(name); }
    bool outputKeyOn() { return s->tlbButton(QStringLiteral("OUTPUT"))->isChecked(); }

    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    frmWaves* waves = nullptr;
    QStringList sent;
    QObject recording;
};

std::vector<float> triangle()
{
    std::vector<float> w(1024);
    for (int i = 0; i < 1024; ++i) {
        const int k = i % 1024;
        const float v = k < 256 ? k / 2.56f : k < 768 ? 100.0f - (k - 256) / 2.56f : -100.0f + (k - 768) / 2.56f;
        w[size_t(i)] = std::round(v * 100.0f) / 100.0f;
    }
    return w;
}
} // namespace

TEST_F(StudioLibrary, RowsShowTheControllersWaveforms)
{
    ASSERT_EQ(waves->tblWave->rowCount(), s->engine().identity().mMaxWaveforms);
    for (int n = 1; n <= 3; ++n) {
        const std::optional<qint16> crc = controllerCrc(n);
        ASSERT_TRUE(crc.has_value());
        EXPECT_EQ(waves->tblWave->item(n - 1, 2)->text(), QString::number(*crc)) << n;
        EXPECT_FALSE(waves->tblWave->item(n - 1, 3)->text().isEmpty()) << n;
    }
    // The phase lists show each waveform with its title.
    EXPECT_EQ(s->cboWave[0]->itemText(1), waves->tblWave->item(1, 1)->text());
}

// The library, first opened after the connect, shows the row the user
// picks in its graph and sample grid: the samples of the reference record
// of the controller's CRC, with its title over the graph; the editor starts
// with the Select tool and the sine's harmonics. The Studio's phase lists
// show each waveform's picture.
TEST_F(StudioLibrary, TheLibraryOpenedAfterTheConnectShowsThePickedWaveform)
{
    const int n = 4;
    QTableWidget* tbl = waves->tblWave;
    tbl->scrollTo(tbl->model()->index(n - 1, 1));
    QTest::mouseClick(tbl->viewport(), Qt::LeftButton, {}, tbl->visualRect(tbl->model()->index(n - 1, 1)).center());
    ASSERT_EQ(waves->currentWaveform(), n);
    const std::optional<qint16> crc = controllerCrc(n);
    ASSERT_TRUE(crc.has_value());
    std::optional<Recordset> rs = WaveformDb::findByCrc(s->mWaveDB, *crc);
    ASSERT_TRUE(rs.has_value());
    const std::optional<std::vector<float>> stored = WaveformDb::samples(s->mWaveDB, rs->toInteger16("Number"));
    ASSERT_TRUE(stored.has_value());
    const std::vector<float>& expected = *stored;

    const QList<QPointF>& plotted = waves->graph->amplitudePoints();
    ASSERT_EQ(plotted.size(), 1024);
    QTableWidget* grid = waves->grid[0];
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(float(plotted[i].y()), expected[size_t(i)]) << i;
        ASSERT_EQ(QLocale().toFloat(grid->item(i, 2)->text()), expected[size_t(i)]) << i;
    }
    EXPECT_EQ(waves->graph->chart()->title(), QStringLiteral("Waveform #%1 - %2").arg(n).arg(rs->text("Title")));
    EXPECT_EQ(waves->tool(), frmWaves::Tool::Select);
    QStringList checked;
    for (QAction* a : waves->GraphPopup->actions())
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("Select")});
    EXPECT_EQ(waves->grid[1]->item(0, 1)->text(), QStringLiteral("100"));
    EXPECT_TRUE(waves->grid[0]->isEnabled() && waves->graph->isEnabled());
    for (int k = 1; k <= 3; ++k)
        EXPECT_FALSE(s->cboWave[0]->itemIcon(k).isNull()) << k;
}

TEST_F(StudioLibrary, AnImportedWaveformReachesTheControllerAndTheReference)
{
    // With the output on: the import switches it off before the waveform
    // goes out, and the Studio's OUTPUT key shows it off.
    clickStudioTool(*s, "OUTPUT");
    ASSERT_TRUE(s->engine().frontPanel().output());
    ASSERT_TRUE(outputKeyOn());
    record();
    importInto(3, triangle(), "Triangle");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
    EXPECT_TRUE(WireTranscript::matches(sent, wire("import-output-on-kiv74")));
    EXPECT_FALSE(s->engine().frontPanel().output());
    EXPECT_FALSE(outputKeyOn());
    EXPECT_EQ(controllerCrc(3), crcOf(triangle()));
    EXPECT_EQ(waves->tblWave->item(2, 2)->text(), QString::number(crcOf(triangle())));
    EXPECT_EQ(waves->tblWave->item(2, 1)->text(), QStringLiteral("Triangle"));
    std::optional<Recordset> rs = WaveformDb::findByCrc(s->mWaveDB, crcOf(triangle()));
    ASSERT_TRUE(rs.has_value());
    EXPECT_EQ(rs->text("Title"), QStringLiteral("Triangle"));
    EXPECT_EQ(WaveformDb::samples(s->mWaveDB, rs->toInteger16("Number")), triangle());
}

// A waveform imported over another shows its own picture and title in every
// phase list of the live panel; the lists of the other waveforms keep theirs.
TEST_F(StudioLibrary, AnImportedWaveformShowsItsPictureInEveryPhaseList)
{
    const auto listed = [this](int item) {
        QStringList out;
        for (QComboBox* list : s->cboWave) {
            const QImage icon = list->itemIcon(item).pixmap(48, 32).toImage();
            out << QStringLiteral("%1 icon %2").arg(list->itemText(item))
                       .arg(icon.isNull() ? 0 : qHashBits(icon.constBits(), size_t(icon.sizeInBytes())));
        }
        return out;
    };
    const QStringList before = listed(2), other = listed(1);
    ASSERT_EQ(before.size(), 3);
    importInto(3, triangle(), "Triangle");
    const QStringList after = listed(2);
    for (int phase = 0; phase < 3; ++phase) {
        EXPECT_TRUE(after[phase].startsWith(QStringLiteral("Triangle icon "))) << qPrintable(after[phase]);
        EXPECT_NE(after[phase].section(u' ', -1), before[phase].section(u' ', -1)) << "the old picture stayed";
        EXPECT_NE(after[phase].section(u' ', -1), QStringLiteral("0")) << phase;
        EXPECT_EQ(after[phase], after[0]) << phase;
    }
    EXPECT_EQ(listed(1), other);
}

// A waveform edited in the library (samples set through the sample grid's
// menu, a value typed into a cell) and saved reaches the controller: its
// WFCRC is the CRC of the samples the library holds.
TEST_F(StudioLibrary, AnEditedWaveformSavedReachesTheController)
{
    QTableWidget* tbl = waves->tblWave;
    tbl->scrollTo(tbl->model()->index(4, 1));
    QTest::mouseClick(tbl->viewport(), Qt::LeftButton, {}, tbl->visualRect(tbl->model()->index(4, 1)).center());
    ASSERT_EQ(waves->currentWaveform(), 5);
    QTableWidget* g = waves->grid[0];
    const auto clickSample = [g](int row, int col, Qt::KeyboardModifiers m = {}) {
        const QModelIndex at = g->model()->index(row - 1, col);
        g->scrollTo(at);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, m, g->visualRect(at).center());
    };
    clickSample(100, 0);
    clickSample(300, 0, Qt::ShiftModifier);
    dialogs.answerInput(QStringLiteral("-37.5"));
    const auto menuCame = PopupKeys::onNextMenu([](QMenu* popup) {
        for (QAction* a : popup->actions())
            if (a->text() == QStringLiteral("Set..."))
                popup->setActiveAction(a);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Menu);
    EXPECT_TRUE(*menuCame);
    clickSample(700, 2);
    QTest::keyClicks(waves->findChild<QLineEdit*>(QStringLiteral("txtCellEdit")), QStringLiteral("12.25"));
    QTest::keyClick(waves->findChild<QLineEdit*>(QStringLiteral("txtCellEdit")), Qt::Key_Return);
    const std::vector<float> edited = waves->samples();
    ASSERT_FLOAT_EQ(edited[99], -37.5f);
    ASSERT_FLOAT_EQ(edited[699], 12.25f);
    ASSERT_TRUE(waves->WaveDirty());

    record();
    QTest::mouseClick(waves->toolBar->widgetForAction(waves->actSave), Qt::LeftButton);
    EXPECT_FALSE(waves->WaveDirty());
    EXPECT_TRUE(WireTranscript::matches(sent, wire("save-kiv74")));
    EXPECT_EQ(controllerCrc(5), crcOf(edited));
    EXPECT_EQ(tbl->item(4, 2)->text(), QString::number(crcOf(edited)));
    std::optional<Recordset> rs = WaveformDb::findByCrc(s->mWaveDB, crcOf(edited));
    ASSERT_TRUE(rs.has_value());
    EXPECT_EQ(WaveformDb::samples(s->mWaveDB, rs->toInteger16("Number")), edited);
}

// The controller takes samples to two decimals. A waveform scaled in the
// editor (which keeps two decimals itself) and saved, or imported through a
// plug-in that gives finer samples, is kept by the session's file, the
// library's row and the reference as the controller holds it: all three
// have the CRC the controller reports.
TEST_F(StudioLibrary, AWaveformWithFinerSamplesIsKeptAsTheControllerHoldsIt)
{
    QTableWidget* tbl = waves->tblWave;
    std::vector<float> sine(1024);
    for (int i = 0; i < 1024; ++i)
        sine[size_t(i)] = float(90.0 * std::sin(2 * M_PI * i / 1024.0));
    const struct {
        const char* name;
        int row;
        std::function<std::vector<float>()> change;  // the samples the user made
        bool finer;  // they carry more than two decimals
    } cases[] = {
        {"scaled and saved", 4,
         [&] {
             tbl->scrollTo(tbl->model()->index(3, 1));
             QTest::mouseClick(tbl->viewport(), Qt::LeftButton, {}, tbl->visualRect(tbl->model()->index(3, 1)).center());
             EXPECT_EQ(waves->currentWaveform(), 4);
             // Every sample selected: the first row clicked, the last one with Shift.
             QTableWidget* g = waves->grid[0];
             for (const int row : {0, 1023}) {
                 const QModelIndex at = g->model()->index(row, 0);
                 g->scrollTo(at);
                 QTest::mouseClick(g->viewport(), Qt::LeftButton, row ? Qt::ShiftModifier : Qt::NoModifier,
                                   g->visualRect(at).center());
             }
             g->setFocus();
             dialogs.answerInput(QStringLiteral("33.3"));
             PopupKeys::pickInNextMenu({QStringLiteral("Scale...")});
             QTest::keyClick(g, Qt::Key_Menu);
             EXPECT_TRUE(waves->WaveDirty());
             const std::vector<float> scaled = waves->samples();
             QTest::mouseClick(waves->toolBar->widgetForAction(waves->actSave), Qt::LeftButton);
             EXPECT_FALSE(waves->WaveDirty());
             return scaled;
         },
         false},
        {"imported through a plug-in", 3,
         [&] {
             const QString plugins = AppInfo::programPath(QStringLiteral("Waveforms"), QStringLiteral("Plugins"));
             QDir(plugins).removeRecursively();
             const QString plugin = QString::fromLocal8Bit(testPluginServing());
             EXPECT_TRUE(QDir().mkpath(plugins) && QFile::copy(plugin, plugins + u'/' + QFileInfo(plugin).fileName()));
             const QString path = TestEnv::freshFolder("studio-lib") + "/fine.txt";
             QFile f(path);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             for (float v : sine)
                 f.write(QByteArray::number(double(v), 'f', 6) + '\n');
             f.close();
             tbl->scrollTo(tbl->model()->index(2, 1));
             QTest::mouseClick(tbl->viewport(), Qt::LeftButton, {}, tbl->visualRect(tbl->model()->index(2, 1)).center());
             // The plug-in's type follows the two built-in ones.
             dialogs.answerFile(path, 3);
             QTest::mouseClick(waves->toolBar->widgetForAction(waves->actImport), Qt::LeftButton);
             QDir(plugins).removeRecursively();
             return sine;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> made = c.change();
        EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
        const std::optional<qint16> held = controllerCrc(c.row);
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(crcOf(made) != *held, c.finer);
        EXPECT_EQ(tbl->item(c.row - 1, 2)->text(), QString::number(*held));
        const QList<float> cached = WaveformExchanges(s->engine()).GetWaveform(1, c.row);
        ASSERT_EQ(cached.size(), 1024);
        EXPECT_EQ(CalcWaveformCRC(std::span<const float>(cached.data(), 1024)), *held);
        std::optional<Recordset> rs = WaveformDb::findByCrc(s->mWaveDB, *held);
        ASSERT_TRUE(rs.has_value());
        const std::optional<std::vector<float>> kept = WaveformDb::samples(s->mWaveDB, rs->toInteger16("Number"));
        ASSERT_TRUE(kept.has_value());
        for (size_t i = 0; i < 1024; ++i)
            ASSERT_NEAR((*kept)[i], made[i], 0.0051) << i;
    }
}

namespace {
// Records what a widget went through: shown, hidden, enabled, disabled.
class Watch : public QObject {
public:
    explicit Watch(QWidget* w) : mWidget(w) { w->installEventFilter(this); }
    ~Watch() override
    {
        if (mWidget)
            mWidget->removeEventFilter(this);
    }
    QStringList seen;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == mWidget) {
            if (e->type() == QEvent::Show)
                seen << "shown";
            else if (e->type() == QEvent::Hide)
                seen << "hidden";
            else if (e->type() == QEvent::EnabledChange)
                seen << (mWidget->isEnabled() ? "enabled" : "disabled");
        }
        return false;
    }

private:
    QPointer<QWidget> mWidget;
};
} // namespace

// What the session reports while the Studio writes an imported waveform
// shows in the library's status bar too, and the library's session panels
// act in the session window.
TEST_F(StudioLibrary, TheSessionsStatusShowsInTheLibraryAndItsPanelsReachTheSession)
{
    StatusPanel* status = waves->staStatus->panel(QStringLiteral("STATUS"));
    ASSERT_NE(status, nullptr);
    Watch busy(status);
    Watch table(waves->tblWave);
    QList<int> bar;
    QObject recording;  // ends the recording with the test
    QObject::connect(waves->prgStatus, &QProgressBar::valueChanged, &recording, [&bar](int v) { bar << v; });
    importInto(3, triangle(), "Relayed");
    ASSERT_EQ(controllerCrc(3), crcOf(triangle()));
    // The busy layout came and went, the editing controls were off while
    // the controller was written, and the bar followed the progress.
    EXPECT_EQ(busy.seen, (QStringList{"shown", "hidden"}));
    EXPECT_EQ(table.seen, (QStringList{"disabled", "enabled"}));
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_EQ(bar.last(), 100);
    EXPECT_TRUE(waves->staStatus->panel(QStringLiteral("CAPTURE"))->isVisibleTo(waves));

    // Capture switched on in the session's Probe page: the library's
    // CAPTURE panel takes the session's state.
    StatusPanel* capture = waves->staStatus->panel(QStringLiteral("CAPTURE"));
    ASSERT_FALSE(capture->panelEnabled());
    ASSERT_TRUE(s->mFrmKiv->SelectTab(QStringLiteral("Probe")));
    QCheckBox* captureBox = captioned<QCheckBox>(s->mFrmKiv, "Capture");
    ASSERT_NE(captureBox, nullptr);
    QTest::mouseClick(captureBox, Qt::LeftButton, {}, QPoint(8, captureBox->height() / 2));
    ASSERT_TRUE(captureBox->isChecked());
    StatusPanel* theirs = shownPanel(s->mFrmKiv, QStringLiteral("CAPTURE"));
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(capture->panelEnabled());
    EXPECT_EQ(capture->panelEnabled(), theirs->panelEnabled());
    EXPECT_EQ(capture->toolTip(), theirs->toolTip());
    EXPECT_EQ(capture->tag(), theirs->tag());

    // A click on it in the library brings up the session's Probe page.
    ASSERT_TRUE(s->mFrmKiv->SelectTab(QStringLiteral("Setup")));
    ASSERT_NE(s->mFrmKiv->selectedTabKey(), QStringLiteral("Probe"));
    QTest::mouseClick(capture, Qt::LeftButton);
    EXPECT_EQ(s->mFrmKiv->selectedTabKey(), QStringLiteral("Probe"));
}

namespace {
// The height the splitter shares out between the list and the editor.
int splitHeight(const QSplitter* split)
{
    return split->height() - split->handleWidth();
}
// The width of a grid's columns and of its view.
std::pair<int, int> columnsAndView(const QTableView* grid)
{
    int columns = 0;
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
        columns += grid->columnWidth(c);
    return {columns, grid->viewport()->width()};
}
} // namespace

// The waveform list opens at its stored share of the height (0.41 when none
// is stored), also maximised, so more than one waveform is in view. Where the
// user drags the splitter is what the Studio stores when it closes. The
// sample grid's columns fill their pane.
TEST_F(StudioLibrary, TheListTakesItsShareOfTheHeightAndTheStudioKeepsWhereTheUserMovedIt)
{
    QSplitter* split = waves->lblSplitterH;
    auto listAt = [&](double share) {
        return [=] {
            return splitHeight(split) > 0 && split->sizes().value(0) == int(std::lround(share * splitHeight(split)));
        };
    };
    EXPECT_TRUE(QTest::qWaitFor(listAt(0.41), 10000)) << split->sizes().value(0) << " of " << splitHeight(split);
    const int rowHeight = waves->tblWave->rowHeight(0);
    EXPECT_TRUE(waves->tblWave->viewport()->height() > 2 * rowHeight) << "the list shows less than two rows";
    QWidget* frame = WindowRegistry::frameOf(waves);
    frame->showMaximized();
    EXPECT_TRUE(QTest::qWaitFor(listAt(0.41), 10000)) << split->sizes().value(0) << " of " << splitHeight(split);
    QTableWidget* samples = waves->grid[0];
    EXPECT_TRUE(QTest::qWaitFor([&] { return columnsAndView(samples).first == columnsAndView(samples).second; }, 10000))
        << "maximised, the sample columns take " << columnsAndView(samples).first << " of "
        << columnsAndView(samples).second;
    frame->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return columnsAndView(samples).first == columnsAndView(samples).second; }, 10000))
        << "the sample columns take " << columnsAndView(samples).first << " of " << columnsAndView(samples).second;

    // The user drags the splitter down.
    QSplitterHandle* handle = split->handle(1);
    const QPoint grab(handle->width() / 2, handle->height() / 2);
    const int by = splitHeight(split) / 4;
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QTest::mouseMove(handle, grab + QPoint(0, by / 2));
    QTest::mouseMove(handle, grab + QPoint(0, by));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(0, by));
    const double moved = double(split->sizes().value(0)) / splitHeight(split);
    ASSERT_TRUE(moved > 0.5) << "the drag left the list at " << moved;
    s->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s; }, 10000));
    bool ok = false;
    const double stored = GetSetting(SettingsSection(), "Kiv Studio Waveform Splitter").toDouble(&ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(std::abs(stored - moved) < 1e-9) << stored << " stored, the list at " << moved;
}

namespace {
// The Studio connected to the demo controller, its library not opened by
// the fixture.
class StudioLibraryOpenedLater : public StudioTest {
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        // Where the user left the library last time.
        SaveSetting(SettingsSection(), "Kiv Studio Waveform  Left", "450");
        SaveSetting(SettingsSection(), "Kiv Studio Waveform Top", "300");
        SaveSetting(SettingsSection(), "Kiv Studio Waveform Width", "9000");
        SaveSetting(SettingsSection(), "Kiv Studio Waveform Height", "7200");
    }
    void openLibrary()
    {
        QAction* button = s->tlbMain->findChild<QAction*>(QStringLiteral("WAVE_EDIT"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(s->tlbMain->widgetForAction(button), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s->mOwned.library->madeWindow() &&
                                                 s->mOwned.library->madeWindow()->isVisible(); }, 5000));
    }
    // What the library window and the Studio's waveform lists show.
    QStringList shown()
    {
        QStringList out;
        auto* w = dynamic_cast<frmWaves*>(s->mOwned.library->madeWindow());
        if (!w) {
            ADD_FAILURE() << "no library window";
            return out;
        }
        out << w->windowTitle();
        const QRect frame = WindowRegistry::frameOf(w)->geometry();
        out << QStringLiteral("frame %1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
        QTableWidget* t = w->tblWave;
        out << QStringLiteral("rows %1, current %2").arg(t->rowCount()).arg(t->currentRow());
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* item = t->item(r, c)) {
                    const QImage icon = item->icon().pixmap(t->iconSize()).toImage();
                    out << QStringLiteral("%1,%2 %3 %4 icon %5").arg(r).arg(c).arg(item->text(), item->toolTip())
                               .arg(icon.isNull() ? 0 : qHashBits(icon.constBits(), size_t(icon.sizeInBytes())));
                }
        for (StatusPanel* p : w->staStatus->panels())
            out << QStringLiteral("%1 [%2] %3 visible %4 enabled %5 %6").arg(p->key(), p->panelText(), p->picture())
                       .arg(p->panelVisible()).arg(p->panelEnabled()).arg(p->toolTip());
        out << QStringLiteral("list enabled %1").arg(t->isEnabled());
        for (int k = 0; k < s->cboWave[0]->count(); ++k) {
            const QImage icon = s->cboWave[0]->itemIcon(k).pixmap(48, 32).toImage();
            out << QStringLiteral("phase list %1 %2 icon %3").arg(k).arg(s->cboWave[0]->itemText(k))
                       .arg(icon.isNull() ? 0 : qHashBits(icon.constBits(), size_t(icon.sizeInBytes())));
        }
        return out;
    }

    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
};
} // namespace

// The library window is made when the user first opens it, not by the
// connect. Whatever reached the library before (the connect's rows, the
// form and coupling the user picks, which change every row's Max Vrms, the
// capture switched on in the session), the window then shows what one
// opened right after the connect shows.
TEST_F(StudioLibraryOpenedLater, TheLibraryMadeWhenFirstOpenedShowsWhatOneOpenedAtTheStartShows)
{
    const auto run = [this](bool openedAtStart) {
        QStringList seen;
        s = open();
        if (!s) {
            ADD_FAILURE() << "the Studio did not open";
            return seen;
        }
        s->show();
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        if (!s->engine().connected()) {
            ADD_FAILURE() << "not connected";
            return seen;
        }
        EXPECT_EQ(s->mOwned.library->madeWindow(), nullptr) << "the connect made the library window";
        if (openedAtStart)
            openLibrary();
        // The user picks another form and coupling in the live panel.
        const auto pickOther = [](const auto& group) {
            for (QRadioButton* b : group)
                if (b->isEnabled() && !b->isChecked()) {
                    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
                    return;
                }
        };
        pickOther(s->optForm);
        pickOther(s->optCoupling);
        // Capture switched on in the session's Probe page.
        if (!s->mFrmKiv->SelectTab(QStringLiteral("Probe"))) {
            ADD_FAILURE() << "no Probe page";
        }
        QCheckBox* capture = captioned<QCheckBox>(s->mFrmKiv, "Capture");
        if (!capture) {
            ADD_FAILURE() << "no Capture box";
            return QStringList();
        }
        QTest::mouseClick(capture, Qt::LeftButton, {}, QPoint(8, capture->height() / 2));
        EXPECT_TRUE(capture->isChecked());
        if (!openedAtStart)
            openLibrary();
        seen = shown();
        EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
        return seen;
    };
    const QStringList atStart = run(true);
    // The second run starts afresh, as a test does.
    TearDown();
    SetUp();
    const QStringList whenOpened = run(false);

    ASSERT_FALSE(atStart.isEmpty());
    EXPECT_TRUE(atStart.first().startsWith("Kiv Studio Waveforms - ")) << qPrintable(atStart.first());
    EXPECT_EQ(atStart.value(1), QStringLiteral("frame %1 %2 %3 %4").arg(Twips::toPixels(450)).arg(Twips::toPixels(300))
                                    .arg(Twips::toPixels(9000)).arg(Twips::toPixels(7200)));
    EXPECT_TRUE(atStart.contains(QStringLiteral("list enabled 1"))) << qPrintable(atStart.join('\n'));
    EXPECT_EQ(whenOpened, atStart);
}

namespace {
// Whether `shown` holds `picture` pixel for pixel somewhere inside `area`.
bool holdsPicture(const QImage& shown, const QRect& area, const QImage& picture)
{
    const QImage a = shown.convertToFormat(QImage::Format_RGB32), p = picture.convertToFormat(QImage::Format_RGB32);
    const QRect r = area.intersected(a.rect());
    for (int y = r.top(); y + p.height() <= r.bottom() + 1; ++y)
        for (int x = r.left(); x + p.width() <= r.right() + 1; ++x) {
            bool same = true;
            for (int j = 0; same && j < p.height(); ++j)
                for (int i = 0; same && i < p.width(); ++i)
                    same = a.pixel(x + i, y + j) == p.pixel(i, j);
            if (same)
                return true;
        }
    return false;
}
} // namespace

// The phase lists are filled by the connect while nobody sees them. Opened
// afterwards, by mouse or by keyboard, each shows every waveform the library
// holds: its title, and its thumbnail with its number, as the list of an
// item drawn at the connect showed them. Opening and closing a list picks
// nothing.
TEST_F(StudioLibraryOpenedLater, ThePhaseListsOpenedAfterTheConnectShowEveryWaveformsNumberedPictureAndTitle)
{
    s = open();
    ASSERT_TRUE(s);
    s->show();
    QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
    ASSERT_TRUE(s->engine().connected());
    openLibrary();
    auto* waves = dynamic_cast<frmWaves*>(s->mOwned.library->madeWindow());
    ASSERT_NE(waves, nullptr);
    const int count = waves->tblWave->rowCount();
    ASSERT_GE(count, 2);
    s->activateWindow();
    QComboBox* list = s->cboWave[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    ASSERT_EQ(list->count(), count);
    const int picked = list->currentIndex();

    // Each waveform's picture as an item drawn at once shows it.
    std::vector<QImage> expected;
    for (int n = 1; n <= count; ++n) {
        const std::optional<StudioWaveRow> row = s->mOwned.library->waveRow(n);
        ASSERT_TRUE(row.has_value()) << n;
        QImage picture = DecodePreview(row->preview).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull()) << n;
        QPainter p(&picture);
        DrawWaveNumberLabel(p, n);
        p.end();
        expected.push_back(QIcon(QPixmap::fromImage(picture)).pixmap(list->iconSize()).toImage());
    }
    const struct {
        const char* how;
        std::function<void()> open;
    } ways[] = {
        {"by mouse", [&] { QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center()); }},
        {"by keyboard", [&] { QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        list->setFocus();
        way.open();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return PopupKeys::popupReady(view->window()); }, 5000));
        const QImage shown = view->viewport()->grab().toImage();
        int seen = 0;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(list->itemText(k), waves->tblWave->item(k, 1)->text()) << k;
            EXPECT_EQ(list->itemIcon(k).pixmap(list->iconSize()).toImage(), expected[size_t(k)]) << k;
            const QRect item = view->visualRect(view->model()->index(k, 0));
            if (k == view->currentIndex().row() || item.top() < 0 || item.bottom() >= shown.height())
                continue;
            EXPECT_TRUE(holdsPicture(shown, item, expected[size_t(k)])) << "item " << k << " shows another picture";
            ++seen;
        }
        EXPECT_GE(seen, 1) << "no item in view";
        QTest::keyClick(view, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->window()->isVisible(); }, 5000));
        EXPECT_EQ(list->currentIndex(), picked);
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
}
