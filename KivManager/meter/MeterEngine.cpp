/*
 * Takes volts/amps, waveform and harmonic readings over a controller link and runs a timed data
 * log, handing results on by signals. A reading asks for the program definition, derives the form
 * (1 to 3) from it, lays out its view for that form, then fills it from the replies. The three
 * readings share one busy flag, so one that comes during another is dropped. The log is a state
 * machine in mLogState: public calls mostly set the state and shorten the timer, and tick() does
 * the work. Signals and processEvents can run code that destroys the engine, so methods hold a
 * QPointer to themselves and test it before touching members again. The link and the reading hooks
 * must be set before a reading, or it ends in a KivError.
 */
#include "MeterEngine.h"

#include "AppSettings.h"
#include "Durations.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "SessionLink.h"
#include "Timing.h"
#include "VisaErrors.h"
#include "clsKiv.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
// Asked at the start of waveform and harmonic readings and of a log, and by a volts/amps reading
// that is to find the form. The reply yields the form that decides the grid layout.
const QString kProgramDefinitionQuery = QStringLiteral(":PROG:NAME 0;:PROG:DEF?");

// RAII: the busy flag (and its signal) for the length of a reading.
class BusyScope {
public:
    // The flag is a member of the engine, taken by reference. It is raised before the signal, so a
    // slot that asks for another reading already finds the engine busy.
    BusyScope(MeterEngine* e, bool& flag) : mEngine(e), mFlag(flag)
    {
        mFlag = true;
        emit mEngine->busyChanged(true);
    }
    // The flag lies inside the engine, so it may be written only while the engine lives. Both a
    // release() and the QPointer going null lead to the early return.
    ~BusyScope()
    {
        if (!mEngine)
            return;
        mFlag = false;
        emit mEngine->busyChanged(false);
    }
    // The engine is gone: nothing to reset.
    void release() { mEngine = nullptr; }

private:
    QPointer<MeterEngine> mEngine;
    bool& mFlag;
};
} // namespace

// The four harmonic views start in the layout of form 3, since no reading has told the real form
// yet. The timer gets its interval here but is not started; SetRefreshInterval does that.
MeterEngine::MeterEngine(QObject* parent) : QObject(parent)
{
    mTimer.setInterval(mTimerInterval);
    connect(&mTimer, &QTimer::timeout, this, &MeterEngine::tick);
    mGrid.layout(mForm);
    mViCaption = viCaptionBase();
    for (int i = 0; i < 4; ++i)
        Harm::layout(mHarm[size_t(i)].grid, mHarm[size_t(i)].graph, 3, i, mLastForm);
    setResourceName(QString());
}

MeterEngine::~MeterEngine() = default;

// Rebuilds the captions of the three kinds of view without a time stamp. Only the volts/amps
// caption is signalled; the waveform and harmonic ones are just stored.
void MeterEngine::setResourceName(const QString& rsrcName)
{
    mRsrcName = rsrcName;
    setCaption(viCaptionBase());
    mWaveCaption = QStringLiteral("KIV Waveform - ") + ResourceDisplayName(rsrcName);
    for (int i = 0; i < 4; ++i)
        mHarm[size_t(i)].caption = (Harm::isAmps(i) ? QStringLiteral("KIV Amp Harmonics - ")
                                                    : QStringLiteral("KIV Volt Harmonics - ")) +
                                   ResourceDisplayName(rsrcName);
}

QString MeterEngine::viCaptionBase() const
{
    return QStringLiteral("KIV Volts/Amps - ") + ResourceDisplayName(mRsrcName);
}

void MeterEngine::setCaption(const QString& caption)
{
    mViCaption = caption;
    emit captionChanged(caption);
}

// One query and its whole reply. The token from beginExchange lives until the function returns or
// throws, so it covers both the write and the read. Without a link this throws, and the readings
// turn that into an Error signal. Callers test their QPointer afterwards, before they store the
// reply.
QString MeterEngine::exchange(const QString& query)
{
    if (!mLink)
        throw KivError(KivErr::BadData, QStringLiteral("Meter"), QStringLiteral("The meter has no controller session."));
    std::shared_ptr<void> token = beginExchange ? beginExchange() : nullptr;
    mLink->Wr(query);
    return mLink->Rd();
}

void MeterEngine::ShowVIGrid(int form)
{
    mGrid.layout(form);
    emit gridChanged();
}

// ---------------------------------------------------------------- readings

