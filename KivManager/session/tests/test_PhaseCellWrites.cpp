// Writing the phase cells of the program and segment grids: the value goes
// into every linked cell, out with the key its links call for in a live
// window, and is stored and announced only once the controller's
// definition confirms it.
#include "SessionTestSupport.h"

#include "PhaseGrid.h"
#include "ProgramsPage.h"
#include "ScriptedDialogService.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A KIV-74 settings file with programs 0 and 5 (form 3) and two segments
// of program 5.
QString phaseFile()
{
    const QString path = TestEnv::freshFolder("phase") + "/Phase.mdb";
    Database db = Database::create(path);
    db.createTable("Info", {{"Date", FieldType::Date}, {"IDN"}, {"Model"}, {"Assembly"}, {"MOD"}, {"Firmware Rev"},
                            {"Supports ProgZo"}, {"Supported Forms"}, {"Query Flags", FieldType::Integer16},
                            {"Max Banks"}, {"Max Waveforms"}});
    Recordset info = db.openTable("Info");
    info.addNew();
    for (const auto& [f, v] : std::vector<std::pair<QString, QString>>{
             {"IDN", "HLXC KIV-74 v2.70 6141-7"}, {"Model", "KIV-74"}, {"Assembly", "6141-7"},
             {"Firmware Rev", "2.70"}, {"Supports ProgZo", "0"}, {"Supported Forms", "1,2,3"},
             {"Max Banks", "1"}, {"Max Waveforms", "16"}})
        info.setValue(f, v);
    // Set apart from the loop above because this field is an integer and the loop's values are
    // strings.
    info.setValue("Query Flags", 0);
    info.update();
    FieldList pf = {{"Program", FieldType::Integer16}, {"FORM"}, {"COUPL"}, {"FREQ"}, {"CURR:LIM"}};
    for (const char* f : {"VOLT", "WAVEFORM", "PHAS"})
        for (int n = 1; n <= 3; ++n)
            pf.append(FieldDef(QStringLiteral("%1%2").arg(f).arg(n)));
    db.createTable("Program", pf);
    Recordset p = db.openTable("Program");
    // Program 0 serves the manual mode test; the other tests edit program 5, which is also the one
    // with segments.
    for (int prog : {0, 5}) {
        p.addNew();
        p.setValue("Program", prog);
        p.setValue("FORM", "3");
        p.setValue("COUPL", "DIRECT");
        p.setValue("FREQ", "60.00");
        p.setValue("CURR:LIM", "5.0");
        for (int n = 1; n <= 3; ++n) {
            // Stored without decimals on purpose: a reply of 120.0 can then be told from the value
            // that was there before.
            p.setValue(QStringLiteral("VOLT%1").arg(n), "120");
            p.setValue(QStringLiteral("WAVEFORM%1").arg(n), "1");
            // The phases start at 0, 120 and 240 degrees, so a value written to the wrong phase
            // shows.
            p.setValue(QStringLiteral("PHAS%1").arg(n), QString::number(120 * (n - 1)));
        }
        p.update();
    }
    db.createTable("Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}, {"FSEG"},
                               {"VSEG1"}, {"VSEG2"}, {"VSEG3"}, {"WFSEG1"}, {"WFSEG2"}, {"WFSEG3"}, {"TSEG"}});
    Recordset s = db.openTable("Segment");
    for (int seg : {1, 2}) {
        s.addNew();
        s.setValue("Program", 5);
        s.setValue("SEG", seg);
        s.setValue("FSEG", "60");
        for (int n = 1; n <= 3; ++n) {
            s.setValue(QStringLiteral("VSEG%1").arg(n), "100");
            s.setValue(QStringLiteral("WFSEG%1").arg(n), "1");
        }
        s.setValue("TSEG", "0.5");
        s.update();
    }
    return path;
}

