// The meter's volts-and-amps reading without its window: the one query a
// selection makes, how a reply fills the grid, the template files, and a
// reading of the simulated KIV-74 through the same session link the window
// uses.
#include "MeterEngine.h"
#include "VITemplates.h"
#include "VoltsAmps.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DemoControllers.h"
#include "FakeLink.h"
#include "KivSessionLink.h"
#include "ProgramValues.h"
#include "SimLink.h"
#include "TestEnv.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Builds a selection from {function, phase} pairs, both counted from 0, and leaves every other
// flag off. {2, 1} is function 2 on phase B, which the grid shows at row 3, column 2, because row
// 0 and column 0 hold the labels.
VI::Selection only(std::initializer_list<std::pair<int, int>> cells)
{
    VI::Selection s = VI::none();
    for (auto [f, p] : cells)
        s[size_t(f)][size_t(p)] = 1;
    return s;
}

// The value cells of the grid, row by row ("a|b|c"), hidden rows marked.
QStringList values(const VIGrid& g)
{
    // Starting both loops at 1 leaves the labels out. A blank row of a three-phase grid comes out
    // as "||", and a blank row with a single value column as an empty string.
    QStringList out;
    for (int r = 1; r < g.rows(); ++r) {
        QStringList row;
        for (int c = 1; c < g.columns(); ++c)
            row << g.cell(r, c);
        out << (g.rowHidden(r) ? QStringLiteral("(hidden)") : QString()) + row.join(u'|');
    }
    return out;
}

} // namespace

