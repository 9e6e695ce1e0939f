// The library window as its owner and its user meet it: rows filled from a
// waveform database (texts, numbers, thumbnails, the owner's lists), a
// waveform written back, and waveforms imported and exported through the
// toolbar, the table's popup menu and the keyboard, with the file dialogs
// and messages answered by the scripted dialog service.

#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "GridKeys.h"
#include "KivError.h"
#include "ProgramCrc.h"
#include "ProgramValues.h"
#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "WaveformFile.h"
#include "frmMDI.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

// Declared outside the unnamed namespace because it is defined in another source file; inside, it
// would name a different, local function. It returns the path of the plug-in library that the
// plug-in test copies into place.
const char* testPluginShort();

namespace {

// One period of a sine with peak a over 1024 samples, rounded to the two decimals that waveform
// files keep, so that a trip through a file loses nothing. In sine(50), sample 256 is 50 and
// sample 128 is 35.355 rounded to 35.36.
std::vector<float> sine(float a)
{
    std::vector<float> w(1024);
    for (int i = 0; i < 1024; ++i)
        w[size_t(i)] = std::round(a * std::sin(float(i) * 6.283185307f / 1024.0f) * 100.0f) / 100.0f;
    return w;
}
QList<float> listOf(const std::vector<float>& s) { return QList<float>(s.begin(), s.end()); }

// Keeps what the window reports to its owner, in order of arrival, for the tests to compare. The
// situation is a plain member, so a test can change it while the window is bound. Pictures sent
// through waveformListPicture arrive in items too, since the base class draws them and passes them
// on to waveformListItem.
class RecordingOwner : public WaveformOwner {
public:
    WaveformSituation situation{1, 0, 1, 300};
    WaveformSituation waveformSituation() const override { return situation; }
    struct Item {
        int n;
        QString title;
        qint16 crc;
        QImage picture;
    };
    std::vector<Item> items;
    std::vector<std::pair<int, QString>> titles;
    std::vector<std::pair<int, QString>> sequenceTexts;
    void waveformListItem(int n, const QString& title, qint16 crc, const QImage& picture) override
    {
        items.push_back({n, title, crc, picture});
    }
    void waveformTitle(int n, const QString& title) override { titles.emplace_back(n, title); }
    void sequenceWaveformText(int n, const QString& text) override { sequenceTexts.emplace_back(n, text); }
};

// A reference database holding the given waveforms as records 1, 2, ...
Database databaseOf(const std::vector<std::pair<QString, std::vector<float>>>& waves)
{
    Database db = Database::createInMemory();
    WaveformDb::ensureInfoTable(db);
    // The records differ in title and samples only; source, date and the comment "c" are the same
    // in each, and the tests look for that "c" in the comments column.
    for (const auto& [title, samples] : waves)
        WaveformDb::recordWaveform(db, samples, {title, QStringLiteral("lib.wfl"),
                                                 QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), QStringLiteral("c")},
                                   frmWaves::CreatePreview(samples));
    return db;
}

