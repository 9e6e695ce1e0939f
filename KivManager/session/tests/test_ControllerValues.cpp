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
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace {

// Enters good and bad values through the window's fields, grids and program import, and compares
// the controller, the cache and the page before and after. The fixture opens a simulated session
// and owns the dialog script, so messages are collected from the start of a test. A snapshot is
// taken first, the edit then runs inside sentDuring(), which lists the commands it caused, and a
// fresh query shows what the controller holds. A refused value must leave that list empty and the
// snapshots unchanged, while a value on the edge of its range must arrive in all three places.
class ControllerValues : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Done after the base set-up, so that a factory put in place there does not stay in use.
        SessionParts::setReaderFactory(nullptr);  // the real reader and its link
    }
    frmViewEdit* kiv7() { return live("KIV-7"); }
    // The tests use the window's link right after this call, without connecting it themselves.
    frmViewEdit* live(const char* demo) { return openSimulated(QString::fromLatin1(demo)); }
    // Asks over the window's own link and removes the line ending from the reply, so replies can
    // be compared as text. The tests call it outside sentDuring(), which keeps their own queries
    // apart from the commands an edit causes.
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
        // Typing an empty text presses no key and would leave the selected old value in place, so
        // an empty entry is made with Delete.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
        // Return commits the entry. Without it the field would still be in the middle of an edit.
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Gives the newest message box, or an empty text if there was none. The box may come from an
    // earlier step, so the checks compare it with text that names the value or field just used.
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
    // The spy lives only as long as this call, so the list holds what was sent while the action
    // ran and nothing from before or after it.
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
    // The test needs the heading and cell items, which a plain table view does not offer.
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
    // Read through a new recordset on each call of the lambda, so a later comparison sees the
    // cache as it is then and not a row held from before.
    const QString before = cached();
    // Enters a value as a user does: a click on the cell brings up the edit box, which then takes
    // the text and Return. Row 0 and column 3 count from 0 and are the "Vint A" cell of "Form 3"
    // checked above.
    auto type = [&](const QString& text) {
        const QRect cell = grid->visualRect(grid->model()->index(0, 3));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(w->txtCellEdit()->isVisible());
        enter(w->txtCellEdit(), text);
    };
    const char* field = "kFactor \"Vint A\" Form 3: ";
    // The expected message is the field's name followed by the problem, such as: kFactor "Vint A"
    // Form 3: "1.2001" is outside its range, from 0.8 to 1.2. The cases cover text that is no
    // finite number, 1e308, which a float cannot hold, 1e23, which it can, and values just past
    // either edge.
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
        // The cell must show the old value again, not the refused text.
        EXPECT_EQ(grid->item(0, 3)->text(), before);
        EXPECT_TRUE(lastMessage().endsWith(QString::fromLatin1(field) + QString::fromLatin1(c.problem)))
            << lastMessage().toStdString();
    }
    // The range's edges are taken, sent and confirmed.
    for (const char* edge : {"1.2", "0.8"}) {
        SCOPED_TRACE(edge);
        const QStringList sent = sentDuring(w, [&] { type(QString::fromLatin1(edge)); });
        // The pattern is tied to the start of the command and ends with a comma, so the edge has
        // to be the first factor in the list. The comma also keeps 1.2 from matching a longer
        // number such as 1.2001.
        EXPECT_FALSE(sent.filter(QRegularExpression(QStringLiteral("^:CAL:KFACTORS %1,").arg(edge))).isEmpty())
            << sent.join(" | ").toStdString();
        // "Vint A" is the first factor, so section 0 of the reply is the one that was edited.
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
    // The whole definition is kept, so a change to another field of program 1 would be noticed as
    // well.
    const QString def = ask(w, ":PROG:NAME 1;:PROG:DEF?");
    auto cachedFreq = [w] { return w->mdb().openRecordset(Query("Program").where("Program", 1)).text("FREQ"); };
    const QString before = cachedFreq();
    // The text as displayed is kept separately, since the page's format can differ from the text
    // stored in the cache.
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
    // The values 39.99 and 500.01 miss the range by a hundredth, so they show that the limits are
    // compared without rounding to whole numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList sent = sentDuring(w, [&] { enter(w->num(0), QString::fromLatin1(c.typed)); });
        EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
        EXPECT_EQ(ask(w, ":PROG:NAME 1;:PROG:DEF?"), def);
        EXPECT_EQ(cachedFreq(), before);
        EXPECT_EQ(w->num(0)->text(), shown);
        EXPECT_TRUE(lastMessage().endsWith(QString::fromLatin1(c.problem))) << lastMessage().toStdString();
    }
    // The upper limit itself belongs to the range and has to be accepted.
    const QStringList sent = sentDuring(w, [&] { enter(w->num(0), "500"); });
    ASSERT_FALSE(sent.isEmpty());
    // The program's name travels in the same command as the new value, so the value cannot land in
    // whichever program was named last.
    EXPECT_TRUE(sent.first().startsWith(":PROG:NAME 1;:PROG:DEF FREQ,500")) << sent.first().toStdString();
    EXPECT_FLOAT_EQ(GetListValueExact(ask(w, ":PROG:NAME 1;:PROG:DEF?"), "FREQ").toFloat(), 500.0f);
    EXPECT_FLOAT_EQ(cachedFreq().toFloat(), 500.0f);
}