// A transient view that counts its refreshes.
int gTransientUpdates = 0;
// Stands in for the real transient view so that a test can count redraws without a window of its
// own; the other calls do nothing.
class CountingTransient : public SessionTransient {
public:
    QWidget* window() override { return nullptr; }
    void Init(frmViewEdit*, int) override {}
    void ClearWaves() override {}
    void UpdateGrid(Database&, int, Recordset*, bool) override { ++gTransientUpdates; }
};

class PhaseCellWrites : public SessionTest {
protected:
    // The factory is shared state outside the fixture, so it is set before a test opens its
    // windows and taken out again in TearDown(). The counter is global as well and has to start
    // from zero for each test.
    void SetUp() override
    {
        SessionTest::SetUp();
        gTransientUpdates = 0;
        SessionParts::setTransientFactory([](frmViewEdit*) { return std::make_unique<CountingTransient>(); });
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        SessionParts::setTransientFactory(nullptr);
    }
    // Opens a live window and gives it the settings file as its cache, so the tests have known
    // programs without reading them from a controller first. Commands go to the fake link that
    // linkOf() returns.
    frmViewEdit* live()
    {
        frmViewEdit* w = open(2);
        w->setDatabase(Database::open(phaseFile()));
        w->LoadDatabase(false);
        return w;
    }
    // Reads the stored value from the window's database, not from the grid, so the tests can check
    // the two separately. The program is fixed at 5. Segments are numbered from 1, so 0 can mean
    // that no segment is asked for.
    static QString field(frmViewEdit* w, const QString& table, const QString& f, int seg = 0)
    {
        Query q(table);
        q.where("Program", 5);
        if (seg)
            q.where("SEG", seg);
        return w->mdb().openRecordset(q).text(f);
    }
    // Index 3 is the program grid and 4 the segment grid, the same numbers that LinkColumn(),
    // UpdateTableField() and table() take.
    static PhaseGrid& grid(frmViewEdit* w, int index)
    {
        return index == 3 ? w->pagePrograms()->programCells : w->pagePrograms()->segmentCells;
    }
    // Unlinks the whole column first, because a click on a link toggles it; afterwards exactly the
    // given rows are linked. With an empty list the column stays unlinked and an edit concerns its
    // own cell alone.
    static void linkOnly(frmViewEdit* w, int index, int col, std::initializer_list<int> rows)
    {
        w->LinkColumn(index, col, false);
        for (int r : rows)
            w->TableLinkClick(index, r, col);
    }
    // Counts over the whole life of the fixture, since the prompts are not cleared between steps.
    // A test with several failures must therefore expect the running total.
    int failures()
    {
        int n = 0;
        for (const auto& p : dialogs.prompts("msgbox"))
            n += p.text.startsWith("Command Failed.") ? 1 : 0;
        return n;
    }
    ScriptedDialogService dialogs;
};

} // namespace

