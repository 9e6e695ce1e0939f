// The Programs page of the session window: tree, program and segment view,
// phase grids and their links, the walks, the dump and its printing.
#include "SessionTestSupport.h"

#include "DemoControllers.h"

#include "PhaseGrid.h"
#include "ProgramRecords.h"
#include "PhaseGridView.h"
#include "ScriptedPrintDialog.h"
#include "PrinterPage.h"
#include "ProgramsPage.h"
#include "RichText.h"
#include "ToggleButton.h"
#include "Twips.h"
#include "SettingsPrint.h"
#include "WaveGraph.h"
#include "WaveformView.h"
#include "WaveformsPage.h"

#include <QAction>
#include <QLineSeries>
#include <QValueAxis>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <sys/stat.h>

namespace {

// A reader whose program reads store a program row in the window's cache
// (programs listed in `present`), and that records each read.
class ProgramReader : public FakeReader {
public:
    // Null until live() sets it. SaveProgram copes with null and merely records the read, while
    // SaveWaveform writes through this pointer without a check, so a test that fills wavePresent
    // must have the window set first.
    frmViewEdit* window = nullptr;
    QList<int> reads;
    QList<int> present;
    // Called in the middle of a read, after it is recorded and before a row is stored. Tests use
    // it to press a key while a walk is under way.
    std::function<void(int)> onRead;
    void SaveProgram(int program, bool) override
    {
        reads << program;
        if (onRead)
            onRead(program);
        // A program outside `present` is no error here: the call returns normally and the cache
        // simply has no row afterwards. That is how a program the controller lacks appears to the
        // window, unlike SaveWaveform, which throws.
        if (window && present.contains(program))
            addProgramRow(window->mdb(), program, "3");
    }
    // Waveform reads: those in wavePresent store a table of 1024 samples of
    // the waveform's number (in the bank asked for), the rest fail as a
    // reply of the wrong length would.
    QList<int> waveReads;
    QList<int> waveBanks;
    QList<int> wavePresent;
    std::function<void(int)> onWaveRead;
    void SaveWaveform(int bank, int waveform) override
    {
        waveReads << waveform;
        waveBanks << bank;
        if (onWaveRead)
            onWaveRead(waveform);
        // The throw comes after the read was recorded, so failed attempts count in waveReads as
        // well. A test can therefore see how often the window asked for a waveform it could not
        // get.
        if (!wavePresent.contains(waveform))
            throw KivError(-11, "SaveWaveform", "Wrong number of values (1023).");
        // Filling the table with the waveform's own number lets a test tell from one plotted point
        // which waveform is shown: waveform 5 gives 5.0 at each sample.
        const std::vector<float> v(1024, float(waveform));
        StoreWaveformTable(window->mdb(), waveform, bank, v);
    }
    // Refresh reads: count them; failRefresh makes them time out.
    int setupReads = 0, progZoReads = 0;
    bool failRefresh = false;
    void SaveSetup() override
    {
        // Counted before the possible throw, so a read that times out is included. On success
        // nothing is stored, which means the cache still has no Setup table afterwards and the
        // Setup page reads again the next time it is shown.
        ++setupReads;
        if (failRefresh)
            throw KivError(-11, "SaveSetup", "Timeout expired before operation completed.");
    }
    void SaveProgZoCal() override
    {
        ++progZoReads;
        if (failRefresh)
            throw KivError(-11, "SaveProgZoCal", "Timeout expired before operation completed.");
    }
    // Static, so that programsFile() can use it with no reader at hand. It appends without looking
    // for a row of the same program: a caller that replaces a program has to delete the old row
    // first, or two rows with that number remain.
    static void addProgramRow(Database& db, int program, const QString& form)
    {
        Recordset p = db.openTable("Program");
        p.addNew();
        p.setValue("Program", program);
        p.setValue("FORM", form);
        p.setValue("COUPL", "XFMR");
        p.setValue("FREQ", "60.00");
        p.setValue("CURR:LIM", "5.0");
        p.setValue("XFMRRATIO", "2.0");
        // All three phases are written whatever the form. Phase 1 gets 121.0 volts, waveform 1 and
        // 0 degrees, phase 2 gets 122.0, 2 and 120, phase 3 gets 123.0, 3 and 240. A form 1
        // program thus has values for phases that its grid must hide.
        for (int n = 1; n <= 3; ++n) {
            p.setValue(QStringLiteral("VOLT%1").arg(n), QStringLiteral("12%1.0").arg(n));
            p.setValue(QStringLiteral("WAVEFORM%1").arg(n), QString::number(n));
            p.setValue(QStringLiteral("PHAS%1").arg(n), QString::number(120 * (n - 1)));
        }
        p.setValue("EVENTS", "0");
        p.setValue("AUTORMS", "1");
        p.update();
    }
};

// A settings file with full program rows: P0, P5 (form 3, segments 1-3) and P7.
QString programsFile(const QString& name = "Programs.mdb")
{
    // The name matters to the tests: the window offers its base part as the file name when the
    // dump is saved, and tests that hold two windows use different names to keep the databases
    // apart.
    const QString path = TestEnv::freshFolder("programs") + "/" + name;
    Database db = Database::create(path);
    Transaction written(db); // one commit for the whole file
    db.createTable("Info", {{"Date", FieldType::Date}, {"IDN"}, {"Model"}, {"Assembly"}, {"MOD"}, {"Firmware Rev"},
                            {"Supports ProgZo"}, {"Supported Forms"}, {"Query Flags", FieldType::Integer16},
                            {"Max Banks"}, {"Max Waveforms"}});
    Recordset rs = db.openTable("Info");
    rs.addNew();
    rs.setValue("IDN", "HLXC KIV-74 v2.70 6141-7");
    rs.setValue("Model", "KIV-74");
    rs.setValue("Assembly", "6141-7");
    rs.setValue("Firmware Rev", "2.70");
    rs.setValue("Supports ProgZo", "0");
    rs.setValue("Supported Forms", "1,2,3");
    rs.setValue("Query Flags", 0);
    // One bank means that a waveform read sends no bank query. The test of bank switching changes
    // this field to 2 through setInfo() before the window loads the file.
    rs.setValue("Max Banks", "1");
    // Sets how many plots a full print has, whether or not the waveforms have tables: 16 here,
    // although Waveform1 is the one table created below.
    rs.setValue("Max Waveforms", "16");
    rs.update();
    FieldList pf = {{"Program", FieldType::Integer16}, {"FORM"}, {"COUPL"}, {"FREQ"}, {"CURR:LIM"}, {"XFMRRATIO"}};
    for (const char* f : {"VOLT", "WAVEFORM", "PHAS"})
        for (int n = 1; n <= 3; ++n)
            pf.append(FieldDef(QStringLiteral("%1%2").arg(f).arg(n)));
    pf += FieldList{{"EVENTS"}, {"AUTORMS"}};
    db.createTable("Program", pf);
    // P7 is the odd one out: form 1 and no segments. Tests use it for the hidden phase rows, the
    // hidden segment frame and the "Create Transient" menu text.
    for (int p : {0, 5, 7})
        ProgramReader::addProgramRow(db, p, p == 7 ? "1" : "3");
    db.createTable("Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}, {"FSEG"},
                               {"VSEG1"}, {"VSEG2"}, {"VSEG3"}, {"WFSEG1"}, {"WFSEG2"}, {"WFSEG3"}, {"TSEG"}});
    Recordset s = db.openTable("Segment");
    for (int seg = 1; seg <= 3; ++seg) {
        s.addNew();
        s.setValue("Program", 5);
        s.setValue("SEG", seg);
        s.setValue("FSEG", "50");
        for (int n = 1; n <= 3; ++n) {
            // The voltage encodes segment and phase: 100 + 10 * seg + n gives 121 for segment 2,
            // phase 1. A wrong row or column therefore shows up as a wrong number.
            s.setValue(QStringLiteral("VSEG%1").arg(n), QStringLiteral("%1").arg(100 + 10 * seg + n));
            s.setValue(QStringLiteral("WFSEG%1").arg(n), "1");
        }
        s.setValue("TSEG", "0.5");
        s.update();
    }
    db.createTable("Waveform1", {{"Value", FieldType::Single}});
    Recordset w = db.openTable("Waveform1");
    // One full sine cycle over 1024 samples. Sample 1 is about 0.6135885, sample 2 about 1.227154
    // and sample 256, a quarter of the way, is the peak of 100. The dump, export and graph tests
    // rely on these values.
    for (int i = 0; i < 1024; ++i) {
        w.addNew();
        w.setValue("Value", 100.0 * std::sin(2 * M_PI * i / 1024));
        w.update();
    }
    written.commit();
    return path;
}

