// The operator prompt's plain parts, without a window: the input
// definition and its grid, the transient clock, the event records and the
// status bar.

#include "KivError.h"
#include "PromptEvents.h"
#include "PromptInput.h"
#include "PromptStatusBar.h"
#include "TransientClock.h"

#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// The grid as the User Input step reads it: type|shown|cell data|field|picture, one line a row.
QStringList cells(const InputGridModel& m)
{
    // The type goes in first and the four texts in one call. That arg() overload fills its places
    // in a single pass, so a "%" in a cell's text cannot be taken for another place.
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(m.row(r).type)
                   .arg(m.row(r).shown, m.row(r).cellData, m.row(r).field, m.row(r).picture);
    return out;
}

// One definition text with the grid it must give. With typeError set, the rows listed are those
// filled before the bad line.
struct DefinitionCase {
    const char* name;
    QString text;
    QString heading;
    QStringList rows;  // label + "=" + the row's cells
    bool typeError;
};

TEST(PromptInput, DefinitionsFillTheGrid)
{
    const QString tab = QStringLiteral("\t");
    // After the heading, a line holds label, type, data and field, parted by commas. For type 2
    // the data is a tabbed list whose first part is the shown value: "B\tA\tB\tC" shows B and
    // offers A, B and C, while the cell data keeps the whole list. Type 1 shows no text; its state
    // is told by the picture.
    const DefinitionCase cases[] = {
        {"three kinds, CR LF",
         QStringLiteral("Head\r\nName,0,Bob,F1\r\nOK,1,On,F2\r\nColour,2,B\tA\tB\tC,F3"),
         QStringLiteral("Head"),
         {QStringLiteral("Name=0|Bob|Bob|F1|"), QStringLiteral("OK=1||On|F2|CHECK_ON"),
          QStringLiteral("Colour=2|B|B\tA\tB\tC|F3|")},
         false},
        {"bare CR gives the same grid",
         QStringLiteral("Head\rName,0,Bob,F1\rOK,1,On,F2\rColour,2,B\tA\tB\tC,F3\r"),
         QStringLiteral("Head"),
         {QStringLiteral("Name=0|Bob|Bob|F1|"), QStringLiteral("OK=1||On|F2|CHECK_ON"),
          QStringLiteral("Colour=2|B|B\tA\tB\tC|F3|")},
         false},
        {"only the heading", QStringLiteral("Just a heading"), QStringLiteral("Just a heading"), {}, false},
        {"an empty line ends the items", QStringLiteral("H\r\nA,0,x\r\n\r\nB,0,y"), QStringLiteral("H"),
         {QStringLiteral("A=0|x|x||")}, false},
        {"fewer fields read as empty", QStringLiteral("H\r\nA,1"), QStringLiteral("H"),
         {QStringLiteral("A=1||||CHECK_ON")}, false},
        {"Off is the only unchecked state", QStringLiteral("H\r\nA,1,Off\tx\r\nB,1,off"), QStringLiteral("H"),
         {QStringLiteral("A=1||Off||CHECK_OFF"), QStringLiteral("B=1||off||CHECK_ON")}, false},
        {"fields are trimmed and cleaned, a lone LF stays in the line",
         QStringLiteral("H\r\n  Lab\x01" "el , 0 ,  va\nlue , F \r\n"), QStringLiteral("H"),
         {QStringLiteral("Lab el=0|va lue|va lue|F|")}, false},
        {"a whole-number type in any spelling", QStringLiteral("H\r\nA, 2.0 ,x\ty"), QStringLiteral("H"),
         {QStringLiteral("A=2|x|x\ty||")}, false},
        {"a type that is no number keeps the rows before it",
         QStringLiteral("H\r\nA,0,a\r\nB,x,b\r\nC,0,c"), QStringLiteral("H"), {QStringLiteral("A=0|a|a||")}, true},
        {"a missing type is an error", QStringLiteral("H\r\nA,0,a\r\nB"), QStringLiteral("H"),
         {QStringLiteral("A=0|a|a||")}, true},
    };
    for (const DefinitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing does not throw on a bad type. It keeps the error in the definition, and fill()
        // raises it later.
        const InputDefinition def = ParseInputDefinition(c.text);
        EXPECT_EQ(def.heading, c.heading);
        EXPECT_EQ(def.typeError.has_value(), c.typeError);
        // Declared outside the try block, so the rows that fill() placed before it threw can still
        // be compared below.
        InputGridModel m;
        bool raised = false;
        try {
            m.fill(def);
        } catch (const KivError& e) {
            raised = true;
            EXPECT_EQ(e.number(), 13);
        }
        EXPECT_EQ(raised, c.typeError);
        QStringList got;
        const QStringList rows = cells(m);
        for (int r = 0; r < rows.size(); ++r)
            got << m.row(r).label + u'=' + rows[r];
        // Compared in the error cases too: for "A,0,a", "B,x,b", "C,0,c" just row A may be there,
        // with nothing of B or C.
        EXPECT_EQ(got, c.rows);
    }
}