TEST_F(PhaseCellWrites, ALiveEditGoesOutWithTheKeyItsLinksCallForAndStoresTheReadBack)
{
    struct Case {
        const char* name;
        const char* node;
        int grid, col;
        std::initializer_list<int> linked;  // rows linked in the column; all three: the whole column
        int row;
        const char* value;
        const char* write;
        const char* readQuery;
        const char* reply;
        std::vector<std::pair<const char*, const char*>> stored;  // field -> value afterwards
    };
    // With all three Volts linked the key has no phase number (VOLT,230); with two linked each
    // phase is named (VOLT1,150,VOLT3,150). Degrees are named by phase even when all are linked.
    // In the named lists the edited phase comes last: row 2 gives PHAS1, PHAS3, PHAS2. The first
    // reply answers 229.9 for phase 3, which proves that the read-back is stored and not the typed
    // 230. In the third case the unlinked VOLT2 keeps 120 although the reply says 120.0.
    const std::vector<Case> cases = {
        {"whole Volts column", "P5", 3, 1, {1, 2, 3}, 2, "230", ":PROG:NAME 5;:PROG:DEF VOLT,230",
         ":PROG:NAME 5;:PROG:DEF?", "FORM,3,VOLT1,230.0,VOLT2,230.0,VOLT3,229.9",
         {{"VOLT1", "230.0"}, {"VOLT2", "230.0"}, {"VOLT3", "229.9"}}},
        {"Degrees never as one value", "P5", 3, 3, {1, 2, 3}, 2, "90",
         ":PROG:NAME 5;:PROG:DEF PHAS1,90,PHAS3,90,PHAS2,90", ":PROG:NAME 5;:PROG:DEF?",
         "PHAS1,90,PHAS2,90,PHAS3,90", {{"PHAS1", "90"}, {"PHAS2", "90"}, {"PHAS3", "90"}}},
        {"two linked phases", "P5", 3, 1, {1, 3}, 3, "150", ":PROG:NAME 5;:PROG:DEF VOLT1,150,VOLT3,150",
         ":PROG:NAME 5;:PROG:DEF?", "VOLT1,150.0,VOLT2,120.0,VOLT3,150.0",
         {{"VOLT1", "150.0"}, {"VOLT2", "120"}, {"VOLT3", "150.0"}}},
        {"single waveform cell", "P5", 3, 2, {}, 3, "4", ":PROG:NAME 5;:PROG:DEF WAVEFORM3,4",
         ":PROG:NAME 5;:PROG:DEF?", "WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,4",
         {{"WAVEFORM1", "1"}, {"WAVEFORM3", "4"}}},
        {"segment Volts column", "P5S2", 4, 1, {1, 2, 3}, 1, "80", ":PROG:NAME 5;:PROG:DEF SEG,2,VSEG,80",
         ":PROG:NAME 5;:PROG:DEF SEG,2;:PROG:DEF?", "SEG,2,FSEG,60,VSEG1,80,VSEG2,80,VSEG3,80,WFSEG1,1",
         {{"VSEG1", "80"}, {"VSEG3", "80"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmViewEdit* w = live();
        FakeLink& link = linkOf(w);
        w->ClickProgramNode(c.node);
        if (c.linked.size() == 3)
            w->LinkColumn(c.grid, c.col, true);
        else
            linkOnly(w, c.grid, c.col, c.linked);
        QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
        // Cleared after the node and the links are set up, so that the comparison covers the
        // edit's own commands. One reply is enough: the write is not a query and the read-back
        // takes it.
        link.written.clear();
        link.replies = {c.reply};
        w->UpdateTableField(c.grid, c.row, c.col, c.value);
        EXPECT_EQ(link.written.join(" | ").toStdString(), QString("%1 | %2").arg(c.write, c.readQuery).toStdString());
        const bool segment = c.grid == 4;
        for (const auto& [f, v] : c.stored) {
            EXPECT_EQ(field(w, segment ? "Segment" : "Program", f, segment ? 2 : 0).toStdString(), v) << f;
            // The last character of the field name is the phase, which is also the grid row: VSEG3
            // is checked in row 3, since row 0 holds the headings.
            const int r = QString(f).right(1).toInt();
            EXPECT_EQ(grid(w, c.grid).text(r, c.col).toStdString(), v) << f;
        }
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].toInt(), 5);
        EXPECT_EQ(failures(), 0);
        delete WindowRegistry::frameOf(w);
        flush();
    }
}

TEST_F(PhaseCellWrites, AManualModeFieldGoesOutAtOnceWithTheStatusQuery)
{
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    w->ClickProgramNode("P0");
    w->LinkColumn(3, 1, false);
    link.written.clear();
    // The first reply answers the three queries that travel with the write (*STB?, COND? and
    // *OPC?), the second the definition read afterwards. Swapped, the read-back would find no
    // voltage to store.
    link.replies = {"0;0;1", "VOLT1,121.0,VOLT2,120,VOLT3,120"};
    w->UpdateTableField(3, 1, 1, "121");
    EXPECT_EQ(link.written, QStringList({":SOUR:VOLT1 121;*OPC;*STB?;:STAT:OPER:COND?;*OPC?",
                                         ":PROG:NAME 0;:PROG:DEF?"}));
    // Asked for directly, because field() looks at program 5.
    EXPECT_EQ(w->mdb().openRecordset(Query("Program").where("Program", 0)).text("VOLT1"), "121.0");
}

TEST_F(PhaseCellWrites, NothingReadBackMeansNothingStoredOrAnnounced)
{
    // A controller that refuses the write but answers the read-back: the
    // grid and the cache show what it holds.
    {
        frmViewEdit* w = live();
        FakeLink& link = linkOf(w);
        w->ClickProgramNode("P5");
        w->LinkColumn(3, 1, false);
        link.failOn = {":PROG:NAME 5;:PROG:DEF VOLT2,999"};
        // The reply differs from the stored 120 by its decimal, so finding 120.0 in cache and grid
        // shows that the read-back was taken. That is also why the change is announced although
        // the write failed.
        link.replies = {"VOLT1,120,VOLT2,120.0,VOLT3,120"};
        QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
        w->UpdateTableField(3, 2, 1, "999");
        EXPECT_EQ(field(w, "Program", "VOLT2"), "120.0");
        EXPECT_EQ(grid(w, 3).text(2, 1), "120.0");
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(failures(), 1);
        delete WindowRegistry::frameOf(w);
        flush();
    }
    // A controller gone silent: no value is confirmed, the linked cells show
    // the stored value again and nothing is announced. It is not asked for
    // the read-back: one failure, one time-out.
    {
        frmViewEdit* w = live();
        FakeLink& link = linkOf(w);
        w->ClickProgramNode("P5");
        // The whole column is linked, so the refused command is the one without a phase number,
        // and three cells have to be put back instead of one.
        w->LinkColumn(3, 1, true);
        link.failSilently = true;
        link.failOn = {":PROG:NAME 5;:PROG:DEF VOLT,230", ":PROG:NAME 5;:PROG:DEF?"};
        QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
        w->UpdateTableField(3, 1, 1, "230");
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(field(w, "Program", QString("VOLT%1").arg(r)), "120");
            EXPECT_EQ(grid(w, 3).text(r, 1), "120");
        }
        EXPECT_EQ(changed.count(), 0);
        // One failure from the block above and one from this one; a read-back that was tried and
        // failed could have added a third.
        EXPECT_EQ(failures(), 2);
        EXPECT_FALSE(link.written.contains(":PROG:NAME 5;:PROG:DEF?")) << link.written.join(" | ").toStdString();
    }
}

