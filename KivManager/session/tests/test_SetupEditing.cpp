// Editing the settings controls of a session window: a live window writes
// each change, reads it back, stores and announces the controller's value;
// a file window stores without sending.
#include "SessionTestSupport.h"
#include "SetupMap.h"
#include "ToggleButton.h"
#include "ScriptedDialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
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
    // The write alone: a controller that left it unanswered is not asked
    // for its value within the same edit.
    EXPECT_EQ(errorBoxes("Command Failed."), 1);
    EXPECT_FALSE(link.written.contains(":FREQ:LIM:MIN?")) << link.written.join(" | ").toStdString();

    // Refused, but read back: the controller's own value counts.
    link.failSilently = false;
    link.replies = {"45.000"};
    type(w->num(7), "50");
    QTest::keyClick(w->num(7), Qt::Key_Return);
    EXPECT_EQ(w->num(7)->text(), "45.00");
    EXPECT_EQ(stored(w, "Freq Lim Min"), "45.000");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(errorBoxes("Command Failed."), 2);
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

// The control on the Setup page that the user finds by its caption: a
// check box with that text, or the field or list beside a label with it.
QWidget* setupControl(frmViewEdit* w, const QString& caption)
{
    for (QCheckBox* c : w->findChildren<QCheckBox*>())
        if (c->text() == caption && c->objectName().startsWith(QLatin1String("ckb")))
            return c;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->text().trimmed() != caption)
            continue;
        for (QGridLayout* g : l->parentWidget()->findChildren<QGridLayout*>()) {
            const int at = g->indexOf(l);
            if (at < 0)
                continue;
            int row = 0, col = 0, rs = 0, cs = 0;
            g->getItemPosition(at, &row, &col, &rs, &cs);
            if (QLayoutItem* beside = g->itemAtPosition(row, col + cs))
                return beside->widget();
        }
    }
    return nullptr;
}

// What the controller reads back after a control set (as the Studio, the
// adjust panel and the sequence editor send them) shows in the Setup
// page's control beside its caption and is stored in that control's field:
// each header gets a reply of its own, so a header taken for another
// control shows up as a wrong value there.
TEST_F(SetupEditing, EachReadBackShowsBesideItsCaptionAndIsStoredInItsField)
{
    const struct {
        const char* header;
        const char* sent;
        const char* reply;
        const char* caption;   // "ProgZo >" the field beside the ProgZo box
        const char* shown;     // text, "checked", "unchecked" or the list's item
        const char* field;
    } cases[] = {
        {":VOLT:LIM:MIN", "11", "12", "Volt Limit Min:", "12.00", "Volt Lim Min"},
        {":VOLT:LIM:MAX", "222", "233", "Volt Limit Max:", "233.00", "Volt Lim Max"},
        {":FREQ:LIM:MIN", "44", "46", "Freq Limit Min:", "46.00", "Freq Lim Min"},
        {":FREQ:LIM:MAX", "66", "64", "Freq Limit Max:", "64.00", "Freq Lim Max"},
        {":RAMP", "0.5", "0.25", "Transition Time:", "0.2500", "Volt Ramp"},
        {":IMPED", "1", "1.5", "ProgZo >", "1.500", "ProgZo Value"},
        {":VOLT:ALC", "1", "1", "Continuous Self Calibration (CSC)", "checked", "CSC"},
        {":IMPED:STAT", "1", "1", "ProgZo", "checked", "ProgZo State"},
        {":SYST:KLOCK", "1", "0", "Keyboard Lock", "unchecked", "Key Lock State"},
        {":IPROT:STAT", "1", "1", "Current Protect", "checked", "Current Protect State"},
        {":VPROT:STAT", "1", "0", "Voltage Protect", "unchecked", "Voltage Protect State"},
        {":TRANS:AUTO", "0", "1", "Transient Auto RMS", "checked", "Transient RMS State"},
        {":SYST:STAT", "1", "2", "System State:", "2-Manual", "System State"},
        {":FREQ:SPAN", "60", "400.0", "Frequency Span:", "400", "Freq Span"},
        {":VOLT:INIT", "0", "1", "Initial Voltage:", "Last Executed", "Initial Voltage"},
        {":SENS:PATH", "0", "1", "Sense:", "External", "Sense Path"},
        {":RANGE", "1", "3", "Range Control:", "3-Manual", "Output Range"},
    };
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    // The controller answers a query list item by item.
    link.onWrite = [&](const QString& c) {
        if (!c.contains(u'?'))
            return;
        QStringList answers;
        for (QString q : c.split(u';')) {
            q.remove(u'?');
            QString a = QStringLiteral("0");
            for (const auto& k : cases)
                if (q == QLatin1String(k.header))
                    a = QString::fromLatin1(k.reply);
            answers << a;
        }
        link.replies.push_back(answers.join(u';'));
    };
    QStringList set;
    for (const auto& c : cases)
        set << QStringLiteral("%1,%2").arg(QLatin1String(c.header), QLatin1String(c.sent));
    w->UpdateControl(set.join(u';'));
    ASSERT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
    const QString queries = link.written.isEmpty() ? QString() : link.written.last();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_TRUE(queries.contains(QLatin1String(c.header) + QLatin1Char('?'))) << qPrintable(queries);
        QString caption = QString::fromLatin1(c.caption);
        QWidget* control = nullptr;
        if (caption.endsWith(QLatin1String(" >"))) {
            QWidget* box = setupControl(w, caption.chopped(2));
            ASSERT_NE(box, nullptr);
            auto* g = qobject_cast<QGridLayout*>(box->parentWidget()->layout());
            for (QGridLayout* l : box->parentWidget()->findChildren<QGridLayout*>())
                if (l->indexOf(box) >= 0)
                    g = l;
            ASSERT_NE(g, nullptr);
            int row = 0, col = 0, rs = 0, cs = 0;
            g->getItemPosition(g->indexOf(box), &row, &col, &rs, &cs);
            control = g->itemAtPosition(row, col + cs)->widget();
        } else {
            control = setupControl(w, caption);
        }
        ASSERT_NE(control, nullptr) << c.caption;
        const QString shown = QString::fromLatin1(c.shown);
        if (auto* e = qobject_cast<QLineEdit*>(control))
            EXPECT_EQ(e->text(), shown);
        else if (auto* b = qobject_cast<QCheckBox*>(control))
            EXPECT_EQ(b->isChecked(), shown == QLatin1String("checked"));
        else if (auto* l = qobject_cast<QComboBox*>(control))
            EXPECT_EQ(l->currentText(), shown);
        else
            ADD_FAILURE() << "no control beside " << c.caption;
        EXPECT_EQ(stored(w, QString::fromLatin1(c.field)), QString::fromLatin1(c.reply));
    }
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