void MeterEngine::RefreshVoltsAmps(bool queryForm)
{
    // One reading at a time: a tick or a click that comes while the
    // controller is asked waits for the next one.
    if (mBusy)
        return;
    // Guards against a slot or an event that deletes the engine. Every return after such a
    // deletion goes through busy.release(), so that the scope object leaves the dead flag alone.
    QPointer<MeterEngine> self(this);
    BusyScope busy(this, mBusy);
    const bool logging = DataLogging();
    try {
        // While a log runs queryForm has no effect: the form found at the start of the log stays,
        // so the cells keep matching the column line already written.
        if (queryForm && !logging) {
            emit EnableControls(false);
            if (!self)
                return busy.release();
            showLogFrame(false);
            const QString definition = exchange(kProgramDefinitionQuery);
            if (!self)
                return busy.release();
            // The reply waits in a local until the engine is known to be alive; assigning it
            // straight to the member could write into a destroyed object.
            mProgDef = definition;
            mForm = VI::formOfDefinition(mProgDef);
            ShowVIGrid(mForm);
            QCoreApplication::processEvents();
            if (!self)
                return busy.release();
        }
        const QString query = VI::measureQuery(mVIEnabled, mForm);
        QString reply;
        // An empty query means there is nothing to ask: no exchange takes place, mVIData keeps its
        // last text and the grid is filled from an empty reply.
        if (!query.isEmpty()) {
            reply = exchange(query);
            if (!self)
                return busy.release();
            mVIData = reply;
        }
        mGrid.fill(mVIEnabled, mForm, reply, mProgDef);
    } catch (const KivError& e) {
        if (!self)
            return busy.release();
        // The error is reported, not passed on, so a caller cannot catch it. Execution goes on
        // below, where the controls are enabled again.
        emit Error(e.description());
        if (!self)
            return busy.release();
    }
    mDateTime = QDateTime::currentDateTime();
    mGrid.tag = QStringLiteral("Source,Type,Date/Time\r\nKIV Volts/Amps,Grid,") +
                mDateTime.toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
    emit gridChanged();
    if (!self)
        return busy.release();
    // Asked afresh instead of using the value from the start, because a log may have begun or
    // ended during the reading. During a log the caption shows the entry number and the controls
    // stay off.
    if (!DataLogging()) {
        setCaption(viCaptionBase() + QStringLiteral(" - ") + FormatTimeStamp(mDateTime));
        if (!self)
            return busy.release();
        emit EnableControls(true);
    }
}

// ---------------------------------------------------------------- waveforms

void MeterEngine::RefreshWaveforms()
{
    if (mBusy)
        return;
    QPointer<MeterEngine> self(this);
    BusyScope busy(this, mBusy);
    // Paired with VisaActive(0) at the end. A KivError also reaches that end; only the loss of the
    // engine skips it.
    emit VisaActive(1);
    if (!self)
        return busy.release();
    emit EnableControls(false);
    if (!self)
        return busy.release();
    try {
        const QString definition = exchange(kProgramDefinitionQuery);
        if (!self)
            return busy.release();
        mProgDef = definition;
        mForm = VI::formOfDefinition(mProgDef);
        mWave.beginRefresh(mForm);
        emit waveChanged();
        // The traces are fetched in index order and the first one that throws ends the capture.
        // FetchWaveform returns quietly when the engine is gone, hence the test after each call.
        for (int i = 0; i < 6; ++i) {
            FetchWaveform(i);
            if (!self)
                return busy.release();
        }
        emit StatusMessage(QString());
        if (!self)
            return busy.release();
        // Reached only when none of the six fetches threw, so differences are not derived from a
        // mix of new and old traces.
        mWave.deriveDifferences();
        mWave.stamp(QDateTime::currentDateTime(), ResourceDisplayName(mRsrcName));
        mWaveCaption = mWave.caption;
        emit waveChanged();
        if (!self)
            return busy.release();
        emit waveCaptionChanged(mWaveCaption);
    } catch (const KivError& e) {
        if (!self)
            return busy.release();
        // What was drawn stays; the differences, the stamp and the
        // readout are those of the last whole capture.
        emit waveChanged();
        if (!self)
            return busy.release();
        emit Error(e.description());
        if (!self)
            return busy.release();
        // Clears the "Fetch KIV Waveform" message that the interrupted fetch left behind.
        emit StatusMessage(QString());
    }
    if (!self)
        return busy.release();
    emit EnableControls(true);
    if (!self)
        return busy.release();
    emit VisaActive(0);
}

// Streams one trace: writes the query, then reads the reply piece by piece, passing each to a
// WaveFetch and redrawing as samples arrive. Nothing is sent when beginFetch declines the trace. A
// failure throws to RefreshWaveforms, whereas a destroyed engine gives a plain return.
void MeterEngine::FetchWaveform(int index)
{
    QPointer<MeterEngine> self(this);
    const QString name = Wave::traceName(index);
    const bool fetched = mWave.beginFetch(index);
    emit waveChanged();
    if (!self || !fetched)
        return;
    QCoreApplication::processEvents();
    if (!self)
        return;
    emit StatusMessage(QStringLiteral("Fetch KIV Waveform ") + name + QStringLiteral("..."));
    emit Progress(0);
    if (!self)
        return;
    // Besides the link this needs readChunk and visaStatus, two of the hooks that readRepliesFrom
    // installs. The check comes before the query is written, so no reply is left unread for want
    // of a reader.
    if (!mLink || !readChunk || !visaStatus)
        throw KivError(KivErr::BadData, QStringLiteral("Meter"), QStringLiteral("The meter has no controller session."));
    // Declared outside the try block, so it is still held while the handler below drops the rest
    // of a broken reply.
    std::shared_ptr<void> token = beginExchange ? beginExchange() : nullptr;
    mLink->Wr(QStringLiteral(":FETCH:") + name + u'?');
    WaveFetch fetch(name);
    bool ended = false;
    try {
        while (!ended) {
            // Lets the window repaint and take clicks between pieces of a long reply. Such an
            // event may delete the engine, so the test must come before the hooks are used.
            QCoreApplication::processEvents();
            if (!self)
                return;
            const QString piece = readChunk(200);
            if (!self)
                return;
            const long status = visaStatus();
            // Settled before the piece is parsed: if anything below throws, the handler can tell
            // whether the last piece had already been read and there is nothing left to drop.
            ended = WaveFetch::ends(status);
            fetch.feed(piece, status);
            // 512 samples count as the full 100 percent, so 128 samples show as 25.
            emit Progress(int(KivText::roundHalfEven(fetch.samples().size() / 512.0 * 100)));
            if (!self)
                return;
            mWave.fetchProgress(index, fetch);
            emit wavePlotsChanged();
            if (!self)
                return;
            // VISA reports errors as negative codes. The test follows the drawing, so samples that
            // came before the error are still shown. The cast gives the usual eight-digit hex
            // form: -1 would read FFFFFFFF.
            if (status < 0)
                throw KivError(KivErr::BadData, QStringLiteral("FetchWaveform"),
                               QStringLiteral("VISA Status is ") +
                                   QString::number(quint32(status), 16).toUpper() + QStringLiteral(" at index ") +
                                   QString::number(fetch.samples().size()));
        }
    } catch (const KivError&) {
        // The rest of a reply cut short is no answer to a later query.
        if (self && !ended && dropReply)
            dropReply();
        throw;
    }
    // The reply is complete here, so the exchange is given up before the signals and events below,
    // which may start another one.
    token.reset();
    mWave.endFetch(index, fetch);
    emit waveChanged();
    if (!self)
        return;
    QCoreApplication::processEvents();
}

