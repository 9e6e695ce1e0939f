/*
 * Edits lists of test steps and turns single steps into files and back. The nearest Steady State
 * step above a Transient step decides whether it may stay, so paste and delete both finish with
 * the same pruning pass over the whole list. Step text is built and parsed in memory, and only the
 * export functions write to disk. A Steady State program takes its own path, through a database
 * filled in one transaction. No state is kept between calls.
 */
#include "StepEditing.h"

#include "StepParameters.h"

#include "AtomicFile.h"
#include "Cp1252.h"
#include "Database.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramRecords.h"
#include "StepProgramTables.h"

#include <cmath>
#include <span>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A count that cannot be parsed is taken as 0, so such a step holds no Transient steps.
bool hasSegments(const TestStepRecord& s)
{
    return KivText::parseInvariant(KivText::trimBlanks(s.NumberOfSegments)).value_or(0) != 0;
}

KivError fileError(const QString& text)
{
    return KivError(DbErr::FileError, QStringLiteral("Test Step"), text);
}

} // namespace

namespace StepEditing {

QString scriptStarterText()
{
    return QStringList{QStringLiteral("'Duva Reridav Script Starter Code"),
                       QString(),
                       QStringLiteral("Public Const kScriptTime = 0"),
                       QStringLiteral("Public Const kTimeOut = 10"),
                       QString(),
                       QStringLiteral("Sub ScriptMain()"),
                       QStringLiteral("\tTM.RtfProgress.SelText = \"Hello World!\""),
                       QString(),
                       QStringLiteral("\tIf (TM.RunErrCode <> TM.RunCodeRun) Then Exit Sub"),
                       QStringLiteral("\tTM.RunErrCode = TM.RunCodeDone"),
                       QStringLiteral("\tTM.RunErrDate = Now"),
                       QStringLiteral("End Sub")}
        .join(kCrLf);
}

QString userInputDefault()
{
    return QStringList{QStringLiteral("Enter values for the following items:"), QStringLiteral("Serial Number,0,USER ENTER,"),
                       QStringLiteral("Repair,1,Off,"), QStringLiteral("Model,2,123\tABC\t123\tXYZ,")}
        .join(kCrLf);
}

QString meterDefault()
{
    return QStringList{QStringLiteral("0"), QStringLiteral("Phase,Vrms,Irms"), QStringLiteral("A,1,,,1,,"),
                       QStringLiteral("B,1,,,1,,"), QStringLiteral("C,1,,,1,,"), QStringLiteral("1,1,0,3")}
        .join(kCrLf);
}

// Starts from a fresh step, so fields not set here keep its defaults. A command outside the enum
// still returns an enabled step with zero segments, but no type is set for it. Where a new
// Transient step may go is not checked here.
TestStepRecord newStep(int command, const QString& promptRtf, const QString& scriptRtf)
{
    TestStepRecord s = TestDocument::freshStep();
    s.Enable = true;
    s.NumberOfSegments = QStringLiteral("0");
    switch (command) {
    case NewTransient:
        s.Type = qint16(TestStepType::Transient);
        s.Desc = QStringLiteral("Transient");
        break;
    case NewTimer:
        s.Type = qint16(TestStepType::Timer);
        s.Desc = QStringLiteral("Timer");
        s.Comment = QStringLiteral("Simple delay");
        // One minute, in the layout that StepEntry::timerText writes.
        s.Parameter = QStringLiteral("0000:01:00");
        break;
    case NewUserPrompt:
        s.Type = qint16(TestStepType::UserPrompt);
        s.Desc = QStringLiteral("User Prompt");
        s.Parameter = promptRtf;
        break;
    case NewUserInput:
        s.Type = qint16(TestStepType::UserInput);
        s.Desc = QStringLiteral("User Input");
        s.Parameter = userInputDefault();
        break;
    case NewMeter:
        s.Type = qint16(TestStepType::Meter);
        s.Desc = QStringLiteral("Meter");
        s.Comment = QStringLiteral("Measure power source output (V, I, F, Watts, Phase etc.)");
        s.Parameter = meterDefault();
        break;
    case NewControl:
        s.Type = qint16(TestStepType::Control);
        s.Desc = QStringLiteral("Control");
        s.Comment = QStringLiteral("Change Output Enable, CSC, Transition Time etc.");
        break;
    case NewVisa:
        s.Type = qint16(TestStepType::Visa);
        s.Desc = QStringLiteral("VISA");
        s.Comment = QStringLiteral("General purpose instrument control");
        break;
    case NewScript:
        s.Type = qint16(TestStepType::Script);
        s.Desc = QStringLiteral("Script");
        s.Parameter = scriptRtf;
        break;
    default:
        break;
    }
    return s;
}

// A range reaching outside the list is cut to it, and an empty range gives an empty list. Only the
// copies lose their results; the source steps keep theirs.
QList<TestStepRecord> copySteps(const QList<TestStepRecord>& steps, int first, int last)
{
    QList<TestStepRecord> out;
    for (int i = std::max(first, 0); i <= last && i < steps.size(); ++i) {
        TestStepRecord s = steps[i];
        s.Result.Code = 0;
        s.Result.IconKey.clear();
        s.Result.Title.clear();
        out.append(s);
    }
    return out;
}

// Filters the clip against the state that will hold at each position, starting with what lies
// above the insertion point. For a clip of Transient, Steady State with 2 segments, Transient
// pasted at 0, the first Transient is dropped, the other two go in and 2 is returned.
int pasteSteps(QList<TestStepRecord>& steps, const QList<TestStepRecord>& clip, int at)
{
    at = std::clamp(at, 0, int(steps.size()));
    // The Steady State step above the insertion point, when it has segments.
    bool attached = false;
    for (int i = at - 1; i >= 0; --i)
        if (steps[i].isType(TestStepType::SteadyState)) {
            attached = hasSegments(steps[i]);
            break;
        }
    QList<TestStepRecord> kept;
    for (const TestStepRecord& s : clip) {
        if (s.isType(TestStepType::SteadyState))
            attached = hasSegments(s);
        else if (s.isType(TestStepType::Transient) && !attached)
            continue;
        kept.append(s);
    }
    for (int k = 0; k < kept.size(); ++k)
        steps.insert(at + k, kept[k]);
    // A pasted Steady State step without segments cuts off the Transient steps that follow it in
    // the list, so those are removed here. The returned count does not reflect this, so the list
    // may grow by less than that number.
    pruneOrphanTransientSteps(steps);
    return int(kept.size());
}

void pruneOrphanTransientSteps(QList<TestStepRecord>& steps)
{
    bool attached = false;
    for (int i = 0; i < steps.size();) {
        if (steps[i].isType(TestStepType::SteadyState))
            attached = hasSegments(steps[i]);
        if (steps[i].isType(TestStepType::Transient) && !attached) {
            // The next step moves into index i, so i must not advance here or that step would go
            // unchecked.
            steps.removeAt(i);
            continue;
        }
        ++i;
    }
}

// Deleting a Steady State step puts its Transient steps under the next one above; they survive
// only if that one has segments. The pruning runs even when the clamped range is empty.
void deleteSteps(QList<TestStepRecord>& steps, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, int(steps.size()) - 1);
    if (last >= first)
        steps.remove(first, last - first + 1);
    pruneOrphanTransientSteps(steps);
}

