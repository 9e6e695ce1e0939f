// The calibration pages of a session window: kFactors and ProgZo Cal
// shown, edited in place and written through, and the impedance range.
#include "SessionTestSupport.h"
#include "PageKeys.h"
#include "ScriptedDialogService.h"

#include "Twips.h"

#include <QApplication>
#include <QHeaderView>
#include <QTabBar>
#include <QLineEdit>
#include <QTest>
#include <QTableWidget>

namespace {

const QStringList kNames = {"Vint A", "Vint B", "Vint C", "Vext A", "Vext B", "Vext C",
                            "I A",    "I B",    "I C",    "Vosc A", "Vosc B", "Vosc C"};

// A reader whose controller runs a given output form and whose impedance
// calibration read is counted.
class CalReader : public FakeReader {
public:
    int form = 2;
    int progZoReads = 0;
    int GetForm() override { return form; }
    void SaveProgZoCal() override { ++progZoReads; }
};

class Calibration : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SessionParts::setReaderFactory([](frmViewEdit*) { return std::make_unique<CalReader>(); });
    }
    // The small-family test file with kFactors (f.r in column Form f),
    // ProgZo of nine fields and the Setup fields the range needs.
    QString calFile(int queryFlags = 0)
    {
        const QString path = settingsFile("Cal.mdb", true);
        Database db = Database::open(path);
        {
            Recordset info = db.openTable("Info");
            info.edit();
            info.setValue("Query Flags", queryFlags);
            info.update();
        }
        db.createTable("kFactors", {{"Name"}, {"Form 1"}, {"Form 2"}, {"Form 3"}});
        Recordset k = db.openTable("kFactors");
        for (int r = 0; r < 12; ++r) {
            k.addNew();
            k.setValue("Name", kNames[r]);
            for (int f = 1; f <= 3; ++f)
                k.setValue(QString("Form %1").arg(f), QString("%1.%2").arg(f).arg(r));
            k.update();
        }
        const QStringList zo = {"Direct Form 1", "Direct Form 2", "Direct Form 3", "Xfmr Ratio 1", "Xfmr 1",
                                "Xfmr Ratio 2", "Xfmr 2", "Xfmr Ratio 3", "Xfmr 3"};
        FieldList zf;
        for (const QString& f : zo)
            zf << FieldDef(f);
        db.createTable("ProgZo", zf);
        Recordset z = db.openTable("ProgZo");
        z.addNew();
        const QStringList zv = {"0.1", "0.2", "0.3", "1.5000", "0.05", "2.0000", "0.08", "2.5000", "0.1"};
        for (int i = 0; i < zo.size(); ++i)
            z.setValue(zo[i], zv[i]);
        z.update();
        db.createTable("Setup", {{"Freq Span"}, {"Xfmr Ratio"}, {"Amps Volts Ratio"}, {"Amplifiers"}, {"CT Location"}});
        Recordset s = db.openTable("Setup");
        s.addNew();
        for (const auto& [f, v] : std::vector<std::pair<QString, QString>>{
                 {"Freq Span", "300"}, {"Xfmr Ratio", "1.8"}, {"Amps Volts Ratio", "25"}, {"Amplifiers", "1"},
                 {"CT Location", "0"}})
            s.setValue(f, v);
        s.update();
        return path;
    }
    frmViewEdit* liveOn(const QString& file)
    {
        frmViewEdit* w = open(2);
        w->setDatabase(Database::open(file));
        w->LoadDatabase(false);
        return w;
    }
    static CalReader& readerOf(frmViewEdit* w) { return *static_cast<CalReader*>(w->frmRead()); }
    static QStringList column(frmViewEdit* w, const QString& field)
    {
        QStringList out;
        for (Recordset rs = w->mdb().openTable("kFactors"); !rs.eof(); rs.moveNext())
            out << rs.text(field);
        return out;
    }
    int errorBoxes()
    {
        int n = 0;
        for (const auto& p : dialogs.prompts("msgbox"))
            n += p.text.startsWith("Command Failed.") ? 1 : 0;
        return n;
    }
    ScriptedDialogService dialogs;
};

// The calibration grids are table widgets.
static QTableWidget* calGrid(QTableView* view)
{
    return qobject_cast<QTableWidget*>(view);
}

