// The report document without its window: new reports, templates, form
// fields, files and the changed state.

#include "ReportDocument.h"
#include "ReportTestSupport.h"

#include "AsPlainUser.h"
#include "KivError.h"
#include "RtfFormat.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "SummarizeSteps.h"
#include "TestSteps.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>

using namespace ReportTest;

namespace {

// Adds nothing to the shared folder fixture; it gives these tests a suite name of their own.
class ReportDocumentTest : public ReportFolderTest {};

// Reads the report's live document, so it also shows changes that have not been saved.
QString plainText(const ReportDocument& r)
{
    return r.document()->toPlainText();
}

} // namespace

TEST_F(ReportDocumentTest, ANewReportTakesTheFirstFreeUntitledName)
{
    struct Case {
        QStringList present;
        QString expected;
    };
    // Builds 101 names, "untitled.rtf" and then #1 to #100, for the case in which each of them is
    // taken.
    QStringList all;
    for (int n = 0; n <= 100; ++n)
        all << (n == 0 ? QStringLiteral("untitled.rtf") : QStringLiteral("untitled #%1.rtf").arg(n));
    // The lowest free name is taken, not the one after the highest: with just "untitled #1.rtf"
    // present, the plain "untitled.rtf" is free and wins.
    const Case cases[] = {
        {{}, QStringLiteral("untitled.rtf")},
        {{QStringLiteral("untitled.rtf"), QStringLiteral("untitled #1.rtf")}, QStringLiteral("untitled #2.rtf")},
        {{QStringLiteral("untitled #1.rtf")}, QStringLiteral("untitled.rtf")},
        // every name up to #100 taken: counting goes on, no report is overwritten
        {all, QStringLiteral("untitled #101.rtf")},
    };
    for (const Case& c : cases) {
        // Files of the case before would shift the numbering, so the folder is emptied. mkpath()
        // makes missing parent folders too, so one call is enough to restore it.
        QDir(reports).removeRecursively();
        QDir(folder).mkpath(QStringLiteral("Test Reports/Templates"));
        for (const QString& f : c.present)
            writeFile(QDir(reports).filePath(f), "{\\rtf1 old\\par}");
        ReportDocument r;
        r.Init();
        EXPECT_EQ(r.reportPath(), QDir(reports).filePath(c.expected)) << c.present.size();
        EXPECT_FALSE(QFileInfo::exists(QDir(reports).filePath(c.expected))) << "no file is made";
        // a fresh name is never saved to without a name being chosen
        r.setDirty(true);
        // The report has to be changed first, because saving is refused for an unchanged report
        // anyway and the check would then say nothing about the name.
        EXPECT_FALSE(r.saveAllowed());
    }
}

TEST_F(ReportDocumentTest, BlankStartsAnEmptyPageWithHalfInchMargins)
{
    // A template exists but none is chosen, so Blank must win over it.
    addTemplate(QStringLiteral("Line.rtf"));
    ReportDocument r;
    // Has to be attached before Init(), which sends the signal while it runs.
    QSignalSpy reload(&r, &ReportDocument::TemplateReload);
    r.Init();
    ASSERT_EQ(reload.size(), 1);
    EXPECT_EQ(reload[0][0].toString(), QStringLiteral("Blank"));
    EXPECT_EQ(r.templateName(), QStringLiteral("Blank"));
    EXPECT_TRUE(plainText(r).isEmpty());
    const Rtf::PageSetup p = Rtf::pageSetup(*r.document());
    // The margins are in twips, 1440 to the inch, so 720 is half an inch.
    EXPECT_EQ((std::array{p.marginLeft, p.marginRight, p.marginTop, p.marginBottom}), (std::array{720, 720, 720, 720}));
    EXPECT_TRUE(r.fields().isEmpty());
    EXPECT_FALSE(r.CheckFormField(QStringLiteral("Serial")));
    QString name;
    qint32 id = 0, type = 0;
    // Blank has no fields, so index 0 is already past the end and gives false, not an exception.
    EXPECT_FALSE(r.GetFormFieldInfo(0, name, id, type));
    // Setting up the new page must not count as a change, or closing an untouched report would ask
    // about saving.
    EXPECT_FALSE(r.Dirty());
}

