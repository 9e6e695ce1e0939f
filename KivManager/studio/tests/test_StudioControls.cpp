// The live panel's frequency, form, coupling, waveform and setup option
// controls against the demo controller: an accepted change is what the
// controller holds afterwards, a refused one sends nothing at all.
#include "MarkerSlider.h"
#include "ScriptedDialogService.h"
#include "StudioAdjust.h"
#include "StudioTestSupport.h"
#include "ToggleButton.h"
#include "KeyedStatusBar.h"
#include "clsKiv.h"
#include "frmViewEdit.h"
#include "SessionParts.h"
#include "TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <numbers>

// GoogleTest finds this overload by argument lookup when it prints a failed comparison, so a
// QString appears as quoted text and not as a dump of its elements. Being static, it serves this
// translation unit only.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {
// Fixture with a connected Studio on a simulated controller and a record of each text sent to it.
// The tests share one pattern: clear `sent`, act on the panel, judge `sent`, and only then ask the
// controller with held(), because held() empties the record.
class StudioControls : public StudioTest {
protected:
    // The settings are stored before open(), so the window finds them when it is created. A failed
    // ASSERT here is fatal in SetUp, and GoogleTest then skips the test body, so the tests may use
    // `s` without checking it.
    void SetUp() override
    {
        StudioTest::SetUp();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", simulationFile());
        s = open();
        ASSERT_TRUE(s);
        s->show();
        s->cmdConnect_Click();
        ASSERT_TRUE(s->engine().connected());
        // Hooked up only after the connect, so the connect's own traffic is not in `sent`. The
        // connection lives as long as `recording`, its context object.
        QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [this](const QString& t) { sent << t; });
    }
    // A field of program 0 as the controller holds it.
    QString held(const QString& field)
    {
        // Reads over the Studio's own link, so the answer is the controller's state and not what
        // the panel shows. The reply is a flat list of names and values separated by commas: in
        // "FORM,3,COUPL,0" the loop looks at entries 0 and 2 and returns the entry after the
        // match, "3" for FORM. A value that happens to equal a field name is never taken for one.
        SessionLink* kiv = s->engine().link();
        kiv->Wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
        const QStringList parts = kiv->Rd().trimmed().split(QLatin1Char(','));
        // The query just made was recorded too. Dropping it keeps later checks to the panel's own
        // traffic, but it also drops what came before, so a check on `sent` must come ahead of
        // this call.
        sent.clear();
        // The bound i + 1 leaves out a last name that has no value. A field that is not in the
        // reply gives a null string, which num() turns into 0.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            if (parts[i] == field)
                return parts[i + 1];
        return QString();
    }
    // Types into a live field and presses Enter.
    void type(int index, const QString& text)
    {
        // setText() makes no key event, so the field's key handler is called by hand first. Enter
        // then goes as a real event, through event filters and the field itself.
        QLineEdit* f = s->num[size_t(index)];
        s->num_KeyPress(index, 0);
        f->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the event can live on the stack, and the
        // change has been handled by the time type() ends.
        QCoreApplication::sendEvent(f, &enter);
    }
    // The tests that need a change to go out at once call this themselves. Those that test staging
    // leave the state as the window opens with it, or set Safe.
    void immediate() { s->mStaging.setExecutionState(StudioStaging::Immediate); }
    // Called from SetUp() and not from a constructor, so the override of a derived fixture is the
    // one used to choose the controller.
    virtual QString simulationFile() { return demoFile("KIV-74"); }

    // A QPointer turns null if the window is deleted, where a plain pointer would dangle.
    QPointer<frmKivStudio> s;
    QStringList sent;
    // Declared after `sent` and so destroyed before it: the connection is gone before the list its
    // handler appends to.
    QObject recording;
};

double num(const QString& t) { return t.trimmed().toDouble(); }
} // namespace

