// The interface page: stored choice, resource names and the cache file chooser.
#include "ScriptedDialogService.h"
#include "SessionTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>

using InterfacePage = SessionTest;

namespace {
// Looks the section name up afresh on each call, so stored values are written and read back under
// the name the session code currently gives.
QString sec() { return SettingsSection(); }
}

// A page filled from an empty section has to show its defaults without writing them back;
// otherwise merely opening a window would turn a default into a stored choice.
TEST_F(InterfacePage, NoSettingsGiveGpibBoardZeroAddressOneAndStoreNothing)
{
    // Built by hand rather than through open(), so that the signal spy is attached before Load()
    // fills the controls.
    auto* w = new frmViewEdit;
    QSignalSpy iface(w, &frmViewEdit::Interface);
    w->InitTable("KIV Cache.mdb", TestEnv::freshFolder("c") + "/KIV Cache.mdb", 2);
    ASSERT_TRUE(w->Load());
    // The same default appears in two forms: the resource name used to connect, GPIB0::1, and the
    // text for the host, which spells out board 0 and address 1.
    EXPECT_EQ(w->sessionRsrcName(), "GPIB0::1");
    EXPECT_EQ(w->UpdateInterface(), "GPIB Board 0, Primary Address 1");
    EXPECT_EQ(w->tabInterface()->currentIndex(), 0);
    // isVisibleTo() asks whether the frame would show if the window did, so the check holds
    // without the window being on screen.
    EXPECT_TRUE(w->fraGPIB()->isVisibleTo(w));
    EXPECT_FALSE(w->fraSerial()->isVisibleTo(w));
    EXPECT_EQ(w->numPort()->value(), 1);
    EXPECT_EQ(w->cboBaud()->currentText(), "19200");
    EXPECT_EQ(w->cboParity()->currentText(), "None");
    EXPECT_EQ(w->cboFlow()->currentText(), "None");
    EXPECT_EQ(w->cboEOS()->currentText(), "CR/LF");
    EXPECT_FALSE(w->ckbAutoConnect()->isChecked());
    // Filling the page stored nothing and told the host nothing.
    EXPECT_TRUE(AppSettings::keys(sec()).isEmpty()) << AppSettings::keys(sec()).join(",").toStdString();
    EXPECT_EQ(iface.count(), 0);
    delete w;
}

TEST_F(InterfacePage, SerialPortThreeAt9600)
{
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    QSignalSpy iface(w, &frmViewEdit::Interface);
    // Tab, port and baud are changed one after the other, and each change must tell the host. That
    // gives at least three signals; extra ones are allowed, but the last must describe the
    // finished choice.
    w->tabInterface()->setCurrentIndex(1);
    w->numPort()->setValue(3);
    w->cboBaud()->setCurrentIndex(w->cboBaud()->findText("9600"));
    EXPECT_EQ(w->sessionRsrcName(), "ASRL3::INSTR");
    ASSERT_GE(iface.count(), 3);
    EXPECT_EQ(iface.last().at(0).toString(), "Serial COM3, 9600 Baud");
    EXPECT_EQ(GetSetting(sec(), "Interface"), "1");
    EXPECT_EQ(GetSetting(sec(), "COM Port"), "3");
    // Baud is stored as a code, 5 for the entry 9600, not as the text shown in the list.
    EXPECT_EQ(GetSetting(sec(), "Baud"), "5");
    // The test never touched the termination character, yet it is in the settings: a change on the
    // page stores fields besides the one that changed.
    EXPECT_EQ(GetSetting(sec(), "Termination Character"), "2");
    EXPECT_TRUE(w->fraSerial()->isVisibleTo(w));
    EXPECT_FALSE(w->fraGPIB()->isVisibleTo(w));

    // Another window reads the same stored choice.
    frmViewEdit* other = open(6);
    EXPECT_EQ(other->sessionRsrcName(), "ASRL3::INSTR");
    EXPECT_EQ(other->numPort()->value(), 3);
}