// A writer that records the programs it sends; failSend makes it fail.
class ProgramWriter : public SessionWriter {
public:
    QList<int> sent;
    bool failSend = false;
    void setKiv(clsKiv*) override {}
    void setDatabase(const Database&) override {}
    void GetKivInfoDB(bool) override {}
    void SendProgram(int program, bool) override
    {
        // A failing send is not added to `sent`, so the list holds completed sends. SendProgram is
        // the one send this class replaces; a waveform send goes to the base class.
        if (failSend)
            throw KivError(-10, "SendProgram", "Sending KIV Program failed.");
        sent << program;
    }
};

// Fixture for windows whose reader and writer are the two recording classes above. The tests open
// with mode 0 for a read-only window, 1 for an editable file and 2 for a live window on a fake
// controller link.
class ProgramsView : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Both factories have to be in place before a test opens a window, because reader() and
        // writer() cast the window's parts to these classes without any check.
        SessionParts::setReaderFactory([](frmViewEdit*) { return std::make_unique<ProgramReader>(); });
        SessionParts::setWriterFactory([](frmViewEdit*) { return std::make_unique<ProgramWriter>(); });
    }
    void TearDown() override
    {
        // The factory is shared by the whole test process, so it is cleared here and later
        // fixtures do not receive a ProgramWriter.
        SessionParts::setWriterFactory(nullptr);
        SessionTest::TearDown();
    }
    static ProgramWriter* writer(frmViewEdit* w) { return static_cast<ProgramWriter*>(w->frmWrite()); }
    // Returns one field of the program's segments in SEG order. The default field is FSEG, so it
    // yields the frequencies that mark the rows; pass "SEG" to get the numbers themselves. Text
    // that is not an integer becomes 0.
    static QList<int> segmentNumbers(frmViewEdit* w, int program, const QString& field = "FSEG")
    {
        QList<int> out;
        Recordset s = w->mdb().openRecordset(Query("Segment").where("Program", program).orderBy("SEG"));
        for (; !s.eof(); s.moveNext())
            out << s.text(field).toInt();
        return out;
    }
    // A live window over the programs file; the cache lacks P2 to P4.
    frmViewEdit* live()
    {
        // The window is opened first and then given a prepared database as its cache. The reader
        // learns about the window last, after the load. A null result means the window did not
        // open, and callers assert on that before going on.
        frmViewEdit* w = open(2);
        if (!w)
            return nullptr;
        w->setDatabase(Database::open(programsFile("Cache.mdb")));
        w->LoadDatabase(false);
        reader(w)->window = w;
        return w;
    }
    static ProgramReader* reader(frmViewEdit* w) { return static_cast<ProgramReader*>(w->frmRead()); }
    static ProgramsPage* page(frmViewEdit* w) { return w->pagePrograms(); }
};

// The text that a print put on paper (printed to PDF through the print
// dialog), as pdftotext reads it.
QString printedText(const std::function<void()>& print)
{
    // The scripted dialog must stay alive while print() runs, since it supplies the PDF path. The
    // exit code of pdftotext is not looked at, so a print that produces no file gives an empty
    // string instead of a failure. The expectation covers just that the tool ran and finished in
    // 30 seconds.
    const QString pdf = TestEnv::freshFolder("print") + "/printed.pdf";
    ScriptedPrintDialog printDialog;
    printDialog.answer(pdf);
    print();
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(ProgramsView, AProgramFillsItsFieldsGridsAndText)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    // Node keys name the program and, for a segment, its number: "P5" is program 5 and "P5S2" is
    // segment 2 of it.
    w->ClickProgramNode("P5");
    EXPECT_EQ(w->progSel(), 5);
    EXPECT_EQ(w->cbo(0)->currentText(), "3");
    EXPECT_EQ(w->cbo(1)->currentText(), "XFMR");
    EXPECT_EQ(w->num(0)->text(), "60.00");
    EXPECT_FALSE(w->fra(2)->isHidden());
    EXPECT_EQ(w->fra(2)->property("title").toString(), "Program 5 Steady State Values");
    // A reference, not a copy: after the click on P7 below, the same `g` shows the new program.
    // Row 0 is the heading and column 0 the phase label, so text(2, 3) is the degrees of phase B.
    const PhaseGrid& g = page(w)->programCells;
    EXPECT_EQ(g.text(1, 0), "A");
    EXPECT_EQ(g.text(3, 0), "C");
    EXPECT_EQ(g.text(2, 3), "120");
    EXPECT_FALSE(g.rowHidden(3));
    EXPECT_TRUE(state(w).mProgramStr.startsWith("Phase\tVolts\tWaveform\tDegrees\r\nA\t121.0\t1\t0\r\n"));
    EXPECT_TRUE(state(w).mProgramStr.contains("Form: 3\tCoupling: XFMR\tXfmr Ratio: 2.0\r\n"));
    EXPECT_TRUE(state(w).mProgramStr.contains("Transient Events: 0 (Infinite)"));

    w->ClickProgramNode("P7");
    // Form 1 labels its phase "1" where form 3 uses "A". Row 2 is hidden even though the file
    // holds values for phase 2 of P7.
    EXPECT_EQ(g.text(1, 0), "1");
    EXPECT_TRUE(g.rowHidden(2));
    EXPECT_TRUE(w->fra(3)->isHidden());   // no segments

    // A segment node shows its segment.
    w->ClickProgramNode("P5S2");
    EXPECT_EQ(w->progSel(), 5);
    EXPECT_FALSE(w->fra(4)->isHidden());
    EXPECT_EQ(w->fra(4)->property("title").toString(), "Transient Segment 2");
    EXPECT_EQ(w->num(15)->text(), "50");
    // Row 1, column 1 is the voltage of phase A: 100 + 10 * 2 + 1 = 121 from the segment table.
    // The program's own value would read "121.0", so the missing decimals show that the segment
    // was used.
    EXPECT_EQ(page(w)->segmentCells.text(1, 1), "121");
    EXPECT_EQ(state(w).mSegmentStr, "Phase\tVolts\tWaveform\r\nA\t121\t1\r\nB\t122\t1\r\nC\t123\t1\r\n"
                              "Frequency: 50\r\nTime: 0.5 Seconds\r\n");
}

TEST_F(ProgramsView, StaleSegmentNodesGoUpToTheFirstGap)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    ProgramsPage* p = page(w);
    // The session's tree has nodes the file no longer holds.
    ProgramNodes& tree = w->engine().programNodes();
    QTreeWidgetItem* p5 = p->node("P5");
    ASSERT_EQ(p5->childCount(), 3);
    // Adding to the session's tree also adds the nodes to the widget, which the child count of 5
    // confirms. The file ends at segment 3, so the clean-up starts at 4, removes it, finds no node
    // 5 and stops. Node 6 is never reached.
    tree.AddSegments(5, {4, 6});
    ASSERT_EQ(p5->childCount(), 5);
    w->ClickProgramNode("P5");
    EXPECT_EQ(p->node("P5S4"), nullptr);
    EXPECT_NE(p->node("P5S6"), nullptr);   // beyond the gap
    EXPECT_EQ(tree.node(5).segments, (QList<int>{1, 2, 3, 6}));

    // A program without segment rows loses its nodes and its picture.
    QTreeWidgetItem* p7 = p->node("P7");
    // P7 has no segment rows, so the same clean-up starts at segment 1 and takes away the one node
    // there is. The picture goes with it, both in the widget and in the session's tree.
    tree.AddSegments(7, {1});
    tree.SetPicture(7, QLatin1Char('+'));
    ASSERT_EQ(p->nodeImage(p7), QLatin1Char('+'));
    w->ClickProgramNode("P7");
    EXPECT_EQ(p7->childCount(), 0);
    EXPECT_TRUE(p->nodeImage(p7).isNull());
    EXPECT_TRUE(tree.node(7).segments.isEmpty());
}