// The cases run one after another on the same window, so each starts from what the one before
// left. A change must differ from that state: a button that is already checked, for example, emits
// no signal and would send nothing.
TEST_F(StudioControls, InImmediateModeEachAcceptedChangeIsWhatTheControllerHolds)
{
    // `value` is in the controller's own units, not those of the field. A protection time typed as
    // 2.5 is expected as 25.
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* field;
        double value;
    };
    // The lists and buttons count from 0 and the controller from 1: item 2 of phase B's list is
    // waveform 3, and button 0 is form 1. A typed time of 0 is raised to the field's lowest value,
    // 0.1 s, which the controller holds as 1.
    const Case cases[] = {
        {"a preset frequency", [&] { s->optFreq[0]->setChecked(true); }, "FREQ", 50},
        {"a typed frequency", [&] { type(0, "55.5"); }, "FREQ", 55.5},
        {"the current limit", [&] { type(1, "12.5"); }, "CURR:LIM", 12.5},
        {"the protection level", [&] { type(2, "5"); }, "CURR:PROT:LEV", 5},
        {"the protection time, in tenths", [&] { type(3, "2.5"); }, "CURR:PROT:TOUT", 25},
        {"a protection time below 0.1 s", [&] { type(3, "0"); }, "CURR:PROT:TOUT", 1},
        {"the waveform of phase B", [&] { s->cboWave[1]->setCurrentIndex(2); }, "WAVEFORM2", 3},
        {"form one", [&] { s->optForm[0]->setChecked(true); }, "FORM", 1},
    };
    ScriptedDialogService dialogs;
    // With the output on, a form change asks before it switches the output off. This test expects
    // no message at all, so the output goes off first.
    s->engine().SetOutput(false);
    immediate();
    for (const Case& c : cases) {
        sent.clear();
        c.change();
        EXPECT_FALSE(sent.isEmpty()) << c.name;
        EXPECT_DOUBLE_EQ(num(held(QString::fromLatin1(c.field))), c.value) << c.name;
        // Nothing may stay staged in Immediate mode; a change left there would go out again with a
        // later EXECUTE.
        EXPECT_FALSE(s->mStaging.any()) << c.name;
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    // The panel shows what the controller holds.
    EXPECT_EQ(s->mKivForm, 1);
    // Form one shows phase A only. Row 2 of the table is phase B, so it must be hidden.
    EXPECT_TRUE(s->tblProgram->isRowHidden(2));
    EXPECT_EQ(s->num[3]->text(), QStringLiteral("0.1"));

    // A typed frequency beyond the slider's scale (the frequency limits) is
    // held to it, and that is what goes out.
    s->slider[0]->setRange(45, 65);
    // 44.99 lies just under the scale's lower end of 45, so the field is rewritten as 45.00 and
    // the controller gets 45. No message box comes up, unlike a preset button above the scale,
    // which is refused with a question.
    type(0, "44.99");
    EXPECT_EQ(s->num[0]->text(), QStringLiteral("45.00"));
    EXPECT_DOUBLE_EQ(num(held("FREQ")), 45);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST_F(StudioControls, ARefusedChangeSendsNothingAndShowsTheControllersValueAgain)
{
    // One refusal: `prepare` sets up the conflict on the panel, `change` triggers it, and
    // `shownAgain` tells whether the controls went back. An `answer` of 0 means that no reply is
    // scripted for the message.
    struct Case {
        const char* name;
        std::function<void()> prepare;  // on the panel only, nothing sent
        std::function<void()> change;
        int answer;                     // to the question, if one is asked
        const char* title;
        const char* field;              // what the controller must still hold
        std::function<bool()> shownAgain;
    };
    const QString tooHigh = QStringLiteral("200.000000");  // every demo waveform allows 150 V
    // Row 1, column 1 is phase A's voltage. Only the text of the cell is changed, so the
    // controller keeps its own voltage while the panel's checks meet 200 V, which is above the 150
    // V the waveforms allow.
    auto highPhaseA = [&] { s->tblProgram->item(1, 1)->setText(tooHigh); };
    // The expected controls are the demo's starting state: form 3, coupling 0, the first waveform,
    // 60 Hz. The frequency case picks button 2, the 400 Hz preset, against a scale narrowed to 45
    // to 65, and answers No to the question.
    const Case cases[] = {
        {"form, a phase above its waveform", highPhaseA, [&] { s->optForm[0]->setChecked(true); }, 0,
         "Excessive Voltage for Selected Form", "FORM", [&] { return s->optForm[2]->isChecked() && s->mKivForm == 3; }},
        // The coupling goes back to the one the controller has, and with it
        // the coupling later maximum-voltage checks use.
        {"coupling, a phase above its waveform", highPhaseA, [&] { s->optCoupling[1]->setChecked(true); }, 0,
         "Excessive Voltage for Selected Coupling", "COUPL",
         [&] { return s->optCoupling[0]->isChecked() && s->mCoupling == 0; }},
        {"waveform, a phase above its maximum", highPhaseA, [&] { s->cboWave[0]->setCurrentIndex(1); }, 0,
         "Excessive Voltage for Selected Waveform", "WAVEFORM1",
         [&] { return s->cboWave[0]->currentIndex() == 0 && s->cboWave[1]->currentIndex() == 0; }},
        {"frequency above the limits", [&] { s->slider[0]->setRange(45, 65); },
         [&] { s->optFreq[2]->setChecked(true); }, vbNo, "Frequency Outside Limits", "FREQ",
         [&] { return s->optFreq[1]->isChecked() && s->Frequency().toDouble() == 60; }},
        {"a negative protection level", [] {}, [&] { type(2, "-1"); }, 0, "Data Entry Error", "CURR:PROT:LEV",
         [&] { return s->num[2]->text() == QStringLiteral("20.000"); }},
        {"letters for the current limit", [] {}, [&] { type(1, "abc"); }, 0, "Data Entry Error", "CURR:LIM",
         [&] { return s->num[1]->text() == QStringLiteral("20.000"); }},
        {"letters for the protection time", [] {}, [&] { type(3, "x"); }, 0, "Data Entry Error", "CURR:PROT:TOUT",
         [&] { return s->num[3]->text() == QStringLiteral("1.0"); }},
    };
    s->engine().SetOutput(false);
    for (const Case& c : cases) {
        // A new service for each case, so the count of message boxes starts from zero and exactly
        // one can be asked for.
        ScriptedDialogService dialogs;
        immediate();
        // Puts the panel back to the controller's values, so that a cell or a slider scale altered
        // by the case before does not decide this one.
        s->RefreshControls(0);
        // Read before `prepare` and compared as text at the end, so even a rewrite of the same
        // number in another format would show up.
        const QString before = held(QString::fromLatin1(c.field));
        c.prepare();
        if (c.answer)
            dialogs.answerMsgBox(c.answer);
        // `prepare` comes before this line, so what is judged is the refused change alone.
        sent.clear();
        c.change();
        EXPECT_TRUE(sent.isEmpty()) << c.name << ": " << qPrintable(sent.join(" | "));
        const auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].title, QString::fromLatin1(c.title)) << c.name;
        // The controls must go back as well as the controller stay as it was. A button left on the
        // refused choice would show a state the controller does not have, and choosing it again
        // would emit nothing.
        EXPECT_TRUE(c.shownAgain()) << c.name;
        EXPECT_EQ(held(QString::fromLatin1(c.field)), before) << c.name;
        EXPECT_FALSE(s->mStaging.any()) << c.name;
    }
}

