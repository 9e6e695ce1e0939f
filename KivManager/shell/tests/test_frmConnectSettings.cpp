/*
 * Checks how stored connection keys turn into a working connection, and how the settings dialog
 * reads and writes the same keys. The tests write keys as text, then either call the static
 * GetVISA, which fills a session and a resource name and returns a description, or build the
 * dialog and read its boxes. The settings section is shared by the whole program, so the fixture
 * empties it around each test. The later tests hold the two readers against each other: what the
 * dialog shows must be what a connection uses.
 */
#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "TestEnv.h"
#include "VisaSession.h"
#include "frmConnectSettings.h"
#include "ScriptedDialogService.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ConnectSettingsTest : public ::testing::Test {
protected:
    // Cleared before as well as after, so keys left in the section by an earlier run cannot pose
    // as this test's settings.
    void SetUp() override { DeleteSetting(SettingsSection()); }
    void TearDown() override { DeleteSetting(SettingsSection()); }
    static void store(const QString& key, const QString& value) { SaveSetting(SettingsSection(), key, value); }
    static QString stored(const QString& key) { return GetSetting(SettingsSection(), key, QStringLiteral("<none>")); }
};

} // namespace

TEST_F(ConnectSettingsTest, GetVisaWithNoSettingsIsGpibZeroOne)
{
    // GPIB is forced on so that the result does not depend on the machine the test runs on.
    frmConnectSettings::forceGpibAvailable(true);
    VisaSession visa;
    // A starting text that no interface yields, so the check below proves that GetVISA wrote the
    // name.
    QString resource = QStringLiteral("unchanged");
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QStringLiteral("GPIB Board 0, Primary Address 1"));
    EXPECT_EQ(resource, QStringLiteral("GPIB0::1"));
    EXPECT_EQ(visa.Timeout(), 25000);
    EXPECT_EQ(visa.RdWrt().TerminationCharacter, 10);
    EXPECT_EQ(visa.RdWrt().DefaultBufferSize, 8192);
    // The serial values are in place even though the GPIB line was chosen.
    EXPECT_EQ(visa.Asrl().StopBits, 20);
    EXPECT_EQ(visa.Asrl().BaudRate, 19200);
    // The override is static and would carry over into later tests; nullopt takes it off again.
    frmConnectSettings::forceGpibAvailable(std::nullopt);
}

TEST_F(ConnectSettingsTest, WithoutGpibNoSettingsMeanTheFirstDemoFile)
{
    frmConnectSettings::forceGpibAvailable(false);
    const QString sim = AppInfo::programPath(QStringLiteral("Simulate"));
    // Files left in the folder could sort ahead of the two made here and change which one is
    // first.
    QDir(sim).removeRecursively();
    QDir().mkpath(sim);
    // Created in the opposite order to the expected one: "KIV-7.mdb" sorts before "KIV-74.mdb"
    // because "." comes before "4". Empty files will do, since only the names are looked at.
    for (const char* n : {"KIV-74.mdb", "KIV-7.mdb"})
        QFile(sim + QLatin1Char('/') + QLatin1String(n)).open(QIODevice::WriteOnly);
    VisaSession visa;
    QString resource;
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QStringLiteral("Simulate: KIV-7.mdb"));
    EXPECT_EQ(resource, sim + QStringLiteral("/KIV-7.mdb"));
    // Stored settings win.
    store(QStringLiteral("Interface"), QStringLiteral("0"));
    // GPIB is still forced off here, so availability only matters while no interface is stored.
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QStringLiteral("GPIB Board 0, Primary Address 1"));
    QDir(sim).removeRecursively();
    frmConnectSettings::forceGpibAvailable(std::nullopt);
}