TEST_F(ProgramsView, LinksOfAnEditableWindowAndClicksOnTheirPictures)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    w->ClickProgramNode("P5");
    // The arguments are grid, row and column, with grid 3 the program, grid 4 the segment and row
    // 0 the heading. In a heading the values are 3 or 4, in the rows below 2 or 1: 3 goes with 2
    // and 4 with 1. A grid without boxes gives 0, and number 5 throws.
    EXPECT_EQ(w->CheckBoxState(3, 0, 1), 3);
    EXPECT_EQ(w->CheckBoxState(3, 1, 3), 1);
    EXPECT_EQ(w->CheckBoxState(4, 2, 2), 2);
    EXPECT_EQ(w->CheckBoxState(0, 1, 1), 0);
    EXPECT_THROW(w->CheckBoxState(5, 0, 0), KivError);

    QSignalSpy links(w, &frmViewEdit::UpdateTableLinks);
    // A click on the heading switches the whole column: column 3 started at 1, and row 2 of it now
    // reads 2. The signal comes once for the click, not once per row.
    w->TableLinkClick(3, 0, 3);
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(w->CheckBoxState(3, 2, 3), 2);
    w->TableLinkClick(1, 0, 1);   // not a phase grid
    EXPECT_EQ(links.count(), 1);

    // A press in the first 300 twips of a cell toggles its box; further
    // right it does not.
    w->show();
    PhaseGridView* v = page(w)->programGrid;
    const int left = v->columnViewportPosition(1);
    const int y = v->rowViewportPosition(1) + v->rowHeight(1) / 2;
    // A twip is 1/1440 inch, so 300 twips are 20 pixels at 96 dpi. The first press then falls 21
    // pixels into the cell and misses the box; the second falls at 18 and hits it.
    const int strip = Twips::toPixels(300);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(left + strip + 1, y));
    EXPECT_EQ(w->CheckBoxState(3, 1, 1), 2);
    EXPECT_EQ(links.count(), 1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(left + strip - 2, y));
    EXPECT_EQ(w->CheckBoxState(3, 1, 1), 1);
    // Pressing the box of one cell changes its heading too: row 1 goes from 2 to 1 and the heading
    // from 3 to 4, so a link belongs to the column and not to the cell.
    EXPECT_EQ(w->CheckBoxState(3, 0, 1), 4);
    EXPECT_EQ(links.count(), 2);
    EXPECT_EQ(v->currentIndex().row(), 0);
    // The phase label column takes no link clicks.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(2, y));
    EXPECT_EQ(links.count(), 2);
}

TEST_F(ProgramsView, AReadOnlyWindowHasNoLinks)
{
    frmViewEdit* w = open(0, programsFile());
    ASSERT_NE(w, nullptr);
    // The same heading gives 3 in an editable window after P5 is clicked; 0 means that no box is
    // drawn.
    EXPECT_EQ(w->CheckBoxState(3, 0, 1), 0);
    EXPECT_EQ(w->CheckBoxState(3, 1, 1), 0);
}

TEST_F(ProgramsView, ALiveClickReadsAMissingProgramOnceAndARightClickReadsNothing)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    // The reader will store a row for P3 but not for P4, so the two clicks below cover a read that
    // fills the cache and one that leaves it empty.
    reader(w)->present = {3};
    w->ClickProgramNode("P3");
    EXPECT_EQ(reader(w)->reads, QList<int>{3});
    EXPECT_EQ(page(w)->node("P3")->foreground(0).color(), QColor(Qt::black));
    EXPECT_TRUE(w->mnuEditExport()->isEnabled());
    // Shown again from the cache: no second read.
    w->ClickProgramNode("P3");
    // The size is still 1 because the first read put P3 in the cache. If the reader had stored
    // nothing, the second click would have asked the controller again.
    EXPECT_EQ(reader(w)->reads.size(), 1);

    // A program the controller lacks stays gray and hidden.
    w->ClickProgramNode("P4");
    EXPECT_EQ(reader(w)->reads, (QList<int>{3, 4}));
    EXPECT_EQ(page(w)->node("P4")->foreground(0).color(), QColor(128, 128, 128));
    // The session knows it without the window's tree.
    EXPECT_TRUE(w->engine().programNodes().node(3).stored);
    EXPECT_FALSE(w->engine().programNodes().node(4).stored);
    EXPECT_TRUE(w->fra(2)->isHidden());
    EXPECT_FALSE(w->mnuEditExport()->isEnabled());

    // A right click shows without reading.
    w->show();
    QTreeWidget* t = w->trvProgSeg();
    QTreeWidgetItem* p2 = page(w)->node("P2");
    const QPoint at = t->visualItemRect(p2).center();
    // P2 is neither in the cache nor yet read, so a left click here would add a third read. The
    // selection still moves to P2.
    QTest::mouseClick(t->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(reader(w)->reads.size(), 2);
    EXPECT_EQ(w->progSel(), 2);
    // Hides the Edit menu, so that no popup opened by the right click outlives the test.
    w->mnuEdit()->hide();
}

TEST_F(ProgramsView, AShiftWalkShowsEveryProgramOnTheWayAndReadsThoseMissing)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    w->show();
    QTreeWidget* t = w->trvProgSeg();
    // P7 is in the cache, so this click adds no read and simply sets the start of the walk.
    w->ClickProgramNode("P7");
    // Shift-click on P2 while P7 is selected: 7, 6, 5, 4, 3, then 2.
    QSignalSpy selected(w, &frmViewEdit::ProgramSelected);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      t->visualItemRect(page(w)->node("P2")).center());
    // 7 and 5 are missing from the list because the cache has them. The walk runs downwards, and
    // the end program, 2, is read like the others.
    EXPECT_EQ(reader(w)->reads, (QList<int>{6, 4, 3, 2}));
    EXPECT_EQ(w->progSel(), 2);
    // The programs passed on the way do not announce themselves; the signal comes once, for the
    // program the walk ends on.
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(state(w).mRangeStart, -1);

    // Escape during a walk ends it within one read; the program reached is shown.
    reader(w)->reads.clear();
    // The key arrives while P12 is being read. The walk notices it one step later, so P13 is still
    // read and becomes the selected program, and P14 to P20 are left alone.
    reader(w)->onRead = [&](int p) {
        if (p == 12)
            QTest::keyClick(t, Qt::Key_Escape);
    };
    // Setting the start by hand makes the next click a walk from P10, with no mouse event or
    // selection needed. It returns to -1 when no walk is pending.
    state(w).mRangeStart = 10;
    w->ClickProgramNode("P20");
    EXPECT_EQ(reader(w)->reads, (QList<int>{10, 11, 12, 13}));
    EXPECT_EQ(w->progSel(), 13);
}

TEST_F(ProgramsView, CtrlAWalksEveryProgramAndAltDropsEachFirst)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    w->SelectAllPrograms(false);
    // Every missing program is read once; P0, P5 and P7 come from the cache.
    EXPECT_EQ(reader(w)->reads.size(), 97);
    EXPECT_FALSE(reader(w)->reads.contains(5));
    EXPECT_EQ(w->progSel(), 99);
    reader(w)->reads.clear();
    reader(w)->present = {5};
    state(w).mRangeStart = 4;
    // With this flag a walk deletes each program before showing it, so P5 is read even though the
    // cache had it. P4 and P6 are read in any case: the earlier walk asked for them, but `present`
    // was empty and no rows were stored.
    state(w).mAltRefresh = true;
    w->ClickProgramNode("P6");
    // 4 and 5 dropped and read again; 6 (the last) only shown.
    EXPECT_EQ(reader(w)->reads, (QList<int>{4, 5, 6}));
    // One row shows that the old P5 was deleted before the new one was added; addProgramRow()
    // would otherwise have left two. The flag is used up by the walk and must be set again for the
    // next one.
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 5)), 1);
    EXPECT_FALSE(state(w).mAltRefresh);
}