// Follows a value outside its range through both modes. Unlike letters, such a number is not
// refused: the nearest end of the range is used, and a note in the status bar says so. The keys
// are typed one by one here, so the field's real key handling takes part.
TEST_F(StudioControls, AFieldThatHoldsAValueToItsRangeSaysSoInTheStatusBar)
{
    // Typed with the keys and left with Enter; in Immediate mode each value
    // goes out at once, so what the controller holds is the held value.
    struct Case {
        const char* name;
        int field;
        const char* typed;
        const char* key;        // what the controller holds afterwards
        // In the controller's units again: the note speaks of 0.1 s where the controller holds 1.
        double held;
        const char* note;       // what the status bar says, "" nothing
    };
    // The extreme inputs check that a number is compared as a double before it is narrowed: 1e23
    // and -1e308 must land on 20 and 0, not overflow into something else. Cases without a note
    // follow cases with one, so they also show that an old note disappears.
    const Case cases[] = {
        {"a current limit above the scale", 1, "1e23", "CURR:LIM", 20,
         "Current Limit: 1E+23 held to 20 (from 0 to 20)."},
        {"a current limit far below it", 1, "-1e308", "CURR:LIM", 0,
         "Current Limit: -1E+308 held to 0 (from 0 to 20)."},
        {"a current limit inside it", 1, "12.5", "CURR:LIM", 12.5, ""},
        {"a frequency below the limits", 0, "44.99", "FREQ", 45,
         "Frequency: 44.99 held to 45 (from 45 to 65)."},
        {"a protection level beyond any controller", 2, "1e308", "CURR:PROT:LEV", 1e6,
         "Protection Level: 1E+308 held to 1000000 (from 0 to 1000000)."},
        {"a protection time below 0.1 s", 3, "0", "CURR:PROT:TOUT", 1,
         "Protection Time: 0 held to 0.1 (from 0.1 to 6553.5)."},
        {"a protection time inside its range", 3, "2", "CURR:PROT:TOUT", 20, ""},
    };
    ScriptedDialogService dialogs;
    s->engine().SetOutput(false);
    immediate();
    StatusPanel* status = s->staStatus->panel(QStringLiteral("STATUS"));
    for (const Case& c : cases) {
        // The scales as the test wants them (a refresh sets them again).
        s->slider[0]->setRange(45, 65);
        s->slider[1]->setRange(0, 20);
        sent.clear();
        QLineEdit* f = s->num[size_t(c.field)];
        // Ctrl+A selects the present text, so the first key typed replaces it and the rest append.
        // Without it the digits would be added to the old value.
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f, QString::fromLatin1(c.typed));
        QTest::keyClick(f, Qt::Key_Return);
        EXPECT_FALSE(sent.isEmpty()) << c.name;
        EXPECT_DOUBLE_EQ(num(held(QString::fromLatin1(c.key))), c.held) << c.name;
        // An empty string in the table means that no note is expected, and then the panel itself
        // must be hidden, not just blank.
        if (*c.note) {
            EXPECT_TRUE(status->panelVisible()) << c.name;
            EXPECT_EQ(status->panelText(), QString::fromLatin1(c.note)) << c.name;
        } else {
            EXPECT_FALSE(status->panelVisible()) << c.name << ": " << qPrintable(status->panelText());
        }
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");

    // No number at all is refused with a message; nothing goes out.
    for (const char* typed : {"inf", "nan", ""}) {
        // A service of its own for each input, so that the one refusal expected can be counted
        // without those before it.
        ScriptedDialogService refusals;
        sent.clear();
        QLineEdit* f = s->num[1];
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        // Needed for the empty input: with no keys to type, the selected text would stay in the
        // field and Enter would confirm the old value.
        QTest::keyClick(f, Qt::Key_Delete);
        QTest::keyClicks(f, QString::fromLatin1(typed));
        QTest::keyClick(f, Qt::Key_Return);
        EXPECT_TRUE(sent.isEmpty()) << typed << ": " << qPrintable(sent.join(" | "));
        ASSERT_EQ(refusals.prompts("msgbox").size(), 1u) << typed;
        EXPECT_EQ(refusals.prompts("msgbox")[0].title, QStringLiteral("Data Entry Error")) << typed;
        // 12.5 is the last current limit the table above had accepted. Both the field and the
        // controller must still have it after the refusal.
        EXPECT_DOUBLE_EQ(num(f->text()), 12.5) << typed;
        EXPECT_DOUBLE_EQ(num(held("CURR:LIM")), 12.5) << typed;
    }

    // In Safe mode the note comes at once and the held value waits for EXECUTE.
    // Here the scale is the controller's own.
    s->mStaging.setExecutionState(StudioStaging::Safe);
    s->RefreshControls(0);
    const double top = s->slider[1]->maximum();
    // The rest of the test types 99 and expects it to be held down, which needs a scale that ends
    // above 0 and below 99. These stop the test if the demo's scale ever changes.
    ASSERT_GT(top, 0);
    ASSERT_LT(top, 99);
    sent.clear();
    QTest::keyClick(s->num[1], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(s->num[1], QStringLiteral("99"));
    QTest::keyClick(s->num[1], Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(status->panelVisible());
    // Takes the limit out of the note's own text. Split at the blanks, "Current Limit: 99 held to
    // 20 (from 0 to 20)." has "20" as part 5, counted from 0. The next check puts it back in both
    // places, so the two numbers in the note must agree.
    const QString end = status->panelText().section(QLatin1Char(' '), 5, 5);
    EXPECT_EQ(status->panelText(), QStringLiteral("Current Limit: 99 held to %1 (from 0 to %1).").arg(end))
        << status->panelText().toStdString();
    // The note may round the limit, so it is compared with the slider's maximum within 0.001 and
    // not exactly.
    EXPECT_NEAR(num(end), top, 0.001);
    EXPECT_EQ(status->toolTip(), status->panelText());
    EXPECT_DOUBLE_EQ(num(s->num[1]->text()), num(QString::number(top, 'f', 3)));
    // The staged value must be the held one and not the typed 99; what the controller has after
    // EXECUTE shows which it was.
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::CurrLimit));
    s->ExecuteClicked();
    EXPECT_NEAR(num(held("CURR:LIM")), top, 0.001);
}

