// Numbers on their way to a controller pass one check first: a value the
// controller cannot take is refused with the field and its range named,
// nothing reaches the controller, and the cache and the window keep the
// controller's value. Driven as a user does, against the built-in
// simulator on the KIV-7 demo.
#include "SessionTestSupport.h"

#include "DemoControllers.h"
#include "ReplyParsing.h"
#include "ScriptedDialogService.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

class ControllerValues : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SessionParts::setReaderFactory(nullptr);  // the real hidden read window
    }
    frmViewEdit* kiv7()
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", DemoControllers::file("KIV-7"));
        frmViewEdit* w = open(2);
        if (!w)
            return nullptr;
        w->Connect();
        w->show();
        return w->sessionConnected() ? w : nullptr;
    }
    static QString ask(frmViewEdit* w, const QString& query)
    {
        SessionLink* l = w->frmRead()->kiv();
        l->Wr(query);
        return l->Rd().trimmed();
    }
    static void enter(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    QString lastMessage() const
    {
        const auto boxes = dialogs.prompts("msgbox");
        return boxes.empty() ? QString() : boxes.back().text;
    }
    ScriptedDialogService dialogs;
};

// The commands sent to the controller while `f` runs.
template <class F>
QStringList sentDuring(frmViewEdit* w, F&& f)
{
    QSignalSpy spy(w->frmRead(), &SessionReader::SentString);
    f();
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

TEST_F(ControllerValues, ATypedFactorOutsideItsRangeReachesNeitherControllerNorCache)
{
    frmViewEdit* w = kiv7();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectTab("kFactors"));
    auto* grid = qobject_cast<QTableWidget*>(w->table(0));
    ASSERT_NE(grid, nullptr);
    // The demo runs form 3: "Vint A" of column "Form 3" is editable.
    ASSERT_EQ(grid->horizontalHeaderItem(3)->text(), "Form 3");
    ASSERT_EQ(grid->item(0, 0)->text(), "Vint A");
    const QString held = ask(w, ":CAL:KFACTORS?");
    auto cached = [w] {
        Recordset rs = w->mdb().openRecordset(Query("kFactors").where("Name", "Vint A"));
        return rs.text("Form 3");
    };
    const QString before = cached();
    auto type = [&](const QString& text) {
        const QRect cell = grid->visualRect(grid->model()->index(0, 3));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(w->txtCellEdit()->isVisible());
        enter(w->txtCellEdit(), text);
    };
    const char* field = "kFactor \"Vint A\" Form 3: ";
    struct Case {
        const char* typed;
        const char* problem;
    } cases[] = {
        {"inf", "\"inf\" is not a number."},
        {"nan", "\"nan\" is not a number."},
        {"", "\"\" is not a number."},
        {"1e308", "\"1e308\" is outside its range, from 0.8 to 1.2."},
        {"-1e308", "\"-1e308\" is outside its range, from 0.8 to 1.2."},
        {"1e23", "\"1e23\" is outside its range, from 0.8 to 1.2."},
        {"99999999999999999999999", "\"99999999999999999999999\" is outside its range, from 0.8 to 1.2."},
        {"1.2001", "\"1.2001\" is outside its range, from 0.8 to 1.2."},
        {"0.7999", "\"0.7999\" is outside its range, from 0.8 to 1.2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList sent = sentDuring(w, [&] { type(QString::fromLatin1(c.typed)); });
        EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
        EXPECT_EQ(ask(w, ":CAL:KFACTORS?"), held);
        EXPECT_EQ(cached(), before);
        EXPECT_EQ(grid->item(0, 3)->text(), before);
        EXPECT_TRUE(lastMessage().endsWith(QString::fromLatin1(field) + QString::fromLatin1(c.problem)))
            << lastMessage().toStdString();
    }
    // The range's edges are taken, sent and confirmed.
    for (const char* edge : {"1.2", "0.8"}) {
        SCOPED_TRACE(edge);
        const QStringList sent = sentDuring(w, [&] { type(QString::fromLatin1(edge)); });
        EXPECT_FALSE(sent.filter(QRegularExpression(QStringLiteral("^:CAL:KFACTORS %1,").arg(edge))).isEmpty())
            << sent.join(" | ").toStdString();
        EXPECT_FLOAT_EQ(ask(w, ":CAL:KFACTORS?").section(',', 0, 0).toFloat(), QString::fromLatin1(edge).toFloat());
        EXPECT_FLOAT_EQ(cached().toFloat(), QString::fromLatin1(edge).toFloat());
    }
}

TEST_F(ControllerValues, AProgramFieldOutsideTheControllersLimitsIsRefused)
{
    frmViewEdit* w = kiv7();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectTab("Setup"));   // the controller's limits, read into the settings
    ASSERT_TRUE(w->SelectTab("Programs"));
    w->ClickProgramNode("P1");
    ASSERT_EQ(w->progSel(), 1);
    const QString def = ask(w, ":PROG:NAME 1;:PROG:DEF?");
    auto cachedFreq = [w] { return w->mdb().openRecordset(Query("Program").where("Program", 1)).text("FREQ"); };
    const QString before = cachedFreq();
    const QString shown = w->num(0)->text();
    // The demo's frequency limits are 40 to 500 Hz.
    struct Case {
        const char* typed;
        const char* problem;
    } cases[] = {
        {"1e308", "Freq: \"1e308\" is outside its range, from 40 to 500."},
        {"-1e308", "Freq: \"-1e308\" is outside its range, from 40 to 500."},
        {"1e23", "Freq: \"1e23\" is outside its range, from 40 to 500."},
        {"39.99", "Freq: \"39.99\" is outside its range, from 40 to 500."},
        {"500.01", "Freq: \"500.01\" is outside its range, from 40 to 500."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList sent = sentDuring(w, [&] { enter(w->num(0), QString::fromLatin1(c.typed)); });
        EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
        EXPECT_EQ(ask(w, ":PROG:NAME 1;:PROG:DEF?"), def);
        EXPECT_EQ(cachedFreq(), before);
        EXPECT_EQ(w->num(0)->text(), shown);
        EXPECT_TRUE(lastMessage().endsWith(QString::fromLatin1(c.problem))) << lastMessage().toStdString();
    }
    const QStringList sent = sentDuring(w, [&] { enter(w->num(0), "500"); });
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().startsWith(":PROG:NAME 1;:PROG:DEF FREQ,500")) << sent.first().toStdString();
    EXPECT_FLOAT_EQ(GetListValueExact(ask(w, ":PROG:NAME 1;:PROG:DEF?"), "FREQ").toFloat(), 500.0f);
    EXPECT_FLOAT_EQ(cachedFreq().toFloat(), 500.0f);
}

