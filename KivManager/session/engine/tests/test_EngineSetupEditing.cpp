// The setup's write-through without a window: a value given to a setup
// field, switch or list, or to a field of the shown program and segment,
// goes to the controller, is read back, and what the controller holds is
// kept in the settings file and announced; on the simulator and on a
// loopback controller that answers late or goes silent.
#include "SetupEditing.h"
#include "Database.h"
#include "EngineOnLink.h"
#include "KivError.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The engine as a live session over the demo KIV-7 with its settings file,
// showing its Setup row and, when asked, a program and a segment.
struct LiveSetup {
    EngineOnLink e;
    Recordset setupRow, programRow, segmentRow;
    QStringList reported;
    int rampChecks = 0;
    QSignalSpy announced{&e.engine, &ControllerEngine::SetupChanged};

    explicit LiveSetup(const QString& resource, int timeoutMs = 2000) : e(resource, timeoutMs)
    {
        e.readIdentity();
        e.engine.session().mode = 2;
        e.engine.session().editable = true;
        e.engine.database() = Database::open(DemoControllers::file("KIV-7"));
        setupRow = e.engine.database().openTable("Setup");
        e.sent.clear();
    }
    // Shows the first segment the file holds, and its program.
    void showFirstSegment()
    {
        Database& db = e.engine.database();
        segmentRow = db.openRecordset(Query("Segment").where("SEG", 1));
        ASSERT_FALSE(segmentRow.eof());
        const int program = segmentRow.toInteger16("Program");
        programRow = db.openRecordset(Query("Program").where("Program", program));
        ASSERT_FALSE(programRow.eof());
        e.engine.programs().selected = program;
        e.engine.programs().hasSegments = true;
    }
    SetupEditing editing()
    {
        SetupEditing::Hooks h;
        h.record = [this](const QString& table) {
            return table == "Setup" ? &setupRow : table == "Program" ? &programRow : &segmentRow;
        };
        h.report = [this](const QString& text, long) { reported << text; };
        h.rampCheck = [this](const QString&) { ++rampChecks; };
        return SetupEditing(e.engine, &e.link, std::move(h));
    }
    // What the settings file holds in the shown row of a table.
    QString stored(const QString& table, const QString& field)
    {
        Query q(table);
        if (table != "Setup")
            q.where("Program", e.engine.programs().selected);
        if (table == "Segment")
            q.where("SEG", 1);
        Recordset rs = e.engine.database().openRecordset(q);
        return rs.eof() ? QString() : rs.textOr(field);
    }
};

// The messages of a setup value's write-through: the write, checked for
// errors in the same message, then the read-back.
std::string writtenAndReadBack(const QString& written)
{
    return (written + ";*STB? | " + written.section(' ', 0, 0) + "?").toStdString();
}

std::string sentOf(const LiveSetup& s)
{
    return s.e.sent.join(" | ").toStdString();
}

} // namespace

TEST(EngineSetupEditing, ASetupValueIsWrittenReadBackKeptAndAnnouncedAsTheControllerHoldsIt)
{
    struct Case {
        int field;
        const char* typed;
        const char* written;  // "header value" as sent
        const char* key;      // the Setup field
    };
    // The ramp below 0.0002 s is 0 (a time the controller can realise).
    const Case cases[] = {
        {8, "450.00", ":FREQ:LIM:MAX 450.00", "Freq Lim Max"},
        {6, "0.0001", ":RAMP 0", "Volt Ramp"},
        {10, "250.00", ":VOLT:LIM:MAX 250.00", "Volt Lim Max"},
    };
    LiveSetup s(DemoControllers::file("KIV-7"));
    for (const Case& c : cases) {
        s.e.sent.clear();
        s.announced.clear();
        SetupEditing edits = s.editing();
        const std::optional<QString> back = edits.WriteNumber(c.field, c.typed);
        ASSERT_TRUE(back.has_value()) << c.key << " " << s.reported.join('|').toStdString();
        const QString header = QString(c.written).section(' ', 0, 0);
        EXPECT_EQ(sentOf(s), writtenAndReadBack(c.written)) << c.key;
        EXPECT_DOUBLE_EQ(back->toDouble(), s.e.ask(header + "?").toDouble()) << c.key;
        ASSERT_TRUE(edits.StoreAndAnnounce("Setup", c.key, *back));
        EXPECT_EQ(s.stored("Setup", c.key), *back);
        ASSERT_EQ(s.announced.size(), 1);
        EXPECT_EQ(s.announced[0], QVariantList({c.key, *back}));
    }
    EXPECT_TRUE(s.reported.isEmpty());
}