// The demo starts in form three, button 2. The answer No must leave the buttons, the output and
// the controller as they were, and Yes must then carry out the same change.
TEST_F(StudioControls, WithTheOutputOnAFormChangeAsksAndNoKeepsEverything)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(true);
    immediate();
    dialogs.answerMsgBox(vbNo);
    sent.clear();
    s->optForm[0]->setChecked(true);
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, QStringLiteral("Disable Output"));
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text,
              QStringLiteral("Changing the Form will disable the output. Are you sure you want to do this?"));
    EXPECT_TRUE(s->optForm[2]->isChecked());
    EXPECT_TRUE(s->engine().frontPanel().output());
    // Reading the form also empties `sent`, so the second half starts with a clean record.
    EXPECT_EQ(held("FORM"), QStringLiteral("3"));

    // Yes: the output goes off, then the form is written.
    dialogs.answerMsgBox(vbYes);
    // This is a change again only because the refusal had put form three back. Had button 0 stayed
    // checked, setChecked() would emit nothing and no question would come.
    s->optForm[0]->setChecked(true);
    EXPECT_FALSE(s->engine().frontPanel().output());
    EXPECT_EQ(held("FORM"), QStringLiteral("1"));
}

// Does not call immediate(), so it relies on the window opening in Safe mode. Changes are staged
// and shown on the panel, and `sent` must stay empty until EXECUTE.
TEST_F(StudioControls, InSafeModeChangesWaitForExecuteAndEscapeRestoresAField)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(false);
    sent.clear();
    type(3, "12.5");
    EXPECT_EQ(s->num[3]->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::ProtTimeout));
    s->optForm[0]->setChecked(true);
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Form));
    // The panel already follows the staged form: phase B's row is hidden although the controller
    // still has form three.
    EXPECT_TRUE(s->tblProgram->isRowHidden(2));
    s->optFreq[0]->setChecked(true);
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Freq));
    // Typed and left with Escape: the last applied text, nothing staged.
    s->num_KeyPress(2, 0);
    s->num[2]->setText("7");
    // 27 is the character code of Escape.
    s->num_KeyPress(2, 27);
    EXPECT_EQ(s->num[2]->text(), QStringLiteral("20.000"));
    EXPECT_FALSE(s->mStaging.pending(StudioStaging::ProtLevel));
    // Enter on an unchanged field weighs it again: equal to the controller's, nothing staged.
    type(2, "20");
    // The comparison is by number and not by text: "20" equals the controller's 20.000, so there
    // is nothing to stage.
    EXPECT_FALSE(s->mStaging.pending(StudioStaging::ProtLevel));
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // One EXECUTE sends all three staged changes. The protection time is converted on the way out:
    // 12.5 s becomes 125 tenths.
    s->ExecuteClicked();
    EXPECT_EQ(held("FORM"), QStringLiteral("1"));
    EXPECT_EQ(held("CURR:PROT:TOUT"), QStringLiteral("125"));
    EXPECT_DOUBLE_EQ(num(held("FREQ")), 50);
    EXPECT_FALSE(s->mStaging.any());
}

// Form one hides phases B and C, so their voltages can be out of range unseen. Going to form three
// brings them back, and the Studio must correct them and let the user look before anything is
// written, even in Immediate mode.
TEST_F(StudioControls, TheSwitchToFormThreeCorrectsTheHiddenPhasesForReview)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(false);
    // Form 1 with phase B's voltage above the voltage limit.
    s->mFrmKiv->ProgDefField(0, "FORM,1,VOLT2", "140.000000", QString());
    s->mFrmKiv->DeleteSelectedProgram(true);
    s->RefreshControls(0);
    ASSERT_EQ(s->mKivForm, 1);
    ASSERT_TRUE(s->adjustPanel());
    // The limit is lowered to 130 only after the 140 V has been written, which makes the stored
    // voltage of the hidden phase too high.
    s->adjustPanel()->SetupChanged("Volt Lim Max", "130");
    immediate();
    sent.clear();
    s->optForm[2]->setChecked(true);
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Voltage Changed"));
    EXPECT_TRUE(boxes[0].text.contains(
        "1) The voltage of Phase B (140.000000) was above Volt Lim Max and was reset to 130.000000.\r\n"));
    // The box only informs, so no answer has to be scripted for it.
    EXPECT_EQ(boxes[0].style, vbOKOnly | vbInformation);
    // The review state: rows B and C shown, the corrections and the form staged.
    EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Review);
    EXPECT_EQ(s->tblProgram->item(1, 0)->text(), QStringLiteral("A"));
    EXPECT_FALSE(s->tblProgram->isRowHidden(2));
    EXPECT_FALSE(s->tblProgram->isRowHidden(3));
    EXPECT_EQ(s->tblProgram->item(2, 1)->text(), QStringLiteral("130.000000"));
    // Volt1 is the staging entry of phase A, and the phases follow one another, so Volt1 + 1 is
    // phase B.
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Volt1 + 1));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Form));

    // EXECUTE accepts them; the controller holds the reviewed values.
    s->ExecuteClicked();
    EXPECT_EQ(held("FORM"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(num(held("VOLT2")), 130);
    // The review is a passing state: after EXECUTE the window returns to Immediate, the mode it
    // was in before the form change.
    EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Immediate);
}

// CheckWaveRms() returns true when the waveform must be refused. It tests the given samples as a
// replacement for the numbered waveform, against the voltages of the phases that use it.
TEST_F(StudioControls, CheckWaveRmsRefusesAWaveformThatCannotCarryAProgrammedVoltage)
{
    ScriptedDialogService dialogs;
    std::vector<float> flat(1024, 0.0f), sine(1024);
    // One full period over 1024 points. Dividing by 1024 and not 1023 leaves out the end point,
    // which would repeat the first sample when the waveform is played in a loop.
    for (int i = 0; i < 1024; ++i)
        sine[size_t(i)] = 100.0f * float(std::sin(2 * std::numbers::pi * i / 1024.0));
    sent.clear();
    // Every phase of the demo's P0 plays waveform 1 at 120 V.
    EXPECT_TRUE(s->CheckWaveRms(1, flat, "import"));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text,
              QStringLiteral("The voltage currently programed for Phase A exceeds the maximum voltage allowed (0 Volts) "
                             "for the Form, Coupling and Waveform you are attempting to import."));
    // The same flat samples pass as waveform 2, because no phase plays that one. The sine passes
    // as waveform 1, so it is the shape that decides and not the number.
    EXPECT_FALSE(s->CheckWaveRms(2, flat, "import"));
    EXPECT_FALSE(s->CheckWaveRms(1, sine, "save"));
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(sent.filter(":PROG:DEF ").isEmpty());
    // The library knows each waveform's shape: the lists carry its items and
    // the checks their maxima.
    EXPECT_GE(s->cboWave[0]->count(), 2);
    EXPECT_EQ(s->cboWave[0]->itemData(1).toString(), QStringLiteral("WF2"));
    // value_or(-1) turns an unknown maximum into a number that cannot match, so a missing value
    // fails the check without being dereferenced.
    EXPECT_FLOAT_EQ(s->KivMaxWaveformVrms(1).value_or(-1), 150.0f);
}