TEST_F(Calibration, FileWindowShowsBothTablesAndStoresAnEditWithoutSending)
{
    ScopedLocale de("de_DE");
    frmViewEdit* w = open(1, calFile(32));
    ASSERT_TRUE(w);
    w->ReadKFactors(true);
    EXPECT_EQ(calGrid(w->table(0))->rowCount(), 12);
    EXPECT_TRUE(state(w).mkFactorsStr.startsWith("Name\tForm 1\tForm 2\tForm 3\r\nVint A\t1.0\t2.0\t3.0\r\n"));
    w->ReadProgZoCal(true);
    EXPECT_EQ(state(w).mProgZoDirectStr, "Form\tImpedance\r\n1\t0.1\r\n2\t0.2\r\n3\t0.3\r\n");
    EXPECT_EQ(state(w).mProgZoXfmrStr, "Xfmr Ratio\tImpedance\r\n1.5000\t0.05\r\n2.0000\t0.08\r\n2.5000\t0.1\r\n");
    EXPECT_EQ(calGrid(w->table(2))->rowCount(), 3);
    // Ratios that could not be queried: gray under a red heading.
    EXPECT_EQ(calGrid(w->table(2))->horizontalHeaderItem(0)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(calGrid(w->table(2))->item(0, 0)->foreground().color(), QColor(128, 128, 128));

    // Rows as the grids number them: row 0 is the heading, "Vint B" row 2.
    w->UpdateTableField(0, 2, 2, "1,05");
    EXPECT_EQ(column(w, "Form 2")[1], "1.05");
    EXPECT_EQ(calGrid(w->table(0))->item(1, 2)->text(), "1.05");
    w->UpdateTableField(0, 3, 2, "abc");
    EXPECT_EQ(column(w, "Form 2")[2], "2.2");
    EXPECT_EQ(calGrid(w->table(0))->item(2, 2)->text(), "2.2");  // the grid shows what is stored
    EXPECT_EQ(errorBoxes(), 1);

    w->UpdateTableField(1, 1, 1, "0.15");   // form 1
    Recordset z = w->mdb().openTable("ProgZo");
    EXPECT_EQ(z.text("Direct Form 1"), "0.15");
    EXPECT_EQ(state(w).mProgZoDirectStr, "Form\tImpedance\r\n1\t0.15\r\n2\t0.2\r\n3\t0.3\r\n");
}

// The colour a cell is drawn in: its own, else the grid's text colour.
static QColor shownColour(QTableWidget* t, int row, int col)
{
    const QVariant own = t->item(row, col)->data(Qt::ForegroundRole);
    return own.isValid() ? own.value<QBrush>().color() : t->palette().color(QPalette::Text);
}

// A file opened for viewing shows every impedance calibration cell alike,
// gray, the ratios of the transformer grid included; opened for editing,
// none is gray (every ratio was read from the controller).
TEST_F(Calibration, ViewWindowShowsEveryCalibrationCellGray)
{
    const QColor gray(128, 128, 128);
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        frmViewEdit* w = open(kind, calFile(0));
        ASSERT_TRUE(w);
        w->ReadProgZoCal(true);
        for (int g : {1, 2}) {
            QTableWidget* t = calGrid(w->table(g));
            ASSERT_GT(t->rowCount(), 0);
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(shownColour(t, r, c) == gray, kind == 0)
                        << "grid " << g << " row " << r << " column " << c;
        }
        delete WindowRegistry::frameOf(w);
    }
}

TEST_F(Calibration, CellsAreEditedInPlaceInTheUsersLocaleAndNamesAndGrayCellsAreNot)
{
    ScopedLocale de("de_DE");
    frmViewEdit* w = open(1, calFile(32));
    ASSERT_TRUE(w);
    w->show();
    auto click = [](QTableView* v, int row, int col) {
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, col)).center());
    };
    w->ReadKFactors(true);
    click(w->table(0), 1, 2);
    ASSERT_TRUE(w->txtCellEdit()->isVisible());
    EXPECT_EQ(w->txtCellEdit()->text(), "2.1");
    QTest::keyClicks(w->txtCellEdit(), "1,05");
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Return);
    EXPECT_FALSE(w->txtCellEdit()->isVisible());
    EXPECT_EQ(column(w, "Form 2")[1], "1.05");
    click(w->table(0), 1, 0);   // a name
    EXPECT_FALSE(w->txtCellEdit()->isVisible());

    w->ReadProgZoCal(true);
    click(w->table(1), 0, 1);
    ASSERT_TRUE(w->txtCellEdit()->isVisible());
    QTest::keyClicks(w->txtCellEdit(), "0,15");
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Return);
    EXPECT_EQ(w->mdb().openTable("ProgZo").text("Direct Form 1"), "0.15");
    click(w->table(2), 0, 0);   // a ratio that could not be queried
    EXPECT_FALSE(w->txtCellEdit()->isVisible());
    EXPECT_EQ(errorBoxes(), 0);
}