TEST(EngineSetupEditing, ASwitchShowsWhatTheControllerHoldsAndCscGoesToTheRunningProgram)
{
    LiveSetup s(DemoControllers::file("KIV-7"));
    bool shownOn = false;
    std::optional<QString> back = s.editing().WriteSwitch(3, true, shownOn);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, "1");
    EXPECT_TRUE(shownOn);
    EXPECT_EQ(sentOf(s), writtenAndReadBack(":IPROT:STAT 1"));
    EXPECT_EQ(s.e.ask(":IPROT:STAT?"), "1");

    // CSC, while program 3 runs: named first, with the status in its reply.
    s.e.engine.status().executingProgram = 3;
    s.e.sent.clear();
    back = s.editing().WriteSwitch(0, true, shownOn);
    ASSERT_TRUE(back.has_value()) << s.reported.join('|').toStdString();
    ASSERT_FALSE(s.e.sent.isEmpty());
    EXPECT_TRUE(s.e.sent[0].startsWith(":PROG:NAME 3;:VOLT:ALC 1")) << s.e.sent[0].toStdString();
    EXPECT_EQ(s.rampChecks, 1);
    EXPECT_TRUE(s.reported.isEmpty());
}

TEST(EngineSetupEditing, ProgramAndSegmentFieldsGoToTheShownOnesAndNeverToSegmentZero)
{
    LiveSetup s(DemoControllers::file("KIV-7"));
    // No segment shown: refused with one message, nothing sent.
    std::optional<QString> back = s.editing().WriteNumber(15, "55.000000");
    EXPECT_FALSE(back.has_value());
    EXPECT_TRUE(s.e.sent.isEmpty()) << s.e.sent.join('|').toStdString();
    ASSERT_EQ(s.reported.size(), 1);
    EXPECT_TRUE(s.reported[0].contains("No segment is shown: FSEG was not sent.")) << s.reported[0].toStdString();

    // A segment field goes to the shown segment, a program field to the
    // shown program; each is read back with its definition, kept, and not
    // announced as a setup value.
    s.showFirstSegment();
    const int program = s.e.engine.programs().selected;
    s.reported.clear();
    struct Case {
        const char* table;
        const char* key;
        int field;
        const char* typed;
        const char* readBack;
    };
    const Case cases[] = {
        {"Segment", "FSEG", 15, "55.000000", ":PROG:NAME %1;:PROG:DEF SEG,1;:PROG:DEF?"},
        {"Program", "FREQ", 0, "61.000000", ":PROG:NAME %1;:PROG:DEF?"},
    };
    SetupEditing edits = s.editing();
    for (const Case& c : cases) {
        s.e.sent.clear();
        back = edits.WriteNumber(c.field, c.typed);
        ASSERT_TRUE(back.has_value()) << c.key << " " << s.reported.join('|').toStdString();
        EXPECT_DOUBLE_EQ(back->toDouble(), QString(c.typed).toDouble());
        ASSERT_FALSE(s.e.sent.isEmpty());
        EXPECT_EQ(s.e.sent.last(), QString(c.readBack).arg(program));
        ASSERT_TRUE(edits.StoreAndAnnounce(c.table, c.key, *back));
        EXPECT_DOUBLE_EQ(s.stored(c.table, c.key).toDouble(), QString(c.typed).toDouble());
    }
    EXPECT_TRUE(s.announced.isEmpty());
    EXPECT_TRUE(s.reported.isEmpty());
}

TEST(EngineSetupEditing, AListIsWrittenByTextOrNumberAndKeptAsRead)
{
    LiveSetup s(DemoControllers::file("KIV-7"));
    SetupEditing edits = s.editing();
    // The sense path list is written by its item number.
    SetupEditing::ListWrite w = edits.WriteList(4, "1");
    ASSERT_TRUE(w.written);
    ASSERT_TRUE(w.value.has_value()) << s.reported.join('|').toStdString();
    EXPECT_EQ(sentOf(s), writtenAndReadBack(":SENS:PATH 1"));
    EXPECT_EQ(*w.value, s.e.ask(":SENS:PATH?"));
    EXPECT_TRUE(edits.KeepList(4, *w.value, w.reply).stored);
    EXPECT_EQ(s.stored("Setup", "Sense Path"), *w.value);
    ASSERT_EQ(s.announced.size(), 1);
    EXPECT_EQ(s.announced[0], QVariantList({"Sense Path", *w.value}));
    EXPECT_TRUE(s.reported.isEmpty());
}

TEST(EngineSetupEditing, ASettingsFileIsChangedWithoutSendingAndAViewKeepsNothing)
{
    LiveSetup s(DemoControllers::file("KIV-7"));
    s.e.engine.session().mode = 1;
    SetupEditing edits = s.editing();
    const std::optional<QString> back = edits.WriteNumber(6, "0.0001");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, "0");
    ASSERT_TRUE(edits.StoreAndAnnounce("Setup", "Volt Ramp", *back));
    EXPECT_EQ(s.stored("Setup", "Volt Ramp"), "0");
    bool shownOn = false;
    EXPECT_EQ(edits.WriteSwitch(3, true, shownOn), QString("1"));
    EXPECT_TRUE(shownOn);
    EXPECT_EQ(edits.WriteList(5, "2").value, QString("2"));
    EXPECT_FALSE(edits.WriteList(5, "2").written);
    EXPECT_TRUE(s.e.sent.isEmpty());

    // A view of a file keeps nothing and announces nothing.
    s.e.engine.session().mode = 0;
    s.e.engine.session().editable = false;
    s.announced.clear();
    EXPECT_FALSE(edits.StoreAndAnnounce("Setup", "Volt Ramp", "0.5"));
    EXPECT_EQ(s.stored("Setup", "Volt Ramp"), "0");
    EXPECT_TRUE(s.announced.isEmpty());
}