// The query follows function order, then phase order, with one :MEAS: in front and one question
// mark at the end. The form is the number of phases and cuts off flags beyond it, so {5, 2} on a
// two-phase form yields an empty query.
TEST(MeterQuery, OneQueryAsksEverySelectedFunctionOnce)
{
    // Functions 0 to 7 give three items each and frequency gives one: 8 * 3 + 1 = 25. Degrees,
    // function 9, are absent because they are read from the program definition instead of being
    // measured.
    const QString all25 =
        ":MEAS:VOLT1;VOLT2;VOLT3;VLL1;VLL2;VLL3;CURR:RMS1;CURR:RMS2;CURR:RMS3;CURR:PEAK1;CURR:PEAK2;CURR:PEAK3;"
        "CURR:CREST1;CURR:CREST2;CURR:CREST3;POW1;POW2;POW3;KVA1;KVA2;KVA3;PF1;PF2;PF3;FREQ?";
    struct Case {
        const char* what;
        VI::Selection selection;
        int form;
        QString query;
    } cases[] = {
        {"everything, three phases", VI::all(), 3, all25},
        {"everything, one phase", VI::all(), 1,
         ":MEAS:VOLT1;VLL1;CURR:RMS1;CURR:PEAK1;CURR:CREST1;POW1;KVA1;PF1;FREQ?"},
        {"volts, amps and frequency of phase C",
         only({{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}, {2, 2}, {8, 2}}), 3,
         ":MEAS:VOLT1;VOLT2;VOLT3;CURR:RMS1;CURR:RMS2;CURR:RMS3;FREQ?"},
        {"only Irms of phase B", only({{2, 1}}), 3, ":MEAS:CURR:RMS2?"},
        {"frequency of two phases is asked once", only({{8, 1}, {8, 2}}), 3, ":MEAS:FREQ?"},
        {"phase C beyond a two-phase form", only({{5, 2}}), 2, ""},
        {"only degrees", only({{9, 0}, {9, 1}}), 3, ""},
        {"nothing", VI::none(), 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VI::measureQuery(c.selection, c.form), c.query) << c.what;
}

// The reply carries no names, so fill has to walk the selection in the same order as measureQuery
// and take one field per item asked. The single frequency field goes into all the phase columns,
// even when only phase C was selected.
TEST(MeterGrid, ARepliesFieldsLandInTheirCells)
{
    const QString def = "FORM,3,COUPL,DIRECT,FREQ,60,PHAS1,0,PHAS2,120,PHAS3,240";
    struct Case {
        const char* what;
        int form;
        VI::Selection selection;
        QString reply;
        QString definition;
        // In the split-phase case the four fields belong to functions 1 and 2, phases A and B.
        // 240.0 goes to row 2 and 10.0 to row 3, while the second field of each pair is used up
        // without being shown. If it were not consumed, 0.0 would land in the amps row.
        QStringList rows;  // rows 1..10
    } cases[] = {
        {"volts, amps, frequency of phase C", 3,
         only({{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}, {2, 2}, {8, 2}}), "120.1;120.2;120.3;1.1;1.2;1.3;60.00", def,
         {"120.1|120.2|120.3", "||", "1.1|1.2|1.3", "||", "||", "||", "||", "||", "60.00|60.00|60.00", "||"}},
        {"degrees from the definition, phase B missing there", 3, only({{9, 0}, {9, 1}, {9, 2}}), "",
         "FORM,3,PHAS1,0,PHAS3,240",
         {"||", "||", "||", "||", "||", "||", "||", "||", "||", "0|0|240"}},
        {"a short reply leaves blanks", 3, only({{2, 0}, {2, 1}, {2, 2}}), "4.5", def,
         {"||", "||", "4.5||", "||", "||", "||", "||", "||", "||", "||"}},
        {"split phase reads phase B and shows phase A", 2, only({{1, 0}, {1, 1}, {2, 0}, {2, 1}}),
         "240.0;0.0;10.0;10.0", def,
         {"(hidden)", "240.0", "10.0", "", "", "", "", "", "", ""}},
        {"single phase hides the line-to-line row", 1, only({{0, 0}, {8, 0}}), "230.0;50.0", def,
         {"230.0", "(hidden)", "", "", "", "", "", "", "50.0", ""}},
    };
    for (const Case& c : cases) {
        // A new grid for each case, so a blank cell proves that fill wrote nothing there rather
        // than that an earlier case was cleared. The layout comes first because it sets the
        // columns and the hidden rows.
        VIGrid g;
        g.layout(c.form);
        g.fill(c.selection, c.form, c.reply, c.definition);
        EXPECT_EQ(values(g), c.rows) << c.what;
    }
}

TEST(MeterGrid, LayoutPerFormAndValuesClearOnlyWhenTheFormChanges)
{
    VIGrid g;
    g.layout(3);
    EXPECT_EQ(g.columns(), 4);
    EXPECT_EQ(g.cell(0, 0), "Function");
    EXPECT_EQ(g.cell(0, 3), "Phase C");
    EXPECT_EQ(g.cell(10, 0), "Degrees");
    // Row 3, column 2 exists only in the three-phase layout. The value must survive a repeated
    // layout(3), yet be gone after the detour through form 2, even though the form ends up the
    // same.
    g.setCell(3, 2, "7.5");
    g.layout(3);
    EXPECT_EQ(g.cell(3, 2), "7.5") << "same form keeps the values";
    g.layout(2);
    EXPECT_EQ(g.columns(), 2);
    EXPECT_EQ(g.cell(0, 1), "Phase AB");
    // Split phase hides the phase voltage row and keeps the line-to-line row, the reverse of
    // single phase.
    EXPECT_TRUE(g.rowHidden(1));
    EXPECT_FALSE(g.rowHidden(2));
    g.layout(3);
    EXPECT_EQ(g.cell(3, 2), "") << "a new form blanks the values";
    EXPECT_EQ(g.cell(0, 1), "Phase A");
}

// ---- templates ---------------------------------------------------------------------------

TEST(MeterTemplates, DataLinesArePositionalAndAnEmptyFlagEndsTheLine)
{
    auto sel = [](const QStringList& lines) { return VITemplates::parse(lines.join("\r\n")); };
    struct Case {
        const char* what;
        QStringList lines;
        VI::Selection expected;
    } cases[] = {
        {"one line labelled KW sets function 0", {"KW,1,,1"}, only({{0, 0}})},
        {"the sixth data line with flags 1, empty, 1",
         {"a,0,0,0", "b,0,0,0", "c,0,0,0", "d,0,0,0", "e,0,0,0", "KW,1,,1"}, only({{5, 0}})},
        {"2 measures, 0 and a letter skip", {"x,2,0,a"}, only({{0, 0}})},
        {"header in any case, comments and empty lines are skipped anywhere",
         {"function,phase a,phase b,phase c", "", "v,1,1,1", "# note 1,1,1", "w,0,1,0", "FUNCTION,1,1,1"},
         only({{0, 0}, {0, 1}, {0, 2}, {1, 1}})},
        {"data lines after the tenth are ignored",
         {"a,1", "b,1", "c,1", "d,1", "e,1", "f,1", "g,1", "h,1", "i,1", "j,1", "k,1,1,1", "l,1,1,1"},
         only({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}})},
        {"the default file measures everything", VITemplates::defaultLines(), VI::all()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sel(c.lines), c.expected) << c.what;
}

TEST(MeterTemplates, FolderListingDefaultFileAndTheCheckedEntry)
{
    // The test does not create this subfolder itself, so the first load has to leave it in place
    // along with All.csv.
    const QString dir = TestEnv::freshFolder("meter-templates") + "/Templates";
    // An empty folder gets All.csv with the fourteen default lines.
    VITemplates::Listing l = VITemplates::load(dir, "Default");
    QFile all(dir + "/All.csv");
    ASSERT_TRUE(all.open(QIODevice::ReadOnly));
    // The whole text is compared, so the CRLF after the last line counts too.
    EXPECT_EQ(QString::fromLatin1(all.readAll()), VITemplates::defaultLines().join("\r\n") + "\r\n");
    EXPECT_EQ(l.names, QStringList{"All"});
    EXPECT_EQ(l.checked, 0);
    EXPECT_EQ(l.selection, VI::all());

    auto write = [&](const QString& name, const QString& text) {
        // The file closes when f goes out of scope, so the text is on disk before the next load
        // reads it.
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1());
    };
    // Aaa sorts ahead of All, which puts the fallback entry at index 1. Without it, checking the
    // first file and checking All would look the same.
    write("Aaa.csv", "x,0,0,0\r\n");
    write("Irms.csv", "a,0,0,0\r\nb,0,0,0\r\nc,1,1,1\r\n");
    write("Zed.csv", "a,1\r\n");
    // The stored name is gone: All.csv is read, and it is All's entry that
    // is checked, not the first file's.
    l = VITemplates::load(dir, "Default");
    EXPECT_EQ(l.names, (QStringList{"Aaa", "All", "Irms", "Zed"}));
    EXPECT_EQ(l.checked, 1);
    EXPECT_EQ(l.selection, VI::all());
    l = VITemplates::load(dir, "Irms");
    EXPECT_EQ(l.checked, 2);
    EXPECT_EQ(l.selection, only({{2, 0}, {2, 1}, {2, 2}}));
    // Names compare exactly.
    EXPECT_EQ(VITemplates::load(dir, "irms").checked, 1);
    // Files removed between two loads leave the list.
    QFile::remove(dir + "/Aaa.csv");
    QFile::remove(dir + "/Zed.csv");
    l = VITemplates::load(dir, "Irms");
    EXPECT_EQ(l.names, (QStringList{"All", "Irms"}));
    EXPECT_EQ(l.checked, 1);
}

