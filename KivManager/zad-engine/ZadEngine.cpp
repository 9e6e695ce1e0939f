/*
 * Runs the test steps row by row and records their outcome in two documents, data and report.
 * cmdStart_Click checks the entries, settles the file names and hands rows 1 to mLastStep to
 * RunTests; Resume and StepCurrentRow enter there with a narrower range. RunTests walks the rows
 * with the member mTestStep, which the status, result and heading writers read as the current
 * step, so it must be set before they are called. CheckLimit writes each judged reading to the
 * report and collects failures in mFailures, which WriteTestSummary lists at the end. A KivError
 * from a step ends the walk and normally goes to handleRunError; endRun follows either way.
 */
#include "ZadEngine.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ControllerEngine.h"
#include "DialogService.h"
#include "KivError.h"
#include "NumberText.h"
#include "ResultDocument.h"

#include <QStringBuilder>
#include <QDir>
#include <QHash>
#include <QImage>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

const QString CrLf = QStringLiteral("\r\n");
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Red = qRgb(255, 0, 0);

bool runsRow(StepRowState s)
{
    // An AlwaysRun row runs without a tick from the operator; the states RunTests reports as
    // skipped or not applicable do not run.
    return s == StepRowState::Checked || s == StepRowState::AlwaysRun;
}

// Clears a flag on every way out of a scope.
struct Flag {
    // Keeps a reference, so the flag must outlive this object.
    explicit Flag(bool& f) : flag(f) { flag = true; }
    ~Flag() { flag = false; }
    bool& flag;
};

// A run writes the shown result documents in batches (ResultDocument::
// setBatched); they are whole again when it ends, however it ends.
struct Batched {
    Batched(ResultDocument& a, ResultDocument& b) : docs{&a, &b}
    {
        // The scope starts batching for both documents together, and the destructor ends it for
        // both, also when an exception unwinds the run.
        for (ResultDocument* d : docs)
            d->setBatched(true);
    }
    ~Batched()
    {
        for (ResultDocument* d : docs)
            d->setBatched(false);
    }
    // A copy's destructor would end the batching while the original is still in scope.
    Batched(const Batched&) = delete;
    Batched& operator=(const Batched&) = delete;
    std::array<ResultDocument*, 2> docs;
};

} // namespace

// The empty first name makes the index equal the step number, 1 to 16. The console and clock of
// the wiring are dereferenced here, so both must be set before the engine is built and must
// outlive it.
ZadEngine::ZadEngine(ZadWiring wiring)
    : mStepNames{QString(),
                 QStringLiteral("Configure ZAD"),
                 QStringLiteral("Calibration"),
                 QStringLiteral("DC Offset"),
                 QStringLiteral("Output Isolation"),
                 QStringLiteral("Phase and Frequency"),
                 QStringLiteral("KIV Volt/Amp Waveform"),
                 QStringLiteral("Auxillary and AM Input"),
                 QStringLiteral("Amplifier Output"),
                 QStringLiteral("Programmed Current Limit"),
                 QStringLiteral("Regulation and Distortion"),
                 QStringLiteral("External Sense"),
                 QStringLiteral("Transformer Output"),
                 QStringLiteral("Short Circuit"),
                 QStringLiteral("ProgZo"),
                 QStringLiteral("Factory Reset"),
                 QStringLiteral("Verify Calibration")}
    , mWiring(wiring)
    , mConsole(*wiring.console)
    , mClock(*wiring.clock)
{
}

void ZadEngine::setStep(int step, StepProc proc)
{
    // A number outside 1 to 16 is ignored without an error, and the procedure is dropped. Setting
    // a step again replaces its procedure.
    if (step >= 1 && step <= 16)
        mSteps[size_t(step)] = std::move(proc);
}

// ---------------------------------------------------------------------------
// File names

bool ZadEngine::SanitizeFileName(QString& text)
{
    // Replaces each forbidden character in place and reports whether there was one: "A/B" becomes
    // "A_B" and gives true. cmdStart_Click uses the result to refuse the entry and does not go on
    // with the changed text.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    bool found = false;
    for (QChar& c : text) {
        if (forbidden.contains(c)) {
            c = u'_';
            found = true;
        }
    }
    return found;
}

// Tells whether a file title is the base name itself or the base with a counter from freeBaseName.
// For base "M_SN1_WO2", the stems "M_SN1_WO2" and "M_SN1_WO2_001" match, while "M_SN1_WO2_" and
// "M_SN1_WO2_01a" do not.
bool ZadEngine::sameUnitFiles(const QString& fileTitle, const QString& base)
{
    // Only the last dot starts the extension, so a model name that contains dots stays whole.
    const qsizetype dot = fileTitle.lastIndexOf(u'.');
    const QString stem = dot < 0 ? fileTitle : fileTitle.left(dot);
    if (stem == base)
        return true;
    // The size test turns away a stem that ends right after the underscore, which the digit loop
    // below would otherwise accept because it has nothing to check.
    if (!stem.startsWith(base + u'_') || stem.size() == base.size() + 1)
        return false;
    // isDigit also accepts the digits of other scripts; the limit of 127 leaves just 0 to 9.
    for (qsizetype i = base.size() + 1; i < stem.size(); ++i)
        if (!stem.at(i).isDigit() || stem.at(i).unicode() > 127)
            return false;
    return true;
}

