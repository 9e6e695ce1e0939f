// Editing the settings controls of a session window: a live window writes
// each change, reads it back, stores and announces the controller's value;
// a file window stores without sending.
#include "SessionTestSupport.h"
#include "SetupMap.h"
#include "ToggleButton.h"
#include "ScriptedDialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

class SetupEditing : public SessionTest {
protected:
    // A settings file with a Setup row (every field "0" but those given).
    QString fileWithSetup()
    {
        const QString path = settingsFile();
        Database db = Database::open(path);
        FieldList fields;
        for (const QueryHeader& h : QueryHeaderMap())
            if (*h.field)
                fields << FieldDef(QLatin1String(h.field));
        fields << FieldDef("Waveform Bank") << FieldDef("Xfmr Ratio");
        db.createTable("Setup", fields);
        Recordset rs = db.openTable("Setup");
        rs.addNew();
        for (const FieldDef& f : fields)
            rs.setValue(f.name, "0");
        rs.setValue("Freq Lim Min", "45");
        rs.setValue("Volt Lim Max", "300");
        rs.setValue("Waveform Bank", "1");
        rs.update();
        return path;
    }
    frmViewEdit* live()
    {
        frmViewEdit* w = open(2);
        w->setDatabase(Database::open(fileWithSetup()));
        w->LoadDatabase(false);
        return w;
    }
    static QString stored(frmViewEdit* w, const QString& field)
    {
        Recordset rs = w->mdb().openTable("Setup");
        return rs.text(field);
    }
    int errorBoxes(const QString& title)
    {
        int n = 0;
        for (const auto& p : dialogs.prompts("msgbox"))
            n += p.text.startsWith(title) ? 1 : 0;
        return n;
    }
    ScriptedDialogService dialogs;
    static void type(QLineEdit* e, const QString& text)
    {
        e->selectAll();
        QTest::keyClicks(e, text);
    }
};

TEST_F(SetupEditing, LiveFieldWritesReadsBackStoresAndAnnouncesOnce)
{
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    ASSERT_EQ(w->num(7)->text(), "45.00");
    QSignalSpy changed(w, &frmViewEdit::SetupChanged);
    type(w->num(7), "50");
    EXPECT_TRUE(link.written.isEmpty());  // typing writes nothing
    link.replies = {"50.000"};
    QTest::keyClick(w->num(7), Qt::Key_Return);
    EXPECT_EQ(link.written, QStringList({":FREQ:LIM:MIN 50.00", ":FREQ:LIM:MIN?"}));
    EXPECT_EQ(w->num(7)->text(), "50.00");
    EXPECT_EQ(stored(w, "Freq Lim Min"), "50.000");
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0], QVariantList({"Freq Lim Min", "50.000"}));

    // Enter on the unchanged value writes it again; Escape after typing
    // puts the accepted text back and writes nothing.
    link.written.clear();
    link.replies = {"50.000"};
    QTest::keyClick(w->num(7), Qt::Key_Return);
    EXPECT_EQ(link.written.size(), 2);
    link.written.clear();
    type(w->num(7), "99");
    QTest::keyClick(w->num(7), Qt::Key_Escape);
    EXPECT_EQ(w->num(7)->text(), "50.00");
    w->num_LostFocus(7);
    EXPECT_TRUE(link.written.isEmpty());
}

TEST_F(SetupEditing, NothingReadBackMeansNothingStoredAndTheFieldShowsItsLastValue)
{
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    link.failOn = {":FREQ:LIM:MIN 50.00"};
    link.failSilently = true;  // and no read-back either
    QSignalSpy changed(w, &frmViewEdit::SetupChanged);
    type(w->num(7), "50");
    QTest::keyClick(w->num(7), Qt::Key_Return);
    EXPECT_EQ(w->num(7)->text(), "45.00");
    EXPECT_EQ(stored(w, "Freq Lim Min"), "45");
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(errorBoxes("Command Failed."), 2);  // the write and the read-back

    // Refused, but read back: the controller's own value counts.
    link.failSilently = false;
    link.replies = {"45.000"};
    type(w->num(7), "50");
    QTest::keyClick(w->num(7), Qt::Key_Return);
    EXPECT_EQ(w->num(7)->text(), "45.00");
    EXPECT_EQ(stored(w, "Freq Lim Min"), "45.000");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(errorBoxes("Command Failed."), 3);
}