TEST(MeterTemplates, ThirtyTextsSetTheSelectionAndTheTemplateComesBack)
{
    const QString folder = TestEnv::freshFolder("meter-init");
    const QString old = AppInfo::programFolder();
    AppInfo::setProgramFolder(folder);
    MeterEngine m;
    m.LoadVITemplates("Default");
    QStringList texts;
    // Thirty texts are ten functions times three phases, function by function. Index 7 is function
    // 7 / 3 = 2, phase 7 % 3 = 1, hence {2, 1} below.
    for (int k = 0; k < 30; ++k)
        texts << (k == 7 ? "1" : "0");
    m.InitVITemplate(texts);
    EXPECT_EQ(m.mVIEnabled, only({{2, 1}}));
    // The loaded template is kept apart from the selection in use, which is what lets
    // RestoreTemplate bring it back after the texts have replaced mVIEnabled.
    EXPECT_EQ(m.mVITemplateEnabled, VI::all());
    m.RestoreTemplate();
    EXPECT_EQ(m.mVIEnabled, VI::all());
    // A text that is no number, or a short list: an error for the caller.
    texts[3] = "x";
    EXPECT_THROW(m.InitVITemplate(texts), KivError);
    EXPECT_THROW(m.InitVITemplate(QStringList{"1", "1"}), KivError);
    AppInfo::setProgramFolder(old);
}

