/*
 * Carries script calls to the running sequence, its window, the power source and the report. Calls
 * that need the window go through one accessor, which raises a script error once the window is
 * detached or the run is ending. Event handling and step timing run under a guard: an exception
 * that is not a KivError is stored there, and the script sees an ordinary error in its place. The
 * stored exception is handed out by takeEnding, so that the step can go on with it after the
 * script has unwound. Scripts number steps from 1, the run from 0.
 */
#include "ScriptRunObject.h"

#include "AppInfo.h"
#include "DialogService.h"
#include "KivError.h"
#include "NumberText.h"
#include "RichText.h"
#include "RunControl.h"
#include "ReplyParsing.h"
#include "RunPrompt.h"
#include "ScriptEngine.h"
#include "ScriptSteps.h"
#include "ScriptPlugin.h"
#include "SequenceReport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <algorithm>
#include <utility>

namespace {

// What a script meets when it asks for a step the sequence does not have.
[[noreturn]] void outOfRange()
{
    throw KivError(9, QString(), QStringLiteral("Subscript out of range"));
}

// Raised for a run that is ending as well as for a closed window, so both reach the script as a
// KivError.
[[noreturn]] void windowGone()
{
    throw KivError(KivErr::BadData, QStringLiteral("TM"), QStringLiteral("The test sequence window was closed."));
}

// The file name ending of the platform's libraries.
#if defined(Q_OS_WIN)
constexpr char kLibrarySuffix[] = ".dll";
#elif defined(Q_OS_MACOS)
constexpr char kLibrarySuffix[] = ".dylib";
#else
constexpr char kLibrarySuffix[] = ".so";
#endif

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

// The scratch text starts without a document; rtfTemp binds it on first use, when the window can
// be asked for it.
ScriptRunObject::ScriptRunObject(::RunControl& run, ScriptWindow* window, QObject* parent)
    : QObject(parent), mRun(run), mWindow(window), mProgressText(&run.RtfProgress), mTempText(nullptr)
{
}

// After this, window() throws. The two rich-text objects may still be held by a script, so they
// lose their documents as well and raise their own error when used.
void ScriptRunObject::detach()
{
    mWindow = nullptr;
    mProgressText.setDocument(nullptr);
    mTempText.setDocument(nullptr);
}

QObject* ScriptRunObject::rtfProgress()
{
    // Called only for its check, so that a closed window is reported here and not at the first use
    // of the returned object.
    window();
    return &mProgressText;
}

QObject* ScriptRunObject::rtfTemp()
{
    QTextDocument* scratch = window().scratchDocument();
    // Setting a document resets the selection. Doing it on each access would lose the SelStart a
    // script set through TM.RtfTemp in the statement before.
    if (mTempText.document() != scratch)
        mTempText.setDocument(scratch);
    return &mTempText;
}

// Runs a call that may throw the run's ending and returns its result. A KivError passes unchanged,
// because it is an error meant for the script; anything else is stored in mEnding and replaced by
// one.
template <class F> auto ScriptRunObject::guarded(F&& wait) -> decltype(wait())
{
    // A script may catch the error and carry on. With an ending already stored, its next wait
    // fails at once, so the first exception is kept and not overwritten.
    if (mEnding)
        windowGone();
    try {
        return wait();
    } catch (const KivError&) {
        throw;
    } catch (...) {
        // The run's own ending passes through the script as a script
        // error; the step takes it up again once the script has unwound.
        mEnding = std::current_exception();
        windowGone();
    }
}

void ScriptRunObject::pump()
{
    guarded([this] { mRun.RunDoEvents(); });
}

std::exception_ptr ScriptRunObject::takeEnding()
{
    // The exchange empties the store, so an ending is delivered once and window() and guarded()
    // work again afterwards.
    return std::exchange(mEnding, nullptr);
}

ScriptWindow& ScriptRunObject::window() const
{
    // A pending ending counts as a missing window: a script that swallowed the error can start no
    // further action through the window.
    if (mEnding || !mWindow)
        windowGone();
    return *mWindow;
}

// Takes the script's step number: with 3 steps, 1 to 3 give indices 0 to 2, and 0 or 4 raises
// error 9. The reference points into the list, so don't keep it across a call that may add or
// remove steps.
TestStepRecord& ScriptRunObject::step(int n)
{
    window();
    QList<TestStepRecord>& steps = mRun.document().mSteps;
    if (n < 1 || n > steps.size())
        outOfRange();
    return steps[n - 1];
}

// ---------------------------------------------------------------- run state

void ScriptRunObject::RunErrClear()
{
    mRun.mErrCode = ResultCode::Run;
    mRun.mErrDesc.clear();
}

void ScriptRunObject::RunDoEvents()
{
    pump();
}

int ScriptRunObject::runStep() const
{
    // The run's index 0 is step 1 for the script.
    return mRun.mCurrentStep + 1;
}

int ScriptRunObject::runNextStep() const
{
    return mRun.mNextStep + 1;
}

// Sets where the run goes after this step. Script step 4 is stored as index 3; the first and last
// step of the run are then adjusted by the way the run was started.
void ScriptRunObject::setRunNextStep(int step)
{
    window();
    mRun.mNextStep = step - 1;
    const QString key = mRun.runKey();
    if (key != QLatin1String("NEXT") && key != QLatin1String("STEP")) {
        // A whole run takes any step of the sequence as the next one.
        mRun.mFirstStep = 0;
        // With 5 steps the range becomes 0 to 4, so limits the run was started with no longer hold
        // back the jump.
        mRun.mLastStep = int(mRun.document().mSteps.size()) - 1;
    } else if (mRun.mCurrentStep == mRun.mNextStep) {
        // A single step asked to run again ends the run after it instead.
        mRun.mLastStep = -1;
    }
}

double ScriptRunObject::stepElapsedTime()
{
    // Guarded like the event pump, since the run's ending can come out of this call as well.
    return guarded([this] { return mRun.StepElapsedTime(); });
}

double ScriptRunObject::writeOnly() const
{
    // Reading raises an error the script can handle, so that it doesn't get a number that means
    // nothing.
    throw KivError(451, QString(), QStringLiteral("RunStepProgress can only be written"));
}

void ScriptRunObject::setRunStepProgress(double seconds)
{
    guarded([this, seconds] { mRun.RunStepProgress(seconds); });
}

float ScriptRunObject::runStepPercent()
{
    // Taken before events are handled, which may change it: the script gets the value as it was
    // when it asked.
    const float percent = mRun.mStepPercent;
    pump();
    return percent;
}

void ScriptRunObject::setRunStepPercent(float percent)
{
    // Stored before events are handled, so that whatever runs during the pump already finds the
    // new percentage.
    mRun.mStepPercent = percent;
    pump();
}

QString ScriptRunObject::runSession() const
{
    return QString::number(window().sessionId());
}

int ScriptRunObject::runErrCode() const
{
    return mRun.mErrCode;
}

void ScriptRunObject::setRunErrCode(int code)
{
    mRun.mErrCode = code;
}

QDateTime ScriptRunObject::runErrDate() const
{
    return mRun.mErrDate;
}

void ScriptRunObject::setRunErrDate(const QDateTime& date)
{
    mRun.mErrDate = date;
}

QString ScriptRunObject::runErrDesc() const
{
    return mRun.mErrDesc;
}

void ScriptRunObject::setRunErrDesc(const QString& text)
{
    mRun.mErrDesc = text;
}

// ---------------------------------------------------------------- operator dialogs

RunPrompt& ScriptRunObject::prompt() const
{
    // The prompt belongs to the window and can be absent, so callers get either a usable reference
    // or an error.
    RunPrompt* shown = window().prompt();
    if (!shown)
        throw KivError(KivErr::BadData, QStringLiteral("TM"), QStringLiteral("The operator prompt is not available."));
    return *shown;
}

// Shows the prompt in the given mode, 0 for a message and 1 for input rows. Without wait it
// returns at once with the result as it stands then; with wait it handles events until the prompt
// is hidden.
int ScriptRunObject::userPrompt(const QString& caption, int mode, const QString& message, bool wait)
{
    RunPrompt& shown = prompt();
    shown.ShowPrompt(caption, mode, message, -1, -1);
    if (wait) {
        // Operator time: the script's time-out clock stands still.
        const ScriptWaitScope operatorTime;
        // The condition fetches the prompt anew on each pass. Handling events can close the
        // window, and the reference taken above might then be stale; prompt() raises an error in
        // that case.
        do {
            pump();
        } while (prompt().isShown());
    }
    return prompt().result();
}

int ScriptRunObject::RunUserPrompt(const QString& caption, const QString& message, bool wait)
{
    return userPrompt(caption, 0, message, wait);
}

int ScriptRunObject::RunUserInput(const QString& caption, const QString& message, QVariant& data, bool wait)
{
    const int result = userPrompt(caption, 1, message, wait);
    // Without waiting the rows are not yet filled in, so the script's variable keeps its value.
    if (wait) {
        QStringList lines;
        // Each row becomes "label,value": label "Volts" with shown text "5" gives "Volts,5". Rows
        // of type 1 give their cell data in place of the shown text.
        for (const RunPrompt::InputRow& row : prompt().inputRows())
            lines << row.label + u',' + (row.type == 1 ? row.cellData : row.shown);
        data = lines.join(QStringLiteral("\r\n"));
    }
    return result;
}

int ScriptRunObject::RunMsgBox(const QString& text, int buttons, const QString& title)
{
    // Checked before the dialog opens, so a script whose run is ending can't put another question
    // to the operator.
    window();
    const ScriptWaitScope operatorTime;
    return MsgBox(text, buttons, title);
}

QString ScriptRunObject::RunInputBox(const QString& text, const QString& title)
{
    window();
    const ScriptWaitScope operatorTime;
    // An input box that gives no value returns an empty text, which the script can't tell from an
    // empty entry.
    return InputBox(text, title).value_or(QString());
}

// ---------------------------------------------------------------- controller actions

QString ScriptRunObject::RunControl(const QString& items)
{
    return window().runControl(items);
}

QString ScriptRunObject::RunVisa(const QString& items)
{
    return window().runVisa(items);
}

bool ScriptRunObject::RunProgramDefine(int program, const QString& field, const QString& value, const QString& readBack)
{
    window().programDefine(program, field, value, readBack);
    // Reached only when the call above came back without throwing; its failures show as errors,
    // not as false.
    return true;
}

bool ScriptRunObject::RunProgram(int program)
{
    return window().runProgram(program);
}

bool ScriptRunObject::RunTransient()
{
    window().runTransient();
    return true;
}

// ---------------------------------------------------------------- the power source

bool ScriptRunObject::KivGetProgramNameCRC(int program, QVariant& name, QVariant& crc)
{
    QString file;
    // The call returns the CRC text and fills in the file name. Both are passed on even when the
    // CRC is empty and the answer is false.
    const QString text = window().programNameCrc(program, file);
    name = file;
    crc = text;
    return !text.isEmpty();
}

int ScriptRunObject::kivExecutingProgram() const
{
    return window().executingProgram();
}

QString ScriptRunObject::kivInfo() const
{
    return window().sourceInfo();
}

QString ScriptRunObject::kivSetup() const
{
    return window().sourceSetup();
}

QString ScriptRunObject::kivKFactors() const
{
    return window().sourceKFactors();
}

QString ScriptRunObject::kivProgZoCal() const
{
    return window().sourceProgZoCal();
}

QString ScriptRunObject::KivGetProgram(int program)
{
    return window().programDump(program);
}

QString ScriptRunObject::kivEvents() const
{
    return window().events();
}

void ScriptRunObject::KivClearEvents()
{
    window().clearEvents();
}

bool ScriptRunObject::KivGetMeter(int kind, bool refresh, QVariant& data, QVariant& stamp, bool readForm,
                                  const QString& selection)
{
    // One text "0" or "1" per function and phase; a character that is not
    // a digit is a type mismatch.
    constexpr int kFunctions = 10;
    // The selection is spread over 30 flags. An empty one selects everything; "102" gives 1, 0, 1
    // and then 27 zeros, since any digit but 0 counts as 1. Characters after the 30th are not
    // looked at.
    QStringList chosen;
    for (int k = 0; k < 3 * kFunctions; ++k) {
        if (selection.isEmpty()) {
            chosen << QStringLiteral("1");
            continue;
        }
        if (k >= selection.size()) {
            chosen << QStringLiteral("0");
            continue;
        }
        if (!selection[k].isDigit())
            throw KivError(13, QString(), QStringLiteral("Type mismatch: \"%1\" in the meter selection").arg(selection[k]));
        chosen << (selection[k] == u'0' ? QStringLiteral("0") : QStringLiteral("1"));
    }
    QString text;
    QDateTime when;
    const bool ok = window().meterText(kind, refresh, readForm, chosen, text, when);
    data = text;
    // For kind 5 an invalid time leaves the script's variable untouched; the other kinds hand over
    // the time even when it is invalid.
    if (when.isValid() || kind != 5)
        stamp = when;
    return ok;
}

void ScriptRunObject::KivGraphData(int plot, QVariant& data)
{
    QVariantList samples;
    for (float x : window().meterPlot(plot))
        samples << double(x);
    data = samples;
}

bool ScriptRunObject::KivGetWaveform(int waveform, QVariant& title, QVariant& source, QVariant& date,
                                     QVariant& comments, QVariant& crc, QVariant& maxVrms, QVariant& rmsFactor,
                                     QVariant& dcOffset, QVariant& samples)
{
    ScriptWindow::WaveformRow row;
    // The number is checked against the range before the row is asked for. On false none of the
    // script's variables has been written.
    if (waveform < 1 || waveform > window().maxWaveforms() || !window().waveformRow(waveform, row))
        return false;
    title = row.title;
    source = row.source;
    date = row.date;
    comments = row.comments;
    crc = row.crc;
    maxVrms = row.maxVrms;
    rmsFactor = row.rmsFactor;
    dcOffset = row.dcOffset;
    QVariantList values;
    for (float x : row.samples)
        values << double(x);
    samples = values;
    return true;
}

bool ScriptRunObject::KivSetWaveform(int waveform, const QString& title, const QString& source, const QDateTime& date,
                                     const QString& comments, const QVariant& samples)
{
    // Starts at 2 where KivGetWaveform starts at 1: waveform 1 can be read but not replaced.
    if (waveform < 2 || waveform > window().maxWaveforms())
        return false;
    if (samples.typeId() != QMetaType::QVariantList)
        throw KivError(13, QString(), QStringLiteral("Type mismatch: the samples must be an array"));
    const QVariantList given = samples.toList();
    constexpr int kSamples = 1024;
    // A shorter array raises error 9, as if the script had read past its end. From a longer one
    // the first 1024 samples are used.
    if (given.size() < kSamples)
        outOfRange();
    QList<float> wave;
    wave.reserve(kSamples);
    for (int k = 0; k < kSamples; ++k) {
        // Only numbers within the waveform range go to the source.
        const QVariant& v = given[k];
        bool number = false;
        const double x = v.toDouble(&number);
        const bool numeric = v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Bool && v.isValid();
        // -100 and 100 pass, 100.5 does not, and NaN fails through the negated comparison. One bad
        // sample returns false before anything is sent, because sending starts after the loop.
        if (!numeric || !number || !(x >= -100 && x <= 100))
            return false;
        wave.append(float(x));
    }
    return window().sendWaveform(waveform, title, source, date, comments, wave);
}

// ---------------------------------------------------------------- plug-ins

bool ScriptRunObject::LoadPlugin(const QString& plugin)
{
    const QString source = QStringLiteral("AddPlugin");
    // The name without its extension: the part from the last "." on, when
    // that "." stands after the last folder separator.
    QString name = plugin;
    const qsizetype dot = name.lastIndexOf(u'.');
    // "Meter.dll" becomes "Meter". In "a.b/Meter" the dot stands before the separator and nothing
    // is cut; ".dll" leaves an empty name, which is refused below.
    if (dot >= 0 && dot > std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')))
        name.truncate(dot);
    const QString file = name + QLatin1String(kLibrarySuffix);
    const QString folder = AppInfo::programPath(QStringLiteral("Duva Reridav"), QStringLiteral("Plugins"));
    const QString path = QDir(folder).filePath(file);
    // Only a library file right in the folder: a name that leads elsewhere
    // is not found.
    const bool bare = !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QStringLiteral(".."));
    if (!bare || !QFileInfo(path).isFile())
        throw KivError(KivErr::BadData, source, QStringLiteral("\"") + file + QStringLiteral("\" not found in the Plugins folder."));
    // Stops a script whose window is gone before any plug-in code is loaded.
    window();
    const QString className = name + QStringLiteral(".plugin");
    // The loader keeps the library loaded for the program's life: scripts
    // that load it again get the same object.
    QPluginLoader loader(QFileInfo(path).absoluteFilePath());
    // Qt reads the metadata without loading the library, so the interface and class are checked
    // before instance() runs code from it. Keep instance() as the last branch.
    const QJsonObject meta = loader.metaData();
    QObject* root = nullptr;
    QString why;
    if (meta.value(QLatin1String("IID")).toString() != QLatin1String(ScriptPlugin_iid))
        why = QStringLiteral("The library is not a script plug-in.");
    else if (meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Class")).toString() != className)
        why = QStringLiteral("The library holds no class %1.").arg(className);
    else if (!(root = loader.instance()))
        why = loader.errorString();
    // The metadata only states the interface; the cast finds out whether the root object really
    // implements it, and gives null if not.
    auto* created = root ? qobject_cast<ScriptPlugin*>(root) : nullptr;
    if (!created)
        throw KivError(429, source,
                       className + QStringLiteral(" CreateObject failed.\r\n")
                           + (why.isEmpty() ? QStringLiteral("The plug-in object is not a script plug-in.") : why));
    // Runs on each LoadPlugin call, and a library loaded earlier gives the same object, so a
    // plug-in's init has to cope with being called again. On false the object is not added to the
    // script.
    if (!created->init(this))
        throw KivError(KivErr::BadData, source, className + QStringLiteral(" initialize failed."));
    ScriptEngine* engine = ScriptEngine::running();
    if (!engine)
        throw KivError(KivErr::BadData, source, QStringLiteral("No script is running."));
    // The script reaches the object under the shortened name: "Meter.dll" is used as Meter.
    engine->addObject(name, root);
    return true;
}

QString ScriptRunObject::FormatValue(const QVariant& value, const QString& format)
{
    return ScriptSteps::FormatValue(value, format);
}

// ---------------------------------------------------------------- the sequence

QString ScriptRunObject::runPreferences() const
{
    // Builds the text from a copy of the window's preferences. The order of the lines is fixed,
    // and value(i) gives an empty text for a missing entry, so later lines keep their places.
    const ScriptWindow::Preferences p = window().preferences();
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    text += QStringLiteral("Allow Edit: ") + yesNo(p.allowEdit) + crlf;
    text += QStringLiteral("Password: ") + yesNo(p.hasPassword) + crlf;
    for (int i = 0; i < 3; ++i)
        text += p.fileLines.value(i) + crlf;
    text += QStringLiteral("File Saved: ") + yesNo(!mRun.document().IsSequenceChanged()) + crlf;
    text += p.fileLines.value(3) + crlf;
    text += QStringLiteral("Use Programs: ") + p.programList + crlf;
    // A "*" in the template cell marks an unsaved report: "Daily*" gives the template "Daily" here
    // and "Report Saved: No" below. The mark is removed from a copy, because the second line still
    // needs it.
    text += QStringLiteral("Report Template: ") + QString(p.templateCell).remove(u'*') + crlf;
    text += QStringLiteral("Report Saved: ") + yesNo(!p.templateCell.contains(u'*')) + crlf;
    const char* limits[] = {"Frequency Min: ", "Frequency Max: ", "Voltage Min: ", "Voltage Max: "};
    for (int i = 0; i < 4; ++i)
        text += QString::fromLatin1(limits[i]) + p.limits.value(i) + crlf;
    text += QStringLiteral("Lock Frequency Span: ") + yesNo(p.lockSpan) + crlf;
    return text;
}

int ScriptRunObject::stepCount() const
{
    window();
    return int(mRun.document().mSteps.size());
}

bool ScriptRunObject::StepEnabled(int n)
{
    return step(n).Enable;
}

int ScriptRunObject::StepType(int n)
{
    return step(n).Type;
}

QString ScriptRunObject::stepDesc(int n)
{
    return step(n).Desc;
}

QString ScriptRunObject::StepComment(int n)
{
    return step(n).Comment;
}

float ScriptRunObject::StepSeconds(int n)
{
    return float(step(n).Seconds);
}

bool ScriptRunObject::StepInvalid(int n)
{
    return step(n).Invalid;
}

QString ScriptRunObject::StepSummary(int n)
{
    return step(n).Summary;
}

QString ScriptRunObject::StepParameter(int n)
{
    return step(n).Parameter;
}

int ScriptRunObject::StepResultCode(int n)
{
    return step(n).Result.Code;
}

QDateTime ScriptRunObject::StepResultDate(int n)
{
    return step(n).Result.Date;
}

float ScriptRunObject::StepResultElapsed(int n)
{
    return float(step(n).Result.Elapsed);
}

QString ScriptRunObject::StepResultTitle(int n)
{
    return step(n).Result.Title;
}

QString ScriptRunObject::StepResultRtf(int n)
{
    return step(n).Result.Rtf;
}

bool ScriptRunObject::StepResultSelected(int n)
{
    // Called for its range check: a number outside the sequence raises error 9 and doesn't just
    // answer false.
    step(n);
    // The window's row is compared with n unshifted, so its rows count like the script's steps,
    // unlike the run's own index.
    return window().currentRow() == n && window().resultTabShown();
}

int ScriptRunObject::StepReportFlags(int n)
{
    return step(n).ReportFlags;
}

void ScriptRunObject::StepReportFlags(int n, int flags)
{
    // Only the low 16 bits of the script's value are kept.
    step(n).ReportFlags = qint16(flags);
}

// ---------------------------------------------------------------- the report

SequenceReport* ScriptRunObject::report() const
{
    // Can be null, so each caller tests it; without a report they answer false or empty values and
    // raise no error.
    return window().sequenceReport();
}

void ScriptRunObject::ReportGetInfo(QVariant& path, QVariant& dirty, QVariant& templateName)
{
    // Without a report these starting values go to the script: two empty texts and False.
    QString p, t;
    bool d = false;
    if (SequenceReport* r = report())
        r->GetFile(p, d, t);
    path = p;
    dirty = d;
    templateName = t;
}

bool ScriptRunObject::ReportSave(const QString& path)
{
    SequenceReport* r = report();
    return r && r->SaveFile(path);
}

bool ScriptRunObject::ReportGetTemplate(int index, QVariant& name)
{
    SequenceReport* r = report();
    QString found;
    // The name goes through a local variable, so on false the script's own variable keeps its
    // value.
    if (!r || !r->GetReportTemplate(index, found))
        return false;
    name = found;
    return true;
}

bool ScriptRunObject::ReportSetTemplate(const QString& name)
{
    SequenceReport* r = report();
    return r && r->SetReportTemplate(name);
}

bool ScriptRunObject::ReportGetFieldInfo(int index, QVariant& name, QVariant& isCheck)
{
    SequenceReport* r = report();
    QString found;
    int type = 0;
    if (!r || !r->GetFormFieldInfo(index, found, type))
        return false;
    name = found;
    // Type 3 is reported as a check field, every other type as not one.
    isCheck = type == 3;
    return true;
}

bool ScriptRunObject::ReportGetField(const QString& name, QVariant& value, const QVariant& unused)
{
    (void)unused;
    SequenceReport* r = report();
    QString found;
    // An empty name is refused before the report is asked.
    if (!r || name.isEmpty() || !r->GetFormField(name, found))
        return false;
    value = found;
    return true;
}

bool ScriptRunObject::ReportSetField(const QString& name, const QString& value, bool isCheck)
{
    SequenceReport* r = report();
    return r && r->SetFormField(name, value, isCheck);
}

QString ScriptRunObject::reportRtfClear()
{
    // Gives the script a blank rich text to assign; the report itself is not touched.
    return BlankRtf();
}

int ScriptRunObject::reportGraphWidth() const
{
    // Only the check matters here: the size is read from the run's document, but not once the
    // window is gone.
    window();
    return mRun.document().mInfo.GraphWidth;
}

void ScriptRunObject::setReportGraphWidth(int pixels)
{
    window();
    // Written into the sequence document itself, so the size outlasts this script object.
    mRun.document().mInfo.GraphWidth = pixels;
}

int ScriptRunObject::reportGraphHeight() const
{
    window();
    return mRun.document().mInfo.GraphHeight;
}

void ScriptRunObject::setReportGraphHeight(int pixels)
{
    window();
    mRun.document().mInfo.GraphHeight = pixels;
}