// Tries the plain base first, then "_001", "_002" and so on until a name is free. Three digits are
// the minimum width, so "_999" is followed by "_1000".
QString ZadEngine::freeBaseName(const QDir& folder, const QString& base)
{
    // The names are compared as they are: a name filter would read "[" or
    // "]" in a model name as a wildcard.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // The dot belongs to the comparison: "X.abc" takes the stem "X" whatever its extension, but
    // "X_001.abc" does not.
    auto taken = [&](const QString& stem) {
        const QString prefix = stem + u'.';
        for (const QString& n : names)
            if (n.startsWith(prefix))
                return true;
        return false;
    };
    QString suffix;
    for (qint64 counter = 1; taken(base + suffix); ++counter)
        suffix = QStringLiteral("_%1").arg(counter, 3, 10, QLatin1Char('0'));
    return base + suffix;
}

// A stored setting wins as soon as it exists, whatever its value. The default folder under the
// program folder is created only when there is no setting.
QString ZadEngine::resultsFolder()
{
    const QString key = QStringLiteral("ZAD Results Path");
    const QString section = QStringLiteral("Preferences");
    if (AppSettings::exists(section, key))
        return GetSetting(section, key);
    const QString folder = QDir(AppInfo::programFolder()).filePath(QStringLiteral("ZAD Results"));
    QDir().mkpath(folder);
    return folder;
}

// ---------------------------------------------------------------------------
// Run control

void ZadEngine::cmdStart_Click()
{
    if (mRunning)
        return;
    const QString title = QStringLiteral("ZAD Error");
    // The conditions are all evaluated up front, but only the first missing entry is reported, in
    // the order of this table.
    const struct {
        bool missing;
        const char* message;
    } checks[] = {
        {mConsole.entryText(1).isEmpty(), "Serial Number not entered."},
        {mConsole.entryText(2).isEmpty(), "Work Order not entered."},
        {mConsole.entryText(0).isEmpty(), "Technician not entered."},
        {!mConsole.modelSelected(), "KIV Model not entered."},
    };
    for (const auto& c : checks) {
        if (c.missing) {
            MsgBox(QString::fromLatin1(c.message), vbCritical, title);
            return;
        }
    }

    // For entries "M", "1" and "2" the base is "M_SN1_WO2"; sameUnitFiles and freeBaseName both
    // work on this form.
    QString base = mConsole.entryText(3) + QStringLiteral("_SN") + mConsole.entryText(1)
                   + QStringLiteral("_WO") + mConsole.entryText(2);
    if (SanitizeFileName(base)) {
        MsgBox(QStringLiteral("The \"Model\", \"Work Order\" or \"Serial Number\" cannot contain any of the "
                              "following characters:")
                   + CrLf + CrLf + QStringLiteral("\\/:*?\"<>|"),
               vbCritical, title);
        return;
    }
    const QString folder = resultsFolder();

    ZadDocument& data = *mWiring.data;
    ZadDocument& report = *mWiring.report;
    bool newFiles = true;
    // A repeated start for the same unit keeps the files already set. The base takes over their
    // stem, counter included, so the caption shows "M_SN1_WO2_001" if that is the open file. A
    // document in PROTECT never qualifies and gets new files.
    if (!data.PROTECT() && !data.mFileTitle().isEmpty() && sameUnitFiles(data.mFileTitle(), base)) {
        const QString t = data.mFileTitle();
        base = t.left(t.lastIndexOf(u'.'));
        newFiles = false;
    }
    if (newFiles) {
        // Both documents get the same base name; the search for a free name looks at files of any
        // extension, so neither lands on a taken stem.
        base = freeBaseName(QDir(folder), base);
        data.SetFile(folder, base);
        report.SetFile(folder, base);
    }
    mConsole.setCaption(QStringLiteral("ZAD - ") + base);
    data.ClearResults();
    report.ClearResults();
    mConsole.setTopRow(1);
    RunTests(1, mLastStep);
}

void ZadEngine::Resume()
{
    // With no row selected yet the run begins at row 1. A run already under way is turned away by
    // RunTests itself.
    RunTests(short(std::max(1, mConsole.currentRow())), mLastStep);
}

void ZadEngine::StepCurrentRow()
{
    // Tested here as well as in RunTests, because the tick set below would otherwise change a row
    // of the run under way.
    if (mRunning)
        return;
    const short row = short(std::clamp(mConsole.currentRow(), 1, int(mLastStep)));
    // RunTests records an unticked row as skipped, so the row is ticked first. A row that already
    // runs keeps its state.
    if (!runsRow(mConsole.CheckBoxState(row)))
        mConsole.CellCheckbox(StepRowState::Checked, row);
    RunTests(row, row);
}