// The keyboard alone edits a factor: the arrow keys make a cell current,
// F2 opens the editor over it, Enter stores the value and Escape drops
// one; F2 on a name opens nothing.
TEST_F(Calibration, TheKeyboardOpensTheCellEditorWithF2)
{
    frmViewEdit* w = open(1, calFile());
    ASSERT_TRUE(w);
    w->show();
    clickTab(w, "kFactors");
    QTableView* grid = w->table(0);
    ASSERT_TRUE(grid->isVisible());
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);   // the first cell
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(grid, k);
    ASSERT_EQ(grid->currentIndex().row(), 1);
    ASSERT_EQ(grid->currentIndex().column(), 2);
    // F2, the text shown, a value typed and the key that ends the edit;
    // the file and the grid hold 1 after each.
    struct Edit { const char* shown; const char* typed; Qt::Key end; };
    for (const Edit& e : {Edit{"2.1", "1", Qt::Key_Return}, Edit{"1", "0.9", Qt::Key_Escape}}) {
        SCOPED_TRACE(e.typed);
        QTest::keyClick(grid, Qt::Key_F2);
        ASSERT_TRUE(w->txtCellEdit()->isVisible());
        EXPECT_EQ(w->txtCellEdit()->text(), e.shown);
        QTest::keyClicks(w->txtCellEdit(), e.typed);
        QTest::keyClick(w->txtCellEdit(), e.end);
        EXPECT_FALSE(w->txtCellEdit()->isVisible());
        EXPECT_EQ(column(w, "Form 2")[1], "1");
        EXPECT_EQ(calGrid(grid)->item(1, 2)->text(), "1");
    }

    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Left);
    ASSERT_EQ(grid->currentIndex().column(), 0);
    QTest::keyClick(grid, Qt::Key_F2);   // a name
    EXPECT_FALSE(w->txtCellEdit()->isVisible());
    EXPECT_EQ(errorBoxes(), 0);
}

// In the settings editor (a file window) Ctrl+PageDown and Ctrl+PageUp
// turn the pages from the kFactors grid and from its open editor: the edit
// ends as leaving the grid ends it (a changed value is stored, an unchanged
// one stores nothing, a text that is no number brings the error and keeps
// what is stored) and the keyboard goes to the strip.
TEST_F(Calibration, CtrlPageKeysTurnTheFileWindowsPagesFromTheGridAndItsEditor)
{
    PageKeys::installEverywhere(); // as the main window does for every window
    frmViewEdit* w = open(1, calFile());
    ASSERT_TRUE(w);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTabBar* strip = w->tabGroup();
    const int n = strip->count();
    QTableView* grid = w->table(0);
    enum Start { InTheGrid, EditorUnchanged, EditorTyped, EditorRefused };
    const struct Case {
        Start start;
        const char* typed;
        Qt::Key key;
    } cases[] = {
        {InTheGrid, "", Qt::Key_PageDown},      {EditorUnchanged, "", Qt::Key_PageUp},
        {EditorTyped, "1", Qt::Key_PageDown},   {EditorTyped, "1.05", Qt::Key_PageUp},
        {EditorRefused, "abc", Qt::Key_PageDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.typed + " key " + std::to_string(c.key));
        clickTab(w, "kFactors");
        ASSERT_TRUE(grid->isVisible());
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 2));
        const QString stored = column(w, "Form 2")[1];
        const int boxes = errorBoxes();
        if (c.start != InTheGrid) {
            QTest::keyClick(grid, Qt::Key_F2);
            ASSERT_TRUE(w->txtCellEdit()->isVisible());
            QTest::keyClicks(w->txtCellEdit(), c.typed);
        }
        const int page = strip->currentIndex();

        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
        EXPECT_EQ(strip->currentIndex(), (page + (c.key == Qt::Key_PageDown ? 1 : n - 1)) % n);
        EXPECT_FALSE(grid->isVisible());
        EXPECT_FALSE(w->txtCellEdit()->isVisible()) << "the editor left over another page";
        EXPECT_EQ(QApplication::focusWidget(), strip);
        const QString want = c.start == EditorTyped ? QString(c.typed) : stored;
        EXPECT_EQ(column(w, "Form 2")[1], want);
        EXPECT_EQ(errorBoxes(), boxes + (c.start == EditorRefused ? 1 : 0));

        QTest::keyClick(strip, c.key == Qt::Key_PageDown ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(w->selectedTabKey(), "kFactors");
        EXPECT_EQ(QApplication::focusWidget(), strip);
        EXPECT_EQ(calGrid(grid)->item(1, 2)->text(), want);
    }
}