TEST_F(ReportDocumentTest, FormFieldsOfTheTemplateAreReadAndFilledOnTheReport)
{
    addTemplate(QStringLiteral("Line.rtf"));
    // The choice is stored before Init(), which reads it to start the report.
    chooseTemplate(QStringLiteral("Line"));
    ReportDocument r;
    r.Init();
    ASSERT_EQ(r.templateName(), QStringLiteral("Line"));
    ASSERT_TRUE(plainText(r).contains(QStringLiteral("Report of the line test.")));

    QString name;
    qint32 id = 0, type = 0;
    // Fields are numbered from 0 in the order of the template. Type 2 is the field that takes
    // text, type 3 the check box.
    ASSERT_TRUE(r.GetFormFieldInfo(0, name, id, type));
    EXPECT_EQ(std::tuple(name, type), std::tuple(QStringLiteral("Serial"), 2));
    ASSERT_TRUE(r.GetFormFieldInfo(1, name, id, type));
    EXPECT_EQ(std::tuple(name, type), std::tuple(QStringLiteral("Pass"), 3));
    // One past the end answers false, so a caller can count up until that happens. A negative
    // index is a caller's error and throws.
    EXPECT_FALSE(r.GetFormFieldInfo(2, name, id, type));
    EXPECT_THROW(r.GetFormFieldInfo(-1, name, id, type), KivError);
    // An empty name passes this check on a report that has fields, although reading or writing a
    // field by an empty name is refused below.
    EXPECT_TRUE(r.CheckFormField(QString()));
    EXPECT_FALSE(r.CheckFormField(QStringLiteral("serial"))) << "names count letter case";

    // One document: each write, then what the fields read.
    struct Step {
        // The field to write and its value, then whether it is written as a check box, the
        // expected answer, and what both fields must read afterwards.
        QString name, value;
        bool checkBox;
        bool result;
        QString serial, pass;
    };
    // The rows build on each other, so their order matters. Just the exact "On" ticks the box:
    // "on" is accepted but leaves it Off, which is why the next row sets it again. The last two
    // rows empty Serial and fill it anew, showing that a field without text can still be found.
    const Step steps[] = {
        {QStringLiteral("Serial"), QStringLiteral("A12"), false, true, QStringLiteral("A12"), QStringLiteral("Off")},
        {QStringLiteral("Pass"), QStringLiteral("On"), true, true, QStringLiteral("A12"), QStringLiteral("On")},
        {QStringLiteral("Pass"), QStringLiteral("on"), true, true, QStringLiteral("A12"), QStringLiteral("Off")},
        {QStringLiteral("Pass"), QStringLiteral("On"), true, true, QStringLiteral("A12"), QStringLiteral("On")},
        // the wrong kind of field, an unknown and an empty name
        {QStringLiteral("Pass"), QStringLiteral("x"), false, false, QStringLiteral("A12"), QStringLiteral("On")},
        {QStringLiteral("Serial"), QStringLiteral("Off"), true, false, QStringLiteral("A12"), QStringLiteral("On")},
        {QStringLiteral("Nope"), QStringLiteral("x"), false, false, QStringLiteral("A12"), QStringLiteral("On")},
        {QString(), QStringLiteral("x"), false, false, QStringLiteral("A12"), QStringLiteral("On")},
        {QStringLiteral("Serial"), QString(), false, true, QString(), QStringLiteral("On")},
        {QStringLiteral("Serial"), QStringLiteral("B 7"), false, true, QStringLiteral("B 7"), QStringLiteral("On")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE((s.name + QLatin1Char('=') + s.value).toStdString());
        EXPECT_EQ(r.SetFormField(s.name, s.value, s.checkBox), s.result);
        QString serial, pass;
        // the third argument plays no part in reading
        EXPECT_TRUE(r.GetFormField(QStringLiteral("Serial"), serial, true));
        EXPECT_TRUE(r.GetFormField(QStringLiteral("Pass"), pass, false));
        // Both fields are compared after each write, so a write that reached the wrong field, or a
        // refused one that still changed something, would be seen.
        EXPECT_EQ(std::tuple(serial, pass), std::tuple(s.serial, s.pass));
    }
    // A text that no field holds, to show that a failed read leaves the caller's variable alone.
    QString untouched = QStringLiteral("kept");
    EXPECT_FALSE(r.GetFormField(QString(), untouched));
    EXPECT_FALSE(r.GetFormField(QStringLiteral("Nope"), untouched));
    EXPECT_EQ(untouched, QStringLiteral("kept"));
    EXPECT_FALSE(r.Dirty()) << "filling fields leaves the changed state";
}

TEST_F(ReportDocumentTest, TheTemplateListFollowsTheFolderAndTheStoredChoice)
{
    struct Case {
        QStringList files;
        QString stored;
        QStringList captions;
        int chosen;
        QString name, storedAfter;
    };
    // Blank is the first caption, so an index counts from it: with A and B in the folder, B is 2.
    // A stored name that is not in the list falls back to Blank at 0 and the setting is cleared,
    // as with "Gone".
    const Case cases[] = {
        {{}, QString(), {QStringLiteral("Blank")}, 0, QStringLiteral("Blank"), QString()},
        {{}, QStringLiteral("Gone"), {QStringLiteral("Blank")}, 0, QStringLiteral("Blank"), QString()},
        {{QStringLiteral("B.rtf"), QStringLiteral("A.rtf")}, QStringLiteral("B"),
         {QStringLiteral("Blank"), QStringLiteral("A"), QStringLiteral("B")}, 2, QStringLiteral("B"), QStringLiteral("B")},
        // letter case counts in the stored name; it is forgotten
        {{QStringLiteral("B.rtf"), QStringLiteral("A.rtf")}, QStringLiteral("b"),
         {QStringLiteral("Blank"), QStringLiteral("A"), QStringLiteral("B")}, 0, QStringLiteral("Blank"), QString()},
        // names in order whatever their letter case; other files are left out
        {{QStringLiteral("beta.rtf"), QStringLiteral("Alpha.rtf"), QStringLiteral("notes.txt")}, QString(),
         {QStringLiteral("Blank"), QStringLiteral("Alpha"), QStringLiteral("beta")}, 0, QStringLiteral("Blank"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(u',').toStdString() + " / " + c.stored.toStdString());
        // The template folder is made anew for each case, so the list holds just that case's
        // files.
        QDir(templates).removeRecursively();
        QDir(folder).mkpath(QStringLiteral("Test Reports/Templates"));
        for (const QString& f : c.files)
            addTemplate(f);
        // Called with the empty name as well, so that no choice of an earlier case is left in the
        // settings.
        chooseTemplate(c.stored);
        ReportDocument r;
        r.Init();
        EXPECT_EQ(r.templates().captions(), c.captions);
        EXPECT_EQ(r.templates().chosen(), c.chosen);
        EXPECT_EQ(r.templateName(), c.name);
        // Read after Init(), which is what clears a stored name that no longer fits.
        EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Test Report Template")), c.storedAfter);
        QString name;
        // The index counts the captions with Blank included, so the last valid one is the count
        // less 1. The count itself is past the end and gives false.
        EXPECT_TRUE(r.GetReportTemplate(int(c.captions.size()) - 1, name));
        EXPECT_EQ(name, c.captions.last());
        EXPECT_FALSE(r.GetReportTemplate(int(c.captions.size()), name));
    }
    ReportDocument r;
    QString name;
    // No Init() has run on this report; the negative index is refused all the same.
    EXPECT_THROW(r.GetReportTemplate(-1, name), KivError);
}

TEST_F(ReportDocumentTest, SetReportTemplateAsksForAChangedReportAndStartsAgain)
{
    addTemplate(QStringLiteral("Line.rtf"));
    ScriptedDialogService dialogs;
    ReportDocument r;
    r.Init();
    // Appending text is what marks the report as changed. Without it the calls below would not
    // ask.
    r.appender().AppendText(QStringLiteral("typed"), 10, false);
    ASSERT_TRUE(r.Dirty());

    // an unknown name: nothing asked, nothing changed
    EXPECT_FALSE(r.SetReportTemplate(QStringLiteral("Nope")));
    EXPECT_TRUE(dialogs.prompts().empty());
    EXPECT_TRUE(plainText(r).contains(QStringLiteral("typed")));

    // Cancel keeps the report, though the choice stands
    dialogs.answerMsgBox(vbCancel);
    // True means that the name is known, not that the report was started again. Here the user
    // cancels and the typed text stays, but the answer is still true.
    EXPECT_TRUE(r.SetReportTemplate(QStringLiteral("Line")));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, QStringLiteral("Test Report"));
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, QStringLiteral("Save changes to \"untitled.rtf\"?"));
    EXPECT_TRUE(plainText(r).contains(QStringLiteral("typed")));
    // The choice is stored in spite of Cancel, so the next new report will start from Line.
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Test Report Template")), QStringLiteral("Line"));

    // No drops the changes and starts from the template
    dialogs.answerMsgBox(vbNo);
    // Line is already the stored choice from the call before. Choosing it again must still ask and
    // start the report anew.
    EXPECT_TRUE(r.SetReportTemplate(QStringLiteral("Line")));
    EXPECT_TRUE(plainText(r).contains(QStringLiteral("Report of the line test.")));
    EXPECT_FALSE(r.Dirty());
    EXPECT_TRUE(r.CheckFormField(QStringLiteral("Serial")));

    // Blank on a clean report asks nothing
    dialogs.clear();
    // The earlier prompts were cleared just before, so an empty list now proves that this call
    // asked nothing.
    EXPECT_TRUE(r.SetReportTemplate(QStringLiteral("Blank")));
    EXPECT_TRUE(dialogs.prompts().empty());
    EXPECT_TRUE(plainText(r).isEmpty());
    EXPECT_EQ(r.templateName(), QStringLiteral("Blank"));
}