void ZadEngine::ShowLastError()
{
    // Shows the text handleRunError kept. The save failures it added to its own message are not
    // part of it.
    MsgBox(mErrorStr, vbCritical, mErrCaption);
}

// Saves a document before the first step, so that a file that cannot be written stops the run at
// once and not after the measurements. False means that the operator has been told.
bool ZadEngine::saveBeforeRun(ZadDocument& doc, const QString& title, const QString& kind)
{
    QString error;
    if (doc.SaveFile(&error, false))
        return true;
    MsgBox(kind + u'"' + doc.mFileName() + QStringLiteral("\" could not be opened or is in use.") + CrLf + error,
           vbCritical, title);
    return false;
}

// Carries out one run over a range of rows, both ends included. Steps report failure by throwing;
// the handlers below turn that into a result, and endRun then closes the run whatever happened.
// pumpEvents lets the operator's clicks through during a run, hence the test of mRunning first.
void ZadEngine::RunTests(short firstRow, short lastRow)
{
    if (mRunning)
        return;
    ZadDocument& data = *mWiring.data;
    ZadDocument& report = *mWiring.report;
    // A document that shows a file opened for viewing is detached before anything is written, so
    // the results of this run cannot go into that file.
    if (data.PROTECT()) {
        data.DetachFile();
        report.DetachFile();
        MsgBox(QStringLiteral("The result documents showed files opened for viewing. They are emptied for this "
                              "run, and its results are not saved to any file."),
               vbExclamation, QStringLiteral("ZAD"));
    }
    // The report is tried only when the data file was saved. Either failure leaves before mRunning
    // is set, so there is nothing to undo.
    if (!saveBeforeRun(data, QStringLiteral("ZAD Data File Error"), QStringLiteral("ZAD Data file "))
        || !saveBeforeRun(report, QStringLiteral("ZAD Report File Error"), QStringLiteral("ZAD Report file ")))
        return;

    Flag running(mRunning);
    // Declared after the flag and therefore destroyed before it: the documents are whole again
    // before mRunning lets another run start.
    const Batched batched(data.content(), report.content());
    // Holds the files whose failed save handleRunError has already shown, so endRun does not
    // report them a second time.
    mUnsavedShown.clear();
    try {
        mConsole.setStartControlsEnabled(false);
        mConsole.setBusyPointer(true);
        // A shutdown still pending (an earlier run's, or one heard since) is
        // cleared before the first step, so no step starts on a controller
        // that reports one. A failure here is the first row's.
        mTestStep = firstRow;
        // Must stay inside the try, after mTestStep is set: a failing clear is then shown and
        // recorded on the first row.
        if (ControllerEngine* kiv = mConsole.mFrmKiv(); kiv && kiv->connected())
            ClearKivShutdown();
        else
            mKivShutdown = false; // no controller: nothing to clear

        mConsole.setRedraw(false);
        for (short row = firstRow; row <= lastRow; ++row) {
            mConsole.setCellText(row, 2, QString());
            mConsole.setCellPicture(row, 2, QString());
        }
        mConsole.selectRow(mConsole.currentRow(), 0, 2);
        mConsole.setRedraw(true);

        // Reset right before the rows start, so that a Cancel left from an earlier run does not
        // stop this one at its first row.
        mCancelRequest = false;
        mCancelEndedAWait = false;
        mRunStart = mClock.seconds();
        mConsole.setElapsedTimerEnabled(true);
        mFailures.clear();
        // A row the run does not reach keeps None, which is where WriteTestSummary stops.
        mStepResults.fill(ZadStepResult::None);

        // The member itself is the loop counter, because the writers called from the steps take
        // the row from it. A Cancel is looked at before each row, so the remaining rows get no
        // result.
        for (mTestStep = firstRow; mTestStep <= lastRow; ++mTestStep) {
            if (mCancelRequest)
                break;
            // Scrolls so that a few earlier rows stay in view: row 9 puts row 4 at the top, and
            // rows up to 6 put row 1 there.
            if (!mConsole.rowVisible(mTestStep))
                mConsole.setTopRow(mTestStep - 5 > 0 ? mTestStep - 5 : 1);
            HighlightStepRow(mTestStep);
            if (runsRow(mConsole.CheckBoxState(mTestStep)))
                RunStep();
            // A step may change the state of a later row, or of its own.
            const StepRowState state = mConsole.CheckBoxState(mTestStep);
            // The state is read again after the step, so a step that marks its own row not
            // applicable gets that result here, in place of the one it may have set.
            if (state == StepRowState::NotApplicable || state == StepRowState::Unchecked) {
                const bool na = state == StepRowState::NotApplicable;
                SetStepResult(short(na ? ZadStepResult::NotApplicable : ZadStepResult::Skipped));
                WriteStepTitle(3);
                SetTabStops(400, 2100, 3);
                WriteIcon(na ? QStringLiteral("INFO_ICON") : QStringLiteral("WARN_ICON"), 3);
                WriteText((na ? QStringLiteral("Not Applicable") : QStringLiteral("Skipped")) + CrLf, 3);
            }
        }
        mConsole.setHighlightAlways(false);
        for (int i = 0; i < 3; ++i)
            mConsole.beep();
    } catch (const KivError& e) {
        // The operator's Cancel ended a wait for an instrument: the step
        // ends Cancelled, as a Cancel between two exchanges ends it.
        bool cancelled = mCancelRequest && mCancelEndedAWait;
        // Both flags are needed. An instrument error that merely happens after a Cancel request,
        // without the Cancel having ended a wait, is still reported as an error.
        if (cancelled) {
            try {
                EndStep();
            } catch (const KivError& failed) {
                cancelled = false;
                handleRunError(failed.number(), failed.source(), failed.description());
            }
        }
        if (!cancelled)
            handleRunError(e.number(), e.source(), e.description());
    } catch (const std::exception& e) {
        handleRunError(KivErr::BadData, QStringLiteral("ZAD"), QString::fromLocal8Bit(e.what()));
    }
    // Runs within the scope of the flag and the batching, so no new run can start until the
    // summary is written and saved.
    endRun(firstRow, lastRow);
}

