// Loading a settings database into each kind of session window: caption,
// tabs, program tree, waveform buttons and bank list, the Info and Setup
// pages and the fields that follow the query flags.
#include "SessionTestSupport.h"

#include "InfoPage.h"
#include "ProgramsPage.h"
#include "ScriptedDialogService.h"
#include "SetupPage.h"
#include "WaveformsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// A KIV-74 settings file with impedance, four banks, Setup on bank 3, and
// query flags of impedance and CT location (no extended query).
QString kiv74File(const QString& name = "KIV-74 Unit.mdb")
{
    // A fresh folder per call keeps one pass from meeting the file of another.
    const QString path = TestEnv::freshFolder("load") + "/" + name;
    Database db = Database::create(path);
    // The values below are set by position, so the column order here and the order in iv must
    // change together.
    db.createTable("Info", {{"Date", FieldType::Date}, {"IDN"}, {"Editor Rev"}, {"Model"}, {"Assembly"},
                            {"Firmware Rev"}, {"MOD"}, {"Serial Number"}, {"SCPI Version"}, {"Supported Forms"},
                            {"Supports ProgZo"}, {"Supports Extended Query"}, {"Query Flags", FieldType::Integer16},
                            {"Supports Catalog"}, {"Supports Exec Phase"}, {"Supports Current Protect"},
                            {"Max Banks"}, {"Max Waveforms"}, {"Freq Lim Range"}, {"Volt Lim Range"}});
    Recordset info = db.openTable("Info");
    info.addNew();
    // The query flags of 136 are 128 + 8, two bits for the two values that cannot be queried. The
    // 4 and 16 near the end are the bank and waveform limits that the pages are checked against.
    const QVariantList iv = {QDateTime(QDate(2025, 3, 1), QTime(8, 0)), "HLXC KIV-74 v2.70 6141-7", "1.0",
                             "KIV-74", "6141-7", "2.70", "", "S74", "1999.0", "1,2,3", "1", "0", 136, "1", "1", "1",
                             "4", "16", "45,1000", "0,300"};
    for (int i = 0; i < iv.size(); ++i)
        info.setValue(i, iv[i]);
    // The values belong to the new row begun by addNew(); update() writes it.
    info.update();
    db.createTable("Setup", {{"CSC"}, {"ProgZo State"}, {"ProgZo Value"}, {"Volt Ramp"}, {"Freq Lim Min"},
                             {"Freq Lim Max"}, {"Volt Lim Min"}, {"Volt Lim Max"}, {"Transient RMS State"},
                             {"Waveform Bank"}, {"CT Location"}, {"Amplifiers"}});
    Recordset setup = db.openTable("Setup");
    setup.addNew();
    // Also matched by position. The tests rely on several of these: 0.25 shows as 0.250 ohms, the
    // tenth value selects bank 3, and the CT location 1 reads as Primary.
    const QVariantList sv = {"1", "1", "0.25", "0.5", "45", "65", "0", "300", "0", "3", "1", "2"};
    for (int i = 0; i < sv.size(); ++i)
        setup.setValue(i, sv[i]);
    setup.update();
    // The segments go in as 3, 1, 2 so that a tree filled in stored order would fail the check for
    // SEG order.
    addPrograms(db, {3, 1, 2});
    return path;
}

// Compares with pure red exactly, so a different shade counts as not red.
bool isRed(QLabel* l) { return l->palette().color(QPalette::WindowText) == QColor(255, 0, 0); }

} // namespace

using LoadDatabase = SessionTest;