// ---- readings through the session link -------------------------------------------------------

namespace {

// Runs the engine over a real session: requests pass from meter through link and kiv to the
// simulated controller, and sent records each string kiv reports as sent.
class MeterOnSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = AppInfo::programFolder();
        // Set before LoadVITemplates, which works from the program folder. The fresh folder has no
        // templates, so "Default" falls back to All and every function is selected.
        AppInfo::setProgramFolder(TestEnv::freshFolder("meter-sim"));
        path = DemoControllers::file("KIV-74");
        kiv.Init(&visa);
        kiv.rsrcName(path);
        kiv.OpenRsrc();
        SimLink::of(kiv)->beep = [] {};
        QObject::connect(&kiv, &clsKiv::SentString, [this](const QString& s) { sent << s; });
        meter.setLink(&link);
        meter.setResourceName(path);
        meter.LoadVITemplates("Default");
    }
    void TearDown() override { AppInfo::setProgramFolder(old); }

    QString old;
    QString path;
    // Members are destroyed in reverse order, so visa outlives kiv, and kiv outlives the link
    // built on it.
    VisaSession visa;
    clsKiv kiv;
    KivSessionLink link{kiv};
    MeterEngine meter;
    QStringList sent;
};

} // namespace

TEST_F(MeterOnSimulator, VoltsAndAmpsAreTheProgrammedValues)
{
    kiv.Wr(":VOLT1 100;:VOLT2 110;:VOLT3 115;:OUTP 1");
    // The setup command went through the same kiv, so the record is emptied to leave only what the
    // reading sends.
    sent.clear();
    QSignalSpy enable(&meter, &MeterEngine::EnableControls);
    QSignalSpy errors(&meter, &MeterEngine::Error);
    meter.RefreshVoltsAmps(true);
    EXPECT_EQ(errors.count(), 0) << (errors.isEmpty() ? "" : errors[0][0].toString().toStdString());
    // What the controller received: the definition of program 0, then one
    // query for all 25 items.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], ":PROG:NAME 0;:PROG:DEF?");
    EXPECT_TRUE(sent[1].startsWith(":MEAS:VOLT1;VOLT2;VOLT3;VLL1;")) << sent[1].toStdString();
    EXPECT_EQ(meter.mForm, 3);
    const VIGrid& g = meter.grid();
    EXPECT_EQ(g.cell(0, 1), "Phase A");
    // The simulated load is 6 ohms a phase.
    const double volts[3] = {100, 110, 115};
    for (int p = 0; p < 3; ++p) {
        // Replies carry three decimals, hence the tolerance: 100 V over 6 ohms is 16.6667 A and
        // reads 16.667.
        EXPECT_NEAR(g.cell(1, p + 1).toDouble(), volts[p], 0.001) << "phase " << p;
        EXPECT_NEAR(g.cell(3, p + 1).toDouble(), volts[p] / 6, 0.001) << "phase " << p;
        EXPECT_EQ(g.cell(9, p + 1), "60.000");
    }
    // Degrees are copied from the definition as text, so they lack the decimals of the measured
    // values.
    EXPECT_EQ(g.cell(10, 1), "0");
    EXPECT_EQ(g.cell(10, 2), "120");
    EXPECT_EQ(g.cell(10, 3), "240");
    EXPECT_TRUE(meter.mVIData.startsWith("100.000;110.000;115.000;")) << meter.mVIData.toStdString();
    // The controls are switched off when a reading starts and on again when it ends.
    ASSERT_EQ(enable.count(), 2);
    EXPECT_FALSE(enable[0][0].toBool());
    EXPECT_TRUE(enable[1][0].toBool());
    EXPECT_TRUE(meter.viCaption().startsWith("KIV Volts/Amps - SIM::KIV-74 - ")) << meter.viCaption().toStdString();
}