// Records an error on the current row, writes it to both documents, saves them and then tells the
// operator. The message box comes last so that it can also name what went wrong while recording.
void ZadEngine::handleRunError(long number, const QString& source, const QString& description)
{
    QString shownExtra;
    try {
        mConsole.ShowAdjustPanel(false);
        mErrorStr = mErrSource.isEmpty() ? QString() : mErrSource + CrLf;
        mErrCaption = QStringLiteral("Test Step ") + mConsole.cellText(mTestStep, 0).trimmed() + QStringLiteral(" - ")
                      + mConsole.cellText(mTestStep, 1) + QStringLiteral(" Failed");
        // CheckLimit throws with the reading's description as the source, so that names the
        // failure. It has also written the failing row to the report already, which is why the red
        // error block below is left out for this number.
        if (number == KivErr::LimitViolation) {
            mErrorStr += source;
        } else {
            // The last status shown in the row, without its "in progress" dots.
            QString status = mConsole.cellText(mTestStep, 2);
            // The status has to be read before SetStepResult, which overwrites the same cell.
            // ShowStepStatus added the three dots.
            if (status.endsWith(QLatin1String("...")))
                status.chop(3);
            mErrorStr += status;
        }
        mErrorStr += CrLf + description;
        SetStepResult(short(ZadStepResult::Error));
        if (number != KivErr::LimitViolation) {
            SetTabStops(400, 2100, 3);
            WriteIcon(QStringLiteral("FAIL_ICON"), 3);
            SetTextColor(Red, 3);
            WriteText(QStringLiteral("Error:") + CrLf, 3);
            SetTabStops(800, 2100, 3);
            SetTextColor(Red, 3);
            WriteText(mErrorStr + CrLf, 3);
            SetTextColor(Black, 3);
        }
    } catch (const KivError& e) {
        // A failure while recording must not hide the first error; it is added to the message, and
        // the saves below still take place.
        shownExtra += CrLf + e.description();
    }
    for (ZadDocument* doc : {mWiring.data, mWiring.report}) {
        QString error;
        if (!doc->SaveFile(&error, true)) {
            shownExtra += CrLf + QStringLiteral("\"") + doc->mFileName() + QStringLiteral("\" could not be saved: ")
                          + error;
            // Remembered so that endRun stays quiet about this file if its second save fails too.
            mUnsavedShown << doc->mFileName();
        }
    }
    MsgBox(mErrorStr + shownExtra, vbCritical, mErrCaption);
}

void ZadEngine::endRun(short firstRow, short lastRow)
{
    try {
        // The summary needs the step results and the result cells as the run left them, so it
        // comes before the saves and the resets below.
        WriteTestSummary(firstRow, lastRow);
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("ZAD Error"));
    }
    for (ZadDocument* doc : {mWiring.data, mWiring.report}) {
        // The summary is part of the record: save it too.
        QString error;
        // A file that failed in handleRunError is tried again here, but a second failure gives no
        // second message.
        if (!doc->SaveFile(&error, true) && !mUnsavedShown.contains(doc->mFileName()))
            MsgBox(QStringLiteral("\"") + doc->mFileName() + QStringLiteral("\" could not be saved.") + CrLf + error,
                   vbCritical, QStringLiteral("ZAD Error"));
    }
    mConsole.setElapsedTimerEnabled(false);
    // No wait and no step runs now: the status line keeps no instrument's
    // message of the last step.
    mConsole.setStatusText(QString());
    mConsole.setProgress(0);
    mConsole.setStartControlsEnabled(true);
    // Only after the summary, which uses mTestStep as its own counter. Row 0 belongs to no step,
    // and SetStepResult stores nothing for it.
    mTestStep = 0;
    mConsole.setBusyPointer(false);
}

void ZadEngine::HighlightStepRow(short row)
{
    mConsole.setHighlightAlways(true);
    mConsole.selectRow(row, 0, 2);
}