// A shown library window bound to a recording owner, with file dialogs and messages scripted. The
// member order matters: w is destroyed first, while the owner it points to and the dialog service
// still exist. Rows are numbered from 1 here, as in frmWaves, and turned into the table's
// zero-based rows by the helpers.
struct Window {
    ScriptedDialogService dialogs;
    RecordingOwner owner;
    frmWaves w;
    Window(int rows = 5, int mode = 1)
    {
        w.InitWaves(&owner, rows, mode);
        w.resize(900, 600);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    // Reads record `number` of db into row n, as an owner does.
    void read(Database& db, int n, const std::vector<float>& samples)
    {
        // The CRC of the samples finds the record, so the record's number in the database need not
        // match row n. The samples must therefore be exactly those given to databaseOf.
        std::optional<Recordset> rs = WaveformDb::findByCrc(db, crcOf(samples));
        ASSERT_TRUE(rs.has_value());
        w.ReadWaveInfoDB(db, *rs, n);
    }
    QString text(int n, int col) const
    {
        QTableWidgetItem* item = w.tblWave->item(n - 1, col);
        return item ? item->text() : QString();
    }
    void clickRow(int n)
    {
        // Column 1, the title, is the cell clicked; its centre is in viewport coordinates, which
        // is why the click goes to the viewport and not to the table.
        const QRect cell = w.tblWave->visualRect(w.tblWave->model()->index(n - 1, 1));
        QTest::mouseClick(w.tblWave->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void clickTool(QAction* a) { QTest::mouseClick(w.toolBar->widgetForAction(a), Qt::LeftButton); }
    // Picks the item of the popup menu that opens next, with the arrow keys and Return.
    void pickFromNextPopup(const QString& item)
    {
        // The steps are only registered here and run when a menu opens, so a test calls this
        // before the key or click that opens it. At most five presses of Down are tried, and none
        // if the item is already the active one.
        PopupKeys::onNextMenu([item](QMenu* popup) {
            for (int i = 0; i < 5 && !(popup->activeAction() && popup->activeAction()->text() == item); ++i)
                QTest::keyClick(popup, Qt::Key_Down);
            ASSERT_EQ(popup->activeAction()->text(), item);
            QTest::keyClick(popup, Qt::Key_Return);
        });
    }
};

// Read back from a file's text: the same to the last of the two decimals kept.
void expectSameSamples(const QList<float>& back, const std::vector<float>& sent)
{
    // The sizes are checked first because the loop indexes back by the length of sent. The
    // tolerance of 1e-4 forgives float rounding but is far below 0.01, the smallest step between
    // two values in a file.
    ASSERT_EQ(back.size(), qsizetype(sent.size()));
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_NEAR(back[qsizetype(i)], sent[i], 1e-4) << i;
}

QString writeFile(const QString& name, const QByteArray& text)
{
    // Each name gets a fresh folder of its own, so nothing from an earlier test lies beside the
    // file. The file is closed, and its text written out, when f goes out of scope on return.
    const QString path = TestEnv::freshFolder(QStringLiteral("wf-") + name) + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

} // namespace

TEST(frmWaves, RowsShowTheWaveformsOfTheirDatabase)
{
    // Follows two records into rows 2 and 4, checking each column, the icons, the signal and the
    // owner's list. Record and row numbers differ on purpose: record 1 goes to row 2 and record 2
    // to row 4.
    Window t;
    t.owner.situation.form = 1;
    Database db = databaseOf({{"Half", sine(50)}, {"Lifted", constant(20)}});
    QSignalSpy updated(&t.w, &frmWaves::WaveformUpdated);
    t.read(db, 2, sine(50));
    t.read(db, 4, constant(20));
    ASSERT_EQ(updated.count(), 2);
    EXPECT_EQ(updated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(updated.at(0).at(1).toString(), QStringLiteral("Half"));

    EXPECT_EQ(t.text(2, 0), QStringLiteral("  2"));
    EXPECT_EQ(t.text(2, 1), QStringLiteral("Half"));
    EXPECT_EQ(t.text(2, 2), QString::number(crcOf(sine(50))));
    EXPECT_EQ(t.text(2, 3), QStringLiteral("102.36"));
    EXPECT_EQ(t.text(2, 4), QStringLiteral("0.0000"));
    EXPECT_EQ(t.text(2, 5), QStringLiteral("c"));
    // Items are addressed from 0, so item(1, ...) belongs to waveform 2. Column 0 carries the
    // thumbnail and column 4 the warning mark, which an offset of 0 does not get.
    EXPECT_FALSE(t.w.tblWave->item(1, 0)->icon().isNull());
    EXPECT_TRUE(t.w.tblWave->item(1, 4)->icon().isNull());
    // A DC offset of 20 % gets the warning mark.
    EXPECT_EQ(t.text(4, 4), QStringLiteral("20.0000"));
    EXPECT_FALSE(t.w.tblWave->item(3, 4)->icon().isNull());
    // Rows not read stay empty.
    EXPECT_TRUE(t.text(3, 1).isEmpty());
    EXPECT_TRUE(t.text(3, 2).isEmpty());

    // The owner's lists got each new waveform once, with its number label.
    ASSERT_EQ(t.owner.items.size(), 2u);
    EXPECT_EQ(t.owner.items[0].n, 2);
    EXPECT_EQ(t.owner.items[0].crc, crcOf(sine(50)));
    EXPECT_EQ(t.owner.items[0].picture.size(), QSize(48, 32));
    // The row already holds this CRC, so reading the record again must not send the owner a second
    // list item.
    t.read(db, 2, sine(50));
    EXPECT_EQ(t.owner.items.size(), 2u);

    // The Max Vrms follows the owner's situation.
    t.owner.situation.form = 2;
    // Changing the situation alone leaves the texts as they are; the rows are worked out again by
    // this call. Form 2 gives 204.73, twice the 102.36 of form 1 apart from rounding.
    t.w.CalcMaxVrmsAll();
    EXPECT_EQ(t.text(2, 3), QStringLiteral("204.73"));
}

TEST(frmWaves, AHiddenOwnersRowsAreFilledLightly)
{
    // Mode 0 binds the window as for a hidden owner: the row gets its texts, but no thumbnail, and
    // the owner's list hears nothing.
    Window t(3, 0);
    Database db = databaseOf({{"Half", sine(50)}});
    t.read(db, 2, sine(50));
    EXPECT_EQ(t.text(2, 1), QStringLiteral("Half"));
    EXPECT_TRUE(t.w.tblWave->item(1, 0)->icon().isNull());
    EXPECT_TRUE(t.owner.items.empty());
    // Bound visibly, the same record fills the row in full.
    t.w.InitWaves(&t.owner, 3, 1);
    // Though the row was already read with this CRC, the light fill must not count as a full one:
    // the thumbnail and the owner's list item have to come now.
    t.read(db, 2, sine(50));
    EXPECT_EQ(t.owner.items.size(), 1u);
    EXPECT_FALSE(t.w.tblWave->item(1, 0)->icon().isNull());
}

TEST(frmWaves, ASequenceOwnerOfFormOneOrTwoGetsTheNumberedTitles)
{
    for (int form : {1, 2, 3}) {
        Window t(3, 1);
        // The constructor of Window has already bound the library under another title, so it is
        // bound again once the title and the form are those of a sequence. Forms 1 and 2 must then
        // report "3 - Half" for row 3, and form 3 nothing.
        t.w.setWindowTitle(QStringLiteral("Output Sequence Waveforms - a.fm1"));
        t.owner.situation.form = form;
        t.w.InitWaves(&t.owner, 3, 1);
        Database db = databaseOf({{"Half", sine(50)}});
        t.read(db, 3, sine(50));
        if (form == 3)
            EXPECT_TRUE(t.owner.sequenceTexts.empty());
        else
            EXPECT_EQ(t.owner.sequenceTexts, (std::vector<std::pair<int, QString>>{{3, "3 - Half"}}));
    }
}

TEST(frmWaves, AWaveformWrittenBackIsStoredOnceAndShown)
{
    Window t;
    Database db = databaseOf({{"One", constant(0)}, {"Two", constant(1)}});
    QSignalSpy updated(&t.w, &frmWaves::WaveformUpdated);
    // The first call adds record 3 to the two in the database; the second finds the same CRC and
    // edits that record, so the count stays at 3. An empty title is shown as "Untitled".
    t.w.UpdateWaveformDB(db, 3, {QString(), QStringLiteral("run"), QDateTime(), QString()}, sine(100));
    t.w.UpdateWaveformDB(db, 3, {QString(), QStringLiteral("run"), QDateTime(), QString()}, sine(100));
    EXPECT_EQ(db.openTable(QStringLiteral("WaveformInfo")).recordCount(), 3);
    // Compared exactly, without the tolerance used for text files: the database must return the
    // very floats it was given.
    EXPECT_EQ(WaveformDb::samples(db, 3), sine(100));
    EXPECT_EQ(t.text(3, 1), QStringLiteral("Untitled"));
    EXPECT_EQ(t.text(3, 2), QString::number(crcOf(sine(100))));
    // Each write reads the record back into the row and reports it, even when the waveform there
    // is unchanged.
    EXPECT_EQ(updated.count(), 2);
}

TEST(frmWaves, ImportingADataFileThroughTheToolbar)
{
    Window t;
    const std::vector<float> s = sine(75);
    const QString path = writeFile(QStringLiteral("wave.wfd"),
                                   WaveformFile::dataFileText({listOf(s), "Seventy-five", "note", "gen", QDateTime()}));
    // The clicked row is the target of the import and gives the dialog title its "#3".
    t.clickRow(3);
    QSignalSpy imported(&t.w, &frmWaves::WaveformImported);
    // The answer is queued before the click that opens the dialog. Its second value is the chosen
    // filter, counted from 1: the data file type here.
    t.dialogs.answerFile(path, 1);
    t.clickTool(t.w.actImport);
    EXPECT_EQ(t.dialogs.lastFileRequest().title, QStringLiteral("Import Waveform #3 or Waveform Library from:"));
    EXPECT_TRUE(t.dialogs.lastFileRequest().filter.startsWith(
        QStringLiteral("Waveform Data (*.wfd)|*.wfd|Waveform Library (*.wfl)|*.wfl")));
    ASSERT_EQ(imported.count(), 1);
    EXPECT_EQ(imported.at(0).at(0).toInt(), 3);
    EXPECT_EQ(imported.at(0).at(1).toString(), QStringLiteral("Seventy-five"));
    // Argument 5 of WaveformImported holds the samples. They can be compared exactly because
    // sine() has already rounded them to what the file keeps.
    EXPECT_EQ(imported.at(0).at(5).value<std::vector<float>>(), s);
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Waveform Path")),
              QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    // A cancelled dialog does nothing.
    t.dialogs.answerFile(std::nullopt);
    t.clickTool(t.w.actImport);
    EXPECT_EQ(imported.count(), 1);
    EXPECT_TRUE(t.dialogs.prompts(QStringLiteral("msgbox")).empty());
}

TEST(frmWaves, AFileThatFailsToReadRaisesNothingAndSaysWhy)
{
    Window t;
    std::vector<float> s = sine(50);
    QByteArray text = WaveformFile::dataFileText({listOf(s), "t", "", "", QDateTime()});
    // Drop the last value: 1023 remain.
    const int cut = text.indexOf("\r\n");
    // Cuts from the last comma of the first line up to its line end, which stays: "1,2,3" followed
    // by a line break becomes "1,2" with the same break. The rest of the file is untouched, so
    // only the number of values is wrong.
    text = text.left(text.lastIndexOf(',', cut)) + text.mid(cut);
    const QString path = writeFile(QStringLiteral("short.wfd"), text);
    t.clickRow(2);
    QSignalSpy imported(&t.w, &frmWaves::WaveformImported);
    t.dialogs.answerFile(path, 1);
    t.clickTool(t.w.actImport);
    EXPECT_EQ(imported.count(), 0);
    const auto boxes = t.dialogs.prompts(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    // The style is masked because it may combine the icon with other flags.
    EXPECT_EQ(boxes[0].style & vbCritical, vbCritical);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Unable to Import \"short.wfd\". Make sure this file is not currently in "
                                            "use or is the right format.\nWrong number of fields (1023)"));
}

TEST(frmWaves, ALibraryFileFillsTheRowsAndOnlyRenamesWaveformOne)
{
    for (bool sameFirst : {true, false}) {
        // Waveform 1 keeps its samples whatever the library holds. If the library's first waveform
        // has the same samples, row 1 takes over its title and reports one WaveformUpdated; if it
        // differs, as constant(5) does from constant(0), row 1 stays as it was.
        Window t(3, 1);
        Database db = databaseOf({{"Zero", constant(0)}});
        t.read(db, 1, constant(0));
        const QByteArray text = WaveformFile::libraryFileText(
            {{listOf(sameFirst ? constant(0) : constant(5)), "Zero renamed", "", "", QDateTime()},
             {listOf(sine(40)), "Two", "", "", QDateTime()},
             {listOf(sine(60)), "Three", "", "", QDateTime()},
             {listOf(sine(80)), "Four", "", "", QDateTime()}});
        const QString path = writeFile(QStringLiteral("lib.wfl"), text);
        t.clickRow(1);
        QSignalSpy imported(&t.w, &frmWaves::WaveformImported);
        QSignalSpy updated(&t.w, &frmWaves::WaveformUpdated);
        // With waveform 1 selected the library is the only type offered, so it is filter 1 here,
        // while the export test below picks it as filter 2.
        t.dialogs.answerFile(path, 1);
        t.clickTool(t.w.actImport);
        // Waveform 1 selected: the library type alone.
        EXPECT_EQ(t.dialogs.lastFileRequest().title, QStringLiteral("Import Waveform Library from:"));
        EXPECT_EQ(t.dialogs.lastFileRequest().filter, QStringLiteral("Waveform Library (*.wfl)|*.wfl"));
        // Columns 2 and 3 go to rows 2 and 3; the fourth has no row.
        ASSERT_EQ(imported.count(), 2);
        EXPECT_EQ(imported.at(0).at(0).toInt(), 2);
        EXPECT_EQ(imported.at(1).at(0).toInt(), 3);
        EXPECT_EQ(imported.at(1).at(1).toString(), QStringLiteral("Three"));
        EXPECT_EQ(updated.count(), sameFirst ? 1 : 0);
        EXPECT_EQ(t.text(1, 1), sameFirst ? QStringLiteral("Zero renamed") : QStringLiteral("Zero"));
        // The selection has moved along with the import and ends on the last row filled.
        EXPECT_EQ(t.w.currentWaveform(), 3);
    }
}

TEST(frmWaves, ExportingFromThePopupMenu)
{
    Window t(3, 1);
    Database db = databaseOf({{"Zero", constant(0)}, {"Half", sine(50)}, {"Full", sine(100)}});
    t.read(db, 1, constant(0));
    t.read(db, 2, sine(50));
    t.read(db, 3, sine(100));
    t.w.tblWave->setFocus();
    // Ctrl+Home and then Down reach row 2 by keyboard alone, whichever row was current before.
    QTest::keyClick(t.w.tblWave, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(t.w.tblWave, Qt::Key_Down);
    ASSERT_EQ(t.w.currentWaveform(), 2);

    // The data file of waveform 2: Menu key, "Export..." (second item).
    const QString folder = TestEnv::freshFolder(QStringLiteral("wf-export"));
    t.dialogs.answerFile(folder + "/two.wfd", 1);
    // Both the file answer and the menu choice must be waiting before the Menu key is pressed,
    // since the menu and then the dialog open from that one key press.
    t.pickFromNextPopup(QStringLiteral("Export..."));
    QTest::keyClick(t.w.tblWave, Qt::Key_Menu);
    EXPECT_EQ(t.dialogs.lastFileRequest().title, QStringLiteral("Export Waveform #2 or Waveform Library to:"));
    QFile f(folder + "/two.wfd");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const WaveformFile::Record back = WaveformFile::readDataFile(f.readAll(), "two.wfd", QDateTime());
    expectSameSamples(back.samples, sine(50));
    EXPECT_EQ(back.title, QStringLiteral("Half"));

    // The library of all three rows, from the menu of the right mouse
    // button, reads back sample for sample.
    t.dialogs.answerFile(folder + "/all.wfl", 2);
    t.pickFromNextPopup(QStringLiteral("Export..."));
    const QRect cell = t.w.tblWave->visualRect(t.w.tblWave->model()->index(2, 5));
    // The context menu event is sent directly, with the cell's centre in both viewport and screen
    // coordinates. The cell is in row 3, while the library file must hold all rows from the first
    // on.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(),
                                 t.w.tblWave->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(t.w.tblWave->viewport(), &rightClick);
    QFile l(folder + "/all.wfl");
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    const QList<WaveformFile::Record> all = WaveformFile::readLibraryFile(l.readAll(), "all.wfl", QDateTime());
    ASSERT_EQ(all.size(), 3);
    expectSameSamples(all[2].samples, sine(100));
    EXPECT_EQ(all[0].title, QStringLiteral("Zero"));
    EXPECT_TRUE(t.dialogs.prompts(QStringLiteral("msgbox")).empty());
}

TEST(frmWaves, PluginTypesImportAndAFailedPluginExportIsReported)
{
    const QString plugins = AppInfo::programPath(QStringLiteral("Waveforms"), QStringLiteral("Plugins"));
    // Clears what an earlier run may have left, so that the copied library is the only plug-in and
    // its first type follows the two built-in ones as filter 3.
    QDir(plugins).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(plugins));
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(testPluginShort()), plugins + "/short.so"));
    Window t(3, 1);
    Database db = databaseOf({{"Half", sine(50)}});
    t.read(db, 2, sine(50));
    t.clickRow(2);
    // Built-ins 1 and 2, then the plug-in's types.
    t.dialogs.answerFile(TestEnv::freshFolder("wf-plugin") + "/out.lin", 3);
    t.clickTool(t.w.actExport);
    EXPECT_TRUE(t.dialogs.lastFileRequest().filter.contains(QStringLiteral("(*.lin)")));
    const auto boxes = t.dialogs.prompts(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 1u);
    // Only the fixed beginning is compared; the reason for the failure follows it on the next
    // line.
    EXPECT_TRUE(boxes[0].text.startsWith(
        QStringLiteral("Unable to Export \"out.lin\". Make sure this file is not currently in use.\n")))
        << boxes[0].text.toStdString();
    // Its import gives 1023 samples: refused with the count.
    QSignalSpy imported(&t.w, &frmWaves::WaveformImported);
    t.dialogs.answerFile(writeFile("in.lin", "x"), 3);
    t.clickTool(t.w.actImport);
    EXPECT_EQ(imported.count(), 0);
    // The list of prompts keeps growing over the test, so two boxes mean one for the export and
    // one for the import.
    ASSERT_EQ(t.dialogs.prompts(QStringLiteral("msgbox")).size(), 2u);
    // The folder belongs to the program folder that other tests use too; left in place, the
    // plug-in would add its types to their file dialogs.
    QDir(plugins).removeRecursively();
}

TEST(frmWaves, Reachable)
{
    // The grid keys of the program (its main window installs them).
    GridKeys::installEverywhere();
    Window t(8, 1);
    Database db = databaseOf({{"Half", sine(50)}});
    t.read(db, 2, sine(50));
    // The window is checked at its first size, maximized and at its minimum size, and the walk
    // with the Tab key once. Each check returns a list of problems, which is printed if it is not
    // empty.
    EXPECT_TRUE(Reachability::problems(&t.w).isEmpty()) << Reachability::problems(&t.w).join('\n').toStdString();
    const QStringList round = Reachability::tabWalkProblems(&t.w);
    EXPECT_TRUE(round.isEmpty()) << round.join('\n').toStdString();
    t.w.showMaximized();
    QTest::qWait(50);
    EXPECT_TRUE(Reachability::problems(&t.w).isEmpty()) << Reachability::problems(&t.w).join('\n').toStdString();
    t.w.showNormal();
    // This comes after showNormal, so that the size applies to the normal window and not to the
    // maximized one. The short wait lets the layout follow before the check.
    t.w.resize(t.w.minimumSizeHint());
    QTest::qWait(50);
    EXPECT_TRUE(Reachability::problems(&t.w).isEmpty()) << Reachability::problems(&t.w).join('\n').toStdString();
}

// Under the main window the library is one of its document windows, and
// while it is the active one the main window's bar carries its File, Window
// and Help menus: Window lists the open windows, Help runs the main
// window's About.
TEST(frmWaves, TheMainWindowsBarCarriesTheLibrarysMenus)
{
    const QString oldFolder = AppInfo::programFolder();
    // The main window runs on a fresh program folder. The inner block below destroys the library,
    // its owner and the main window before the old folder is set again.
    AppInfo::setProgramFolder(TestEnv::freshFolder(QStringLiteral("wf-menus")));
    {
        ScriptedDialogService dialogs;
        frmMDI main;
        main.MDIForm_Load(StartupKeys{false, true});
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        RecordingOwner owner;
        frmWaves w;
        w.setWindowTitle(QStringLiteral("Kiv Studio Waveforms - SIM::KIV-74"));
        w.InitWaves(&owner, 4, 1);
        w.show();
        QTest::qWait(50);
        // Showing the library was enough to make it a document window of the main window and the
        // active one.
        ASSERT_EQ(main.activeChild(), &w);
        EXPECT_EQ(main.menuBar()->actions(),
                  (QList<QAction*>{w.mnuFile->menuAction(), w.mnuWindow->menuAction(), w.mnuHelp->menuAction()}));

        // Alt+W: the Window menu lists the library, checked as the active window.
        main.activateWindow();
        QTest::keyClick(&main, Qt::Key_W, Qt::AltModifier);
        QTest::qWait(20);
        ASSERT_EQ(QApplication::activePopupWidget(), w.mnuWindow);
        QStringList listed;
        // Collects the texts of the visible entries and marks the checked ones with "[x]"; the
        // library has to appear exactly once, with its mark.
        for (QAction* a : w.mnuWindow->actions())
            if (a->isVisible() && !a->isSeparator())
                listed << a->text() + (a->isChecked() ? QStringLiteral(" [x]") : QString());
        EXPECT_TRUE(listed.filter(QStringLiteral("Kiv Studio Waveforms - SIM::KIV-74 [x]")).size() == 1)
            << listed.join(QLatin1Char('|')).toStdString();
        // Right to Help, down to About.
        QTest::keyClick(w.mnuWindow, Qt::Key_Right);
        QTest::qWait(20);
        ASSERT_EQ(QApplication::activePopupWidget(), w.mnuHelp);
        // The answer to the modal dialog has to be ready before Return runs About, because the key
        // press does not come back until the dialog closes.
        dialogs.answerModal([](QDialog&) { return 0; });
        QTest::keyClick(w.mnuHelp, Qt::Key_Up);
        // The ampersand only marks the shortcut letter in the menu text, so it is removed before
        // comparing.
        EXPECT_EQ(w.mnuHelp->activeAction()->text().remove(QLatin1Char('&')), QStringLiteral("About"));
        QTest::keyClick(w.mnuHelp, Qt::Key_Return);
        QTest::qWait(20);
        ASSERT_FALSE(dialogs.prompts().empty());
        EXPECT_EQ(dialogs.prompts().back().kind, QStringLiteral("modal"));
        w.hide();
    }
    AppInfo::setProgramFolder(oldFolder);
}