// Runs the same checks on four window modes; where they differ, the expectation is worked out from
// k.mode or the table.
TEST_F(LoadDatabase, EveryKindFillsItsPagesFromTheFile)
{
    struct Kind {
        int mode;
        const char* caption;  // nullptr: the live caption stays
        bool probe;
    } kinds[] = {{0, "View KIV Settings - KIV-74 Unit.mdb", false},
                 {1, "Edit KIV Settings - KIV-74 Unit.mdb", false},
                 {2, nullptr, true},
                 {6, nullptr, true}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.mode);
        const QString file = kiv74File();
        frmViewEdit* w = nullptr;
        // Modes 0 and 1 load the file as they open. Modes 2 and 6 open without it and are handed
        // the database afterwards, which must not replace their caption.
        if (k.mode == 0 || k.mode == 1) {
            w = open(k.mode, file);
        } else {
            w = open(k.mode);
            ASSERT_NE(w, nullptr);
            const QString liveTitle = w->windowTitle();
            // LoadDatabase() reads from the window's current database, so the file has to be set
            // first.
            w->setDatabase(Database::open(file));
            w->LoadDatabase(false);
            EXPECT_EQ(w->windowTitle(), liveTitle);
        }
        ASSERT_NE(w, nullptr);
        if (k.caption) {
            EXPECT_EQ(w->windowTitle(), k.caption);
        }
        QStringList tabs = {"Info", "Setup", "kFactors", "Programs", "Waveforms", "ProgZo Cal", "Dump"};
        if (k.probe)
            tabs << "Probe";
        EXPECT_EQ(w->tabKeys(), tabs);
        EXPECT_EQ(w->selectedTabKey(), "Info");

        // Info: identity, and the unqueried values in red.
        EXPECT_EQ(w->mModel, "KIV-74");
        EXPECT_EQ(w->mMaxWaveforms, 16);
        const QString info = w->rtfInfo()->toPlainText();
        EXPECT_TRUE(info.contains("Device Identity: HLXC KIV-74 v2.70 6141-7\n"));
        EXPECT_TRUE(info.contains("\tCT Location\n\tImpedance (Ohms)\n"));
        // Finds the paragraph by its text and takes the colour of its first fragment.
        QTextBlock unable = w->rtfInfo()->document()->find("Unable to query").block();
        EXPECT_EQ(unable.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));

        // Program tree: P0 and P5 black, P5's segments in SEG order.
        QTreeWidget* t = w->pagePrograms()->trvProgSeg;
        // The tree has a node for all 100 program numbers, P0 to P99, whether or not the file
        // holds the program.
        ASSERT_EQ(t->topLevelItemCount(), 100);
        // The comparison works both ways: P0 and P5 must be black, and the other 98 must not be.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(t->topLevelItem(i)->foreground(0).color() == QColor(0, 0, 0), i == 0 || i == 5) << i;
        QTreeWidgetItem* p5 = t->topLevelItem(5);
        ASSERT_EQ(p5->childCount(), 3);
        // The key kept with the node is checked, not its caption: the first child must carry P5S1,
        // the third P5S3.
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(p5->child(s)->data(0, Qt::UserRole).toString(), QString("P5S%1").arg(s + 1));
        EXPECT_EQ(t->currentItem(), nullptr);
        EXPECT_EQ(w->progSel(), -1);

        // Waveform buttons and the bank list with the stored bank.
        EXPECT_EQ(size_t(w->optWaveCount()), 16u);
        // The first waveform is preselected in the two file windows but not in modes 2 and 6.
        EXPECT_EQ(w->optWave(0)->isChecked(), k.mode < 2);
        QComboBox* bank = w->pageWaveforms()->cboViewBank;
        EXPECT_EQ(bank->count(), 4);
        EXPECT_FALSE(bank->isHidden());
        if (k.mode < 2) {
            // The stored bank must reach both the Waveforms page and the Setup page's own list.
            EXPECT_EQ(bank->currentText(), "3");
            EXPECT_EQ(w->cbo(7)->currentText(), "3");
        }

        // Setup: the text and the query-flag fields.
        EXPECT_TRUE(state(w).mSetupStr.startsWith("Output Enable: Off\r\nCSC: On\r\nProgZo State: On\r\nProgZo Ohms: 0.250\r\n"));
        EXPECT_TRUE(state(w).mSetupStr.contains("CT Location: Primary\r\n"));
        SetupPage* sp = w->pageSetup();
        EXPECT_TRUE(isRed(sp->lblOhms));
        EXPECT_TRUE(isRed(sp->lblCtLocation));
        // A label without a flag stays in its normal colour, which shows that the red follows the
        // flags and is not applied to the whole page.
        EXPECT_FALSE(isRed(sp->lblRange));
        EXPECT_FALSE(w->cbo(6)->isEnabled());
        EXPECT_FALSE(w->num(5)->isEnabled());
        EXPECT_FALSE(w->num(13)->isEnabled());  // amplifiers: small family only
        // These fields are open to editing except in a view window, mode 0, unlike the ones above,
        // which are disabled in all four modes.
        EXPECT_EQ(w->num(9)->isEnabled(), k.mode != 0);
        EXPECT_EQ(w->cbo(5)->isEnabled(), k.mode != 0);

        // A second load adds nothing twice and keeps the pages.
        QSignalSpy programs(w, &frmViewEdit::RefreshPrograms);
        QSignalSpy setupChanged(w, &frmViewEdit::SetupChanged);
        w->LoadDatabase(false);
        EXPECT_EQ(w->tabKeys(), tabs);
        EXPECT_EQ(t->topLevelItemCount(), 100);
        EXPECT_EQ(programs.count(), 1);
        ASSERT_EQ(setupChanged.count(), 1);
        EXPECT_EQ(setupChanged[0][0].toString(), "");
        // Deletes the frame that holds the window, then flushes, so that this pass is cleaned up
        // before the next opens its window.
        delete WindowRegistry::frameOf(w);
        flush();
    }
}