TEST_F(InterfacePage, WithoutGpibANewUserStartsOnTheFirstDemoFile)
{
    // Must come before open(), because the starting interface is chosen while the window loads.
    frmConnectSettings::forceGpibAvailable(false);
    const QString sim = AppInfo::programPath("Simulate");
    QDir().mkpath(sim);
    // Two databases and one text file: the list must end up with two entries, so readme.txt is
    // filtered out. KIV-5 is created second but must be listed first.
    for (const char* n : {"KIV-74.mdb", "KIV-5.mdb", "readme.txt"}) {
        QFile f(sim + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tabInterface()->currentIndex(), 2);
    EXPECT_TRUE(w->fraSimulate()->isVisibleTo(w));
    // Both sides are cleaned so that only the file matters, not the way its path is spelled.
    EXPECT_EQ(QDir::cleanPath(w->sessionRsrcName()), QDir::cleanPath(sim + "/KIV-5.mdb"));
    EXPECT_EQ(w->UpdateInterface(), "Simulate: KIV-5.mdb");
    ASSERT_EQ(w->fileList()->count(), 2);
    ASSERT_NE(w->fileList()->currentItem(), nullptr);
    EXPECT_EQ(w->fileList()->currentItem()->text(), "KIV-5.mdb");
    // The demo file is a default like any other: it is selected and shown, but nothing is stored
    // until the user picks.
    EXPECT_TRUE(AppSettings::keys(sec()).isEmpty());

    // A click on the other file stores it.
    w->fileList()->setCurrentRow(1);
    EXPECT_EQ(GetSetting(sec(), "Interface"), "2");
    EXPECT_TRUE(GetSetting(sec(), "Simulation File Path").endsWith("/KIV-74.mdb"));
    EXPECT_EQ(w->UpdateInterface(), "Simulate: KIV-74.mdb");
}

TEST_F(InterfacePage, StoredSettingsWinOverTheDemoDefault)
{
    // The same lack of GPIB that leads a new user to the demo file; here the stored Interface of 0
    // must still win.
    frmConnectSettings::forceGpibAvailable(false);
    // Stored before open() so that the page finds them when it fills: board 2 and address 7 give
    // GPIB2::7.
    SaveSetting(sec(), "Interface", "0");
    SaveSetting(sec(), "Board Number", "2");
    SaveSetting(sec(), "Primary Address", "7");
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->sessionRsrcName(), "GPIB2::7");
    EXPECT_EQ(w->tabInterface()->currentIndex(), 0);
}

TEST_F(InterfacePage, BrowsedFolderWithoutAFileIsNotSpecified)
{
    ScriptedDialogService dialogs;
    const QString folder = TestEnv::freshFolder("simfolder");
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. The list needs only the name.
    QFile(folder + "/A.mdb").open(QIODevice::WriteOnly);
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    w->tabInterface()->setCurrentIndex(2);
    // Attached after the tab change, so the counts below come from browsing alone.
    QSignalSpy iface(w, &frmViewEdit::Interface);
    // The answer is queued first, because the dialog is asked and answered inside
    // cmdBrowse_Click().
    dialogs.answerFolder(folder);
    w->cmdBrowse_Click();
    ASSERT_EQ(dialogs.prompts("folder").size(), 1u);
    EXPECT_EQ(dialogs.prompts("folder")[0].title, "Specify folder containing simulation file:");
    ASSERT_EQ(iface.count(), 1);
    // A.mdb is listed but not selected: browsing picks a folder, and the file stays unspecified
    // until the user chooses one.
    EXPECT_EQ(iface.at(0).at(0).toString(), "Simulate: File not specified");
    EXPECT_EQ(w->fileList()->count(), 1);
    EXPECT_EQ(w->fileList()->currentItem(), nullptr);

    // A cancelled folder dialog keeps the list and still tells the host.
    dialogs.answerFolder(std::nullopt);
    w->cmdBrowse_Click();
    // The count runs on from the first browse, so 2 means one more signal for the cancelled
    // dialog.
    EXPECT_EQ(iface.count(), 2);
    EXPECT_EQ(w->fileList()->count(), 1);
}