// Gives a time of day, so it starts again after 24 hours: 3725.4 s gives 01:02:05, and 86405 s
// gives 00:00:05.
QString ZadEngine::FormatElapsed(double seconds)
{
    // Written as a negation so that a value that is not a number becomes 0 as well.
    if (!(seconds > 0))
        seconds = 0;
    // To the nearest second, as times of day are.
    const qint64 whole = std::llround(std::fmod(seconds, 86400.0)) % 86400;
    // Makes exactly two digits and so needs a value from 0 to 99; the largest passed below is 59.
    const auto two = [](qint64 n) {
        return std::array{QChar(char16_t(u'0' + n / 10)), QChar(char16_t(u'0' + n % 10))};
    };
    const auto h = two(whole / 3600), m = two(whole / 60 % 60), s = two(whole % 60);
    const QChar text[] = {h[0], h[1], u':', m[0], m[1], u':', s[0], s[1]};
    return QString(text, 8);
}

namespace {

// Drops the elapsed time a caption ends with: " (hh:mm:ss)" (ASCII digits),
// at its very end or before a line break that ends it.
void dropElapsed(QString& caption)
{
    // One space, two brackets and the eight characters of hh:mm:ss.
    constexpr qsizetype kLength = 11;
    qsizetype end = caption.size();
    // The line break is left out of the comparison and also stays in the caption: "ZAD
    // (00:00:05)\n" becomes "ZAD\n".
    if (end > 0 && caption.at(end - 1) == u'\n')
        --end;
    if (end < kLength)
        return;
    const qsizetype at = end - kLength;
    const QStringView tail = QStringView(caption).mid(at, kLength);
    for (qsizetype i = 0; i < kLength; ++i) {
        const char16_t c = tail[i].unicode();
        // In this pattern a 0 stands for any ASCII digit, and the other characters must match
        // exactly. A caption that ends in other bracketed text is left alone.
        const char16_t want = u" (00:00:00)"[i];
        if (want == u'0' ? (c < u'0' || c > u'9') : c != want)
            return;
    }
    caption.remove(at, kLength);
}

} // namespace

void ZadEngine::tmrElapsed_Timer()
{
    // The old time is removed before the new one is added, since the caption would otherwise grow
    // by one time at each tick.
    QString caption = mConsole.caption();
    dropElapsed(caption);
    mConsole.setCaption(caption + QStringLiteral(" (") + FormatElapsed(mClock.seconds() - mRunStart) + u')');
}

// ---------------------------------------------------------------------------
// Status, waits and results

void ZadEngine::pumpEvents()
{
    // Text held back by the batching is brought up to date first, so the operator sees the results
    // so far. The console's event handling may change members such as mCancelRequest, so callers
    // test them after this call.
    for (ZadDocument* doc : {mWiring.data, mWiring.report})
        if (doc)
            doc->content().showPending();
    mConsole.pumpEvents();
}

void ZadEngine::ShowStepStatus(const QString& text)
{
    // Writes to the result cell of the current row. The dots mark work in progress, and
    // handleRunError strips them when it quotes the status.
    mConsole.setCellText(mTestStep, 2, text % QStringLiteral("..."));
    pumpEvents();
}

// Waits while keeping the window alive. A Cancel ends a cancellable wait early, but the method
// returns normally, so the caller must test mCancelRequest itself. A wait that is not cancellable
// runs its full time.
void ZadEngine::WaitSeconds(const QString& caption, float seconds, bool cancellable)
{
    mConsole.setStatusText(caption);
    const double t0 = mClock.seconds();
    int shown = -1; // the bar moves once a percent, not on every 10 ms pass
    for (;;) {
        // The subtraction is done in double and only the small difference is narrowed, since a
        // large clock reading would lose its fractions as a float.
        const float elapsed = float(mClock.seconds() - t0);
        // A wait of zero or less ends here on the first pass, before the division by seconds.
        if (!(elapsed < seconds))
            break;
        float p = elapsed * 100.0f / seconds;
        if (p > 100.0f)
            p = 100.0f;
        // Less than half a percent from the one shown rounds to it: only a
        // pass near or past the next boundary rounds again.
        if (!(std::fabs(p - float(shown)) < 0.5f)) {
            // With 12 shown, 12.4 is not rounded at all, 12.5 rounds to the even 12 and changes
            // nothing, and 12.6 moves the bar to 13. The start value of -1 lets the first pass
            // show 0.
            if (const int percent = int(KivText::roundHalfEven(p)); percent != shown) {
                mConsole.setProgress(percent);
                shown = percent;
            }
        }
        pumpEvents();
        if (cancellable && mCancelRequest)
            break;
        mClock.pause(10);
    }
    mConsole.setProgress(0);
    mConsole.setStatusText(QString());
}

double ZadEngine::elapsedSinceStep() const
{
    return mClock.seconds() - mStepStart;
}