TEST_F(SetupEditing, CommaLocaleInputIsSentWithAPointAndTextIsRefused)
{
    ScopedLocale de("de_DE");
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    link.replies = {"1.5"};
    type(w->num(9), "1,5");
    QTest::keyClick(w->num(9), Qt::Key_Return);
    EXPECT_EQ(link.written, QStringList({":VOLT:LIM:MIN 1.50", ":VOLT:LIM:MIN?"}));
    EXPECT_EQ(stored(w, "Volt Lim Min"), "1.5");
    EXPECT_EQ(w->num(9)->text(), "1.50");

    link.written.clear();
    type(w->num(9), "abc");
    QTest::keyClick(w->num(9), Qt::Key_Return);
    EXPECT_TRUE(link.written.isEmpty());
    EXPECT_EQ(w->num(9)->text(), "1.50");
    EXPECT_EQ(stored(w, "Volt Lim Min"), "1.5");
    EXPECT_EQ(errorBoxes("Command Failed."), 1);
}

TEST_F(SetupEditing, FileWindowStoresWithoutSendingAndShowingAProgramStoresNothing)
{
    frmViewEdit* w = open(1, fileWithSetup());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->frmRead(), nullptr);
    QSignalSpy changed(w, &frmViewEdit::SetupChanged);
    type(w->num(6), "0.0001");
    QTest::keyClick(w->num(6), Qt::Key_Return);
    EXPECT_EQ(stored(w, "Volt Ramp"), "0");
    w->ckb(3)->setChecked(true);
    EXPECT_EQ(stored(w, "Current Protect State"), "1");
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1], QVariantList({"Current Protect State", "1"}));

    // Showing a program fills its fields without writing them back.
    w->ClickProgramNode("P5");
    Recordset p = w->mdb().openRecordset(Query("Program").where("Program", 5));
    EXPECT_EQ(p.text("FREQ"), "60");
}

TEST_F(SetupEditing, ControlSetReadBackShowsStoresAndAnnouncesByFieldName)
{
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    QSignalSpy changed(w, &frmViewEdit::SetupChanged);
    link.replies = {"250.000;1;0"};
    w->UpdateControl(":VOLT:LIM:MAX,250;:IPROT:STAT,1");
    EXPECT_EQ(link.written.last(), ":VOLT:LIM:MAX?;:IPROT:STAT?;:OUTP?");
    EXPECT_EQ(w->num(10)->text(), "250.00");
    EXPECT_TRUE(w->ckb(3)->isChecked());
    EXPECT_EQ(stored(w, "Volt Lim Max"), "250.000");
    EXPECT_EQ(stored(w, "Current Protect State"), "1");
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0], QVariantList({"Volt Lim Max", "250.000"}));
    // Shown under the window's own flag: nothing went back out.
    EXPECT_EQ(link.written.size(), 2);

    // A value that fits no control is reported; the values before it stay.
    link.replies = {"260;ON;0"};
    w->UpdateControl(":VOLT:LIM:MAX,260;:IPROT:STAT,0");
    EXPECT_EQ(stored(w, "Volt Lim Max"), "260");
    EXPECT_EQ(errorBoxes("Update control failed."), 1);
}

TEST_F(SetupEditing, ManualProgramFieldAppliesTheExtraReadBackAndChecksTheStatus)
{
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    w->mModel = "KIV-74";
    w->mFirmwareRev = 2.7f;
    link.replies = {"0;0;0;1"};
    w->ProgDefField(0, "FREQ", "50", ":OUTP,0");
    EXPECT_EQ(link.written, QStringList({":OUTP,0;:SOUR:FREQ 50;:OUTP?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?"}));
    EXPECT_EQ(link.interpreted, QList<int>({0}));
    EXPECT_FALSE(w->cmdOutput()->Value());

    state(w).mExecutingProgram = 7;
    w->ProgDefField(7, "FREQ", "50", "");
    EXPECT_EQ(link.written.last(), ":PROG:NAME 7;:PROG:DEF FREQ,50");
    EXPECT_EQ(w->statusExchange().executingProgram, 0);
}

} // namespace