TEST_F(ConnectSettingsTest, GetVisaForSerialLines)
{
    struct Case {
        // baudKey counts from 1, while eos counts from 0.
        int baudKey, eos;
        // The character that ends a read. For CR/LF it is 10, the last of the two that arrive.
        int timeout, term;
        QByteArray writeTerm;
    };
    // The timeouts fit 25000 + 9600000 / baud: 9600 baud gives 25000 + 1000 = 26000, and 300 baud
    // gives 25000 + 32000 = 57000. A slow line thus gets more time.
    const Case cases[] = {
        {5, 0, 26000, 13, "\r"},      // 9600, CR
        {6, 1, 25500, 10, "\n"},      // 19200, LF
        {1, 2, 57000, 10, "\r\n"},    // 300, CR/LF
        {7, 2, 25250, 10, "\r\n"},    // 38400
    };
    // These four keys stay the same for all cases, so they are stored once; the loop overwrites
    // only the other two.
    store(QStringLiteral("Interface"), QStringLiteral("1"));
    store(QStringLiteral("COM Port"), QStringLiteral("3"));
    store(QStringLiteral("Parity"), QStringLiteral("2"));
    store(QStringLiteral("Flow Control"), QStringLiteral("1"));
    for (const Case& c : cases) {
        store(QStringLiteral("Baud"), QString::number(c.baudKey));
        store(QStringLiteral("Termination Character"), QString::number(c.eos));
        // A new session for each case, so a value set by the case before cannot satisfy the
        // checks.
        VisaSession visa;
        QString resource;
        const QString desc = frmConnectSettings::GetVISA(visa, resource);
        EXPECT_EQ(resource, QStringLiteral("ASRL3::INSTR"));
        // The stored key is one above the list index: key 5 reads item 4, "9600".
        EXPECT_EQ(desc, QStringLiteral("Serial COM3, %1 Baud").arg(frmConnectSettings::baudItems()[c.baudKey - 1]));
        EXPECT_EQ(visa.Timeout(), c.timeout) << c.baudKey;
        EXPECT_EQ(visa.RdWrt().TerminationCharacter, c.term);
        EXPECT_EQ(visa.RdWrt().WriteTermination, c.writeTerm);
        EXPECT_EQ(visa.Asrl().Parity, 2);
        EXPECT_EQ(visa.Asrl().FlowControl, 1);
    }
}

TEST_F(ConnectSettingsTest, GetVisaForSimulationAndUnknownInterfaces)
{
    VisaSession visa;
    QString resource;
    store(QStringLiteral("Interface"), QStringLiteral("2"));
    // The path ends in a slash and so has no file name. The description says so, but the folder is
    // still handed out as the resource.
    store(QStringLiteral("Simulation File Path"), QStringLiteral("/data/Simulate/"));
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QStringLiteral("Simulate: File not specified"));
    EXPECT_EQ(resource, QStringLiteral("/data/Simulate/"));

    // Backslashes separate folders too: the name is what follows the last one, and the resource
    // keeps the path as it was stored.
    store(QStringLiteral("Simulation File Path"), QStringLiteral("C:\\Kiv\\Simulate\\Unit 7.mdb"));
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QStringLiteral("Simulate: Unit 7.mdb"));
    EXPECT_EQ(resource, QStringLiteral("C:\\Kiv\\Simulate\\Unit 7.mdb"));

    store(QStringLiteral("Interface"), QStringLiteral("7"));
    // An unknown interface gives an empty description and must leave the caller's resource alone,
    // which this marker text shows.
    resource = QStringLiteral("as passed");
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QString());
    EXPECT_EQ(resource, QStringLiteral("as passed"));

    // Values that are no numbers or lie outside their lists fall back to
    // the defaults.
    store(QStringLiteral("Interface"), QStringLiteral("1"));
    // Baud 12 is outside the list and becomes 19200, "two" is no number and becomes port 1, and -1
    // names no terminator and becomes LF, 10.
    store(QStringLiteral("Baud"), QStringLiteral("12"));
    store(QStringLiteral("COM Port"), QStringLiteral("two"));
    store(QStringLiteral("Termination Character"), QStringLiteral("-1"));
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QStringLiteral("Serial COM1, 19200 Baud"));
    EXPECT_EQ(visa.RdWrt().TerminationCharacter, 10);
}

TEST_F(ConnectSettingsTest, SaveAndLoadRoundTrip)
{
    {
        // The dialog lives in its own block, so the checks below see only what OK wrote to the
        // settings.
        frmConnectSettings dlg;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kiv Interface Connection"));
        dlg.tabInterface->setCurrentIndex(1);
        dlg.numPort->setValue(4);
        dlg.cboBaud->setCurrentIndex(6);
        dlg.cboEOS->setCurrentIndex(0);
        dlg.cmdOK_Click();
    }
    EXPECT_EQ(stored(QStringLiteral("Interface")), QStringLiteral("1"));
    // Index 6 is stored as 7, since the baud key counts from 1; the tab and the terminator are
    // stored as their plain index.
    EXPECT_EQ(stored(QStringLiteral("Baud")), QStringLiteral("7"));
    EXPECT_EQ(stored(QStringLiteral("COM Port")), QStringLiteral("4"));
    EXPECT_EQ(stored(QStringLiteral("Termination Character")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("Auto Connect")), QStringLiteral("0"));
    // No file chosen: the list's folder (the Simulate folder, or the program
    // folder when there is none) and an empty name.
    const QString simulate = AppInfo::programPath(QStringLiteral("Simulate"));
    EXPECT_EQ(stored(QStringLiteral("Simulation File Path")),
              QDir(QDir(simulate).exists() ? simulate : AppInfo::programFolder()).path() + QLatin1Char('/'));

    // The constructor loads the stored keys itself, with no call to LoadSettings.
    frmConnectSettings again;
    EXPECT_EQ(again.tabInterface->currentIndex(), 1);
    // The dialog is never shown, so isVisible would be false for all three frames. isVisibleTo
    // tells whether a frame would appear with the dialog.
    EXPECT_TRUE(again.fraSerial->isVisibleTo(&again));
    EXPECT_FALSE(again.fraGPIB->isVisibleTo(&again));
    EXPECT_FALSE(again.fraSimulate->isVisibleTo(&again));
    EXPECT_EQ(again.numPort->value(), 4);
    EXPECT_EQ(again.cboBaud->currentText(), QStringLiteral("38400"));

    // Cancel stores nothing.
    again.numPort->setValue(9);
    again.cmdCancel_Click();
    EXPECT_EQ(stored(QStringLiteral("COM Port")), QStringLiteral("4"));
}