// Stores the result for the summary and shows it in the row. Results that stand for a step that
// took place also write the elapsed time to the data document. WriteTestSummary later copies the
// cell text, so its wording reaches both documents.
void ZadEngine::SetStepResult(short code)
{
    if (mTestStep >= 1 && mTestStep <= 16)
        mStepResults[size_t(mTestStep)] = ZadStepResult(code);
    SetTabStops(400, 2100, 3);
    const ZadStepResult r = ZadStepResult(code);
    const bool timed = r != ZadStepResult::Skipped && r != ZadStepResult::NoText && r != ZadStepResult::NotApplicable;
    const QString elapsed = FormatElapsed(elapsedSinceStep());
    if (timed)
        WriteText(CrLf + QStringLiteral("Test step elapsed time (HH:MM:SS) = ") + elapsed + CrLf, 1);

    QString text;
    QString picture;
    switch (r) {
    case ZadStepResult::Error:
        text = mCellIndent + QStringLiteral("Error - ") + elapsed;
        picture = QStringLiteral("FAIL");
        break;
    case ZadStepResult::Passed:
        text = mCellIndent + QStringLiteral("Passed - ") + elapsed;
        picture = QStringLiteral("PASS");
        break;
    case ZadStepResult::Skipped:
        text = mCellIndent + QStringLiteral("Skipped");
        picture = QStringLiteral("WARN");
        break;
    case ZadStepResult::Cancelled:
        text = mCellIndent + QStringLiteral("Cancelled - ") + elapsed;
        picture = QStringLiteral("CANCEL");
        break;
    case ZadStepResult::OutOfTol:
        text = mCellIndent + QStringLiteral("Out Of Tol (") + QString::number(mOutOfTolCount) + QStringLiteral(") - ")
               + elapsed;
        picture = QStringLiteral("TOL");
        break;
    // Text and picture stay empty, so the calls below clear whatever status the row still showed.
    case ZadStepResult::NoText:
    case ZadStepResult::NotApplicable:
        break;
    default:
        // Any other code leaves the text and picture of the row as they are.
        mConsole.selectRow(mTestStep, 0, 2);
        pumpEvents();
        return;
    }
    mConsole.setCellText(mTestStep, 2, text);
    mConsole.setCellPicture(mTestStep, 2, picture);
    mConsole.selectRow(mTestStep, 0, 2);
    pumpEvents();
}

// ---------------------------------------------------------------------------
// Result documents

template <class F> void ZadEngine::forEachDocument(DocumentTarget target, F&& f)
{
    // The target works like two bits: 1 is the data document, 2 the report and 3 both. Any other
    // value writes nothing.
    if (target == 1 || target == 3)
        f(mWiring.data->content());
    if (target == 2 || target == 3)
        f(mWiring.report->content());
}

void ZadEngine::WriteText(const QString& text, DocumentTarget target)
{
    forEachDocument(target, [&](ResultDocument& d) { d.insertText(text); });
}

void ZadEngine::WriteBold(const QString& text, DocumentTarget target)
{
    forEachDocument(target, [&](ResultDocument& d) {
        d.setBold(true);
        d.insertText(text);
        // Bold is switched off, not restored, so the text that follows is plain even if bold was
        // on before.
        d.setBold(false);
    });
}

void ZadEngine::SetTextColor(QRgb colour, DocumentTarget target)
{
    forEachDocument(target, [&](ResultDocument& d) { d.setColour(colour); });
}

void ZadEngine::SetTabStops(int indent, int step, DocumentTarget target)
{
    // Seven equal steps: indent 400 and step 2100 put the stops at 2500, 4600, 6700 and so on.
    std::array<int, 7> increments;
    increments.fill(step);
    ApplyTabStops(indent, increments, target);
}

void ZadEngine::ApplyTabStops(int indent, const std::array<int, 7>& increments, DocumentTarget target)
{
    forEachDocument(target, [&](ResultDocument& d) {
        ResultDocument::Tabs tabs;
        int at = indent;
        // Each stop adds its increment to the one before, starting from the indent. The format may
        // hold no more stops than the seven increments.
        for (size_t i = 0; i < tabs.size(); ++i)
            tabs[i] = at += increments[i];
        d.setParagraphFormat(indent, tabs);
    });
}

void ZadEngine::WriteIcon(const QString& key, DocumentTarget target)
{
    forEachDocument(target, [&](ResultDocument& d) { d.insertIcon(key); });
}

void ZadEngine::WriteGraph(const QImage& picture, DocumentTarget target)
{
    forEachDocument(target, [&](ResultDocument& d) { d.insertImage(picture); });
}

void ZadEngine::WriteTable(const ZadTable& grid, DocumentTarget target)
{
    // Hidden rows are left out, but each column is written. The separator is empty for the first
    // cell, so a line has tabs only between its cells.
    for (int r = 0; r < grid.rowCount(); ++r) {
        if (grid.rowHidden(r))
            continue;
        QString separator;
        for (int c = 0; c < grid.columnCount(); ++c) {
            WriteText(separator + grid.cellText(r, c), target);
            separator = QStringLiteral("\t");
        }
        WriteText(CrLf, target);
    }
}