TEST_F(StudioControls, AnImpedanceChangeNeedsTheOutputOffOnlyOutsideTheSmallFamily)
{
    // The demo is a KIV-74: with the output on, switching the impedance asks first.
    ScriptedDialogService dialogs;
    s->engine().SetOutput(true);
    immediate();
    // The starting state is read and not assumed, and the test works with its opposite, so it
    // holds whichever way the demo is set.
    const bool state = s->ckb[1]->isChecked();
    dialogs.answerMsgBox(vbNo);
    sent.clear();
    s->ckb[1]->setChecked(!state);
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, QStringLiteral("Disable Output"));
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text,
              QStringLiteral("Changing the Output Impedance will disable the output. Are you sure you want to do this?"));
    EXPECT_EQ(s->ckb[1]->isChecked(), state);
    EXPECT_TRUE(s->engine().frontPanel().output());

    // Yes: the output goes off and the impedance state is written.
    dialogs.answerMsgBox(vbYes);
    // The box had gone back to `state` after No, so this is a change once more and asks a second
    // time.
    s->ckb[1]->setChecked(!state);
    EXPECT_FALSE(s->engine().frontPanel().output());
    EXPECT_FALSE(sent.filter(":IMPED:STAT").isEmpty()) << qPrintable(sent.join(" | "));

    // In Safe mode nothing is asked: the change waits for EXECUTE.
    s->mStaging.setExecutionState(StudioStaging::Safe);
    // The Yes above switched the output off. It is turned on again, because only then does the
    // absence of a question in Safe mode prove anything.
    s->engine().SetOutput(true);
    sent.clear();
    s->ckb[1]->setChecked(state);
    // Still the two questions from Immediate mode: the count runs over the whole test.
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::ProgZoState));
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
}

// ---------------------------------------------------------------- frequency span

namespace {
// The KIV-7 demo (spans 150, 300, 600 and 1200 Hz) with frequency limits up
// to 1500 Hz, so that a frequency can lie above every span.
class StudioSpans : public StudioControls {
protected:
    // The limits are raised to 1500 Hz while the largest span stays at 1200, so 1300 Hz passes the
    // limit check and fails only for want of a span. The starting span becomes 600, which is one
    // of the four in the list. The edited text goes to a file in a fresh folder, and the demo's
    // source is left alone.
    QString simulationFile() override
    {
        QString text = DemoControllers::source(QStringLiteral("KIV-7"));
        text.replace(QStringLiteral("Freq Lim Range = 15,1200"), QStringLiteral("Freq Lim Range = 15,1500"));
        text.replace(QStringLiteral("Freq Lim Max = 500"), QStringLiteral("Freq Lim Max = 1500"));
        text.replace(QStringLiteral("Freq Span = 500"), QStringLiteral("Freq Span = 600"));
        return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("sim")) + QStringLiteral("/KIV-7.mdb"));
    }
    // Like held(), but for a query whose whole reply is the value. It empties `sent` as well, so
    // the same order of checks applies.
    QString heldSetup(const QString& query)
    {
        SessionLink* kiv = s->engine().link();
        kiv->Wr(query);
        const QString r = kiv->Rd().trimmed();
        sent.clear();
        return r;
    }
    QString heldSpan() { return heldSetup(QStringLiteral(":FREQ:SPAN?")); }
    double heldFrequency() { return num(held("FREQ")); }
    // Where the first text sent that holds what is, -1 when none.
    int sentAt(const char* what) const
    {
        // The index is also the order of sending, so two results can be compared to see which
        // command went first.
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (sent[i].contains(QLatin1String(what)))
                return int(i);
        return -1;
    }
    void frequency(const QString& text)
    {
        // The presets have buttons of their own and other values are typed, so both ways of entry
        // are covered. Asking for a preset whose button is already checked does nothing; callers
        // have to come from another frequency.
        if (text == QLatin1String("50") || text == QLatin1String("60") || text == QLatin1String("400"))
            s->optFreq[text == QLatin1String("50") ? 0 : text == QLatin1String("60") ? 1 : 2]->setChecked(true);
        else
            type(0, text);
    }
};
} // namespace