// The calibration calls count rows from the grids' heading row: row 1 is the
// first factor, "Direct Form n" and "Xfmr Ratio n" / "Xfmr n" are row n.
// On the small family (a column per form) and on the large one (one
// column of ten factors), each call changes the row it names in the
// controller, the cache and the grid, and nothing else; a row the grid
// does not have is refused.
TEST_F(ControllerValues, CalibrationCallsCountRowsFromTheHeadingRowOnBothFamilies)
{
    for (const char* demo : {"KIV-7", "KIV-74"}) {
        SCOPED_TRACE(demo);
        frmViewEdit* w = live(demo);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->SelectTab("kFactors"));
        auto* factors = qobject_cast<QTableWidget*>(w->table(0));
        ASSERT_NE(factors, nullptr);
        // The column of the form the controller runs takes an edit.
        const int form = w->kivForm();
        // The search starts at column 1, because column 0 holds the factors' names. It finds "Form
        // n" for the running form on one family and "Value" on the other, and -1 remains if
        // neither heading exists.
        int column = -1;
        for (int c = 1; c < factors->columnCount(); ++c)
            if (factors->horizontalHeaderItem(c)->text() == QStringLiteral("Form %1").arg(form) ||
                factors->horizontalHeaderItem(c)->text() == QStringLiteral("Value"))
                column = c;
        ASSERT_GT(column, 0);
        const QString heading = factors->horizontalHeaderItem(column)->text();
        const int rows = factors->rowCount();
        EXPECT_EQ(rows, QString::fromLatin1(demo) == "KIV-7" ? 12 : 10);
        auto cachedFactor = [w, &heading](const QString& name) {
            return w->mdb().openRecordset(Query("kFactors").where("Name", name)).text(heading);
        };
        // The first, the second and the last row. A count that is off by one would change a
        // neighbour or miss the end of the list.
        struct FactorCase {
            int row;
            const char* value;
        } factorCases[] = {{1, "1.0101"}, {2, "0.9909"}, {rows, "1.0202"}};
        for (const FactorCase& c : factorCases) {
            SCOPED_TRACE(c.row);
            // The call counts rows from 1 and the grid's items from 0. Row 12 of the KIV-7 is
            // therefore item row 11, and entry 11 of the controller's reply.
            const QString name = factors->item(c.row - 1, 0)->text();
            const QStringList others = ask(w, ":CAL:KFACTORS?").split(',');
            const QStringList sent = sentDuring(w, [&] { w->UpdateTableField(0, c.row, column, c.value); });
            ASSERT_FALSE(sent.filter(QRegularExpression("^:CAL:KFACTORS ")).isEmpty()) << sent.join(" | ").toStdString();
            const QStringList held = ask(w, ":CAL:KFACTORS?").split(',');
            // Equal lengths are required first, since the loop below uses one index for both
            // lists.
            ASSERT_EQ(held.size(), others.size());
            // The edited factor must have its new value, and the others must come back as the very
            // same text as before.
            for (int i = 0; i < held.size(); ++i) {
                if (i == c.row - 1)
                    EXPECT_FLOAT_EQ(held[i].toFloat(), QString::fromLatin1(c.value).toFloat());
                else
                    EXPECT_EQ(held[i], others[i]) << "factor " << i + 1;
            }
            EXPECT_FLOAT_EQ(cachedFactor(name).toFloat(), QString::fromLatin1(c.value).toFloat());
            EXPECT_FLOAT_EQ(factors->item(c.row - 1, column)->text().toFloat(), QString::fromLatin1(c.value).toFloat());
        }

        ASSERT_TRUE(w->SelectTab("ProgZo Cal"));
        // The order matters: it is the order of the values in the ":IMPED:CAL?" reply, so held[3]
        // is compared with "Xfmr Ratio 1".
        const QStringList zoFields = {"Direct Form 1", "Direct Form 2", "Direct Form 3", "Xfmr Ratio 1", "Xfmr 1",
                                      "Xfmr Ratio 2", "Xfmr 2", "Xfmr Ratio 3", "Xfmr 3"};
        auto cachedZo = [w](const QString& field) { return w->mdb().openTable("ProgZo").text(field); };
        // Grid 1 holds the direct values in column 1. Grid 2 holds the ratios in column 0 and the
        // transformer values in column 1. No two cases use the same value, so a number written to
        // the wrong field can be recognized.
        struct ZoCase {
            int grid, row, col;
            const char* value;
            const char* field;
        } zoCases[] = {
            {1, 1, 1, "0.0311", "Direct Form 1"}, {1, 2, 1, "0.0522", "Direct Form 2"},
            {1, 3, 1, "0.0733", "Direct Form 3"}, {2, 1, 0, "1.7500", "Xfmr Ratio 1"},
            {2, 1, 1, "0.0611", "Xfmr 1"},        {2, 2, 1, "0.1111", "Xfmr 2"},
            {2, 3, 0, "2.2500", "Xfmr Ratio 3"},  {2, 3, 1, "0.1611", "Xfmr 3"},
        };
        for (const ZoCase& c : zoCases) {
            SCOPED_TRACE(c.field);
            // Taken anew for each case, because the cases before it have already changed some
            // fields.
            QMap<QString, QString> before;
            for (const QString& f : zoFields)
                before[f] = cachedZo(f);
            const QStringList sent = sentDuring(w, [&] { w->UpdateTableField(c.grid, c.row, c.col, c.value); });
            ASSERT_FALSE(sent.filter(QRegularExpression("^:SOUR:IMPED:CAL ")).isEmpty()) << sent.join(" | ").toStdString();
            const QStringList held = ask(w, ":IMPED:CAL?").split(',');
            ASSERT_EQ(held.size(), zoFields.size()) << held.join(',').toStdString();
            for (int i = 0; i < zoFields.size(); ++i) {
                const QString& f = zoFields[i];
                // The named field is expected to have the new value and the other fields the value
                // they had just before this call.
                const QString want = f == QLatin1String(c.field) ? QString::fromLatin1(c.value) : before[f];
                EXPECT_FLOAT_EQ(held[i].toFloat(), want.toFloat()) << f.toStdString();
                EXPECT_FLOAT_EQ(cachedZo(f).toFloat(), want.toFloat()) << f.toStdString();
            }
            auto* g = qobject_cast<QTableWidget*>(w->table(c.grid));
            ASSERT_NE(g, nullptr);
            EXPECT_FLOAT_EQ(g->item(c.row - 1, c.col)->text().toFloat(), QString::fromLatin1(c.value).toFloat());
        }

        // Rows and columns the grids do not have: refused, nothing sent.
        struct Outside {
            // Row 0 is the heading row, and rows + 1 and 4 lie just past the last row. In the last
            // case the row exists but column 0 of grid 1 is no field, while column 0 of grid 2
            // holds the ratios.
            int grid, row, col;
        } outside[] = {{0, 0, column}, {0, rows + 1, column}, {1, 0, 1}, {1, 4, 1}, {2, 4, 0}, {1, 1, 0}};
        for (const Outside& o : outside) {
            SCOPED_TRACE(QStringLiteral("grid %1 (%2, %3)").arg(o.grid).arg(o.row).arg(o.col).toStdString());
            // The value 1.0 is an ordinary one, so the refusal has to come from the position and
            // not from the number.
            const QStringList sent = sentDuring(w, [&] { w->UpdateTableField(o.grid, o.row, o.col, "1.0"); });
            EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
            EXPECT_TRUE(lastMessage().contains(QStringLiteral("Grid %1 has no cell").arg(o.grid)))
                << lastMessage().toStdString();
        }
        delete WindowRegistry::frameOf(w);
        // Delivers the pending deferred deletes at once, so the window of the first demo is gone
        // before the second one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A number field emptied by the user writes nothing while the focus stays in
// it; leaving it with Tab or a click elsewhere brings the last value back
// with a message, and Escape brings it back without one.
TEST_F(ControllerValues, AnEmptiedFieldSaysSoWhenTheUserLeavesIt)
{
    frmViewEdit* w = kiv7();
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    // Leaving a field is noticed by its loss of focus, and in Qt that needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // The Setup page is visited first, as it reads the controller's limits that the program fields
    // are checked against.
    ASSERT_TRUE(w->SelectTab("Setup"));
    ASSERT_TRUE(w->SelectTab("Programs"));
    w->ClickProgramNode("P1");
    ASSERT_EQ(w->progSel(), 1);
    QLineEdit* freq = w->num(0);
    const QString def = ask(w, ":PROG:NAME 1;:PROG:DEF?");
    auto cachedFreq = [w] { return w->mdb().openRecordset(Query("Program").where("Program", 1)).text("FREQ"); };
    const QString before = cachedFreq();
    const QString shown = freq->text();
    ASSERT_FALSE(shown.isEmpty());
    // Clears the field without pressing Return, so the edit stays open and the way of leaving it
    // is what ends it.
    auto empty = [&] {
        freq->setFocus();
        freq->selectAll();
        QTest::keyClick(freq, Qt::Key_Delete);
    };
    // The ways of leaving are stored as functions, so one loop can check them alike. They refer to
    // the local field and window, which outlive the loop. Only Escape is expected to stay silent,
    // as it gives the edit up on purpose.
    struct Case {
        const char* name;
        std::function<void()> leave;
        bool message;
    } cases[] = {
        {"Tab", [&] { QTest::keyClick(freq, Qt::Key_Tab); }, true},
        {"Shift+Tab", [&] { QTest::keyClick(freq, Qt::Key_Backtab, Qt::ShiftModifier); }, true},
        {"a click on another field", [&] { QTest::mouseClick(w->num(1), Qt::LeftButton); }, true},
        {"Escape", [&] { QTest::keyClick(freq, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes pile up over the cases, so each case is measured against the number present
        // when it begins.
        const size_t boxes = dialogs.prompts("msgbox").size();
        QStringList sent = sentDuring(w, empty);
        EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
        EXPECT_EQ(freq->text(), QString());
        EXPECT_EQ(dialogs.prompts("msgbox").size(), boxes) << "nothing is said while the user is in the field";
        // The same list is used again for the second half: first the clearing and then the leaving
        // must send nothing.
        sent = sentDuring(w, c.leave);
        EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
        EXPECT_EQ(freq->text(), shown);
        if (c.message) {
            ASSERT_EQ(dialogs.prompts("msgbox").size(), boxes + 1);
            EXPECT_TRUE(lastMessage().endsWith("Freq: the field was left empty, so nothing was written."))
                << lastMessage().toStdString();
        } else {
            EXPECT_EQ(dialogs.prompts("msgbox").size(), boxes);
        }
        EXPECT_EQ(ask(w, ":PROG:NAME 1;:PROG:DEF?"), def);
        EXPECT_EQ(cachedFreq(), before);
    }
    // The field still takes a value after all that.
    const QStringList sent = sentDuring(w, [&] { enter(freq, "60"); });
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().startsWith(":PROG:NAME 1;:PROG:DEF FREQ,60")) << sent.first().toStdString();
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
    // The answer is queued before the menu action asks for a file. The export gives the test a
    // valid program file to alter, so a case differs from it in one value.
    dialogs.answerFile(good);
    w->mnuEditExport()->trigger();
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(in.readAll());
    // Makes sure that the export wrote the field most of the cases change, before text is cut out
    // of it.
    ASSERT_TRUE(text.contains(",FREQ,"));
    const QString def = ask(w, ":PROG:NAME 1;:PROG:DEF?");
    // Joins the fields of the row into one text, so a partly imported program shows up whichever
    // field it has changed.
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
        // The key has to follow a comma or the start of the text, so it is not found inside a
        // longer name. Its value runs up to the next comma or line end. With FREQ and 1e308,
        // ",FREQ,60" becomes ",FREQ,1e308", the captured comma being put back in front.
        const QRegularExpression pair(QStringLiteral("(^|,)%1,[^,\\r\\n]*").arg(QRegularExpression::escape(c.key)));
        ASSERT_TRUE(pair.match(crafted).hasMatch());
        crafted.replace(pair.match(crafted).capturedStart(), pair.match(crafted).capturedLength(),
                        pair.match(crafted).captured(1) + QLatin1String(c.key) + u',' + QLatin1String(c.value));
        const QString path = folder + "/crafted.prg";
        QFile out(path);
        // The same file is used for all the cases. Truncating it keeps the end of a longer earlier
        // text from staying behind the new one.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(crafted.toLatin1());
        // Closing writes out what is still buffered, so the import reads the complete file.
        out.close();
        dialogs.answerFile(path);
        const QStringList sent = sentDuring(w, [&] { w->mnuEditImport()->trigger(); });
        // An import may send queries, so the list need not be empty. The space after ":PROG:DEF"
        // limits the check to commands that write a definition and leaves the query ":PROG:DEF?"
        // out.
        for (const QString& s : sent)
            EXPECT_FALSE(s.contains(":PROG:DEF ")) << s.toStdString();
        EXPECT_EQ(ask(w, ":PROG:NAME 1;:PROG:DEF?"), def);
        // The cached row is compared as well, since values that stand before the bad one in the
        // file must not have been stored either.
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
    // The value -1 means that no program is selected. The test depends on it, as that number could
    // otherwise end up in the command.
    ASSERT_EQ(w->progSel(), -1);
    const QStringList sent = sentDuring(w, [&] { enter(w->num(1), "15"); });
    ASSERT_FALSE(sent.isEmpty());
    // Looks for "-1" anywhere in the commands. The typed value 15 does not contain it, so a hit
    // would come from the program number.
    EXPECT_TRUE(sent.filter("-1").isEmpty()) << sent.join(" | ").toStdString();
    // Program 0 is asked for, and it must hold the new limit of 15.
    EXPECT_FLOAT_EQ(GetListValueExact(ask(w, ":PROG:NAME 0;:PROG:DEF?"), "CURR:LIM").toFloat(), 15.0f);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << lastMessage().toStdString();
    w->num(1)->clearFocus();
}
