// The programs page against the built-in simulator: a form chosen in the
// list redraws the phase grids and the program's text, and printing the
// shown program leaves the window showing the segment it showed, so that
// a later segment edit goes to that segment.
#include "SessionTestSupport.h"

#include "DemoControllers.h"
#include "ReplyParsing.h"
#include "ScriptedDialogService.h"
#include "ScriptedPrintDialog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

class FormAndPrint : public SessionTest {
protected:
    void SetUp() override
    {
        // The base SetUp goes first, so the null factory set after it is the one in force when a
        // test opens its session.
        SessionTest::SetUp();
        SessionParts::setReaderFactory(nullptr);
    }
    frmViewEdit* kiv7() { return openSimulated("KIV-7"); }
    // Asks the controller over the session's own link, past the window's fields, so the reply
    // shows what the controller holds. Each Wr of a query is paired with one Rd.
    static QString ask(frmViewEdit* w, const QString& query)
    {
        SessionLink* l = w->frmRead()->kiv();
        l->Wr(query);
        return l->Rd().trimmed();
    }
    // The spy lives only for this call, so it catches just the strings sent before f returns; f
    // has to finish its work synchronously.
    static QStringList sentDuring(frmViewEdit* w, const std::function<void()>& f)
    {
        QSignalSpy spy(w->frmRead(), &SessionReader::SentString);
        f();
        QStringList out;
        for (const auto& args : spy)
            out << args.at(0).toString();
        return out;
    }
    ScriptedDialogService dialogs;
};

// The phase rows the grid shows.
int shownPhases(QTableView* grid)
{
    int n = 0;
    // Counting starts at row 1, so row 0 is left out and the result lies between 0 and 3.
    for (int r = 1; r <= 3; ++r)
        n += grid->isRowHidden(r) ? 0 : 1;
    return n;
}

} // namespace

TEST_F(FormAndPrint, AFormChosenInTheListRedrawsTheGridsAndTheProgramText)
{
    frmViewEdit* w = kiv7();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectTab("Programs"));
    w->ClickProgramNode("P5");
    ASSERT_EQ(w->progSel(), 5);
    QComboBox* form = w->cbo(0);
    // The starting form is 3, which makes the first case below a real change.
    ASSERT_EQ(form->currentText(), "3");
    ASSERT_EQ(shownPhases(w->table(3)), 3);
    struct Case {
        Qt::Key key;
        const char* form;
        int phases;
    } cases[] = {{Qt::Key_Home, "1", 1}, {Qt::Key_End, "3", 3}, {Qt::Key_Up, "2", 1}};
    // The order matters, as each key acts on the form the last case left: Home goes to 1, End to
    // 3, and Up from 3 to 2. Form 2 shows one phase, so the row count is not simply the form
    // number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        form->setFocus();
        const QStringList sent = sentDuring(w, [&] { QTest::keyClick(form, c.key); });
        EXPECT_FALSE(sent.filter(QRegularExpression(QStringLiteral("^:PROG:NAME 5;:PROG:DEF FORM,%1").arg(c.form))).isEmpty())
            << sent.join(" | ").toStdString();
        // The same form has to turn up in the controller, the session's database, the list, the
        // grid and the program text; a change that misses one of them fails here.
        EXPECT_EQ(GetListValueExact(ask(w, ":PROG:NAME 5;:PROG:DEF?"), "FORM"), c.form);
        EXPECT_EQ(w->mdb().openRecordset(Query("Program").where("Program", 5)).text("FORM"), c.form);
        EXPECT_EQ(form->currentText(), c.form);
        EXPECT_EQ(shownPhases(w->table(3)), c.phases);
        EXPECT_TRUE(state(w).mProgramStr.contains(QStringLiteral("Form: %1\t").arg(c.form)))
            << state(w).mProgramStr.toStdString();
        EXPECT_TRUE(state(w).mProgramStr.contains("Coupling: ")) << state(w).mProgramStr.toStdString();
    }
    // The streamed text is evaluated only when the check fails, so index 0 is read only if there
    // is a prompt.
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.prompts("msgbox")[0].text.toStdString();
}

TEST_F(FormAndPrint, EditPrintKeepsTheShownSegmentForTheNextEdit)
{
    frmViewEdit* w = kiv7();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectTab("Programs"));
    w->ClickProgramNode("P1");
    // Segment 2 is chosen so that a fall back to another segment during printing would show in the
    // text and in the next edit.
    w->ClickProgramNode("P1S2");
    ASSERT_EQ(w->progSel(), 1);
    ASSERT_EQ(w->num(15)->text().toFloat(), 60.0f);
    const QString segmentBefore = state(w).mSegmentStr;
    ScriptedPrintDialog printer;
    // The scripted answer has to be in place before the print action is triggered, since the
    // action asks for it.
    printer.answer(TestEnv::freshFolder("print-segment") + "/P1.pdf");
    w->editPrintAction()->trigger();
    ASSERT_EQ(printer.shown().size(), 1u);
    EXPECT_EQ(state(w).mSegmentStr, segmentBefore);

    QLineEdit* freq = w->num(15);
    freq->setFocus();
    freq->selectAll();
    QTest::keyClicks(freq, "55");
    // Only Return is recorded; the digits were typed before the spy existed, so the first string
    // is the one that commits the value.
    const QStringList sent = sentDuring(w, [&] { QTest::keyClick(freq, Qt::Key_Return); });
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().startsWith(":PROG:NAME 1;:PROG:DEF SEG, 2, FSEG,55")) << sent.first().toStdString();
    // The query names segment 2 before DEF?, so the FSEG in the reply is that segment's.
    const QString seg2 = ask(w, ":PROG:NAME 1;:PROG:DEF SEG,2;:PROG:DEF?");
    EXPECT_FLOAT_EQ(GetListValueExact(seg2, "FSEG").toFloat(), 55.0f) << seg2.toStdString();
    Recordset rs = w->mdb().openRecordset(Query("Segment").where("Program", 1).where("SEG", 2));
    // Values are compared as numbers, so a different spelling such as 55.0 still matches.
    EXPECT_FLOAT_EQ(rs.text("FSEG").toFloat(), 55.0f);
    EXPECT_FLOAT_EQ(w->num(15)->text().toFloat(), 55.0f);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.prompts("msgbox")[0].text.toStdString();
}