TEST_F(StudioSpans, TheSpanListIsTheEnginesAndFollowsTheFrequency)
{
    // A reference to the engine's own values, so the checks inside the loop see each change
    // without fetching them again. Entry 2 is the frequency span.
    const SetupValues& engine = s->engine().setup();
    ASSERT_EQ(engine.items(2).size(), 4);
    const QStringList spans{"150", "300", "600", "1200"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(engine.items(2).value(i), spans[i]);
        EXPECT_EQ(s->cbo[0]->itemText(i), spans[i]);
    }
    EXPECT_EQ(s->cbo[0]->count(), 4);
    EXPECT_EQ(engine.currentText(2), QStringLiteral("600"));
    EXPECT_EQ(s->cbo[0]->currentIndex(), engine.current(2));
    EXPECT_FALSE(s->cbo[0]->isHidden());
    EXPECT_EQ(heldSpan(), QStringLiteral("600"));

    // `order` tells how the span and the frequency must be sent relative to each other. The span
    // may at no moment be lower than the frequency, so raising and lowering need opposite orders.
    struct Step {
        const char* frequency;
        bool autoSpan;
        const char* span;   // what the controller and both lists hold after
        int order;          // 0 span unchanged, 1 span sent first, -1 frequency sent first
    };
    // Each step starts from the one before. From 400 Hz in span 600, going to 60 Hz with Auto Span
    // picks 150; sending 150 first would put the span below the 400 Hz still playing. Back to 400
    // Hz, 300 is too small and 600 is the next, and it must be there before the frequency arrives.
    const Step steps[] = {
        {"50", false, "600", 0},    // a smaller span would do: the larger one stays
        {"400", false, "600", 0},   // within the present span
        {"60", true, "150", -1},    // Auto Span lowers it, below 400 Hz: the frequency goes first
        {"400", false, "600", 1},   // above the present span: the span goes first
        {"600", false, "600", 0},   // a span equal to the frequency holds it
        {"1000", false, "1200", 1},
        {"300", true, "300", -1},
    };
    ScriptedDialogService dialogs;
    s->engine().SetOutput(false);
    immediate();
    for (const Step& step : steps) {
        const std::string name = std::string(step.frequency) + (step.autoSpan ? " Hz, Auto Span" : " Hz");
        s->ckbAutoSpan->setChecked(step.autoSpan);
        sent.clear();
        frequency(QString::fromLatin1(step.frequency));
        // Both positions are taken before heldSpan() and heldFrequency() below, which empty the
        // record.
        const int span = sentAt(":FREQ:SPAN,"), freq = sentAt(":SOUR:FREQ ");
        EXPECT_GE(freq, 0) << name;
        // A span that was not sent has position -1 and counts as not being ahead of the frequency.
        // For the order -1 it is therefore the held span, checked next, that shows it went out at
        // all.
        if (step.order == 0)
            EXPECT_EQ(span, -1) << name << ": " << qPrintable(sent.join(" | "));
        else
            EXPECT_EQ(step.order > 0, span >= 0 && span < freq) << name << ": " << qPrintable(sent.join(" | "));
        EXPECT_EQ(heldSpan(), QString::fromLatin1(step.span)) << name;
        EXPECT_DOUBLE_EQ(heldFrequency(), QString::fromLatin1(step.frequency).toDouble()) << name;
        EXPECT_EQ(engine.currentText(2), QString::fromLatin1(step.span)) << name;
        EXPECT_EQ(s->cbo[0]->currentText(), QString::fromLatin1(step.span)) << name;
        EXPECT_DOUBLE_EQ(s->Frequency().toDouble(), QString::fromLatin1(step.frequency).toDouble()) << name;
        EXPECT_FALSE(s->mStaging.any()) << name;
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
}

// Two refusals in both modes: a frequency that no span can carry, and a span too low for the
// present frequency. In Safe mode the refusal has to come when the value is entered, not at
// EXECUTE, so nothing may be staged.
TEST_F(StudioSpans, AFrequencyAboveEverySpanOrASpanBelowTheFrequencyIsRefused)
{
    s->engine().SetOutput(false);
    immediate();
    s->ckbAutoSpan->setChecked(false);
    {
        ScriptedDialogService dialogs;
        // Brings the controller to 400 Hz in span 600 first. The dialog service of this block ends
        // with it, so the loop's own services start without any boxes.
        frequency("400");
        ASSERT_EQ(heldSpan(), QStringLiteral("600"));
        ASSERT_TRUE(dialogs.prompts("msgbox").empty());
    }
    for (int mode : {StudioStaging::Immediate, StudioStaging::Safe}) {
        const char* name = mode == StudioStaging::Safe ? "Safe" : "Immediate";
        s->mStaging.setExecutionState(mode);
        // A frequency within the limits but above the largest span.
        ScriptedDialogService dialogs;
        sent.clear();
        type(0, "1300");
        EXPECT_TRUE(sent.isEmpty()) << name << ": " << qPrintable(sent.join(" | "));
        auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_EQ(boxes[0].title, QStringLiteral("Frequency Outside Limits"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("The frequency you selected (1300Hz) is above every frequency span of "
                                                "the power source (the largest is 1200Hz)."));
        EXPECT_FALSE(s->mStaging.any()) << name;
        EXPECT_EQ(s->Frequency().toDouble(), 400) << name;
        EXPECT_TRUE(s->optFreq[2]->isChecked()) << name;
        EXPECT_EQ(s->cbo[0]->currentText(), QStringLiteral("600")) << name;

        // A span below the present frequency.
        sent.clear();
        // Item 1 is the 300 Hz span, below the present 400 Hz. The refusal must put the list back
        // to 600, or the same selection in the second mode would be no change and ask nothing.
        s->cbo[0]->setCurrentIndex(1);
        EXPECT_TRUE(sent.isEmpty()) << name << ": " << qPrintable(sent.join(" | "));
        // Fetched again because `boxes` is a copy; the new message is the second one of this mode.
        boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), 2u) << name;
        EXPECT_EQ(boxes[1].title, QStringLiteral("Can't Lower Frequency Span"));
        EXPECT_EQ(boxes[1].text, QStringLiteral("The frequency span you selected (300Hz ) is too low for the current "
                                                "output frequency (400.000000Hz).")) << qPrintable(boxes[1].text);
        EXPECT_EQ(s->cbo[0]->currentText(), QStringLiteral("600")) << name;
        EXPECT_FALSE(s->mStaging.any()) << name;
        EXPECT_EQ(heldSpan(), QStringLiteral("600")) << name;
        EXPECT_DOUBLE_EQ(heldFrequency(), 400) << name;
    }
}