TEST_F(Calibration, LiveKFactorEditGoesOutForTheConfirmedFormOnly)
{
    frmViewEdit* w = liveOn(calFile());
    FakeLink& link = linkOf(w);
    w->ReadKFactors(true);
    EXPECT_EQ(w->kivForm(), 2);
    // Form 2 shown: the other form columns are gray.
    EXPECT_EQ(calGrid(w->table(0))->item(0, 1)->foreground().color(), QColor(128, 128, 128));
    EXPECT_NE(calGrid(w->table(0))->item(0, 2)->foreground().color(), QColor(128, 128, 128));

    link.replies = {"1.15,9.1,9.2"};
    w->UpdateTableField(0, 1, 2, "1.15");
    ASSERT_EQ(link.written.size(), 2);
    EXPECT_EQ(link.written[0], ":CAL:KFACTORS 1.15,2.1,2.2,2.3,2.4,2.5,2.6,2.7,2.8,2.9,2.10,2.11");
    EXPECT_EQ(link.written[1], ":CAL:KFACTORS?");
    EXPECT_EQ(column(w, "Form 2").mid(0, 4), QStringList({"1.15", "9.1", "9.2", "2.3"}));
    EXPECT_EQ(calGrid(w->table(0))->item(1, 2)->text(), "9.1");

    // The controller has moved on to form 3: nothing is sent.
    // The cache keeps the factor the controller holds, and so does the grid.
    readerOf(w).form = 3;
    link.written.clear();
    w->UpdateTableField(0, 4, 2, "1.1");
    EXPECT_TRUE(link.written.isEmpty());
    EXPECT_EQ(errorBoxes(), 1);
    EXPECT_EQ(column(w, "Form 2")[3], "2.3");
    EXPECT_EQ(calGrid(w->table(0))->item(3, 2)->text(), "2.3");
}

TEST_F(Calibration, LiveImpedanceCalibrationEditSendsTheWholeRecordAndRereads)
{
    frmViewEdit* w = liveOn(calFile());
    FakeLink& link = linkOf(w);
    w->ReadProgZoCal(true);
    w->UpdateTableField(2, 2, 1, "0.09");   // ratio row 2
    EXPECT_EQ(link.written, QStringList({":SOUR:IMPED:CAL 0.1,0.2,0.3,1.5000,0.05,2.0000,0.09,2.5000,0.1"}));
    EXPECT_EQ(readerOf(w).progZoReads, 1);
    EXPECT_EQ(calGrid(w->table(2))->item(1, 1)->text(), "0.09");
}

TEST_F(Calibration, ImpedanceRangeFromTheSetupAndProgZoPages)
{
    frmViewEdit* w = liveOn(calFile());
    float lo = 0, hi = 0;
    w->CalcProgZoLimits(1, "DIRECT", lo, hi);
    EXPECT_EQ(hi, 0.599f);
    EXPECT_EQ(lo, -0.16f);
    w->CalcProgZoLimits(1, "XFMR", lo, hi);
    EXPECT_EQ(hi, 0.999f);
    EXPECT_EQ(lo, -0.639f);
    // The simulator's request is answered the same way, from the pages.
    int form = 1;
    QString coupling = "DIRECT";
    float mn = 5, mx = 5;
    emit w->frmRead()->CalcProgZoLimits(&form, &coupling, &mn, &mx);
    EXPECT_EQ(mx, 0.599f);
    EXPECT_EQ(mn, -0.16f);
    EXPECT_TRUE(linkOf(w).written.isEmpty());
}

} // namespace

// A wider window widens the calibration grids' columns, so no empty band
// lies right of the last column; each column keeps at least its own width.
TEST_F(Calibration, TheCalibrationGridsColumnsFillAWiderWindow)
{
    frmViewEdit* w = open(1, calFile(0));
    ASSERT_TRUE(w);
    QWidget* frame = WindowRegistry::frameOf(w);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->resize(frame->width() + 600, frame->height());
    QTabBar* tabs = w->tabGroup();
    struct Page {
        const char* tab;
        int grid;
        int columns;
    };
    for (const Page& p : {Page{"kFactors", 0, 4}, Page{"ProgZo Cal", 1, 2}, Page{"ProgZo Cal", 2, 2}}) {
        SCOPED_TRACE(p.tab);
        int at = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).remove(QLatin1Char('&')) == QLatin1String(p.tab))
                at = i;
        ASSERT_NE(at, -1);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(at).center());
        QTableView* grid = w->table(p.grid);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }, 5000));
        ASSERT_EQ(grid->model()->columnCount(), p.columns);
        const int last = p.columns - 1;
        const auto filled = [&] {
            return grid->columnViewportPosition(last) + grid->columnWidth(last) == grid->viewport()->width();
        };
        (void)QTest::qWaitFor(filled, 5000);
        EXPECT_TRUE(filled()) << "columns end at " << grid->columnViewportPosition(last) + grid->columnWidth(last)
                              << " of " << grid->viewport()->width();
        const int own = Twips::toPixels(p.grid == 0 ? 1000 : 1200);
        const auto keepsItsOwnWidth = [&](int c) { return grid->columnWidth(c) >= own; };
        for (int c = 0; c < p.columns; ++c)
            EXPECT_TRUE(keepsItsOwnWidth(c)) << "column " << c << " is " << grid->columnWidth(c);
    }
}