// Installs the three hooks FetchWaveform reads through. Each captures the session getter, not the
// session, and calls it anew every time, so a session that was closed or replaced is not used
// through an old pointer. `source` becomes the error source when there is none.
void MeterEngine::readRepliesFrom(std::function<clsKiv*()> session, const QString& source)
{
    readChunk = [session, source](int count) {
        clsKiv* kiv = session();
        if (!kiv)
            throw KivError(KivErr::BadData, source, QStringLiteral("The meter has no controller session."));
        return kiv->ReadChunk(count);
    };
    visaStatus = [session]() -> long {
        clsKiv* kiv = session();
        // Zero is VISA's success code. In FetchWaveform a missing session does not normally get
        // this far, as the readChunk call just before has thrown.
        return kiv ? kiv->VisaStatus() : 0;
    };
    dropReply = [session] {
        clsKiv* kiv = session();
        if (!kiv)
            return;
        // In simulation the remainder is read away in pieces of up to 65536 until the status no
        // longer says there is more. Otherwise nothing is read here and the session is only marked
        // as out of step.
        if (kiv->SimMode) {
            while (kiv->VisaStatus() == VisaStatusCode::MoreData)
                kiv->ReadChunk(1 << 16);
        } else {
            kiv->MarkOutOfStep();
        }
    };
}

// ---------------------------------------------------------------- data files

void MeterEngine::importVIGrid(const QString& tag, const QVector<QStringList>& rows, const QString& caption)
{
    // Replaces the cells with the imported ones; no query is sent and the form stays as it was.
    mGrid.importRows(rows);
    mGrid.tag = tag;
    emit gridChanged();
    setCaption(caption);
}

// Puts a table read from a file into one harmonic view. As the file does not state the form, it is
// inferred: more than four columns give 3; otherwise a first data heading containing "AB" gives 2
// and anything else 1.
void MeterEngine::importHarmonicGrid(int index, const QString& tag, const QVector<QStringList>& rows, int columns,
                                     const QString& caption)
{
    HarmonicView& v = harmonicView(index);
    v.grid.setColumns(columns);
    v.grid.setRows(int(rows.size()));
    // Cells that a short row lacks are set to blank, so nothing from the grid's earlier contents
    // shows through.
    for (int r = 0; r < v.grid.rows(); ++r)
        for (int c = 0; c < columns; ++c)
            v.grid.setCell(r, c, r < rows.size() && c < rows[r].size() ? rows[r][c] : QString());
    v.grid.tag = tag;
    v.caption = caption;
    // The form the grid was measured with.
    mForm = columns > 4 ? 3 : v.grid.cell(0, 1).contains(QStringLiteral("AB"), Qt::CaseInsensitive) ? 2 : 1;
    // The old plots must go before PlotHarmonics draws from the imported cells.
    v.graph.clear();
    PlotHarmonics(index & 3);
    // Signals the caption of the view on show, which need not be the one just imported.
    emit harmonicCaptionChanged(harmonicView(HarmonicViewIndex()).caption);
}

// Shows a waveform graph read from a file. The form is inferred from the trace names: four or more
// give 3; a single name, or a second one containing "AB", gives 2; the rest, an empty list
// included, give 1.
void MeterEngine::importWaveforms(const MeterData::Graph& graph, const QString& caption)
{
    const qsizetype n = graph.names.size();
    const QString second = n > 1 ? graph.names[1] : QString();
    mForm = n > 3 ? 3 : (second.contains(QStringLiteral("AB"), Qt::CaseInsensitive) || n == 1) ? 2 : 1;
    mWave.importGraph(graph, mForm);
    mWaveCaption = caption;
    mWave.caption = caption;
    harmonicDefaultScale();
    emit waveChanged();
}

// ---------------------------------------------------------------- templates