TEST(PromptInput, ItemsPastTenThousandAreIgnored)
{
    QString text = QStringLiteral("Many");
    // Makes five items more than the limit. arg() replaces each "%1" of the line, so label, value
    // and field carry the same number, and the last row kept tells which items were dropped.
    for (int i = 0; i < kMaxInputItems + 5; ++i)
        text += QStringLiteral("\r\nItem %1,0,value %1,F%1").arg(i);
    InputGridModel m;
    m.fill(ParseInputDefinition(text));
    ASSERT_EQ(m.rowCount(), kMaxInputItems);
    // Numbering starts at 0, so the last of 10000 rows is item 9999.
    EXPECT_EQ(m.row(kMaxInputItems - 1).shown, QStringLiteral("value 9999"));
}

TEST(PromptInput, ValuesFollowTheOperatorsChanges)
{
    InputGridModel m;
    m.fill(ParseInputDefinition(
        QStringLiteral("Head\r\nName,0,Bob,F1\r\nOK,1,On,F2\r\nColour,2,B\tA\tB\tC,F3\r\nSure,1,Maybe")));
    // One "label,value" pair a row, parted by CR LF with none at the end. A check row gives its
    // cell data as it stands, so "Maybe" comes back although the box shows checked.
    EXPECT_EQ(m.values(), QStringLiteral("Name,Bob\r\nOK,On\r\nColour,B\r\nSure,Maybe"));

    // Neither an index nor the -1 for no selection, so a call that failed to write the result
    // would be noticed.
    int selected = -2;
    // The first part, B, is the shown value and not a choice of its own. It is found at index 1 of
    // A, B, C.
    EXPECT_EQ(m.choices(2, &selected), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(selected, 1);

    // A state other than On or Off shows checked; the clicks give On, then Off.
    EXPECT_EQ(m.row(3).picture, QStringLiteral("CHECK_ON"));
    EXPECT_TRUE(m.toggleCheck(3));
    EXPECT_EQ(m.row(3).cellData, QStringLiteral("On"));
    EXPECT_EQ(m.row(3).picture, QStringLiteral("CHECK_ON"));
    EXPECT_TRUE(m.toggleCheck(3));
    EXPECT_EQ(m.row(3).cellData, QStringLiteral("Off"));
    EXPECT_EQ(m.row(3).picture, QStringLiteral("CHECK_OFF"));
    // Row 0 is a text row and row 9 does not exist; both are refused without an exception.
    EXPECT_FALSE(m.toggleCheck(0));
    EXPECT_FALSE(m.toggleCheck(9));

    // A comma would break the "label,value" form of values(), so each one becomes a space before
    // the ends are trimmed. "Smith, John" therefore has two spaces and "John , Jr" three; inner
    // runs are not shortened.
    EXPECT_EQ(m.setEditedText(0, QStringLiteral("  Smith, John , Jr ")), QStringLiteral("Smith  John   Jr"));
    m.setShownText(2, QStringLiteral("C"));
    // The text row's cell data keeps the initial value.
    EXPECT_EQ(m.row(0).cellData, QStringLiteral("Bob"));
    // Text and list rows report what they show, check rows their cell data. That is why Name gives
    // the edited text although its cell data is still "Bob".
    EXPECT_EQ(m.values(), QStringLiteral("Name,Smith  John   Jr\r\nOK,On\r\nColour,C\r\nSure,Off"));

    // A new form drops the old rows.
    m.fill(ParseInputDefinition(QStringLiteral("Empty")));
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.values(), QString());
}