TEST_F(ProgramsView, TheEditMenuFollowsTheShownNode)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    // The Edit menu serves more than one page, so the Programs tab is chosen before its texts and
    // states are checked.
    w->SelectTab("Programs");
    w->ClickProgramNode("P5S1");
    EXPECT_EQ(w->mnuEditInsert()->text(), "Insert Segment");
    EXPECT_EQ(w->mnuEditDelete()->text(), "Delete Segment");
    EXPECT_TRUE(w->cmdExecute()->isEnabled());
    w->ClickProgramNode("P7");
    EXPECT_EQ(w->mnuEditInsert()->text(), "Create Transient");
    EXPECT_TRUE(w->mnuEditInsert()->isEnabled());
    EXPECT_TRUE(w->mnuEditDelete()->isEnabled());
    w->ClickProgramNode("P0");
    // P0 is the manual mode state, as its heading in the dump says. It cannot be given a
    // transient, deleted or imported over, unlike the numbered programs.
    EXPECT_FALSE(w->mnuEditInsert()->isEnabled());
    EXPECT_FALSE(w->mnuEditDelete()->isEnabled());
    EXPECT_FALSE(w->mnuEditImport()->isEnabled());

    frmViewEdit* f = open(1, programsFile("File.mdb"));
    ASSERT_NE(f, nullptr);
    f->ClickProgramNode("P7");
    // In a file window the insert entry is hidden for P7, not merely disabled, while the live
    // window above offers it for the same program. Deleting works in both.
    EXPECT_FALSE(f->mnuEditInsert()->isVisible());
    EXPECT_TRUE(f->mnuEditDelete()->isEnabled());
}

TEST_F(ProgramsView, TheDumpHasItsSectionsInOrderAndSavesAsRtf)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    w->DumpSettings(true);
    const QString text = w->rtfDump()->toPlainText();
    const QStringList order = {"Info", "kFactors", "Setup", "Manual Mode Steady State", "Program 5 Steady State",
                               "Transient Segment 1", "Transient Segment 3", "Program 7 Steady State",
                               "Waveform 1"};
    // Each search starts one character after the previous hit, so a heading in the wrong place is
    // reported as missing. A failed search returns -1, which puts `at` back to the start, and the
    // next heading is then looked for in the whole text.
    qsizetype at = -1;
    for (const QString& s : order) {
        const qsizetype i = text.indexOf(s, at + 1);
        EXPECT_GT(i, at) << s.toStdString();
        at = i;
    }
    EXPECT_FALSE(text.contains("Waveform 2"));
    EXPECT_FALSE(text.contains("Program 3 "));
    // These are samples 0, 1 and 2 of the sine in the file, 100 * sin(2 * pi * i / 1024), written
    // with seven significant digits.
    EXPECT_TRUE(text.contains("0,0.6135885,1.227154"));

    const QString path = TestEnv::freshFolder("saved") + "/Settings Text";
    ScriptedDialogService dialogs;
    dialogs.answerFile(path);
    w->mnuFileSave_Click();
    ASSERT_EQ(dialogs.prompts("save").size(), 1u);
    EXPECT_EQ(dialogs.prompts("save")[0].title, "Save KIV Settings As Text:");
    // The suggested name is the settings file's name without its extension: Programs.mdb gives
    // "Programs".
    EXPECT_EQ(dialogs.lastFileRequest().fileName, "Programs");
    QTextDocument back;
    ASSERT_TRUE(LoadRtfFile(&back, path));
    EXPECT_TRUE(back.toPlainText().contains("Program 5 Steady State"));
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    // A reader that shares no code with ours (unrtf, installed with the
    // tests) finds the dump's headings and values in the file too.
    {
        const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
        ASSERT_FALSE(unrtf.isEmpty()) << "unrtf (Debian package unrtf) must be installed";
        QProcess p;
        p.start(unrtf, {QStringLiteral("--text"), path});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        const QString independent = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* expected : {"Info", "Manual Mode Steady State", "Program 5 Steady State", "Transient Segment 3",
                                     "Program 7 Steady State", "Waveform 1", "0,0.6135885,1.227154"})
            EXPECT_TRUE(independent.contains(QLatin1String(expected))) << expected;
        EXPECT_FALSE(independent.contains(QLatin1String("Waveform 2")));
    }
    // The file holds the whole dump, its headings bold.
    EXPECT_EQ(back.toPlainText(), w->rtfDump()->toPlainText());
    // Compares the weight of the first fragment in each block. Lines starting with "Form:" must be
    // lighter than bold, since a file that is bold throughout would satisfy the heading check
    // alone.
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
        if (b.text() == "Program 5 Steady State" || b.text() == "Waveform 1") {
            EXPECT_GE(b.begin().fragment().charFormat().fontWeight(), QFont::Bold) << b.text().toStdString();
        } else if (b.text().startsWith("Form:")) {
            EXPECT_LT(b.begin().fragment().charFormat().fontWeight(), QFont::Bold);
        }
}

TEST_F(ProgramsView, PrintModeOneHasEveryHeadingAndPlot)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    const QString pdf = TestEnv::freshFolder("print") + "/settings.pdf";
    ScriptedPrintDialog printDialog;
    printDialog.answer(pdf);
    ScriptedDialogService dialogs;
    w->mnuFilePrint_Click();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    QProcess p;
    // With -layout, plots printed side by side share a line of text. A title may therefore be
    // followed by a newline or a space, and testing for one of them keeps "Waveform 1" from
    // matching inside "Waveform 16".
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* s : {"Info", "kFactors", "Setup", "Program 5 Steady State", "Transient Segment 2"})
        EXPECT_TRUE(text.contains(s)) << s;
    for (int n = 1; n <= 16; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("Waveform %1\n").arg(n)) ||
                    text.contains(QStringLiteral("Waveform %1 ").arg(n)))
            << n;
    EXPECT_FALSE(text.contains("Waveform 17"));

    // A cancelled dialog prints nothing.
    w->mnuFilePrint_Click();
    EXPECT_EQ(printDialog.shown().size(), 2u);
}

TEST_F(ProgramsView, InsertAndDeleteOfSegmentsRenumberThemInAFile)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    // Segment FSEG values tell the rows apart: 51, 52, 53.
    {
        Recordset s = w->mdb().openRecordset(Query("Segment").where("Program", 5).orderBy("SEG"));
        for (int i = 1; !s.eof(); s.moveNext(), ++i) {
            s.edit();
            s.setValue("FSEG", QString::number(50 + i));
            s.update();
        }
    }
    w->ClickProgramNode("P5S1");
    // The insert copies the selected segment: 51 appears twice and the later rows move up by one.
    // The SEG numbers have to stay 1 to 4 without gaps or repeats, and the new last number gets
    // its node.
    w->mnuEditInsert_Click();
    EXPECT_EQ(segmentNumbers(w, 5), (QList<int>{51, 51, 52, 53}));
    EXPECT_EQ(segmentNumbers(w, 5, "SEG"), (QList<int>{1, 2, 3, 4}));
    EXPECT_NE(page(w)->node("P5S4"), nullptr);

    w->ClickProgramNode("P5S2");
    // Removes the copy made above, so the frequencies return to 51, 52, 53, and the rows after it
    // are renumbered down to close the gap.
    w->mnuEditDelete_Click();
    EXPECT_EQ(segmentNumbers(w, 5), (QList<int>{51, 52, 53}));
    EXPECT_EQ(segmentNumbers(w, 5, "SEG"), (QList<int>{1, 2, 3}));

    // Delete Program in a file takes the rows out of the file only.
    w->ClickProgramNode("P7");
    w->mnuEditDelete_Click();
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 7)), 0);
}