// A late answer (within the time-out) is the reply to its own query and is
// taken. A controller gone silent costs one time-out and one failure an
// edit: the write goes, nothing more is asked of it, nothing is kept, and a
// switch shows its state before. Once it answers again, each query gets its
// own reply.
TEST(EngineSetupEditingOnLoopback, ALateAnswerIsTakenASilentControllerCostsOneTimeOutAndKeepsNothing)
{
    LoopbackController controller;
    // Connected with room to spare on a loaded machine; the edits below
    // then wait as long as the test chooses.
    LiveSetup s(controller.resource(), 15000);
    controller.delayMs = 400;
    SetupEditing edits = s.editing();
    s.e.sent.clear();
    std::optional<QString> back = edits.WriteNumber(7, "47.00");
    ASSERT_TRUE(back.has_value()) << s.reported.join('|').toStdString();
    EXPECT_DOUBLE_EQ(back->toDouble(), 47.0);
    EXPECT_EQ(sentOf(s), writtenAndReadBack(":FREQ:LIM:MIN 47.00"));
    ASSERT_TRUE(edits.StoreAndAnnounce("Setup", "Freq Lim Min", *back));
    const QString kept = s.stored("Setup", "Freq Lim Min");

    // Silent: the write goes and fails once; no read-back.
    s.e.visa.setTimeout(1500);
    controller.delayMs = 0;
    controller.silent = true;
    s.e.sent.clear();
    back = edits.WriteNumber(7, "48.00");
    EXPECT_FALSE(back.has_value());
    ASSERT_FALSE(s.e.sent.isEmpty());
    EXPECT_EQ(s.e.sent.first(), ":FREQ:LIM:MIN 48.00;*STB?");
    EXPECT_FALSE(s.e.sent.contains(":FREQ:LIM:MIN?")) << sentOf(s);
    ASSERT_EQ(s.reported.size(), 1) << s.reported.join('|').toStdString();
    EXPECT_TRUE(s.reported[0].contains("Last command = \":FREQ:LIM:MIN 48.00\"")) << s.reported[0].toStdString();
    EXPECT_EQ(s.reported[0].count("Timeout expired"), 1) << s.reported[0].toStdString();
    EXPECT_EQ(s.stored("Setup", "Freq Lim Min"), kept);
    s.e.sent.clear();
    bool shownOn = true;
    EXPECT_FALSE(edits.WriteSwitch(4, true, shownOn).has_value());
    EXPECT_FALSE(shownOn);
    for (const QString& sent : s.e.sent)
        EXPECT_FALSE(sent.endsWith(":VPROT:STAT?")) << sentOf(s);
    EXPECT_EQ(s.reported.size(), 2) << s.reported.join('|').toStdString();
    EXPECT_EQ(s.announced.size(), 1);

    // Back, and late again: the next edit reads its own value back, never
    // an answer meant for an earlier query.
    s.e.visa.setTimeout(15000);
    controller.silent = false;
    controller.delayMs = 300;
    back = edits.WriteNumber(7, "49.00");
    ASSERT_TRUE(back.has_value()) << s.reported.join('|').toStdString();
    EXPECT_DOUBLE_EQ(back->toDouble(), 49.0);
    EXPECT_EQ(s.e.ask(":FREQ:LIM:MIN?").toDouble(), 49.0);
    EXPECT_EQ(s.reported.size(), 2) << s.reported.join('|').toStdString();
}

// A field of the shown program or segment written to a controller that has
// gone silent: one failure with one time-out, no read-back asked of it, and
// the settings file keeps what it held.
TEST(EngineSetupEditingOnLoopback, AProgramOrSegmentFieldOnASilentControllerCostsOneTimeOut)
{
    LoopbackController controller;
    LiveSetup s(controller.resource(), 15000);
    s.showFirstSegment();
    SetupEditing edits = s.editing();
    s.e.visa.setTimeout(1500);
    controller.silent = true;
    const struct {
        const char* table;
        const char* key;
        int field;
        const char* typed;
    } cases[] = {{"Program", "FREQ", 0, "61.000000"}, {"Segment", "FSEG", 15, "55.000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString kept = s.stored(c.table, c.key);
        s.e.sent.clear();
        s.reported.clear();
        EXPECT_FALSE(edits.WriteNumber(c.field, c.typed).has_value());
        ASSERT_FALSE(s.e.sent.isEmpty());
        for (const QString& sent : s.e.sent)
            EXPECT_FALSE(sent.endsWith(":PROG:DEF?")) << sentOf(s);
        ASSERT_EQ(s.reported.size(), 1) << s.reported.join('|').toStdString();
        EXPECT_EQ(s.reported[0].count("Timeout expired"), 1) << s.reported[0].toStdString();
        EXPECT_EQ(s.stored(c.table, c.key), kept);
    }
    EXPECT_TRUE(s.announced.isEmpty());
}