TEST(PromptInput, ListChoicesAndTheirSelection)
{
    // The first tabbed part is the shown value and the rest are the choices. With "B\tA\tB\tC\tB"
    // the search ends at the last B, index 3. In "A\tA\t\tB" the empty part ends the list, so the
    // B behind it is not offered.
    const struct {
        const char* name;
        QString value;
        QStringList choices;
        int selected;
    } cases[] = {
        {"the last equal entry", QStringLiteral("B\tA\tB\tC\tB"), {"A", "B", "C", "B"}, 3},
        {"a shown value among none of them", QStringLiteral("Z\tA\tB"), {"A", "B"}, -1},
        {"an empty part ends the choices", QStringLiteral("A\tA\t\tB"), {"A"}, 0},
        {"no choices", QStringLiteral("A"), {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputGridModel m;
        // The value is the third field of a single type 2 line, so the list is in row 0.
        m.fill(ParseInputDefinition(QStringLiteral("H\r\nL,2,") + c.value));
        int selected = -2;
        EXPECT_EQ(m.choices(0, &selected), c.choices);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST(TransientClock, ColoursAndCaptionFollowTheElapsedTime)
{
    TransientClock clock;
    // Minimum 5 s, total 10 s. The pairs come in the order start, total, minimum, and the start
    // has no label here.
    clock.setUp(5, 10);
    ASSERT_EQ(clock.valuePairs().size(), 3);
    EXPECT_EQ(clock.valuePairs()[0].label, QString());
    EXPECT_EQ(clock.valuePairs()[1].label, QStringLiteral("00:00:10.0000"));
    EXPECT_EQ(clock.valuePairs()[2].label, QStringLiteral("00:00:05.0000"));
    // The cases run in order on one clock. Reaching the minimum exactly, at 5.0, already counts as
    // yellow. At 12 s the time is past the total: the caption stays at 10 s and Stop is pressed,
    // since a minimum was given.
    const struct {
        double elapsed;
        int pointer;
        int fill;
        TransientClock::Press press;
        const char* caption;
    } steps[] = {
        {0, TransientClock::kRed, TransientClock::kRed, TransientClock::Press::None, "00:00:00.0000"},
        {4.9, TransientClock::kRed, TransientClock::kRed, TransientClock::Press::None, "00:00:04.9000"},
        {5.0, TransientClock::kYellow, 0, TransientClock::Press::None, "00:00:05.0000"},
        {12, TransientClock::kYellow, 0, TransientClock::Press::Stop, "00:00:10.0000"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.elapsed);
        EXPECT_EQ(clock.update(s.elapsed), s.press);
        EXPECT_EQ(clock.pointerColor(), s.pointer);
        EXPECT_EQ(clock.fillColor(), s.fill);
        // Pass may be pressed just while the pointer is yellow, so button and colour must change
        // at the same moment.
        EXPECT_EQ(clock.passEnabled(), s.pointer == TransientClock::kYellow);
        EXPECT_EQ(clock.caption(), QStringLiteral("Transient Time (HH:MM:SS) = ") + QString::fromLatin1(s.caption));
    }

    // Without a minimum: label "0", yellow from the start, Pass at the end.
    clock.setUp(-1, 10);
    // The same clock is set up again after it ran to its end, so setUp() has to replace the pairs
    // and the state, not add to them. Two pairs remain because there is no minimum to mark.
    EXPECT_EQ(clock.valuePairs().size(), 2);
    EXPECT_EQ(clock.valuePairs()[0].label, QStringLiteral("0"));
    EXPECT_TRUE(clock.passEnabled());
    EXPECT_EQ(clock.update(10), TransientClock::Press::Pass);

    // A total of 0 or less has no end: the pointer moves on, nothing is
    // pressed, Pass follows the minimum; a negative total reads Infinite.
    clock.setUp(5, -1);
    EXPECT_EQ(clock.valuePairs()[1].label, QStringLiteral("Infinite"));
    EXPECT_EQ(clock.update(3), TransientClock::Press::None);
    EXPECT_FALSE(clock.passEnabled());
    EXPECT_EQ(clock.update(600), TransientClock::Press::None);
    // With no total there is nothing to hold the value at, so the full 600 s is kept. Compare the
    // 12 s above, which were cut to 10.
    EXPECT_EQ(clock.value(), 600);
    EXPECT_TRUE(clock.passEnabled());
    clock.setUp(-1, 0);
    // Elapsed time equals the total here, both 0. Had 0 been taken as a real end, this first
    // update would press a button at once.
    EXPECT_EQ(clock.update(0), TransientClock::Press::None);
}

TEST(PromptEvents, RecordsAndTheirCollection)
{
    // The number goes in where the underscore was: "Button_Click" with 3 gives "Button(3).Click".
    // A third argument is added after a comma.
    EXPECT_EQ(PromptEvents::record(QStringLiteral("Button_Click"), 3), QStringLiteral("Button(3).Click"));
    EXPECT_EQ(PromptEvents::record(QStringLiteral("List_KeyPress"), 2, QStringLiteral("65")),
              QStringLiteral("List(2).KeyPress,65"));
    EXPECT_EQ(PromptEvents::record(QStringLiteral("SButton_ValueChanged"), 1, QStringLiteral("0")),
              QStringLiteral("SButton(1).ValueChanged,0"));

    // Each element has its own queue of records. The form's queue starts with one record; the
    // others are filled through queue(), which keeps a repeated event as a second record.
    QString a, b, hidden, form = QStringLiteral("Form.Resize");
    PromptEvents::queue(a, QStringLiteral("Button(1).Click"));
    PromptEvents::queue(a, QStringLiteral("Button(1).Click"));
    PromptEvents::queue(hidden, QStringLiteral("Text(1).GotFocus"));
    PromptEvents::queue(b, QStringLiteral("Text(2).KeyPress,97"));
    // Two control arrays, the second with two elements. The one whose second flag is false must
    // add nothing to the result.
    const QList<QList<PromptEvents::Element>> arrays{{{true, true, &a}},
                                                     {{true, false, &hidden}, {true, true, &b}}};
    // Records come out array by array and element by element, with the form's record last,
    // whatever the order in which they were queued: the hidden element's event came before b's.
    EXPECT_EQ(PromptEvents::collect(arrays, form),
              QStringLiteral("Button(1).Click\r\nButton(1).Click\r\nText(2).KeyPress,97\r\nForm.Resize"));
    // The skipped element's queue is emptied as well. Otherwise its old event would turn up once
    // the element takes part again.
    EXPECT_TRUE(hidden.isEmpty());
    // Collecting empties the queues through the pointers, and the form's too, so no event is
    // reported twice.
    EXPECT_EQ(PromptEvents::collect(arrays, form), QString());
}

TEST(PromptStatusBar, MessagePanelsAndRelayedIndicators)
{
    PromptStatusBar bar;
    const QStringList indicators{"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG"};
    // Lists the visible panels in the bar's own order, so the comparisons below check the order as
    // well as the choice.
    const auto shown = [&bar] {
        QStringList out;
        for (StatusPanel* p : bar.panels())
            if (p->panelVisible())
                out << p->key();
        return out;
    };
    EXPECT_EQ(shown(), indicators);
    // An empty message with none showing must leave the indicators as they are.
    bar.StatusMessage(QString());
    EXPECT_EQ(shown(), indicators);

    // Set to something other than 0 first; without that, the reset by the message could not be
    // seen.
    bar.progressBar()->setValue(40);
    bar.StatusMessage(QStringLiteral("Step 1"));
    EXPECT_EQ(shown(), (QStringList{"PROGRESS", "STATUS"}));
    EXPECT_EQ(bar.panel(QStringLiteral("STATUS"))->panelText(), QStringLiteral("Step 1"));
    EXPECT_FALSE(bar.progressBar()->isHidden());
    EXPECT_EQ(bar.progressBar()->value(), 0);
    // The second message arrives while the first still shows, and it must start the progress from
    // 0 again too.
    bar.progressBar()->setValue(70);
    bar.StatusMessage(QStringLiteral("Step 2"));
    EXPECT_EQ(bar.panel(QStringLiteral("STATUS"))->panelText(), QStringLiteral("Step 2"));
    EXPECT_EQ(bar.progressBar()->value(), 0);

    // A relayed ERR while the message shows: it shows again with that look.
    KeyedStatusBar source;
    // The source is a separate bar, and its panel is matched to the prompt's own by key. Each
    // property gets a value of its own, so one that is not carried over shows up below.
    StatusPanel* err = source.addPanel(QStringLiteral("ERR"), QStringLiteral("Error: overload"));
    err->setPicture(QStringLiteral("ERR"));
    err->setBevel(StatusPanel::Bevel::Raised);
    err->setPanelEnabled(true);
    err->setTag(QStringLiteral("7"));
    bar.StatusEvent(*err);
    // The relayed look is stored at once, but the panel stays hidden as long as the message has
    // the bar.
    EXPECT_FALSE(bar.panel(QStringLiteral("ERR"))->panelVisible());
    bar.StatusMessage(QString());
    EXPECT_EQ(shown(), indicators);
    StatusPanel* mine = bar.panel(QStringLiteral("ERR"));
    EXPECT_EQ(mine->picture(), QStringLiteral("ERR"));
    EXPECT_EQ(mine->bevel(), StatusPanel::Bevel::Raised);
    EXPECT_TRUE(mine->panelEnabled());
    // The tool tip is the one passed to addPanel() on the source bar.
    EXPECT_EQ(mine->toolTip(), QStringLiteral("Error: overload"));
    EXPECT_EQ(mine->tag(), QStringLiteral("7"));
    EXPECT_TRUE(bar.progressBar()->isHidden());

    // A key the bar lacks is an error for the relaying window.
    StatusPanel* odd = source.addPanel(QStringLiteral("CRC"));
    EXPECT_THROW(bar.StatusEvent(*odd), KivError);
}

} // namespace