TEST_F(ProgramsView, ALiveSegmentInsertRunsP0ThenSendsTheProgramAndKeepsTheCacheWhenTheSendFails)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    // Without this the read that follows the insert would leave no row, because the window drops
    // its cached copy of P5 after a successful send.
    reader(w)->present = {5};
    w->ClickProgramNode("P5S2");
    w->mnuEditInsert_Click();
    // The first thing written must be the switch to program 0, ahead of any change to P5 on the
    // controller.
    EXPECT_EQ(linkOf(w).written.value(0), ":PROG:NAME 0;:PROG:EXEC");
    EXPECT_EQ(writer(w)->sent, QList<int>{5});
    // The cached copy was dropped and read again from the controller.
    EXPECT_EQ(reader(w)->reads, QList<int>{5});

    // A send that fails leaves the program in the cache as edited.
    ScriptedDialogService dialogs;
    // P8 is put straight into the cache, so clicking it causes no read and the expectation of
    // empty reads below stays meaningful.
    ProgramReader::addProgramRow(w->mdb(), 8, "3");
    writer(w)->failSend = true;
    reader(w)->reads.clear();
    linkOf(w).written.clear();
    Recordset s = w->mdb().openTable("Segment");
    s.addNew();
    s.setValue("Program", 8);
    s.setValue("SEG", 1);
    s.setValue("FSEG", "60");
    s.update();
    // The segment row must exist before this click, since showing the program is what gives it the
    // node P8S1 that the next click needs.
    w->ClickProgramNode("P8");
    w->ClickProgramNode("P8S1");
    ASSERT_EQ(w->progSel(), 8);
    w->mnuEditInsert_Click();
    // The cache keeps the inserted segment although the controller never got it. No read follows
    // the failed send, as it would overwrite the edit with the controller's older program.
    EXPECT_EQ(w->mdb().countRows(Query("Segment").where("Program", 8)), 2);
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 8)), 1);
    EXPECT_TRUE(reader(w)->reads.isEmpty());
    ASSERT_FALSE(dialogs.prompts("msgbox").empty());
    EXPECT_TRUE(dialogs.prompts("msgbox").back().text.startsWith("Insert Program/Segment failed."));

    // Delete Program on the controller, then the node reads it again.
    writer(w)->failSend = false;
    linkOf(w).written.clear();
    w->ClickProgramNode("P7");
    w->mnuEditDelete_Click();
    // P7 has no segment selected, so the delete concerns the whole program: it is named and
    // deleted on the controller, and its row leaves the cache.
    EXPECT_EQ(linkOf(w).written.value(0), ":PROG:NAME 7;:PROG:DEL");
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 7)), 0);
}

TEST_F(ProgramsView, AProgramExportedAndImportedIntoAnotherSlotIsTheSame)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    const QString folder = TestEnv::freshFolder("prg");
    ScriptedDialogService dialogs;
    w->SelectTab("Programs");
    w->ClickProgramNode("P5");
    dialogs.answerFile(folder + "/p5.prg");
    w->mnuEditExport_Click();
    ASSERT_EQ(dialogs.prompts("save").size(), 1u);
    EXPECT_EQ(dialogs.prompts("save")[0].title, "Export program to:");
    // A completed export stores the chosen folder, without the file name and with native
    // separators, for the next file dialog.
    EXPECT_EQ(GetSetting(SettingsSection(), "Output Sequence Path"), QDir::toNativeSeparators(folder));

    QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
    // P9 has no row in the file. The import goes to the selected slot, not to the number the
    // program was exported from, and the node turns black once the program exists.
    w->ClickProgramNode("P9");
    dialogs.answerFile(folder + "/p5.prg");
    w->mnuEditImport_Click();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(w->mdb().countRows(Query("Segment").where("Program", 9)), 3);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(page(w)->node("P9")->foreground(0).color(), QColor(Qt::black));

    // A file that fails its checks leaves the program as it was.
    QFile bad(folder + "/bad.prg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("Program,1,FORM,3;:OUTP 1\r\n");
    bad.close();
    dialogs.answerFile(folder + "/bad.prg");
    w->mnuEditImport_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.startsWith("Unable to open \"bad.prg\"."));
    // The counts are those from before the attempt: one program row and three segments. The failed
    // import neither deleted P9 nor added a second copy.
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 9)), 1);
    EXPECT_EQ(w->mdb().countRows(Query("Segment").where("Program", 9)), 3);
}

// Opening a file shows the waveform cursor as the user left it without
// writing the settings store back, and the Waveforms tab, clicked, shows
// each button's thumbnail of its waveform in the file (none for a waveform
// the file lacks).
TEST_F(ProgramsView, OpeningAFileWritesNoSettingsAndItsWaveformsTabShowsTheThumbnails)
{
    SaveSetting(SettingsSection(), "Waveform Cursor", "True");
    // The value must reach the disk before the first time stamp is taken, otherwise its delayed
    // write would look like one made by opening the file.
    AppSettings::sync();
    const QString store = AppSettings::storeFile();
    // A file rewritten in place gets a new modification time, and one replaced by a fresh file
    // gets a new inode. Comparing both, with nanoseconds, catches either way of saving.
    auto written = [&store] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(store).constData(), &st), 0);
        return std::pair(st.st_ino, std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    };
    const auto before = written();

    const QString file = programsFile();
    frmViewEdit* w = open(0, file);
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Runs what opening the window left in the event queue, so that a settings write put off until
    // then happens before the stamps are compared.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->mnuWaveformCursor()->isChecked());
    EXPECT_EQ(written(), before);

    // The waveform graph waits for its page: no chart is built yet.
    WaveGraph* g = w->pageWaveforms()->waveGraph;
    EXPECT_FALSE(g->built());
    EXPECT_TRUE(g->chart()->series().isEmpty());

    const int tab = int(w->tabKeys().indexOf("Waveforms"));
    ASSERT_NE(tab, -1);
    QTest::mouseClick(w->tabGroup(), Qt::LeftButton, {}, w->tabGroup()->tabRect(tab).center());
    ASSERT_EQ(w->selectedTabKey(), "Waveforms");
    ASSERT_TRUE(w->optWave(1)->isVisible());
    Database db = Database::open(file, Database::ReadOnly);
    const std::optional<QList<float>> sine = ReadWaveformSamples(db, 1, 1);
    ASSERT_TRUE(sine.has_value());
    // Button 0 stands for waveform 1, which the file has, and button 1 for waveform 2, which it
    // lacks; the empty optional is the expected picture's input for that case. Each is compared
    // both released and pressed.
    for (const auto& [button, samples] : {std::pair(0, sine), std::pair(1, std::optional<QList<float>>())})
        for (const bool on : {false, true})
            EXPECT_EQ(w->optWave(button)->icon().pixmap(32, 26, QIcon::Normal, on ? QIcon::On : QIcon::Off).toImage(),
                      WaveformView::ButtonPicture(button + 1, samples, on).toImage())
                << "button " << button + 1 << (on ? " pressed" : " released");

    // Shown with its page, the graph is built and plots the first waveform
    // over the default axes, with the stored cursor and its read-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->isVisible() && g->built(); }, 5000));
    const QList<QAbstractSeries*> series = g->chart()->series();
    ASSERT_EQ(series.size(), 2);
    const auto* plot = qobject_cast<QLineSeries*>(series[0]);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->count(), 1024);
    // The step of 97 checks eleven points, 0 to 970, spread over the whole cycle. Sample 512 is
    // half of 1024 and so lies at 180 degrees on the phase axis.
    for (int i = 0; i < 1024; i += 97)
        EXPECT_FLOAT_EQ(float(plot->at(i).y()), (*sine)[i]) << i;
    EXPECT_DOUBLE_EQ(plot->at(512).x(), 180.0);
    EXPECT_EQ(g->phaseAxis()->min(), 0);
    EXPECT_EQ(g->phaseAxis()->max(), 360);
    EXPECT_EQ(g->amplitudeAxis()->min(), -100);
    EXPECT_EQ(g->amplitudeAxis()->max(), 100);
    EXPECT_TRUE(g->cursorShown());
    EXPECT_TRUE(series[1]->isVisible()) << "the stored cursor shows";
    EXPECT_FALSE(g->readout().isEmpty());
}