void MeterEngine::LoadVITemplates(const QString& name)
{
    mTemplates = VITemplates::load(VITemplates::folder(), name);
    mVIEnabled = mVITemplateEnabled = mTemplates.selection;
    emit templatesChanged();
}

// Selects a template by its place in the list, remembers it in the settings and loads it. An index
// outside the list is ignored. The values on show were measured under the former selection, so
// they are blanked.
void MeterEngine::chooseTemplate(int index)
{
    if (index < 0 || index >= mTemplates.names.size())
        return;
    // Copied out, because LoadVITemplates replaces mTemplates and with it the list this name
    // stands in.
    const QString caption = mTemplates.names[index];
    SaveSetting(SettingsSection(), QStringLiteral("Meter Template File"), caption);
    LoadVITemplates(caption);
    mGrid.blankValues();
    emit gridChanged();
    setCaption(viCaptionBase());
}

// ---------------------------------------------------------------- timer

void MeterEngine::SetRefreshInterval(double periodMs)
{
    // A call replaces whatever wait was pending, with its countdown. Each new wait starts from
    // here.
    mTimer.stop();
    mCountdown = 1;
    // Periods above a minute are split into equal parts that tick() counts down. 150000 ms becomes
    // 75000, then 37500 with a countdown of 4, so the fourth tick acts.
    while (periodMs > 60000) {
        periodMs /= 2;
        mCountdown *= 2;
    }
    // At least 1 ms, so a wait of zero means "as soon as possible" and a negative period cannot
    // reach the timer.
    mTimerInterval = std::max(1, int(KivText::roundHalfEven(periodMs)));
    // Tells tick() that the step it ran has set its own next wait.
    mArmed = true;
    if (armTimer) {
        armTimer(mTimerInterval);
        return;
    }
    mTimer.setInterval(mTimerInterval);
    mTimer.start();
}

// Starts the current part of the period again; the countdown of a split period is left as it is.
void MeterEngine::restartTimer()
{
    if (armTimer)
        armTimer(mTimerInterval);
    else
        mTimer.start(mTimerInterval);
}

void MeterEngine::tick()
{
    // A tick runs to its end before the next one starts (the dialog and the
    // reading both let the timer fire meanwhile).
    if (mInTick || mBusy) {
        // The QTimer repeats by itself, but a caller's timer is armed again for each wait; without
        // this a skipped tick would leave it unarmed.
        if (armTimer)
            armTimer(mTimerInterval);
        return;
    }
    // The earlier parts of a split period only count down; the last one does the work.
    if (--mCountdown > 0) {
        if (armTimer)
            armTimer(mTimerInterval);
        return;
    }
    mCountdown = 1;
    QPointer<MeterEngine> self(this);
    mInTick = true;
    mArmed = false;
    // Sent on each full tick, log or no log, and before mLogState is looked at, so a slot that
    // changes the state is heeded in this same tick.
    emit idleTick();
    if (self) {
        // Asking opens the dialog, the three running states take samples, and what remains (Done,
        // Cancelled, Failed) closes the log.
        switch (mLogState) {
        case Idle:
            break;
        case Asking:
            dialogStep();
            break;
        case Starting:
        case ColumnLine:
        case Sampling:
            samplingLoop();
            break;
        default:
            endStep();
            break;
        }
    }
    if (!self)
        return;
    mInTick = false;
    // A timer of the caller's keeps firing at its period, as the refresh
    // timer does, while a log is under way.
    if (armTimer && !mArmed && mLogState != Idle)
        armTimer(mTimerInterval);
}

// ---------------------------------------------------------------- data log

void MeterEngine::showLogFrame(bool show)
{
    mFrame.shown = show;
    emit logFrameChanged();
}

void MeterEngine::toggleDataLog()
{
    // Only the state changes here. The dialog, or the closing of the log, follows from the timer
    // about 1 ms later and not inside the caller's click.
    mLogState = DataLogging() ? Cancelled : Asking;
    SetRefreshInterval(1);
}

// Starts a log that has no file: its lines go to dataLogReceiver or, without one, out by the
// DataLog signal. The interval is in seconds.
void MeterEngine::StartDataLog(qint64 samples, float interval, const QStringList& templateTexts)
{
    if (DataLogging()) {
        // The running log ends cleanly first: its file is closed with
        // every line it wrote, or its owner hears that it ended.
        mLogState = Cancelled;
        // Must run before the fields below are set, since it still needs the old log's file and
        // ends by putting the state back to Idle.
        endStep();
    }
    mSamples = samples;
    mInterval = interval;
    mLogFile.reset();
    mLogState = Starting;
    SetRefreshInterval(1);
    InitVITemplate(templateTexts);
}

// Asks a running log to end with the given state, which endStep later reports. A sample in
// progress is not cut off; the next tick does the closing.
void MeterEngine::StopDataLog(int state)
{
    if (!DataLogging())
        return;
    mLogState = state;
    SetRefreshInterval(1);
}

// Ends the log as cancelled before returning, for callers that cannot wait for a tick.
void MeterEngine::endLogNow()
{
    if (!DataLogging())
        return;
    mLogState = Cancelled;
    endStep();
}