TEST_F(PhaseCellWrites, AFileWindowStoresTheTypedNumberInEveryLinkedPhaseAndSendsNothing)
{
    // Under the German locale the typed 230,5 means 230.5. The file and the grid must hold it with
    // a decimal point, whatever the user's locale is.
    ScopedLocale de("de_DE");
    frmViewEdit* w = open(1, phaseFile());
    ASSERT_NE(w, nullptr);
    w->ClickProgramNode("P5");
    w->LinkColumn(3, 1, true);
    // Reset after the node was selected and the column linked, so that the count covers the edit
    // alone.
    gTransientUpdates = 0;
    QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
    w->UpdateTableField(3, 1, 1, "230,5");
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(field(w, "Program", QString("VOLT%1").arg(r)), "230.5");
        EXPECT_EQ(grid(w, 3).text(r, 1), "230.5");
    }
    ASSERT_EQ(changed.count(), 1);
    // A file window announces 0, whereas a live window announces the number of the edited program.
    EXPECT_EQ(changed[0][0].toInt(), 0);
    EXPECT_EQ(gTransientUpdates, 1);
    EXPECT_TRUE(state(w).mProgramStr.contains("230.5"));

    // Text that is no number is refused; the cell shows the stored value.
    w->UpdateTableField(3, 2, 3, "abc");
    EXPECT_EQ(field(w, "Program", "PHAS2"), "120");
    EXPECT_EQ(grid(w, 3).text(2, 3), "120");
    EXPECT_EQ(failures(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(gTransientUpdates, 1);

    // A window that only views its file changes nothing.
    frmViewEdit* view = open(0, phaseFile());
    view->ClickProgramNode("P5");
    view->UpdateTableField(3, 1, 1, "99");
    EXPECT_EQ(field(view, "Program", "VOLT1"), "120");
}

// ---- the in-cell editor ----

namespace {
// Clicks a cell of a grid the way the user does: past a phase cell's link
// picture.
void clickCell(QTableView* v, int row, int col)
{
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view. Three pixels inside the right edge keeps it within the cell.
    const QRect r = v->visualRect(v->model()->index(row, col));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 3, r.center().y()));
}
} // namespace