TEST_F(LoadDatabase, AViewWindowChangesNothingInItsFile)
{
    const QString file = kiv74File();
    frmViewEdit* w = open(0, file);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->mdb().isReadOnly());
    w->ClickProgramNode("P5");
    // Sets the selection directly, so the delete has a program to act on whatever the click did.
    state(w).mProgSel = 5;
    w->DeleteSelectedProgram(true);
    // The second barrier: even a delete that goes past the window is refused by the read-only
    // database, with an exception.
    EXPECT_THROW(w->mdb().deleteRows(Query("Program")), KivError);
    // The window is closed first, so the counts below come from the file as stored and not from
    // anything the window holds.
    delete WindowRegistry::frameOf(w);
    flush();
    Database db = Database::open(file, Database::ReadOnly);
    // Program 5 must still have its one row and its three segments, as addPrograms() left them.
    EXPECT_EQ(db.countRows(Query("Program").where("Program", 5)), 1);
    EXPECT_EQ(db.countRows(Query("Segment").where("Program", 5)), 3);
}

TEST_F(LoadDatabase, AFileThatCannotBeOpenedClosesTheWindowWithItsReason)
{
    const QString file = kiv74File();
    {
        // The exclusive hold must outlast both open() calls, since it is what makes them fail. It
        // ends with this block.
        Database holder = Database::open(file, Database::Exclusive);
        ScriptedDialogService dialogs;
        // The third argument is the name the message shows: the text says held.mdb although the
        // file on disk is called KIV-74 Unit.mdb.
        EXPECT_EQ(open(1, file, "held.mdb"), nullptr);
        EXPECT_EQ(open(0, file, "held.mdb"), nullptr);
        const auto boxes = dialogs.prompts("msgbox");
        // One box per failed window, in opening order: the edit window reports the load failure,
        // the view window advises checking the kind of file.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_TRUE(boxes[0].text.startsWith("The file \"held.mdb\" could not be opened.\r\nLoad Database failed. "));
        EXPECT_TRUE(boxes[1].text.startsWith("The file \"held.mdb\" could not be opened.\r\n"
                                             "Make sure this is a KIV Settings file.\r\n"));
    }
    flush();
    // A failed open must not leave a half-built window in the registry; the flush lets pending
    // deletions finish before this is checked.
    EXPECT_TRUE(WindowRegistry::windows().isEmpty());
}