TEST_F(MeterOnSimulator, WithTheOutputOffTheAmpsAreZeroAndAFormChangeRelaysTheGrid)
{
    // The form is set on program 0 because that is the definition the engine asks for. Nothing
    // here turns the output on, so the current in row 3 stays zero.
    kiv.Wr(":PROG:NAME 0;:FORM 1");
    meter.RefreshVoltsAmps(true);
    EXPECT_EQ(meter.mForm, 1);
    EXPECT_EQ(meter.grid().columns(), 2);
    EXPECT_EQ(meter.grid().cell(0, 1), "Phase 1");
    EXPECT_TRUE(meter.grid().rowHidden(2));
    EXPECT_EQ(meter.grid().cell(3, 1), "0.000");
}

// A failed reading: one Error, the grid keeps what it showed, the controls
// come back.
TEST(MeterFailure, AFailedQueryRaisesErrorOnceAndKeepsTheOldValues)
{
    const QString old = AppInfo::programFolder();
    AppInfo::setProgramFolder(TestEnv::freshFolder("meter-fail"));
    FakeLink link;
    MeterEngine meter;
    meter.setLink(&link);
    meter.mVIEnabled = only({{0, 0}, {0, 1}, {0, 2}});
    // The fake link hands out its replies in order: the definition first, then the measurement.
    link.replies = {"FORM,3,PHAS1,0", "1;2;3"};
    meter.RefreshVoltsAmps(true);
    EXPECT_EQ(meter.grid().cell(1, 2), "2");
    // The spies start after the good reading, so they count only the signals of the failing ones.
    QSignalSpy errors(&meter, &MeterEngine::Error);
    QSignalSpy enable(&meter, &MeterEngine::EnableControls);
    link.replies = {"FORM,3,PHAS1,0"};  // the :MEAS reply never comes
    meter.RefreshVoltsAmps(true);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(meter.grid().cell(1, 2), "2");
    EXPECT_EQ(meter.mVIData, "1;2;3");
    ASSERT_EQ(enable.count(), 2);
    EXPECT_TRUE(enable[1][0].toBool());
    // A definition without an output form is a failure too, not form 0.
    link.replies = {"COUPL,DIRECT"};
    meter.RefreshVoltsAmps(true);
    EXPECT_EQ(errors.count(), 2);
    // The form of the last good definition stays in force.
    EXPECT_EQ(meter.mForm, 3);
    // Nothing selected: nothing is asked, the values go blank.
    link.written.clear();
    meter.mVIEnabled = VI::none();
    link.replies = {"FORM,3"};
    meter.RefreshVoltsAmps(true);
    // The definition is still requested, since the form is needed to lay out the grid, but an
    // empty query is not sent. With no new reply, mVIData keeps the last one although the cells go
    // blank.
    EXPECT_EQ(link.written, QStringList{":PROG:NAME 0;:PROG:DEF?"});
    EXPECT_EQ(meter.grid().cell(1, 2), "");
    EXPECT_EQ(meter.mVIData, "1;2;3");
    AppInfo::setProgramFolder(old);
}