TEST_F(PhaseCellWrites, TypingIntoALinkedCellShowsInTheOthersAndEscapeTakesItBack)
{
    frmViewEdit* w = open(1, phaseFile());
    ASSERT_NE(w, nullptr);
    // The window has to be shown, since isVisible() on the editor is false while its parent is
    // hidden.
    w->show();
    w->ClickProgramNode("P5");
    w->LinkColumn(3, 1, true);
    QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
    PhaseGrid& g = grid(w, 3);

    clickCell(w->table(3), 1, 1);
    ASSERT_TRUE(w->txtCellEdit()->isVisible());
    EXPECT_EQ(w->txtCellEdit()->text(), "120");
    // Typing replaces the old text: the result is 230, not 120230, so the editor must open with
    // its text selected.
    QTest::keyClicks(w->txtCellEdit(), "230");
    EXPECT_EQ(g.text(2, 1), "230");
    EXPECT_EQ(g.text(3, 1), "230");
    EXPECT_EQ(g.text(1, 1), "120");   // the edited cell itself changes on commit
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Escape);
    EXPECT_FALSE(w->txtCellEdit()->isVisible());
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(g.text(r, 1), "120");
    // The preview in the linked cells is display only; cancelling must not announce a change.
    EXPECT_EQ(changed.count(), 0);

    // Enter commits into every linked phase.
    clickCell(w->table(3), 2, 1);
    QTest::keyClicks(w->txtCellEdit(), "230");
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Return);
    EXPECT_FALSE(w->txtCellEdit()->isVisible());
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(field(w, "Program", QString("VOLT%1").arg(r)), "230");
        EXPECT_EQ(g.text(r, 1), "230");
    }
    EXPECT_EQ(changed.count(), 1);
    // The program's text keeps its lines below the phases, once.
    const QString text = state(w).mProgramStr;
    EXPECT_TRUE(text.contains("230")) << text.toStdString();
    EXPECT_EQ(text.count("Coupling: DIRECT"), 1) << text.toStdString();
    EXPECT_EQ(text.count("Frequency: 60.00\tCurrent Limit: 5.0 Amps\r\n"), 1) << text.toStdString();
    EXPECT_EQ(text.count("Transient Events: "), 1) << text.toStdString();

    // A focus loss with the text unchanged writes nothing; Enter with the
    // same text writes it.
    clickCell(w->table(3), 3, 2);
    ASSERT_TRUE(w->txtCellEdit()->isVisible());
    // Called directly so that the check does not depend on which window the desktop has made
    // active.
    w->txtCellEdit_LostFocus();
    EXPECT_FALSE(w->txtCellEdit()->isVisible());
    EXPECT_EQ(changed.count(), 1);
    clickCell(w->table(3), 3, 2);
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Return);
    // Enter counts as a commit even with unchanged text, which brings the count from 1 to 2; the
    // lost focus before it left the count at 1.
    EXPECT_EQ(changed.count(), 2);

    // A segment's text keeps its frequency and time below the phases.
    w->ClickProgramNode("P5S2");
    clickCell(w->table(4), 1, 1);
    ASSERT_TRUE(w->txtCellEdit()->isVisible());
    QTest::keyClicks(w->txtCellEdit(), "90");
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Return);
    // Segment 2 is named in the query because both segments of the program have a VSEG1 field.
    EXPECT_EQ(field(w, "Segment", "VSEG1", 2), "90");
    const QString seg = state(w).mSegmentStr;
    EXPECT_EQ(seg.count("Frequency: 60\r\n"), 1) << seg.toStdString();
    EXPECT_EQ(seg.count("Time: "), 1) << seg.toStdString();
}