TEST_F(ProgramsView, SendWaveformInAFileStoresShowsAndAnnounces)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    // The signal has overloads, so the full parameter list is needed to pick the one whose first
    // argument is the waveform number.
    QSignalSpy announced(w, qOverload<int, const QString&, const QString&, const QDateTime&, const QString&>(
                                &frmViewEdit::UpdateWaveform));
    QList<float> samples(1024, 25.0f);
    ScriptedDialogService dialogs;
    w->SendWaveform(3, 1, "Flat", "flat.wfd", QDateTime::currentDateTime(), "", samples);
    EXPECT_TRUE(w->mdb().tableExists("Waveform3"));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced[0][0].toInt(), 3);
    // Waveform 1 is refused before anything changes.
    w->SendWaveform(1, 1, "Flat", "flat.wfd", QDateTime::currentDateTime(), "", samples);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    w->SelectTab("Waveforms");
    // Buttons count from 0 and waveforms from 1, so button 2 shows the waveform 3 that was just
    // stored.
    w->optWave(2)->click();
    EXPECT_FALSE(w->graph()->isHidden());
    EXPECT_EQ(w->pageWaveforms()->waveGraph->points().value(5).y(), 25.0);
}

TEST_F(ProgramsView, ALiveWaveformWriteThatFailsRestoresTheCacheAndAnnouncesNothing)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    QSignalSpy announced(w, qOverload<int, const QString&, const QString&, const QDateTime&, const QString&>(
                                &frmViewEdit::UpdateWaveform));
    ScriptedDialogService dialogs;
    // The test writer sends no waveforms: the write fails.
    w->SendWaveform(1 + 1, 1, "New", "new.wfd", QDateTime::currentDateTime(), "", QList<float>(1024, 10.0f));
    // The new samples must not stay in the cache when the controller did not take them. Waveform 2
    // had no table before, so restoring means having none again; waveform 1 below had one and gets
    // its old samples back.
    EXPECT_FALSE(w->mdb().tableExists("Waveform2"));
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    // Waveform 1 in the cache is kept as it was when a write of it fails.
    QList<float> before = ReadWaveformSamples(w->mdb(), 1, 1).value();
    w->SendWaveform(1, 1, "New", "new.wfd", QDateTime::currentDateTime(), "", QList<float>(1024, 10.0f));
    EXPECT_EQ(ReadWaveformSamples(w->mdb(), 1, 1).value(), before);
}

// Sets one field of the Info row (before the window loads the file).
static void setInfo(const QString& file, const QString& field, const QString& value)
{
    Database db = Database::open(file);
    Recordset rs = db.openTable("Info");
    rs.edit();
    rs.setValue(field, value);
    rs.update();
}

TEST_F(ProgramsView, AShiftPressOnAWaveformButtonWalksTheRangeReadingWhatTheCacheLacks)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    ProgramReader* r = reader(w);
    // 14 and above are left out, so the last step of this test meets a waveform that cannot be
    // read.
    r->wavePresent = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    w->SelectTab("Waveforms");
    w->show();
    WaveformsPage* p = w->pageWaveforms();
    // Takes the button's index, which is one less than the waveform's number: shiftPress(4)
    // presses waveform 5.
    auto shiftPress = [&](int index, Qt::KeyboardModifiers extra = {}) {
        QTest::mouseClick(p->optWave[size_t(index)], Qt::LeftButton, Qt::ShiftModifier | extra);
    };
    // No button down, or a press on the one down: no walk, only the
    // button's own selection.
    shiftPress(1);
    EXPECT_EQ(r->waveReads, QList<int>{2});
    shiftPress(1);
    EXPECT_EQ(r->waveReads, QList<int>{2});

    // From waveform 2 to 5: 3, 4 and 5 are read in turn, 5 ends down and shown.
    shiftPress(4);
    // Waveform 2 is the start and already in the cache, so it is not read again. The first plotted
    // point is 5.0 because the reader fills each table with its waveform's number.
    EXPECT_EQ(r->waveReads, (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(p->checkedWaveform(), 4);
    EXPECT_FALSE(p->waveGraph->isHidden());
    EXPECT_EQ(p->waveGraph->points().value(0).y(), 5.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p->optWave[size_t(i)]->isChecked(), i == 4) << i;

    // Downwards with Alt: every waveform on the way is read afresh.
    r->waveReads.clear();
    shiftPress(2, Qt::AltModifier);
    // The start counts as part of the range here: 5 is cached and shown, yet Alt has it read again
    // before 4 and 3.
    EXPECT_EQ(r->waveReads, (QList<int>{5, 4, 3}));

    // Escape ends the walk within one read; the buttons come up.
    r->waveReads.clear();
    r->onWaveRead = [&](int n) {
        if (n == 8)
            QTest::keyClick(p->optWave[0], Qt::Key_Escape);
    };
    shiftPress(12);
    // The walk starts at waveform 3; 3 to 5 are cached, then 6, 7 and 8 are read. Escape during 8
    // stops it before 9. The 13 at the end is not a step of the walk but the read made when the
    // pressed button goes down.
    EXPECT_EQ(r->waveReads, (QList<int>{6, 7, 8, 13}));
    EXPECT_EQ(p->checkedWaveform(), 12);

    // A waveform the controller cannot give is reported and asked for once
    // more when its button goes down at the end.
    r->onWaveRead = {};
    r->waveReads.clear();
    ScriptedDialogService dialogs;
    shiftPress(13);
    // The walk from 13 to 14 tries 14 once, and the button going down tries it again because the
    // cache is still without it. Both attempts fail, so the graph ends up hidden.
    EXPECT_EQ(r->waveReads, (QList<int>{14, 14}));
    ASSERT_FALSE(dialogs.prompts("msgbox").empty());
    EXPECT_TRUE(dialogs.prompts("msgbox").back().text.startsWith("Read Waveform Failed."));
    EXPECT_TRUE(p->waveGraph->isHidden());
}

TEST_F(ProgramsView, CtrlAOnTheWaveformsPageReadsEveryMissingWaveformOnce)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    ProgramReader* r = reader(w);
    for (int n = 1; n <= 16; ++n)
        r->wavePresent << n;
    w->SelectTab("Waveforms");
    w->show();
    QTest::keyClick(w->pageWaveforms()->optWave[0], Qt::Key_A, Qt::ControlModifier);
    // Waveform 1 is in the cache; 2 to 16 are read, each once.
    QList<int> expected;
    for (int n = 2; n <= 16; ++n)
        expected << n;
    EXPECT_EQ(r->waveReads, expected);
    // Reading them all selects none: no button is left down and no waveform is plotted.
    EXPECT_EQ(w->pageWaveforms()->checkedWaveform(), -1);
    EXPECT_TRUE(w->pageWaveforms()->waveGraph->isHidden());
    // Ctrl+Alt+A reads all of them again.
    r->waveReads.clear();
    QTest::keyClick(w->pageWaveforms()->optWave[0], Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(r->waveReads.size(), 16);
    // Not on another page.
    r->waveReads.clear();
    w->SelectTab("Programs");
    // Called directly, without a key press, to show that the function itself checks which page is
    // in front.
    w->SelectAllWaveforms(false);
    EXPECT_TRUE(r->waveReads.isEmpty());
}

TEST_F(ProgramsView, TheEditMenuPopsUpOnTheWaveformButtonThatIsDown)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    w->SelectTab("Waveforms");
    w->show();
    WaveformsPage* p = w->pageWaveforms();
    // The menu acts on the waveform that is down, so a right click on the neighbouring button must
    // not open it.
    p->optWave[0]->click();
    QTest::mouseClick(p->optWave[1], Qt::RightButton);
    EXPECT_FALSE(w->mnuEdit()->isVisible());
    QTest::mouseClick(p->optWave[0], Qt::RightButton);
    EXPECT_TRUE(w->mnuEdit()->isVisible());
    // Waveform 1 can be exported, never imported or deleted.
    EXPECT_TRUE(w->mnuEditExport()->isEnabled());
    EXPECT_FALSE(w->mnuEditImport()->isEnabled());
    EXPECT_FALSE(w->mnuEditDelete()->isEnabled());
    w->mnuEdit()->hide();
}