TEST_F(ReportDocumentTest, AFileThatCannotBeReadLeavesTheReportAsItWas)
{
    ScriptedDialogService dialogs;
    const QString good = QDir(reports).filePath(QStringLiteral("good.rtf"));
    writeFile(good, "{\\rtf1\\ansi Earlier report\\par}");
    // The cut takes the end of the file and with it the closing brace of the RTF group, while the
    // beginning still looks like a proper report.
    QByteArray truncated = fieldTemplate();
    truncated.chop(30);
    struct Case {
        const char* what;
        QString file;
        QByteArray bytes; // empty: no file
    };
    const Case cases[] = {
        {"plain text", QStringLiteral("x.rtf"), "Just some words, not rich text.\r\n"},
        {"truncated", QStringLiteral("x.rtf"), truncated},
        {"empty", QStringLiteral("x.rtf"), QByteArray("")},
        {"missing", QStringLiteral("none.rtf"), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(reports).filePath(c.file);
        // Several cases use the same file name, so the file of the case before has to go first.
        QFile::remove(path);
        // Tests for null, not for empty: QByteArray("") is empty but not null, so the "empty" case
        // writes a file of 0 bytes, while QByteArray() writes none.
        if (!c.bytes.isNull())
            writeFile(path, c.bytes);
        ReportDocument r;
        r.Init();
        // A report is loaded and then changed, so that its path, its text and its changed state
        // all have something to lose when the next load fails.
        ASSERT_TRUE(r.LoadFile(good));
        r.appender().AppendText(QStringLiteral(" and more"), 10, false);
        const QString before = plainText(r);
        dialogs.clear();
        EXPECT_FALSE(r.LoadFile(path));
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
        // The message names the file without its folder.
        EXPECT_EQ(dialogs.prompts("msgbox")[0].text, QStringLiteral("Error Opening \"%1\".").arg(c.file));
        EXPECT_EQ(dialogs.prompts("msgbox")[0].title, QStringLiteral("Test Report"));
        EXPECT_EQ(dialogs.prompts("msgbox")[0].style, vbCritical);
        // A failed load must not take over the path, or a later save would write this report to
        // the wrong file.
        EXPECT_EQ(r.reportPath(), good);
        EXPECT_EQ(plainText(r), before);
        EXPECT_TRUE(r.Dirty());
    }
}

TEST_F(ReportDocumentTest, AnUnreadableTemplateStartsAnEmptyReportSilently)
{
    QByteArray truncated = fieldTemplate();
    truncated.chop(40);
    // Both contents go into the same Bad.rtf, one after the other, each with a new report.
    for (const QByteArray& bytes : {QByteArray("not rich text"), truncated}) {
        addTemplate(QStringLiteral("Bad.rtf"), bytes);
        chooseTemplate(QStringLiteral("Bad"));
        ScriptedDialogService dialogs;
        ReportDocument r;
        r.Init();
        // Unlike LoadFile(), which shows an error box for such a file, starting from a template
        // says nothing.
        EXPECT_TRUE(dialogs.prompts().empty());
        // The name of the chosen template is kept although the page is as empty as with Blank.
        EXPECT_EQ(r.templateName(), QStringLiteral("Bad"));
        EXPECT_TRUE(plainText(r).isEmpty());
        EXPECT_TRUE(r.fields().isEmpty());
    }
}

TEST_F(ReportDocumentTest, ASaveThatFailsKeepsTheOldFileAndTheChanges)
{
    const QString locked = QDir(reports).filePath(QStringLiteral("locked"));
    QDir(reports).mkpath(QStringLiteral("locked"));
    const QString old = QDir(locked).filePath(QStringLiteral("x.rtf"));
    writeFile(old, "{\\rtf1\\ansi The old report\\par}");
    const QByteArray oldBytes = readFile(old);
    // Without write permission the folder can be read and entered, but no file in it can be made,
    // renamed or removed. The old file is written first, while that still works.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        // Folder permissions do not hold back the root user on Unix, and the save would then
        // succeed. The block around this ends the object's life before the permissions are given
        // back.
        AsPlainUser plain({locked, old});
        ReportDocument r;
        ReportDocument::Host host;
        r.setHost(&host);
        r.Init();
        r.appender().AppendText(QStringLiteral("New results"), 10, true);
        // Attached after the text was added, so it sees just what the failed save sends: nothing,
        // since the report stays changed.
        QSignalSpy dirty(&r, &ReportDocument::FileDirty);
        EXPECT_FALSE(r.SaveFile(old));
        // The failure is told in the window's caption.
        EXPECT_EQ(host.caption(), QStringLiteral("Error Saving \"x.rtf\""));
        EXPECT_TRUE(r.Dirty());
        EXPECT_TRUE(dirty.isEmpty());
        // Compared byte by byte, since a save that had begun to write would already have harmed
        // the old report.
        EXPECT_EQ(readFile(old), oldBytes);
    }
    // Gives the write permission back, so that the folder and its file can be removed again.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(ReportDocumentTest, TheChangedStateDrivesTheCaptionAndTellsOnce)
{
    ReportDocument r;
    ReportDocument::Host host;
    r.setHost(&host);
    r.Init();
    EXPECT_EQ(host.caption(), QStringLiteral("Test Report - untitled.rtf"));
    // Attached after Init(), so that it counts just the calls below.
    QSignalSpy dirty(&r, &ReportDocument::FileDirty);
    r.appender().LeftIndent();
    r.appender().setLeftIndent(200);
    r.appender().setEnableRefresh(false);
    r.appender().setEnableRefresh(true);
    EXPECT_TRUE(dirty.isEmpty()) << "indent and refresh leave the state";
    r.appender().AppendText(QStringLiteral("one"), 10, false);
    r.appender().AppendRTF(QStringLiteral("{\\rtf1 two\\par}"), 0);
    r.appender().AppendIcon(QImage(16, 16, QImage::Format_ARGB32));
    // Text, RTF and icon were added, three changes in all, but the signal marks the move from
    // unchanged to changed and comes once. The star in the caption follows the same state.
    ASSERT_EQ(dirty.size(), 1);
    EXPECT_TRUE(dirty[0][0].toBool());
    EXPECT_EQ(host.caption(), QStringLiteral("Test Report - untitled.rtf*"));
    // Setting the state it already has must send nothing.
    r.setDirty(true);
    EXPECT_EQ(dirty.size(), 1);

    // saved: clean, and Save may write there again after a change
    const QString path = QDir(reports).filePath(QStringLiteral("saved.rtf"));
    ASSERT_TRUE(r.SaveFile(path));
    EXPECT_EQ(host.caption(), QStringLiteral("Test Report - saved.rtf"));
    // Saving without asking needs two things: a file that was chosen and a change to write. Right
    // after the save there is nothing to write; the change made next meets both.
    EXPECT_FALSE(r.saveAllowed());
    r.setDirty(true);
    EXPECT_TRUE(r.saveAllowed());
    QString p, t;
    bool d = false;
    // Gives path, changed state and template name through its arguments. The template stays Blank;
    // saving under another name does not touch it.
    r.GetFile(p, d, t);
    EXPECT_EQ(std::tuple(p, d, t), std::tuple(path, true, QStringLiteral("Blank")));
}

TEST_F(ReportDocumentTest, TheOwnersCloseAsksOnceAndTheCloseBoxOnlyHides)
{
    // Counts the hide requests, since there is no real window to look at.
    struct Host : ReportDocument::Host {
        int hidden = 0;
        void hideWindow() override { ++hidden; }
    };
    struct Case {
        int mode;
        int answer; // 0: no question expected
        int cancel;
        bool dirtyAfter;
        int hidden;
    };
    // Mode -1 asks: Cancel stops the close, No lets it go on. Mode 0 stops the close and hides the
    // window instead, without a question. Mode 1 lets it go on, also without a question. The
    // report stays marked as changed in each case, even after No.
    const Case cases[] = {
        {-1, vbCancel, 1, true, 0},
        {-1, vbNo, 0, true, 0},
        {0, 0, 1, true, 1},
        {1, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        // Puts mode and answer into one number for the failure text; mode 1 without a question
        // shows as 100.
        SCOPED_TRACE(c.mode * 100 + c.answer);
        ScriptedDialogService dialogs;
        Host host;
        ReportDocument r;
        r.setHost(&host);
        r.Init();
        r.appender().AppendText(QStringLiteral("x"), 10, false);
        if (c.answer)
            dialogs.answerMsgBox(c.answer);
        int cancel = 0;
        // The closing goes on if cancel is still 0 afterwards, so it starts at 0.
        r.Form_QueryUnload(cancel, c.mode);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(r.Dirty(), c.dirtyAfter);
        EXPECT_EQ(host.hidden, c.hidden);
        EXPECT_EQ(dialogs.prompts("msgbox").size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(dialogs.prompts("msgbox")[0].title, QStringLiteral("Save Test Report"));
        }
        // No outcome clears the report, not even No; the text is still there.
        EXPECT_EQ(plainText(r), QStringLiteral("x"));
    }
}

TEST_F(ReportDocumentTest, TheSequenceWindowsBlocksReadBackAtTheirIndentsWithTheirTabStops)
{
    // The blocks as the test sequence window builds them for a run's
    // report: its Preferences block and a step summary.
    SummaryForm form;
    PreferencesFacts facts;
    facts.programList = QStringLiteral("90-93");
    facts.templateLabel = QStringLiteral("Report Template:");
    facts.templateCell = QStringLiteral("Blank");
    facts.limits = {{QStringLiteral("Frequency Min"), QStringLiteral("45")}, {QStringLiteral("Frequency Max"), QStringLiteral("65")},
                    {QStringLiteral("Voltage Min"), QStringLiteral("0")}, {QStringLiteral("Voltage Max"), QStringLiteral("135")}};
    const QString preferences = SummarizePreferences(form, facts);
    TestStepRecord program = TestSteps::steadyState(1, 2);
    program.Form = QStringLiteral("3");
    const QString steady = SummarizeSteadyState(form, {program}, 0, SummarySource()).rtf;
    const QString visa = SummarizeVisa(form, {TestSteps::plainStep(TestStepType::Visa, "Q", QString())}, 0);
    struct Case {
        QString block;
        int indent;
        QString body; // a paragraph of the block
        QList<int> tabs;
    };
    // Tab stops are measured from the page margin, so indenting a block must move them by the same
    // amount: 300 and 4000 at indent 0 become 600 and 4300 at indent 300. Otherwise the columns
    // would shift against the text. Indents and stops are in twips.
    const QList<Case> cases = {
        {preferences, 0, QStringLiteral("\tAllow Edit: No"), {300, 4000}},
        {preferences, 300, QStringLiteral("\tAllow Edit: No"), {600, 4300}},
        {steady, 0, QStringLiteral("A\t120.0"), {2100, 4200, 6300, 8400}},
        {steady, 300, QStringLiteral("A\t120.0"), {2400, 4500, 6600, 8700}},
        {visa, 300, QStringLiteral("Timeout (msec): "), {2800, 5300, 7800, 10300}},
    };
    ReportDocument r;
    r.Init();
    for (int k = 0; k < cases.size(); ++k) {
        // The block before may have been indented, so the indent is set back for the heading. The
        // block's own indent goes to AppendRTF() as an argument.
        r.appender().setLeftIndent(0); // a heading at the margin
        r.appender().AppendText(QStringLiteral("Case %1\r\n").arg(k), 10, true);
        r.appender().AppendRTF(cases[k].block, cases[k].indent);
    }
    const QString path = QDir(reports).filePath(QStringLiteral("blocks.rtf"));
    ASSERT_TRUE(r.SaveFile(path));
    // Read into a new document, so the checks see what the file holds and not what the report has
    // in memory.
    QTextDocument read;
    ASSERT_TRUE(LoadRtfFile(&read, path));
    for (int k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        // The headings mark where each block starts. Two cases contain the same paragraph at
        // different indents, so a search for the paragraph alone would find the first one both
        // times.
        const QTextCursor heading = read.find(QStringLiteral("Case %1").arg(k));
        ASSERT_FALSE(heading.isNull());
        QTextBlock b = heading.block();
        EXPECT_EQ(Rtf::pixelsToTwips(b.blockFormat().leftMargin()), 0) << "the heading stays at the margin";
        // Goes on from the heading to the first paragraph that starts with the wanted text. If
        // there is none, the loop ends on an invalid block, which the assertion after it catches.
        while (b.isValid() && !b.text().startsWith(cases[k].body))
            b = b.next();
        ASSERT_TRUE(b.isValid());
        // Qt keeps margins and tab stops in pixels, so both are turned back into twips before they
        // are compared.
        EXPECT_EQ(Rtf::pixelsToTwips(b.blockFormat().leftMargin()), cases[k].indent);
        QList<int> tabs;
        for (const QTextOption::Tab& t : b.blockFormat().tabPositions())
            tabs << Rtf::pixelsToTwips(t.position);
        EXPECT_EQ(tabs, cases[k].tabs);
    }
}