TEST_F(PhaseCellWrites, NoEditorOpensOnHeadingsNamesGrayCellsOrInAWindowThatOnlyViews)
{
    frmViewEdit* w = open(1, phaseFile());
    ASSERT_NE(w, nullptr);
    w->show();
    w->ClickProgramNode("P5");
    struct Case {
        const char* name;
        int row, col;
    };
    // Grayed by hand, so the case does not depend on the program's form graying the cell.
    grid(w, 3).setGray(2, 3, true);
    for (const Case& c : {Case{"heading", 0, 1}, Case{"phase name", 1, 0}, Case{"gray Degrees", 2, 3}}) {
        SCOPED_TRACE(c.name);
        clickCell(w->table(3), c.row, c.col);
        EXPECT_FALSE(w->txtCellEdit()->isVisible());
    }
    frmViewEdit* view = open(0, phaseFile());
    view->show();
    view->ClickProgramNode("P5");
    // The same cell opens the editor in a window of mode 1, so here it is the viewing mode that
    // keeps it closed.
    clickCell(view->table(3), 1, 1);
    EXPECT_FALSE(view->txtCellEdit()->isVisible());
}

// ---- the program fields' other consequences ----

TEST_F(PhaseCellWrites, AProgramFieldEditRedrawsTheTransientAndTheTimeChoiceRedefinesTheFirstSegment)
{
    frmViewEdit* w = live();
    FakeLink& link = linkOf(w);
    w->ClickProgramNode("P5");
    gTransientUpdates = 0;
    link.written.clear();
    link.replies = {"FORM,3,FREQ,50.000"};
    // The old frequency is selected first so that the typed 50 replaces it. The reply's 50.000 is
    // what must end up stored.
    w->num(0)->selectAll();
    QTest::keyClicks(w->num(0), "50");
    QTest::keyClick(w->num(0), Qt::Key_Return);
    EXPECT_EQ(field(w, "Program", "FREQ"), "50.000");
    EXPECT_EQ(gTransientUpdates, 1);

    // Created after the frequency edit, so it counts announcements from the time choice alone.
    QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
    link.failOn = {":PROG:NAME 5;:PROG:DEF SEG,1,TSEG,0.0002"};
    w->optTransBased(0)->click();
    EXPECT_EQ(changed.count(), 0);   // a refused redefinition drops nothing
    EXPECT_EQ(failures(), 1);
    // The same link is used again, now accepting commands: the first choice sent 0.0002 as the
    // time of segment 1, the second sends 0, and this time the change is announced for program 5.
    link.failOn.clear();
    link.written.clear();
    w->optTransBased(1)->click();
    ASSERT_FALSE(link.written.isEmpty());
    EXPECT_EQ(link.written[0], ":PROG:NAME 5;:PROG:DEF SEG,1,TSEG,0");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 5);

    // A file window has no controller to redefine it on.
    frmViewEdit* f = open(1, phaseFile());
    f->ClickProgramNode("P5");
    QSignalSpy fileChanged(f, &frmViewEdit::ProgramChanged);
    f->optTransBased(1)->click();
    EXPECT_EQ(fileChanged.count(), 0);
}