TEST_F(ProgramsView, TheTransientViewAndTheReaderGetWaveformsFromTheCache)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    // Starts with one value, so an empty list afterwards proves that the call cleared it instead
    // of leaving the old contents.
    QList<float> samples{1.0f};
    // Missing table: an empty answer, never an error.
    w->frmTrans_GetWaveform(1, 4, &samples);
    EXPECT_TRUE(samples.isEmpty());
    // Bank 2 has its own table; a short one is filled up with zeros.
    StoreWaveformTable(w->mdb(), 4, 2, std::vector<float>(1024, 7.0f));
    {
        Database& db = w->mdb();
        db.deleteRows(Query("Waveform4Bank2").where("Value", 7.0));
        Recordset t = db.openTable("Waveform4Bank2");
        for (int i = 0; i < 3; ++i) {
            t.addNew();
            t.setValue("Value", 9.5);
            t.update();
        }
    }
    w->frmTrans_GetWaveform(2, 4, &samples);
    ASSERT_EQ(samples.size(), 1024);
    EXPECT_EQ(samples[2], 9.5f);
    EXPECT_EQ(samples[3], 0.0f);
    w->frmTrans_GetWaveform(1, 1, &samples);
    ASSERT_EQ(samples.size(), 1024);
    EXPECT_NEAR(samples[256], 100.0f, 1e-3);

    // The reader's notice redraws the button and, when it is down, the graph
    // (thumbnails are drawn while their page is on screen).
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->SelectTab("Waveforms");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->optWave(3)->isVisible(); }, 5000));
    // Waveform 4 has a table for bank 2 alone, so with bank 1 on the page the button goes down and
    // no graph appears.
    w->pageWaveforms()->optWave[3]->click();
    EXPECT_TRUE(w->graph()->isHidden());
    StoreWaveformTable(w->mdb(), 4, 1, std::vector<float>(1024, -30.0f));
    // Taken after the table was stored but before the notice, so the difference checked at the end
    // comes from the notice and not from the click.
    const QImage before = w->optWave(3)->icon().pixmap(32, 26).toImage();
    w->frmRead_WaveformUpdated(4);
    EXPECT_FALSE(w->graph()->isHidden());
    EXPECT_EQ(w->pageWaveforms()->waveGraph->points().value(9).y(), -30.0);
    EXPECT_NE(w->optWave(3)->icon().pixmap(32, 26).toImage(), before);
}

TEST_F(ProgramsView, ReadWaveformSwitchesTheControllersBankOnlyWhenItShowsAnother)
{
    const QString file = programsFile("Cache.mdb");
    // The number of banks has to be in the file before LoadDatabase() runs. live() makes and loads
    // its own file in one go, so this test opens its window step by step.
    setInfo(file, "Max Banks", "2");
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    w->setDatabase(Database::open(file));
    w->LoadDatabase(false);
    ProgramReader* r = reader(w);
    r->window = w;
    r->wavePresent = {3};
    FakeLink& l = linkOf(w);
    QSignalSpy status(w, &frmViewEdit::StatusMessage);
    QSignalSpy announced(w, qOverload<int, const QString&, const QString&, const QDateTime&, const QString&>(
                                &frmViewEdit::UpdateWaveform));

    // The controller shows bank 1, the page bank 2: the bank is switched
    // through the Setup page's list, then the waveform read from bank 2.
    w->pageWaveforms()->selectBank(1);
    // Replies are handed out in order. The bank query gets "1", which differs from the page's bank
    // 2, and that difference triggers the switch.
    l.replies = {"1", "2"};
    w->ReadWaveform(2);
    EXPECT_EQ(l.written.value(0), ":PROG:WFBANK?");
    EXPECT_TRUE(l.written.value(1).startsWith(":PROG:WFBANK 2")) << l.written.join("|").toStdString();
    EXPECT_EQ(w->cbo(7)->currentText(), "2");
    EXPECT_TRUE(status.contains(QVariantList{"Switching Waveform Bank..."}));
    EXPECT_EQ(r->waveBanks, QList<int>{2});
    EXPECT_TRUE(w->mdb().tableExists("Waveform3Bank2"));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced[0][0].toInt(), 3);

    // Same bank: no switch.
    l.written.clear();
    status.clear();
    // Now the query is answered with the page's own bank, and the query is all that is written.
    // This read succeeds as well, which brings the announcements to 2, the number the failed read
    // below has to leave unchanged.
    l.replies = {"2"};
    w->ReadWaveform(2);
    EXPECT_EQ(l.written, QStringList{":PROG:WFBANK?"});
    EXPECT_FALSE(status.contains(QVariantList{"Switching Waveform Bank..."}));

    // A failed read leaves the cache as it was and announces nothing.
    ScriptedDialogService dialogs;
    l.replies = {"2"};
    w->ReadWaveform(5);
    EXPECT_FALSE(w->mdb().tableExists("Waveform6Bank2"));
    EXPECT_EQ(announced.count(), 2);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.startsWith("Read Waveform Failed.\r\nLast command = \""));

    // One bank: no bank query at all.
    frmViewEdit* one = live();
    ASSERT_NE(one, nullptr);
    reader(one)->wavePresent = {3};
    linkOf(one).written.clear();
    one->ReadWaveform(2);
    EXPECT_TRUE(linkOf(one).written.isEmpty());
    EXPECT_EQ(reader(one)->waveBanks, QList<int>{1});
}

TEST_F(ProgramsView, RefreshReReadsTheShownPageAndLetsTheKeyUpWithoutASecondRefresh)
{
    frmViewEdit* w = live();
    ASSERT_NE(w, nullptr);
    ProgramReader* r = reader(w);
    r->wavePresent = {3};
    QSignalSpy setup(w, &frmViewEdit::SetupChanged);

    // The cache has no Setup table: showing the page reads it.
    w->SelectTab("Setup");
    EXPECT_EQ(r->setupReads, 1);
    setup.clear();
    w->cmdRefresh()->click();
    EXPECT_EQ(r->setupReads, 2);
    ASSERT_EQ(setup.count(), 1);
    EXPECT_EQ(setup[0], (QVariantList{QString(), QString()}));
    EXPECT_FALSE(w->cmdRefresh()->isChecked());
    EXPECT_TRUE(w->cbo(0)->isEnabled());

    // Waveforms: the waveform whose button is down is read again.
    w->SelectTab("Waveforms");
    w->cmdRefresh()->click();
    // With no button down there is no waveform to refresh, and the key does nothing harmful: no
    // read is made.
    EXPECT_TRUE(r->waveReads.isEmpty());   // none down
    w->pageWaveforms()->optWave[2]->click();
    // The click on the button was itself a read, since the cache lacked waveform 3; it is cleared
    // so that the next check sees the refresh alone.
    r->waveReads.clear();
    w->cmdRefresh()->click();
    EXPECT_EQ(r->waveReads, QList<int>{3});

    // Programs: the selected program is dropped and read anew.
    w->SelectTab("Programs");
    w->ClickProgramNode("P5");
    r->reads.clear();
    QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
    w->cmdRefresh()->click();
    EXPECT_EQ(r->reads, QList<int>{5});
    EXPECT_EQ(changed.count(), 1);

    // A read that times out is reported, and the page, the controls and the
    // key come back all the same.
    ScriptedDialogService dialogs;
    r->failRefresh = true;
    w->SelectTab("Setup");
    w->cmdRefresh()->click();
    // One read when the page was first shown, one for the first refresh, one for showing the page
    // again and one for this refresh. The last two failed, which accounts for the two message
    // boxes.
    EXPECT_EQ(r->setupReads, 4);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.startsWith("Refresh Failed.\r\nLast command = \""));
    EXPECT_TRUE(w->cbo(0)->isEnabled());
    EXPECT_FALSE(w->cmdRefresh()->isChecked());

    // In a file window a refresh does nothing.
    frmViewEdit* f = open(1, programsFile("File.mdb"));
    ASSERT_NE(f, nullptr);
    f->SelectTab("Programs");
    f->RefreshFromController();
    EXPECT_TRUE(f->trvProgSeg()->isEnabled());
}