// Asks for the file, sample count and interval. The dialog may run events for a long time, so
// afterwards both the engine and the state are checked: if the state is no longer Asking, the
// answer is discarded. An empty path means the user declined.
void MeterEngine::dialogStep()
{
    QPointer<MeterEngine> self(this);
    mTimer.stop();
    const DataLogChoice choice = askDataLog ? askDataLog() : DataLogChoice{};
    if (!self)
        return;
    if (mLogState != Asking)
        return;
    if (choice.path.isEmpty()) {
        backToIdle();
        return;
    }
    mSamples = choice.samples;
    mInterval = float(KivText::leadingNumber(ToInvariantDecimal(choice.interval)));
    try {
        mLogFile = DataLogFile::create(choice.path);
        mLogState = Starting;
    } catch (const KivError& e) {
        emit Error(e.description());
        if (!self)
            return;
        // Not closed here: the next tick finds Failed and runs endStep.
        mLogState = Failed;
    }
    SetRefreshInterval(1);
}

// Hands a line to the log's owner. A receiver can stop the log by answering Failed; with the
// signal the state comes back unchanged, so listeners cannot stop it this way.
int MeterEngine::sendLogLine(int state, const QString& data, bool slow)
{
    if (dataLogReceiver)
        return dataLogReceiver(state, data, slow);
    emit DataLog(state, data, slow);
    return state;
}

void MeterEngine::writeLogLine(const QString& line)
{
    if (mLogFile)
        mLogFile->writeLine(line);
}

// Builds the column title for one logged cell from the row's label, adding the column heading when
// the grid has more than one value column. The heading loses its first six characters: "Phase A"
// would leave "A".
QString MeterEngine::columnName(int row, int column) const
{
    QString name = mGrid.cell(row, 0);
    const bool manyColumns = mGrid.columns() > 2;
    bool suffix = manyColumns;
    if (row == VI::Frequency + 1) {
        const auto& f = mVIEnabled[VI::Frequency];
        // The frequency row gets the suffix only if more than one of its three cells is selected;
        // a single frequency needs no telling apart.
        suffix = manyColumns && f[0] + f[1] + f[2] > 1;
    }
    if (suffix)
        name += u' ' + mGrid.cell(0, column).mid(6);
    return name;
}