TEST_F(InterfacePage, ConnectWaitsForASimulationFileInTheFolder)
{
    ScriptedDialogService dialogs;
    const QString empty = TestEnv::freshFolder("nosimfile");
    QFile(empty + "/notes.txt").open(QIODevice::WriteOnly);
    SaveSetting(sec(), "Interface", "2");
    // The trailing slash makes the stored path a folder with no file name, and that folder holds
    // just a text file.
    SaveSetting(sec(), "Simulation File Path", empty + "/");
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    auto* noFile = w->fraSimulate()->findChild<QLabel*>("lblNoSimulationFile");
    ASSERT_NE(noFile, nullptr);
    EXPECT_TRUE(noFile->isVisibleTo(w));
    EXPECT_EQ(noFile->text(), "This folder holds no simulation file (*.mdb).");
    EXPECT_FALSE(w->cmdConnect()->isEnabled());
    EXPECT_FALSE(w->cmdConnect()->toolTip().isEmpty());

    // Another interface connects as before; back on Simulate it waits again.
    w->tabInterface()->setCurrentIndex(0);
    EXPECT_TRUE(w->cmdConnect()->isEnabled());
    w->tabInterface()->setCurrentIndex(2);
    EXPECT_FALSE(w->cmdConnect()->isEnabled());
    // Nor does a connect that fails and enables the page again bring it back.
    w->EnableInterfaceControls(false);
    w->EnableInterfaceControls(true);
    EXPECT_FALSE(w->cmdConnect()->isEnabled());

    // A folder with a file: Connect is there, the notice gone.
    const QString full = TestEnv::freshFolder("simfile");
    QFile(full + "/A.mdb").open(QIODevice::WriteOnly);
    dialogs.answerFolder(full);
    w->cmdBrowse_Click();
    EXPECT_TRUE(w->cmdConnect()->isEnabled());
    EXPECT_TRUE(w->cmdConnect()->toolTip().isEmpty());
    EXPECT_FALSE(noFile->isVisibleTo(w));
}

TEST_F(InterfacePage, CacheChooserRefusesFilesAnySessionUses)
{
    ScriptedDialogService dialogs;
    const QString dir = TestEnv::freshFolder("caches");
    // The engine window stays open throughout, so its cache file is in use when the other window
    // asks for it.
    frmViewEdit* engine = open(6, dir + "/KIV Cache.mdb");   // hidden Studio engine
    ASSERT_NE(engine, nullptr);
    frmViewEdit* w = open(2, dir + "/KIV Cache1.mdb");
    ASSERT_NE(w, nullptr);
    QSignalSpy path(w, &frmViewEdit::FilePath);

    // The engine's cache, named through another spelling of the same folder.
    dialogs.answerFile(dir + "/../" + QFileInfo(dir).fileName() + "/KIV Cache.mdb");
    w->cmdChange_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "File Open");
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.endsWith("\" is currently open and cannot be written over."));
    // A refusal must leave the window as it was: no FilePath signal, and still its own cache file.
    EXPECT_EQ(path.count(), 0);
    EXPECT_EQ(w->sessionFileTitle(), "KIV Cache1.mdb");
    EXPECT_FALSE(engine->isVisible());  // a hidden engine is not brought forward

    // A file of the same name in another folder is a different file.
    const QString other = TestEnv::freshFolder("other");
    dialogs.answerFile(other + "/KIV Cache.mdb");
    w->cmdChange_Click();
    // Still the one box from the refusal above, so this choice went through without a message.
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    ASSERT_EQ(path.count(), 1);
    EXPECT_EQ(w->sessionFileName(), QDir::cleanPath(other + "/KIV Cache.mdb"));
    EXPECT_EQ(w->sessionFileTitle(), "KIV Cache.mdb");
    // The setting keeps the folder alone, without the file name.
    EXPECT_EQ(GetSetting(sec(), "Cache File Path"), QDir::cleanPath(other));

    // The simulation file this window is set to open.
    const QString simDir = TestEnv::freshFolder("sim");
    QFile(simDir + "/Demo.mdb").open(QIODevice::WriteOnly);
    SaveSetting(sec(), "Interface", "2");
    SaveSetting(sec(), "Simulation File Path", simDir + "/Demo.mdb");
    // The settings were written directly, not through the page, so the window has to take them up
    // before the chooser can know which simulation file is meant.
    w->UpdateInterface();
    dialogs.answerFile(simDir + "/Demo.mdb");
    w->cmdChange_Click();
    // Both counts are running totals: a second refusal box, and still the single accepted path.
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_EQ(path.count(), 1);

    // A cancelled dialog changes nothing.
    dialogs.answerFile(std::nullopt);
    w->cmdChange_Click();
    EXPECT_EQ(path.count(), 1);
    const auto saves = dialogs.prompts("save");
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves[0].title, "Cache KIV Settings To:");
}