// A program file is checked whole before the cache is touched: one value
// the controller cannot take refuses the file, naming the line and field.
TEST_F(ControllerValues, AnImportedProgramWithABadValueIsRefusedWhole)
{
    frmViewEdit* w = kiv7();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectTab("Setup"));
    ASSERT_TRUE(w->SelectTab("Programs"));
    w->ClickProgramNode("P1");
    ASSERT_EQ(w->progSel(), 1);
    const QString folder = TestEnv::freshFolder("crafted-prg");
    const QString good = folder + "/P1.prg";
    dialogs.answerFile(good);
    w->mnuEditExport()->trigger();
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(in.readAll());
    ASSERT_TRUE(text.contains(",FREQ,"));
    const QString def = ask(w, ":PROG:NAME 1;:PROG:DEF?");
    auto cachedRow = [w] {
        Recordset rs = w->mdb().openRecordset(Query("Program").where("Program", 1));
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i)
            cells << rs.textOr(rs.fieldName(i));
        return cells.join(',');
    };
    const QString cached = cachedRow();

    struct Case {
        const char* key;
        const char* value;
        const char* problem;
    } cases[] = {
        {"FREQ", "1e308", "Line 1 of the program file: FREQ: \"1e308\" is outside its range, from 40 to 500."},
        {"FREQ", "-1e308", "Line 1 of the program file: FREQ: \"-1e308\" is outside its range, from 40 to 500."},
        {"FREQ", "1e23", "Line 1 of the program file: FREQ: \"1e23\" is outside its range, from 40 to 500."},
        {"FREQ", "nan", "Line 1 of the program file holds an invalid value for FREQ (\"nan\")."},
        {"FORM", "9", "Line 1 of the program file: FORM: \"9\" is outside its range, whole numbers from 1 to 3."},
        {"VOLT1", "-5000", "Line 1 of the program file: VOLT1: \"-5000\" is outside its range, from 0 to 300."},
        {"FSEG", "1e23", "Line 2 of the program file: FSEG: \"1e23\" is outside its range, from 40 to 500."},
        {"COUPL", "LAST", "Line 1 of the program file: COUPL: \"LAST\" is no coupling (DIRECT or XFMR)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        QString crafted = text;
        const QRegularExpression pair(QStringLiteral("(^|,)%1,[^,\\r\\n]*").arg(QRegularExpression::escape(c.key)));
        ASSERT_TRUE(pair.match(crafted).hasMatch());
        crafted.replace(pair.match(crafted).capturedStart(), pair.match(crafted).capturedLength(),
                        pair.match(crafted).captured(1) + QLatin1String(c.key) + u',' + QLatin1String(c.value));
        const QString path = folder + "/crafted.prg";
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(crafted.toLatin1());
        out.close();
        dialogs.answerFile(path);
        const QStringList sent = sentDuring(w, [&] { w->mnuEditImport()->trigger(); });
        for (const QString& s : sent)
            EXPECT_FALSE(s.contains(":PROG:DEF ")) << s.toStdString();
        EXPECT_EQ(ask(w, ":PROG:NAME 1;:PROG:DEF?"), def);
        EXPECT_EQ(cachedRow(), cached);
        EXPECT_TRUE(lastMessage().endsWith(QString::fromLatin1(c.problem))) << lastMessage().toStdString();
    }
}

// A freshly connected window that shows no program writes the current
// limit to what the controller runs, never to a program "-1".
TEST_F(ControllerValues, AFreshWindowWritesTheCurrentLimitToTheRunningProgram)
{
    frmViewEdit* w = kiv7();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectTab("Setup"));
    ASSERT_EQ(w->progSel(), -1);
    const QStringList sent = sentDuring(w, [&] { enter(w->num(1), "15"); });
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.filter("-1").isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_FLOAT_EQ(GetListValueExact(ask(w, ":PROG:NAME 0;:PROG:DEF?"), "CURR:LIM").toFloat(), 15.0f);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << lastMessage().toStdString();
    w->num(1)->clearFocus();
}