// Does one tick of a log. The first tick passes twice through the loop, writing the column line
// and then the first sample; later ticks write one sample each. Afterwards it works out when the
// next sample is due.
void MeterEngine::samplingLoop()
{
    QPointer<MeterEngine> self(this);
    // Lets the code at the end tell a tick that came late from one that itself took longer than
    // the interval.
    mTickStart = TimerSeconds();
    QString line;
    try {
        do {
            if (mLogState == Starting) {
                emit loggingChanged(true);
                if (!self)
                    return;
                const MeterSetupInfo setup = setupInfo ? setupInfo() : MeterSetupInfo{};
                if (!self)
                    return;
                mFrame.progress = 0;
                mFrame.maximum = mSamples;
                mFrame.elapsedText = QStringLiteral("Data Log ") + FormatDuration(0, false);
                mFrame.samplesText = QString::number(mSamples);
                showLogFrame(true);
                mRecord.text = QStringLiteral("Freq Span,Form,Coupling,CSC,ProgZo State,ProgZo Ohms,Interval");
                if (mLogFile) {
                    writeLogLine(QString());
                    writeLogLine(QStringLiteral("IDN,Serial Number,") + mRecord.text);
                }
                // The form is asked once, before the column line, and the grid laid out for it;
                // the samples that follow do not ask again.
                const QString definition = exchange(kProgramDefinitionQuery);
                if (!self)
                    return;
                mLogProgDef = definition;
                mForm = VI::formOfDefinition(definition);
                QString coupling;
                GetListValue(definition, QStringLiteral("COUPL"), coupling);
                mRecord.text = QStringList{setup.frequencySpan,
                                           QString::number(mForm),
                                           coupling,
                                           QString::number(setup.csc),
                                           QString::number(setup.impedanceState),
                                           setup.impedanceOhms,
                                           ToInvariantDecimal(KivText::singleText(mInterval))}
                                   .join(u',');
                ShowVIGrid(mForm);
                // `count` is the number of samples taken, `base` its value when the reference time
                // was set. The due time of the next sample follows from the two.
                mRecord.count = mRecord.base = 0;
                mRecord.elapsed = 0;
                mRecord.overrun = false;
                if (mLogFile) {
                    writeLogLine(setup.idn + u',' + setup.serialNumber + u',' + mRecord.text);
                    writeLogLine(QString());
                }
                line = QStringLiteral("Date/Time,Elapsed");
                mLogState = ColumnLine;
                setCaption(viCaptionBase() + QStringLiteral(" - Data Log"));
                if (!self)
                    return;
            } else if (mLogState == ColumnLine) {
                // Both clocks start at the first sample, which is why its elapsed time is written
                // as plain 0.
                mRecord.start = mRecord.reference = TimerSeconds();
                mLogStart = QDateTime::currentDateTime();
                line = FormatTimeStamp(mLogStart) + QStringLiteral(",0");
                mLogState = Sampling;
            } else {
                // Measured from the start, not from the reference, so moving the schedule does not
                // disturb the elapsed column.
                mRecord.elapsed = float(ElapsedSeconds(mRecord.start));
                mFrame.elapsedText = QStringLiteral("Data Log ") + FormatDuration(mRecord.elapsed, false);
                line = FormatTimeStamp(QDateTime::currentDateTime()) + u',' +
                       ToInvariantDecimal(KivText::formatInvariant(mRecord.elapsed, u"0.000"));
                // The previous tick outlasted the interval. The schedule begins again from now, so
                // the log does not rush to make up missed samples.
                if (mRecord.overrun) {
                    mRecord.reference = TimerSeconds();
                    mRecord.base = mRecord.count;
                }
            }
            // Common to every pass.
            mFrame.progress = mRecord.count;
            emit logFrameChanged();
            if (!self)
                return;
            // Comes after the frame update, so the progress bar reaches its maximum first. With
            // zero samples asked for, the log ends here on its first pass, before the column line
            // is written.
            if (mRecord.count >= mSamples) {
                mLogState = Done;
                SetRefreshInterval(1);
                return;
            }
            setCaption(viCaptionBase() + QStringLiteral(" - Log Entry #") + QString::number(mRecord.count + 1) +
                       QStringLiteral("..."));
            if (!self)
                return;
            // Kept in a local because a stop during the reading may change mLogState, while this
            // line must be finished as what it was begun as.
            const int state = mLogState;
            if (state == Sampling) {
                RefreshVoltsAmps(true);
                if (!self)
                    return;
                // RefreshVoltsAmps does not throw its errors on, so a failure shows only if
                // someone set the state during the reading. The unfinished line is then dropped.
                if (mLogState == Failed) {
                    SetRefreshInterval(1);
                    return;
                }
            }
            // Row 0 and column 0 hold headings, so cell (r, c) belongs to selection entry (r-1,
            // c-1). Titles and values pass through this same loop and filter, which keeps each
            // value under its title.
            for (int r = 1; r < mGrid.rows(); ++r) {
                for (int c = 1; c < mGrid.columns(); ++c) {
                    if (r - 1 >= VI::FunctionCount || c - 1 >= VI::PhaseCount)
                        throw KivError(9, QStringLiteral("DataLog"), QStringLiteral("Subscript out of range"));
                    if (!mVIEnabled[size_t(r - 1)][size_t(c - 1)])
                        continue;
                    line += u',';
                    line += state == ColumnLine ? columnName(r, c) : mGrid.cell(r, c);
                }
            }
            if (mLogFile) {
                writeLogLine(line);
            } else {
                const int answer = sendLogLine(state, line, mRecord.overrun);
                if (!self)
                    return;
                if (answer == Failed) {
                    mLogState = Failed;
                    SetRefreshInterval(1);
                    return;
                }
            }
        } while (mLogState == Starting || mLogState == ColumnLine);
    } catch (const KivError& e) {
        if (!self)
            return;
        emit Error(e.description());
        if (!self)
            return;
        // No new wait is set: the timer goes on with the one it has, and the next tick closes the
        // log.
        mLogState = Failed;
        return;
    }
    mRecord.overrun = false;
    // Lets a waiting stop request act before the next sample is planned. If it did, the state has
    // changed and the wait it set must not be overwritten.
    QCoreApplication::processEvents();
    if (!self || mLogState != Sampling)
        return;

    // The next sample is due interval x k after the reference, so that
    // samples do not drift.
    double wait = 0;
    // Example: interval 2 s, base 0 and count 3 give k = 4, so the next sample is due 8 s after
    // the reference; at 6.3 s the wait is 1.7 s. An interval of zero leaves the wait at zero, as
    // fast as the readings allow.
    if (mInterval > 0) {
        const double elapsed = ElapsedSeconds(mRecord.reference);
        const double k = double(mRecord.count - mRecord.base + 1);
        wait = double(mInterval) * k - elapsed;
    }
    if (wait < 0) {
        const double t = ElapsedSeconds(mTickStart);
        // The due time has passed. If this tick took no longer than the interval, it merely began
        // late: the schedule moves to the tick's own start. With an interval of 2 s and a tick of
        // 0.5 s, 1.5 s remain. Otherwise the reading is too slow, and the next sample follows at
        // once, marked as overrun.
        if (t <= mInterval) {
            if (!mLogFile) {
                sendLogLine(LateSample, QString(), true);
                if (!self)
                    return;
            }
            wait = mInterval - t;
            mRecord.reference = TimerSeconds() - t;
            mRecord.base = mRecord.count;
        } else {
            mRecord.overrun = true;
            wait = 0;
        }
    }
    ++mRecord.count;
    // After the last sample there is nothing to wait for; the next tick finds the count reached
    // and sets Done.
    if (mRecord.count >= mSamples || mLogState != Sampling)
        wait = 0;
    SetRefreshInterval(KivText::roundHalfEven(wait * 1000));
}

// Closes a log in its end state and returns to Idle. A log with a file has it closed; one without
// tells its owner the final state with an empty line and restores the template. The state is saved
// first, since the final caption needs it after the owner has been called.
void MeterEngine::endStep()
{
    QPointer<MeterEngine> self(this);
    const int state = mLogState;
    if (!mLogFile) {
        sendLogLine(state, QString(), false);
        if (!self)
            return;
        RestoreTemplate();
    } else {
        mLogFile->close();
        mLogFile.reset();
    }
    const char* how = state == Cancelled ? "Cancelled" : state == Done ? "Done" : "Failed";
    setCaption(viCaptionBase() + QStringLiteral(" - Data Log ") + QLatin1String(how));
    if (!self)
        return;
    backToIdle();
}