TEST_F(StudioSpans, WithTheOutputOnASpanChangeAsksAndCancelKeepsEverything)
{
    ScriptedDialogService dialogs;
    immediate();
    s->engine().SetOutput(false);
    // 400 Hz fits span 600, and the output is still off, so the starting point is reached without
    // a question.
    frequency("400");
    s->engine().SetOutput(true);
    ASSERT_TRUE(dialogs.prompts("msgbox").empty());
    dialogs.answerMsgBox(vbCancel);
    sent.clear();
    // 1000 Hz needs the 1200 span, and it is the change of span, not of the frequency, that
    // requires the output off. Cancel must drop both: a frequency sent alone would exceed the
    // span.
    frequency("1000");
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Disable Output"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("The Output must be disabled in order to change the frequency span from "
                                            "600Hz to 1200Hz.\r\n\r\nOK to disable the output?"));
    EXPECT_TRUE(s->engine().frontPanel().output());
    EXPECT_EQ(s->Frequency().toDouble(), 400);
    EXPECT_EQ(s->cbo[0]->currentText(), QStringLiteral("600"));
    EXPECT_EQ(heldSpan(), QStringLiteral("600"));
    EXPECT_DOUBLE_EQ(heldFrequency(), 400);

    // OK: the output goes off, then the span and the frequency are written.
    dialogs.answerMsgBox(vbOK);
    frequency("1000");
    EXPECT_FALSE(s->engine().frontPanel().output());
    EXPECT_EQ(heldSpan(), QStringLiteral("1200"));
    EXPECT_DOUBLE_EQ(heldFrequency(), 1000);
}

// Covers both places where EXECUTE can send a span: ahead of the frequency when the span rises,
// and after it when the span falls. Auto Span is not touched here, and no mode is set, so the
// window's opening state applies.
TEST_F(StudioSpans, InSafeModeANewSpanAboveThePresentOneGoesAheadOfTheFrequency)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(false);
    sent.clear();
    frequency("1000");
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Freq));
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Span));
    EXPECT_EQ(s->cbo[0]->currentText(), QStringLiteral("1200"));
    s->ExecuteClicked();
    // One exchange carries the span ahead of the frequency; none sends it again.
    EXPECT_EQ(sent.filter(":FREQ:SPAN,").size(), 1) << qPrintable(sent.join(" | "));
    const int span = sentAt(":FREQ:SPAN,");
    ASSERT_GE(span, 0);
    // The two are in one text here, so their order is judged by position inside it. If the
    // frequency were missing, indexOf() would give -1 and the check would fail.
    EXPECT_LT(sent[span].indexOf(":FREQ:SPAN,"), sent[span].indexOf("FREQ 1000")) << qPrintable(sent[span]);
    EXPECT_EQ(heldSpan(), QStringLiteral("1200"));
    EXPECT_DOUBLE_EQ(heldFrequency(), 1000);
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");

    // A span staged while the frequency lies within the present one goes
    // after the program, in the control set.
    sent.clear();
    // Item 2 is the 600 span, too low for 1000 Hz, so it is refused and the list returns to 1200.
    // Once 400 Hz is staged the same choice is accepted: the check goes by the frequency on the
    // panel, not by the one the controller still has.
    s->cbo[0]->setCurrentIndex(2);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(dialogs.prompts("msgbox").size() == 1u && dialogs.prompts("msgbox")[0].title == "Can't Lower Frequency Span");
    frequency("400");
    s->cbo[0]->setCurrentIndex(2);
    EXPECT_TRUE(s->mStaging.pending(StudioStaging::Span));
    sent.clear();
    s->ExecuteClicked();
    // The controller is at 1000 Hz until the program is written, so the lower span has to come
    // later. The next line rules out that this passes merely because no frequency was sent.
    EXPECT_GT(sentAt(":FREQ:SPAN,"), sentAt(":SOUR:FREQ ")) << qPrintable(sent.join(" | "));
    EXPECT_GE(sentAt(":SOUR:FREQ "), 0) << qPrintable(sent.join(" | "));
    EXPECT_EQ(heldSpan(), QStringLiteral("600"));
    EXPECT_DOUBLE_EQ(heldFrequency(), 400);
}

// ---------------------------------------------------------------- test files