TEST_F(ConnectSettingsTest, SimulationFolderBrowseAndSelection)
{
    const QString folder = TestEnv::freshFolder(QStringLiteral("sims"));
    for (const char* f : {"Unit 7.mdb", "unit 8.MDB", "notes.txt", "KIV-74.mdb"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(f));
        // The list counts below rest on these files, so the test stops here if one cannot be made.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The stored name is matched exactly, letter case included.
    store(QStringLiteral("Simulation File Path"), folder + QStringLiteral("/unit 7.mdb"));
    frmConnectSettings dlg;
    EXPECT_EQ(dlg.fileList->count(), 3);   // "*.mdb" in any letter case, not "notes.txt"
    // "unit 7.mdb" is stored but the file is "Unit 7.mdb", so no row is selected.
    EXPECT_EQ(dlg.fileList->currentRow(), -1);
    store(QStringLiteral("Simulation File Path"), folder + QStringLiteral("/Unit 7.mdb"));
    // Loading again on a dialog that is already built must find the selection anew.
    dlg.LoadSettings();
    ASSERT_NE(dlg.fileList->currentItem(), nullptr);
    EXPECT_EQ(dlg.fileList->currentItem()->text(), QStringLiteral("Unit 7.mdb"));
    EXPECT_EQ(dlg.lblDir->toolTip(), folder);

    // A folder that is gone: the list shows the program folder, the label
    // the stored folder.
    store(QStringLiteral("Simulation File Path"), QStringLiteral("/no/such/folder/x.mdb"));
    dlg.LoadSettings();
    EXPECT_EQ(dlg.fileList->property("Path").toString(), QDir(AppInfo::programFolder()).path());
    EXPECT_EQ(dlg.lblDir->toolTip(), QStringLiteral("/no/such/folder"));

    // A folder without simulation files says so in place of the list.
    auto* none = dlg.findChild<QLabel*>(QStringLiteral("lblNoSimulationFile"));
    ASSERT_NE(none, nullptr);
    ScriptedDialogService dialogs;
    // The answer has to be queued before the click, because cmdBrowse_Click asks for the folder at
    // once.
    dialogs.answerFolder(TestEnv::freshFolder(QStringLiteral("no-sims")));
    dlg.cmdBrowse_Click();
    EXPECT_EQ(dlg.fileList->count(), 0);
    EXPECT_FALSE(none->isHidden());

    // Browse, pick a file, OK: folder "/" name.
    dialogs.answerFolder(folder);
    dlg.cmdBrowse_Click();
    EXPECT_TRUE(none->isHidden());
    // One prompt for each of the two browses. The size is asserted because the next line reads the
    // second entry.
    ASSERT_EQ(dialogs.prompts(QStringLiteral("folder")).size(), 2u);
    EXPECT_EQ(dialogs.prompts(QStringLiteral("folder"))[1].title, QStringLiteral("Specify folder containing simulation file:"));
    EXPECT_EQ(dlg.fileList->count(), 3);
    dlg.fileList->setCurrentRow(0);   // "KIV-74.mdb"
    // OK stores the current tab as the interface, so the simulation tab must be in front for "2"
    // to be written.
    dlg.tabInterface->setCurrentIndex(2);
    dlg.cmdOK_Click();
    EXPECT_EQ(stored(QStringLiteral("Simulation File Path")), folder + QStringLiteral("/KIV-74.mdb"));
    EXPECT_EQ(stored(QStringLiteral("Interface")), QStringLiteral("2"));

    // Closes the circle: the file picked in the dialog is the one a connection then opens.
    VisaSession visa;
    QString resource;
    EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource), QStringLiteral("Simulate: KIV-74.mdb"));
    EXPECT_EQ(resource, folder + QStringLiteral("/KIV-74.mdb"));
}