// The settings file's path shows whole where the window leaves it room, and
// shortened in the middle (its file name kept) where it does not, as the
// window is made smaller and larger and after Change...; the whole path is
// always its tool tip.
TEST_F(InterfacePage, TheSettingsFilesPathFitsItsLabelWithTheWholePathAsTip)
{
    ScriptedDialogService dialogs;
    // Two folder names of 40 characters make the path too long for the label at the window's
    // minimum size.
    const QString deep = TestEnv::freshFolder("paths") + "/" + QString(40, u'd') + "/" + QString(40, u'e');
    QDir().mkpath(deep);
    frmViewEdit* w = open(2, deep + "/KIV Cache.mdb");
    ASSERT_NE(w, nullptr);
    // The label gets its real width only from the layout of a shown window, so the test waits
    // until the window is exposed before measuring.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto* label = w->findChild<QLabel*>("lblFilePath");
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());

    // Checks the tool tip, the width and the kept ending in both cases. A shortened text must
    // contain the ellipsis character, while an unshortened one must equal the whole path.
    const auto fits = [&](const QString& whole, const QString& fileName, bool shortened) {
        // Lets pending resize and layout events run first; otherwise the label would be measured
        // at its old width.
        QCoreApplication::processEvents();
        const int room = label->contentsRect().width();
        EXPECT_EQ(label->toolTip(), whole);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), room) << label->text().toStdString();
        EXPECT_TRUE(label->text().endsWith(fileName)) << label->text().toStdString();
        if (shortened)
            EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
        else
            EXPECT_EQ(label->text(), whole);
    };
    const QString first = deep + "/KIV Cache.mdb";
    w->resize(w->minimumSize());
    fits(first, "KIV Cache.mdb", true);
    w->resize(2400, w->height());
    fits(first, "KIV Cache.mdb", false);

    // Change... to another long path, then the window made small again.
    const QString other = deep + "/" + QString(30, u'f') + ".mdb";
    dialogs.answerFile(other);
    QPushButton* change = nullptr;
    // The button is found by its caption, so renaming it makes the assertion below fail.
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == "Change...")
            change = b;
    ASSERT_NE(change, nullptr);
    QTest::mouseClick(change, Qt::LeftButton);
    // The window is still 2400 wide, so the new path must show whole. It is expected cleaned and
    // with the platform's own separators.
    fits(QDir::toNativeSeparators(QDir::cleanPath(other)), QString(30, u'f') + ".mdb", false);
    w->resize(w->minimumSize());
    // The file name alone has 34 characters and may itself be shortened at this width, so just the
    // extension is required to survive.
    fits(QDir::toNativeSeparators(QDir::cleanPath(other)), ".mdb", true);
    delete w;
}