void MeterEngine::backToIdle()
{
    mLogState = Idle;
    emit loggingChanged(false);
    // The timer is not stopped after a log: it goes on every half second, which keeps idleTick
    // coming.
    SetRefreshInterval(500);
}

// ---------------------------------------------------------------- harmonics

void MeterEngine::LayoutHarmonicGrid(int form, int index)
{
    HarmonicView& v = harmonicView(index);
    Harm::layout(v.grid, v.graph, form, index, mLastForm);
    emit harmonicsChanged();
}

// Measures one harmonic view. For each phase it asks for magnitudes, angles and distortion in that
// order; only the magnitude query is given the phase number, so the order must be kept. Form 3
// goes through three phases, the others stop after the first.
void MeterEngine::RefreshHarmonics(int index)
{
    if (mBusy)
        return;
    // Keeps the index within the four views; 5 would become 1.
    index &= 3;
    QPointer<MeterEngine> self(this);
    BusyScope busy(this, mBusy);
    emit EnableControls(false);
    if (!self)
        return busy.release();
    QCoreApplication::processEvents();
    if (!self)
        return busy.release();
    HarmonicView& v = harmonicView(index);
    try {
        const QString definition = exchange(kProgramDefinitionQuery);
        if (!self)
            return busy.release();
        mProgDef = definition;
        mForm = VI::formOfDefinition(mProgDef);
        LayoutHarmonicGrid(mForm, index);
        v.graph.clear();
        const bool large = IsFamilyLarge(mModel);
        // The large family needs the RMS value in both modes, because its absolute amplitudes are
        // calculated from it below.
        const bool withRms = harmFund || large;
        for (int n = 1; n <= 3; ++n) {
            QCoreApplication::processEvents();
            if (!self)
                return busy.release();
            const QString magnitudes = exchange(Harm::magnitudeQuery(n, Harm::isAmps(index), withRms));
            if (!self)
                return busy.release();
            float rms = 0;
            bool hasRms = false;
            const int count = Harm::fillMagnitudes(v.grid, n, magnitudes, large, n == 1, rms, hasRms);
            // Without an RMS value, or if the scaling fails, the reading ends in an error, so
            // unscaled figures are not shown as absolute ones.
            if (harmAbs && large && !(hasRms && Harm::toAbsolute(v.grid, n, count, rms)))
                throw KivError(KivErr::BadData, QStringLiteral("RefreshHarmonics"),
                               QStringLiteral("The spectrum of phase %1 has no magnitudes to scale.").arg(n));
            const QString phases = exchange(Harm::phaseQuery());
            if (!self)
                return busy.release();
            Harm::fillPhases(v.grid, n, phases, large);
            QCoreApplication::processEvents();
            if (!self)
                return busy.release();
            const QString distortion = exchange(Harm::distortionQuery());
            if (!self)
                return busy.release();
            Harm::fillDistortion(v.grid, n, distortion);
            if (mForm < 3)
                break;
        }
        // Runs while the busy flag is still up, which stops ApplyHarmonicMode from starting
        // another measurement if nothing was drawn.
        PlotHarmonics(index);
        if (!self)
            return busy.release();
    } catch (const KivError& e) {
        if (!self)
            return busy.release();
        emit Error(e.description());
        if (!self)
            return busy.release();
    }
    const QString title = Harm::isAmps(index) ? QStringLiteral("Amp Harmonics") : QStringLiteral("Volt Harmonics");
    mDateTime = QDateTime::currentDateTime();
    v.grid.tag = QStringLiteral("Source,Type,Date/Time\r\nKIV ") + title + QStringLiteral(",Grid,") +
                 mDateTime.toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
    v.caption = QStringLiteral("KIV ") + title + QStringLiteral(" - ") + ResourceDisplayName(mRsrcName) +
                QStringLiteral(" - ") + FormatTimeStamp(mDateTime);
    emit harmonicsChanged();
    if (!self)
        return busy.release();
    emit harmonicCaptionChanged(harmonicView(HarmonicViewIndex()).caption);
    if (!self)
        return busy.release();
    emit EnableControls(true);
}

// Draws one view from its grid and keeps the largest amplitude, which the scaling needs.
// ApplyHarmonicMode then works on the view on show, which may be a different one.
void MeterEngine::PlotHarmonics(int index)
{
    HarmonicView& v = harmonicView(index);
    v.maxAmplitude = Harm::plotHarmonics(v.grid, v.graph, mRange);
    emit harmonicsChanged();
    ApplyHarmonicMode();
}

// Brings the view on show in line with the chosen mode: amplitude scale, axis caption, saved
// setting and limits verdict. It may call RefreshHarmonics, which leads back here through
// PlotHarmonics; the busy flag ends that circle.
void MeterEngine::ApplyHarmonicMode()
{
    const int index = HarmonicViewIndex();
    HarmonicView& v = harmonicView(index);
    v.graph.amplMin = 0;
    v.graph.amplMax = Harm::amplitudeScaleMax(v.grid, v.graph, mRange, v.maxAmplitude);
    const QString unit = Harm::isAmps(index) ? QStringLiteral(" Amps") : QStringLiteral(" Volts");
    v.graph.amplCaption = (harmFund ? QStringLiteral("Amplitude % Fundamental") : QStringLiteral("Amplitude Absolute")) +
                          unit;
    SaveSetting(SettingsSection(), QStringLiteral("Harmonic Mode"), harmFund ? QStringLiteral("1") : QStringLiteral("0"));
    ShowHarmonicView();
    EvaluateHarmonicLimits(index);
    // A view shown for the first time is measured (never inside a
    // measurement: a view that draws nothing would be measured again and
    // again).
    if (!v.graph.hasPlots() && !mBusy && mayMeasureOnShow && mayMeasureOnShow())
        RefreshHarmonics(index);
}