void ZadEngine::WriteStepTitle(DocumentTarget target)
{
    // Separates the step from the text before it; a document still at its start gets no blank
    // line.
    forEachDocument(target, [&](ResultDocument& d) {
        if (!d.atStart())
            d.insertText(CrLf);
    });
    SetTabStops(0, 2100, target);
    SetTextColor(Black, target);
    // Checked before the name is looked up; the title needs a current step, so a call between
    // runs, with mTestStep 0, ends here.
    if (mTestStep < 1 || mTestStep > 16)
        throw KivError(9, QStringLiteral("WriteStepTitle"), QStringLiteral("Subscript out of range"));
    QString title = mStepNames.at(mTestStep);
    if (mTestStep != 1)
        title += QStringLiteral(" Test");
    // The heading call below counts up first, so the title gets number 0 and the first sub-test 1:
    // "3.0 - DC Offset Test", then "3.1 - Form 1".
    mSubTestStep = -1;
    WriteSubTestHeading(title + CrLf, target);
    SetTabStops(400, 2100, target);
}

void ZadEngine::WriteSubTestHeading(const QString& text, DocumentTarget target)
{
    // Counted once per call, not once per document, so a heading has the same number in both.
    // CheckLimit stores this number with each failure.
    ++mSubTestStep;
    WriteBold(QString::number(mTestStep) + u'.' + QString::number(mSubTestStep) + QStringLiteral(" - ") + text, target);
}

void ZadEngine::WriteYesNo(bool flag)
{
    WriteText(flag ? QStringLiteral("Yes") : QStringLiteral("No"), 1);
}

void ZadEngine::WriteOnOff(bool flag)
{
    WriteText(flag ? QStringLiteral("On") : QStringLiteral("Off"), 1);
}

// ---------------------------------------------------------------------------
// Limits and the summary

QString ZadEngine::limitText(float limit, float none) const
{
    // The exact comparison works because CheckLimit passes the marker for an open limit as the
    // same constant a step would give.
    if (limit == none)
        return QStringLiteral("None");
    // A step checks row after row against the same few limits: each text
    // is made once for the decimal sign in use.
    const QChar sign = KivText::localeDecimalSign().at(0);
    static QHash<QPair<quint32, char16_t>, QString> made;
    // The bits of the value serve as key, so two limits share a text only when they are identical.
    // The decimal sign is part of the key because the locale in use may change.
    const auto key = qMakePair(std::bit_cast<quint32>(limit), sign.unicode());
    if (const auto it = made.constFind(key); it != made.constEnd())
        return *it;
    // Dropping all texts at 256 keeps the store bounded; they are simply made again when needed.
    if (made.size() >= 256)
        made.clear();
    return *made.insert(key, KivText::generalText(double(limit), 7, sign));
}

// Judges one reading and writes its row to the report. Both limits belong to the allowed range:
// with limits -0.5 and 0.5 a reading of 0.5 passes. A failure is counted and kept for the summary,
// and it ends the step by an exception only if the operator chose to stop on such errors.
void ZadEngine::CheckLimit(const QString& description, float minimum, float measured, float maximum)
{
    const QString minText = limitText(minimum, -1e30f);
    const QString maxText = limitText(maximum, 1e30f);
    short result = 0;
    QString message;
    // Must come first: each comparison with such a value is false, so the tests below would let it
    // pass.
    if (std::isnan(measured) || std::isnan(minimum) || std::isnan(maximum)) {
        // Not a number is never within limits.
        result = 2;
        message = QStringLiteral("Measured value is not a number");
    } else if (measured < minimum) {
        result = 1;
        message = QStringLiteral("Measured value too low");
    } else if (measured > maximum) {
        result = 2;
        message = QStringLiteral("Measured value too high");
    }
    // The reading's own digits: the shortest text that reads back as the
    // same Single, not the float's binary tail (10.001, not 10.0010004).
    const QString measuredText =
        std::isfinite(measured)
            ? KivText::formatLocale(KivText::parseInvariant(KivText::singleText(measured)).value_or(measured),
                                    u"0.0######")
            : KivText::generalText(double(measured));

    const QString tab = QStringLiteral("\t");
    if (result == 0) {
        WriteIcon(QStringLiteral("PASS_ICON"), 2);
        WriteText(description % tab % minText % tab % measuredText % tab % maxText % CrLf, 2);
    } else if (result == 1) {
        // The red part covers the broken limit and the reading: minimum and measured here,
        // measured and maximum in the other branch. Black is set again afterwards because the
        // colour stays in force for later text.
        WriteIcon(QStringLiteral("TOL_ICON"), 2);
        WriteText(description % tab, 2);
        SetTextColor(Red, 2);
        WriteText(minText % tab % measuredText % tab, 2);
        SetTextColor(Black, 2);
        WriteText(maxText % CrLf, 2);
    } else {
        WriteIcon(QStringLiteral("TOL_ICON"), 2);
        WriteText(description % tab % minText % tab, 2);
        SetTextColor(Red, 2);
        WriteText(measuredText % tab % maxText % CrLf, 2);
        SetTextColor(Black, 2);
    }
    if (result == 0)
        return;
    // Counted and stored before the throw, so the summary lists the failure that stopped the run
    // as well.
    ++mOutOfTolCount;
    mFailures.push_back(ZadFailureEntry{mTestStep, mSubTestStep, result, description, minText, measuredText, maxText});
    if (mConsole.stopOnTolError())
        throw KivError(KivErr::LimitViolation, description, message);
}