TEST_F(ProgramsView, TheWaveformMenuDrivesTheGraph)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    WaveGraph* g = w->pageWaveforms()->waveGraph;
    // Default undoes a zoom and a pan.
    g->phaseAxis()->setRange(90, 120);
    g->amplitudeAxis()->setRange(-5, 40);
    w->mnuWaveformDefault()->trigger();
    EXPECT_EQ(g->phaseAxis()->min(), 0);
    EXPECT_EQ(g->phaseAxis()->max(), 360);
    EXPECT_EQ(g->amplitudeAxis()->min(), -100);
    EXPECT_EQ(g->amplitudeAxis()->max(), 100);
    // Pan and Zoom Rect choose the drag.
    w->mnuWaveformPan()->trigger();
    EXPECT_EQ(g->drag(), WaveGraph::Drag::Pan);
    w->mnuWaveformZoom()->trigger();
    EXPECT_EQ(g->drag(), WaveGraph::Drag::Zoom);
    // Cursor shows and hides the graph's cursor.
    const bool shown = g->cursorShown();
    w->mnuWaveformCursor()->trigger();
    EXPECT_EQ(g->cursorShown(), !shown);
    w->mnuWaveformCursor()->trigger();
    EXPECT_EQ(g->cursorShown(), shown);
}

TEST_F(ProgramsView, AWaveformExportedAndImportedIntoAnotherButtonIsTheSame)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    const QString folder = TestEnv::freshFolder("wfd");
    ScriptedDialogService dialogs;
    w->SelectTab("Waveforms");
    w->optWave(0)->click();
    dialogs.answerFile(folder + "/Sine.wfd");
    w->mnuEditExport_Click();
    ASSERT_EQ(dialogs.prompts("save").size(), 1u);
    EXPECT_EQ(dialogs.prompts("save")[0].title, "Export waveform data to:");
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Waveform Data (*.wfd)|*.wfd");
    EXPECT_EQ(GetSetting(SettingsSection(), "Waveform Path"), QDir::toNativeSeparators(folder));
    QFile exported(folder + "/Sine.wfd");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The export writes two decimals, and zero as "0.". Sample 1, 0.6135885, becomes 0.61, which
    // is why the imported copy is compared with 0.61 and not with the original value.
    EXPECT_TRUE(exported.readAll().startsWith("0.,0.61,1.23,"));

    QSignalSpy announced(w, qOverload<int, const QString&, const QString&, const QDateTime&, const QString&>(
                                &frmViewEdit::UpdateWaveform));
    w->optWave(2)->click();
    dialogs.answerFile(folder + "/Sine.wfd");
    w->mnuEditImport_Click();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(dialogs.prompts("open").back().title, "Import waveform data from:");
    const QList<float> imported = ReadWaveformSamples(w->mdb(), 3, 1).value();
    ASSERT_EQ(imported.size(), 1024);
    EXPECT_EQ(imported[256], 100.0f);
    EXPECT_EQ(imported[1], 0.61f);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced[0][0].toInt(), 3);
    // The announcement carries the file name without its extension as the waveform's name, and
    // then the file name itself, without the folder.
    EXPECT_EQ(announced[0][1].toString(), "Sine");
    EXPECT_EQ(announced[0][2].toString(), "Sine.wfd");

    // A file that fails its checks leaves the waveform as it was.
    QFile bad(folder + "/Short.wfd");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 1022 times "5," and a last "5" make 1023 values, one short of the 1024 a waveform has. The
    // message reports that number.
    bad.write(QByteArray("5,").repeated(1022) + "5\r\n");
    bad.close();
    dialogs.answerFile(folder + "/Short.wfd");
    w->mnuEditImport_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text,
              "Unable to open \"Short.wfd\". Make sure this file is not currently in use or is the right "
              "format.\r\nWrong number of fields (1023)");
    EXPECT_EQ(ReadWaveformSamples(w->mdb(), 3, 1).value(), imported);
    EXPECT_EQ(announced.count(), 1);
}

TEST_F(ProgramsView, PrintModeOneOfTheDemoHasEverySectionAndWaveform)
{
    frmViewEdit* w = open(1, DemoControllers::file("KIV-74"));
    ASSERT_NE(w, nullptr);
    ScriptedDialogService dialogs;
    // Split into lines so that each section heading must stand alone on its line, which is
    // stricter than finding it somewhere in the text.
    const QStringList lines = printedText([w] { w->mnuFilePrint_Click(); }).split('\n');
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    QStringList headings = {"Info",
                            "kFactors",
                            "Setup",
                            "ProgZo Cal Direct",
                            "ProgZo Cal Xfmr",
                            "Manual Mode Steady State",
                            "Program 1 Steady State",
                            "Program 2 Steady State",
                            "Program 5 Steady State",
                            "Transient Segment 1",
                            "Transient Segment 2",
                            "Transient Segment 3"};
    for (const QString& h : headings)
        EXPECT_TRUE(lines.contains(h)) << h.toStdString();
    EXPECT_FALSE(lines.contains("Program 3 Steady State"));
    // The plot titles of a row may come out on one line.
    const QString text = lines.join('\n');
    auto hasTitle = [&text](int n) {
        return text.contains(QRegularExpression(QStringLiteral("(^|\\s)Waveform %1(\\s|$)").arg(n)));
    };
    for (int n = 1; n <= 16; ++n)
        EXPECT_TRUE(hasTitle(n)) << n;
    EXPECT_FALSE(hasTitle(17));
}

TEST_F(ProgramsView, ASmallControllerPrintsTwentyTwoPlotsAndOneWaveformPrintsOnOnePage)
{
    const QString file = programsFile();
    {
        Database db = Database::open(file);
        Recordset info = db.openTable("Info");
        info.edit();
        info.setValue("IDN", "HLXC KIV-5 v4.50 5141-6");
        info.setValue("Model", "KIV-5");
        info.setValue("Max Waveforms", "22");
        info.update();
    }
    frmViewEdit* w = open(1, file);
    ASSERT_NE(w, nullptr);
    ScriptedDialogService dialogs;
    auto titles = [](const QString& text) {
        QList<int> out;
        // The lookahead checks the character after the number without using it up. In "Waveform 1
        // Waveform 2" the space between them is then still there to begin the second match;
        // consumed, it would hide every other title of a row.
        QRegularExpressionMatchIterator m = QRegularExpression("(?:^|\\s)Waveform (\\d+)(?=\\s|$)").globalMatch(text);
        while (m.hasNext())
            out << m.next().captured(1).toInt();
        std::sort(out.begin(), out.end());  // in whatever order the rows are read
        return out;
    };

    const QString all = printedText([w] { w->mnuFilePrint_Click(); });
    QList<int> expected;
    for (int n = 1; n <= 22; ++n)
        expected << n;
    // The lists are equal only if each number from 1 to 22 occurs exactly once, so a plot that is
    // missing or printed twice fails the test.
    EXPECT_EQ(titles(all), expected);

    w->SelectTab("Waveforms");
    w->optWave(0)->click();
    // The Edit menu prints the waveform whose button is down, in contrast to the full print above.
    const QString one = printedText([w] { w->mnuEditPrint_Click(); });
    EXPECT_EQ(titles(one), QList<int>{1});
    EXPECT_EQ(one.count('\f'), 1);  // pdftotext ends each page with a form feed
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST_F(ProgramsView, APrinterWithoutAnyOfTheListedFontsGivesAPrintingError)
{
    frmViewEdit* w = open(1, programsFile());
    ASSERT_NE(w, nullptr);
    ScriptedDialogService dialogs;
    PrinterPage::setFontListOverride(QStringList{"DejaVu Sans", "Liberation Sans"});
    printedText([w] { w->mnuFilePrint_Click(); });
    // The override is shared by all tests in the process. It is lifted before the assertion,
    // because a failing ASSERT leaves the test at once and later prints would keep the short font
    // list.
    PrinterPage::setFontListOverride(std::nullopt);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Printing Error");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, "Invalid procedure call or argument");
}