TEST_F(StudioControls, TheTestFilesMenuListsTheFilesAndAChoiceNeitherWritesNorHoldsUpClosing)
{
    // Whatever window a choice of the Duva Reridav button or menu leads to,
    // the menu lists the test files of the folder and its sub-folders, a
    // choice sends the controller nothing and shows no error, and the
    // windows behind it never hold up closing.
    const QString root = AppInfo::programPath(QStringLiteral("Duva Reridav"));
    // Emptied first, so that files left by an earlier run do not appear in the menu's list.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/Sub");
    for (const char* f : {"a.tsq", "Sub/b.tpl"}) {
        QFile file(root + "/" + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a test file");
    }
    // The loop at the end calls these two windows directly, so the test stops here if either does
    // not exist.
    ASSERT_TRUE(s->mOwned.testPlan && s->mOwned.testSequence);
    ScriptedDialogService dialogs;
    sent.clear();
    s->BuildTestManagerMenu();
    QStringList files;
    // The two fixed choices are tried along with one for each listed file; folders are entries of
    // the menu too, but are skipped below.
    std::vector<int> choices{24832, 24833};
    for (const StudioTestFileEntry& e : s->mTestFiles)
        if (!e.folder) {
            choices.push_back(e.id);
            files << QDir(root).relativeFilePath(e.path);
        }
    // The sort is by character code, where capitals come before small letters, hence "Sub/b.tpl"
    // ahead of "a.tsq". It also makes the check independent of the order in which the folder was
    // read.
    files.sort();
    EXPECT_EQ(files, QStringList({"Sub/b.tpl", "a.tsq"}));
    for (int id : choices)
        s->RunTestManagerChoice(id);
    for (const char* f : {"/Sub/b.tpl", "/a.tsq"}) {
        // The button asks for a file, so the answer is scripted before each click. Two "open"
        // prompts are expected in the end, one for each click; the menu choices above must not
        // have asked.
        dialogs.answerFile(root + f);
        s->tlbMain_ButtonClick(s->tlbButton(QStringLiteral("TEST_MANAGER")));
    }
    // Lets work that the choices posted to the event loop run before the results are judged.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.prompts("open").size(), 2u);
    for (const auto& p : dialogs.prompts("msgbox"))
        EXPECT_FALSE(p.title.startsWith(QStringLiteral("KIV Error"))) << qPrintable(p.text);
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    for (StudioOwnedWindow* w : {static_cast<StudioOwnedWindow*>(s->mOwned.testPlan.get()),
                                 static_cast<StudioOwnedWindow*>(s->mOwned.testSequence.get())}) {
        // The handler reports through the pointer: a window that wants to stay open would set
        // `cancel` to true.
        bool cancel = false;
        w->Form_QueryUnload(&cancel, -1);
        EXPECT_FALSE(cancel);
    }
    QDir(root).removeRecursively();
}

// The counterpart of the KIV-74 test above: on a KIV-7 the same switch is written at once, with
// the output still on.
TEST_F(StudioSpans, OnTheSmallFamilyAnImpedanceChangeAsksNothingAndLeavesTheOutputOn)
{
    ScriptedDialogService dialogs;
    s->engine().SetOutput(true);
    immediate();
    const bool state = s->ckb[1]->isChecked();
    sent.clear();
    s->ckb[1]->setChecked(!state);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    EXPECT_TRUE(s->engine().frontPanel().output());
    // Must precede the query below, which empties the record and would itself be a match for the
    // impedance command.
    EXPECT_FALSE(sent.filter(":IMPED:STAT").isEmpty()) << qPrintable(sent.join(" | "));
    EXPECT_EQ(heldSetup(QStringLiteral(":IMPED:STAT?")), state ? QStringLiteral("0") : QStringLiteral("1"));
    EXPECT_EQ(s->ckb[1]->isChecked(), !state);
}

// ---------------------------------------------------------------- limits not known

namespace {
// The KIV-7 demo with a controller that reports no frequency and no
// voltage limits: its limit queries answer with no number.
class StudioNoLimits : public StudioControls {
protected:
    void SetUp() override
    {
        // Created before the connect, so a message raised during it is caught and reported as a
        // failure with its text. The service ends with SetUp(), and the test makes its own.
        ScriptedDialogService connecting;
        StudioControls::SetUp();
        for (const auto& p : connecting.prompts("msgbox"))
            ADD_FAILURE() << "while connecting: " << p.title.toStdString() << ": " << p.text.toStdString();
    }
    QString simulationFile() override
    {
        QString text = DemoControllers::source(QStringLiteral("KIV-7"));
        for (const char* line : {"Freq Lim Min = 40", "Freq Lim Max = 500", "Volt Lim Min = 0", "Volt Lim Max = 300"}) {
            // "Freq Lim Min = 40" is cut at the equals sign and becomes "Freq Lim Min = none".
            // replace() does nothing when the text is not found, so the check before it is what
            // reveals a demo file whose lines have changed.
            const QString l = QString::fromLatin1(line);
            EXPECT_TRUE(text.contains(l)) << line;
            text.replace(l, l.section(QLatin1Char('='), 0, 0) + QStringLiteral("= none"));
        }
        return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("sim")) + QStringLiteral("/KIV-7.mdb"));
    }
    // Counts the sent texts that ask for a maximum limit. Frequency and voltage limits both match,
    // so the record is cleared before each of the two attempts.
    int limitReads() const
    {
        int n = 0;
        for (const QString& t : sent)
            n += t.contains(QLatin1String("LIM:MAX?")) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F(StudioNoLimits, AFrequencyOrVoltageIsRefusedWhileTheControllersLimitsStayUnknown)
{
    ScriptedDialogService dialogs;
    immediate();
    const double frequency = num(held("FREQ"));
    const double volts = num(held("VOLT1"));
    // Frequency: a preset clicked with the mouse. The limits are read again,
    // still unknown: the change is refused and nothing goes out.
    sent.clear();
    QTest::mouseClick(s->optFreq[2], Qt::LeftButton);
    // Reading the limits again is traffic too, so `sent` cannot be empty here. The first check
    // demands the new read, the second that no frequency was written.
    EXPECT_GE(limitReads(), 1) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(sent.filter(QStringLiteral("FREQ,")).isEmpty()) << qPrintable(sent.join(" | "));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, QStringLiteral("Limits Not Known"));
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text,
              QStringLiteral("The controller's frequency limits could not be read, so the frequency cannot be "
                             "checked against them. Nothing was changed."));
    EXPECT_DOUBLE_EQ(num(held("FREQ")), frequency);
    EXPECT_FALSE(s->optFreq[2]->isChecked());
    EXPECT_DOUBLE_EQ(num(s->Frequency()), frequency);

    // Voltage: typed into phase A's Volts cell with the keys.
    sent.clear();
    s->tblProgram->setFocus();
    // Row 1, column 1 must be phase A's voltage cell; the two checks stop the test before it types
    // into another cell.
    QTest::keyClick(s->tblProgram, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(s->tblProgram->currentRow(), 1);
    ASSERT_EQ(s->tblProgram->currentColumn(), 1);
    // The first key may open an editor in the cell, which then takes the focus, so each further
    // key goes to whatever has the focus by then. If nothing reports the focus, the last target is
    // kept.
    QWidget* at = s->tblProgram;
    for (QChar ch : QStringLiteral("100")) {
        QTest::keyClick(at, ch.toLatin1());
        if (QApplication::focusWidget())
            at = QApplication::focusWidget();
    }
    QTest::keyClick(at, Qt::Key_Return);
    EXPECT_GE(limitReads(), 1) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(sent.filter(QStringLiteral("VOLT1,")).isEmpty()) << qPrintable(sent.join(" | "));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_EQ(dialogs.prompts("msgbox")[1].title, QStringLiteral("Limits Not Known"));
    EXPECT_TRUE(dialogs.prompts("msgbox")[1].text.startsWith(QStringLiteral("The controller's voltage limits could not be read")));
    EXPECT_DOUBLE_EQ(num(held("VOLT1")), volts);
    EXPECT_FALSE(s->mStaging.any());
}