void ZadEngine::WriteResultsHeader()
{
    // The four headings match the order in which CheckLimit writes its cells, so this call belongs
    // before the first reading of a sub-test.
    SetTabStops(400, 2100, 2);
    WriteBold(QStringLiteral("Description\tMinimum\tMeasured\tMaximum") + CrLf, 2);
}

void ZadEngine::WriteTestSummary(short firstStep, short lastStep)
{
    // The last index and not the count: without failures it is -1 and the loop over the entries
    // does not run.
    const int n = int(mFailures.size()) - 1;
    // Declared outside the try so that the handler can name the entry being written.
    int i = 0;
    try {
        SetTabStops(0, 800, 3);
        const QString stars(25, u'*');
        WriteBold(CrLf + stars + QStringLiteral(" Test Summary ") + stars, 3);
        // Reuses the member as counter because WriteStepTitle numbers and names its heading by it;
        // the sub-test count starts again for each title too.
        for (mTestStep = firstStep; mTestStep <= lastStep; ++mTestStep) {
            if (mTestStep < 0 || mTestStep > 16)
                throw KivError(9, QStringLiteral("WriteTestSummary"), QStringLiteral("Subscript out of range"));
            const ZadStepResult r = mStepResults[size_t(mTestStep)];
            // The first row without a result is where the run was stopped, so nothing after it is
            // listed.
            if (r == ZadStepResult::None)
                break;
            WriteStepTitle(3);
            if (r == ZadStepResult::Skipped) {
                WriteIcon(QStringLiteral("WARN_ICON"), 3);
                WriteText(QStringLiteral("Skipped") + CrLf, 3);
                continue;
            }
            if (r == ZadStepResult::NoText || r == ZadStepResult::NotApplicable) {
                WriteIcon(QStringLiteral("INFO_ICON"), 3);
                WriteText(QStringLiteral("Not applicable") + CrLf, 3);
                continue;
            }
            const char* icon = r == ZadStepResult::Error       ? "FAIL_ICON"
                               : r == ZadStepResult::Passed    ? "PASS_ICON"
                               : r == ZadStepResult::Cancelled ? "CANCEL_ICON"
                                                               : "TOL_ICON";
            WriteIcon(QString::fromLatin1(icon), 3);
            // Takes the text SetStepResult left in the row, such as "Passed - 00:01:05", so that
            // cell must not change before the summary is written.
            WriteText(mConsole.cellText(mTestStep, 2).trimmed() + QStringLiteral(" (HH:MM:SS)") + CrLf, 3);

            bool header = false;
            for (i = 0; i <= n; ++i) {
                const ZadFailureEntry& f = mFailures[size_t(i)];
                if (f.TestStep != mTestStep)
                    continue;
                // The column headings appear only when the step has a failure, and once for all
                // its entries.
                if (!header) {
                    // The first column is narrow and the description wide: with indent 400 the
                    // stops fall at 1200, 3300, 4500, 5700 and so on.
                    ApplyTabStops(400, {800, 2100, 1200, 1200, 1200, 1200, 1200}, 3);
                    WriteBold(QStringLiteral("Step\tDescription\tMinimum\tMeasured\tMaximum") + CrLf, 3);
                    header = true;
                }
                WriteText(QString::number(f.TestStep) + u'.' + QString::number(f.SubTestStep) + u'\t', 3);
                WriteIcon(QStringLiteral("TOL_ICON"), 3);
                // The same colouring as in CheckLimit: a low reading marks the minimum, any other
                // failure the maximum.
                if (f.Result == 1) {
                    WriteText(f.Description + u'\t', 3);
                    SetTextColor(Red, 3);
                    WriteText(f.Minimum + u'\t' + f.Measured + u'\t', 3);
                    SetTextColor(Black, 3);
                    WriteText(f.Maximum + CrLf, 3);
                } else {
                    WriteText(f.Description + u'\t' + f.Minimum + u'\t', 3);
                    SetTextColor(Red, 3);
                    WriteText(f.Measured + u'\t' + f.Maximum + CrLf, 3);
                    SetTextColor(Black, 3);
                }
            }
        }
    } catch (const KivError& e) {
        // An error here is written into the documents in place of the missing rest and not passed
        // on, so endRun goes on to save what there is.
        SetTabStops(0, 2100, 3);
        WriteBold(CrLf + KivText::formatLocale(mTestStep, u"0.0") + QStringLiteral(" - ???") + CrLf, 3);
        SetTabStops(400, 2100, 3);
        WriteIcon(QStringLiteral("FAIL_ICON"), 3);
        WriteText(QStringLiteral("Test summary failed. Tol entry ") + QString::number(i) + QStringLiteral(" of ")
                      + QString::number(n) + QStringLiteral(". ") + e.description() + CrLf,
                  3);
    }
}