QByteArray testStepFile(const TestStepRecord& step, int number)
{
    auto oneLine = [](QString t) {
        // CR LF goes first so that a pair becomes one blank, not two. A break left in either text
        // would shift the header lines that the reader counts.
        t.replace(kCrLf, QStringLiteral(" "));
        t.replace(u'\r', u' ');
        t.replace(u'\n', u' ');
        return t;
    };
    // The parameter comes last because it may hold line breaks of its own; the reader takes
    // everything after the fifth line as parameter.
    const QString text = QString::number(number) + kCrLf + (step.Enable ? u'1' : u'0') + kCrLf
                         + QString::number(step.Type) + kCrLf + oneLine(step.Desc) + kCrLf + oneLine(step.Comment)
                         + kCrLf + step.Parameter;
    return KivText::toCp1252(text);
}

TestStepRecord readTestStepFile(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        throw fileError(QStringLiteral("The file is not a test step file."));
    const QString text = KivText::fromCp1252(bytes);
    // The five header lines end at CR LF, CR or LF; the parameter is the
    // rest of the file as it stands.
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    // Stops right after the fifth line end, with start at the first character of the parameter. A
    // CR LF pair is consumed as one end, so it adds no empty line.
    for (; i < text.size() && lines.size() < 5; ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines << text.mid(start, i - start);
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Text after the last line end counts as a line too, so a fifth line without an end is
    // accepted and leaves the parameter empty.
    if (lines.size() < 5 && start < text.size()) {
        lines << text.mid(start);
        start = text.size();
    }
    if (lines.size() < 5)
        throw fileError(QStringLiteral("A test step file has at least five lines."));
    // The step number in lines[0] is not read.
    const auto enable = KivText::parseInvariant(KivText::trimBlanks(lines[1]));
    const auto type = KivText::parseInvariant(KivText::trimBlanks(lines[2]));
    // The type must be a whole number that fits 16 bits before the cast to qint16 below; 2.5 or
    // 40000 is refused.
    if (!enable || !type || *type != std::floor(*type) || *type < -32768 || *type > 32767)
        throw fileError(QStringLiteral("The file is not a test step file."));
    if (*type == 1)
        throw fileError(QStringLiteral("A Steady State step has no program in a test step file; import its output "
                                       "sequence file instead."));
    TestStepRecord s = TestDocument::freshStep();
    s.Enable = *enable != 0;
    s.Type = qint16(*type);
    s.Desc = lines[3];
    s.Comment = lines[4];
    s.Parameter = text.mid(start);
    s.NumberOfSegments = QStringLiteral("0");
    return s;
}

void ExportTestStep(const QString& path, const TestStepRecord& step, int number)
{
    AtomicFile::write(path, testStepFile(step, number));
}

// A number out of range returns the text itself rather than a parsed and rewritten copy, so it
// stays the same to the character.
QString deleteUserInputItem(const QString& parameter, int item)
{
    StepParameters::UserInputText text = StepParameters::readUserInput(parameter);
    if (item < 1 || item > text.items.size())
        return parameter;
    text.items.removeAt(item - 1);
    return StepParameters::writeUserInput(text);
}

void exportUserInputItem(const QString& path, const QString& parameter, int item)
{
    const StepParameters::UserInputText text = StepParameters::readUserInput(parameter);
    if (item < 1 || item > text.items.size())
        throw KivError(DbErr::FileError, QStringLiteral("ExportUserInput"), QStringLiteral("No input item is chosen."));
    AtomicFile::write(path, KivText::toCp1252(StepParameters::userInputItemLine(text.items[item - 1])
                                              + QStringLiteral("\r\n")));
}

void ExportStepOutputSequence(const QString& path, const TestStepRecord& program)
{
    if (!program.isType(TestStepType::SteadyState))
        throw KivError(DbErr::FileError, QStringLiteral("ExportStepOutputSequence"),
                       QStringLiteral("The step has no program."));
    // The closing out.commit() is skipped when anything before it throws. The database is
    // committed and closed, and its scope left, before that call.
    ReplacingFile out(path);
    {
        Database db = out.createDatabase();
        Transaction t(db);
        CreateProgramTables(db);
        WriteProgramRecords(program, 1, db);
        WriteWaveformTables(db, program, QString());
        WriteSequenceFileSamples(db, program);
        t.commit();
        db.close();
    }
    out.commit();
}

QString defaultExportName(const QString& title, int number, const TestStepRecord& step)
{
    QString name = QStringLiteral("%1 Step %2").arg(title).arg(number);
    if (!step.isType(TestStepType::SteadyState))
        name += QStringLiteral(" - ") + step.Desc;
    QString clean;
    // Characters are replaced one for one: title "A/B", number 3 and a step described as "Timer"
    // give "A_B Step 3 - Timer".
    for (QChar c : name)
        clean += (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? u'_' : c;
    clean.replace(QStringLiteral(".."), QStringLiteral("__"));
    return clean;
}

} // namespace StepEditing