// A connection takes the line the dialog would show for the same stored
// keys, values outside a box's range or a list included.
TEST_F(ConnectSettingsTest, AConnectionUsesWhatTheDialogShowsForTheStoredKeys)
{
    struct Case {
        const char *board, *address, *port, *baud, *eos;
        QString gpib, serial;
        int term;
    };
    // Numbers outside a box's range go to its nearest end: board 250 becomes 100, address -5
    // becomes 0, port 999 becomes 255. Texts that are no numbers take the defaults, board 0 and
    // address 1. Baud and terminator keys outside their lists take the default item. The two
    // extreme integers check that the step from key to index does not overflow.
    const Case cases[] = {
        {"3", "7", "4", "2", "0", "GPIB3::7", "ASRL4::INSTR", 13},
        {"250", "-5", "0", "0", "3", "GPIB100::0", "ASRL1::INSTR", 10},
        {"-1", "101", "999", "-2147483648", "-2147483648", "GPIB0::100", "ASRL255::INSTR", 10},
        {"x", "", "2147483647", "2147483647", "1", "GPIB0::1", "ASRL255::INSTR", 10},
    };
    for (const Case& c : cases) {
        store(QStringLiteral("Board Number"), QString::fromLatin1(c.board));
        store(QStringLiteral("Primary Address"), QString::fromLatin1(c.address));
        store(QStringLiteral("COM Port"), QString::fromLatin1(c.port));
        store(QStringLiteral("Baud"), QString::fromLatin1(c.baud));
        store(QStringLiteral("Termination Character"), QString::fromLatin1(c.eos));
        // Built after the keys are stored, because it reads them while it is constructed. The
        // interface key written later does not touch its boxes.
        frmConnectSettings shown;
        VisaSession visa;
        QString resource;
        store(QStringLiteral("Interface"), QStringLiteral("0"));
        EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource),
                  QStringLiteral("GPIB Board %1, Primary Address %2").arg(shown.numBoard->value()).arg(shown.numAddress->value()));
        EXPECT_EQ(resource, c.gpib) << c.board << " " << c.address;
        store(QStringLiteral("Interface"), QStringLiteral("1"));
        EXPECT_EQ(frmConnectSettings::GetVISA(visa, resource),
                  QStringLiteral("Serial COM%1, %2 Baud").arg(shown.numPort->value()).arg(shown.cboBaud->currentText()));
        EXPECT_EQ(resource, c.serial) << c.port;
        EXPECT_EQ(visa.Asrl().BaudRate, shown.cboBaud->currentText().toInt()) << c.baud;
        // Each terminator item carries its character code as data, which is compared with the code
        // in the session.
        EXPECT_EQ(visa.RdWrt().TerminationCharacter, shown.cboEOS->currentData().toInt()) << c.eos;
        EXPECT_EQ(visa.RdWrt().TerminationCharacter, c.term) << c.eos;
    }
}

// A connection made while the dialog is open leaves the user's unsaved
// choices in it as they are.
TEST_F(ConnectSettingsTest, AConnectionLeavesAnOpenDialogAsTheUserLeftIt)
{
    store(QStringLiteral("Interface"), QStringLiteral("1"));
    store(QStringLiteral("COM Port"), QStringLiteral("3"));
    // Taken from instance() rather than built locally, so the connection below meets the dialog
    // the program itself would have open.
    frmConnectSettings* dlg = frmConnectSettings::instance();
    dlg->show();
    dlg->numPort->setFocus();
    // With the old text selected, the typed 9 replaces the 3 instead of joining it.
    dlg->numPort->selectAll();
    QTest::keyClicks(dlg->numPort, QStringLiteral("9"));
    QTest::keyClick(dlg->cboBaud, Qt::Key_Up);
    const QString baud = dlg->cboBaud->currentText();
    VisaSession visa;
    QString resource;
    frmConnectSettings::GetVISA(visa, resource);
    EXPECT_EQ(resource, QStringLiteral("ASRL3::INSTR"));
    // No baud was stored, so the connection takes the default and not the dialog's unsaved choice.
    EXPECT_EQ(visa.Asrl().BaudRate, 19200);
    EXPECT_EQ(dlg->numPort->value(), 9);
    EXPECT_EQ(dlg->cboBaud->currentText(), baud);
    // Makes sure the Up key really moved the list; otherwise the check before it would prove
    // nothing.
    EXPECT_NE(baud, QStringLiteral("19200"));
    delete dlg;
}