void MeterEngine::ShowHarmonicView()
{
    SaveSetting(SettingsSection(), QStringLiteral("Harmonic View"), harmGrid ? QStringLiteral("0") : QStringLiteral("1"));
    emit harmonicsChanged();
    emit harmonicCaptionChanged(harmonicView(HarmonicViewIndex()).caption);
}

void MeterEngine::mnuMeterHarmGrid_Click()
{
    // Grid and bars exclude each other, so choosing the one already on show switches to the other.
    harmGrid = !harmGrid;
    harmBars = !harmGrid;
    ShowHarmonicView();
}

void MeterEngine::mnuMeterHarmBars_Click()
{
    harmBars = !harmBars;
    harmGrid = !harmBars;
    ShowHarmonicView();
}

void MeterEngine::mnuMeterHarmFund_Click()
{
    // Unlike the grid and bars pair this does not toggle: choosing the current mode again leaves
    // it in force.
    harmFund = true;
    harmAbs = false;
    ApplyHarmonicMode();
}

void MeterEngine::mnuMeterHarmAbs_Click()
{
    harmAbs = true;
    harmFund = false;
    ApplyHarmonicMode();
}

void MeterEngine::setHarmonicRange(int first, int last)
{
    // The inner max keeps the upper bound from falling below 1, as std::clamp requires; a limit of
    // 0 gives the range 1 to 1.
    mRange.first = std::clamp(first, 1, std::max(1, mRange.limit));
    mRange.last = std::clamp(last, 1, std::max(1, mRange.limit));
    for (HarmonicView& v : mHarm) {
        // The axis starts one below the first harmonic: a range of 1 to 50 is drawn from 0 to 50.
        v.graph.harmMin = mRange.first - 1;
        v.graph.harmMax = mRange.last;
    }
    ApplyHarmonicMode();
}

// Puts the view on show back to its computed scale and the current harmonic range, without saving
// settings or judging limits.
void MeterEngine::harmonicDefaultScale()
{
    HarmonicView& v = harmonicView(HarmonicViewIndex());
    v.graph.amplMin = 0;
    v.graph.amplMax = Harm::amplitudeScaleMax(v.grid, v.graph, mRange, v.maxAmplitude);
    v.graph.harmMin = mRange.first - 1;
    v.graph.harmMax = mRange.last;
    emit harmonicsChanged();
}

void MeterEngine::showWholeSpectrum()
{
    // Each change runs the range handler, as the two range fields do.
    setHarmonicRange(1, mRange.last);
    setHarmonicRange(1, mRange.maxHarmonic);
}

// Refreshes the list of limits files in place. Item 0 is "None", so file k stands at item k + 1.
// Surplus items are cut off the end: with three files before and one now, two go. A selected name
// that is not found falls back to "None".
void MeterEngine::FillLimitsList(const QString& selected)
{
    const QStringList names = Harm::limitsNames(Harm::limitsFolder());
    if (mLimitsItems.isEmpty())
        mLimitsItems << QStringLiteral("None");
    int chosen = -1;
    for (int k = 0; k < names.size(); ++k) {
        if (k + 1 < mLimitsItems.size())
            mLimitsItems[k + 1] = names[k];
        else
            mLimitsItems << names[k];
        if (names[k] == selected)
            chosen = k + 1;
    }
    while (mLimitsItems.size() > names.size() + 1)
        mLimitsItems.removeLast();
    mLimitsSelected = chosen < 0 ? 0 : chosen;
    emit harmonicsChanged();
}

// Makes a list item the current limits and judges the view on show by them. The name is saved, not
// the position, as positions shift when files come and go.
void MeterEngine::chooseLimits(int item)
{
    if (item < 0 || item >= mLimitsItems.size())
        return;
    mLimitsSelected = item;
    SaveSetting(SettingsSection(), QStringLiteral("Limits File"), mLimitsItems[item]);
    EvaluateHarmonicLimits(HarmonicViewIndex());
}

void MeterEngine::EvaluateHarmonicLimits(int index)
{
    HarmonicView& v = harmonicView(index);
    QStringList lines;
    // A file that went away since the list was filled judges nothing: no
    // verdict rather than a pass against limits nobody read.
    const bool chosen =
        mLimitsSelected >= 1 &&
        Harm::readLimitsFile(QDir(Harm::limitsFolder()).filePath(mLimitsItems[mLimitsSelected] + QStringLiteral(".csv")),
                             lines);
    // With "None" chosen or an unreadable file, a null pointer is passed in place of the lines.
    // The verdict is still stored, so an earlier result does not linger.
    const Harm::LimitsVerdict verdict = Harm::evaluateLimits(v.grid, v.graph, index, chosen ? &lines : nullptr);
    mPassState = verdict.passState;
    mPassShown = verdict.indicatorShown;
    emit harmonicsChanged();
}
