#include "MeterEngine.h"

#include "AppSettings.h"
#include "Durations.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "SessionLink.h"
#include "Timing.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
const QString kProgramDefinitionQuery = QStringLiteral(":PROG:NAME 0;:PROG:DEF?");

// RAII: the busy flag (and its signal) for the length of a reading.
class BusyScope {
public:
    BusyScope(MeterEngine* e, bool& flag) : mEngine(e), mFlag(flag)
    {
        mFlag = true;
        emit mEngine->busyChanged(true);
    }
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

MeterEngine::MeterEngine(QObject* parent) : QObject(parent)
{
    mTimer.setInterval(mTimerInterval);
    connect(&mTimer, &QTimer::timeout, this, &MeterEngine::tick);
    mGrid.layout(mForm);
    mViCaption = viCaptionBase();
}

MeterEngine::~MeterEngine() = default;

void MeterEngine::setResourceName(const QString& rsrcName)
{
    mRsrcName = rsrcName;
    setCaption(viCaptionBase());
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
    QPointer<MeterEngine> self(this);
    BusyScope busy(this, mBusy);
    const bool logging = DataLogging();
    try {
        if (queryForm && !logging) {
            emit EnableControls(false);
            if (!self)
                return busy.release();
            showLogFrame(false);
            const QString definition = exchange(kProgramDefinitionQuery);
            if (!self)
                return busy.release();
            mProgDef = definition;
            mForm = VI::formOfDefinition(mProgDef);
            ShowVIGrid(mForm);
            QCoreApplication::processEvents();
            if (!self)
                return busy.release();
        }
        const QString query = VI::measureQuery(mVIEnabled, mForm);
        QString reply;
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
    if (!DataLogging()) {
        setCaption(viCaptionBase() + QStringLiteral(" - ") + FormatTimeStamp(mDateTime));
        if (!self)
            return busy.release();
        emit EnableControls(true);
    }
}

// ---------------------------------------------------------------- templates

void MeterEngine::LoadVITemplates(const QString& name)
{
    mTemplates = VITemplates::load(VITemplates::folder(), name);
    mVIEnabled = mVITemplateEnabled = mTemplates.selection;
    emit templatesChanged();
}

void MeterEngine::chooseTemplate(int index)
{
    if (index < 0 || index >= mTemplates.names.size())
        return;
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
    mTimer.stop();
    mCountdown = 1;
    while (periodMs > 60000) {
        periodMs /= 2;
        mCountdown *= 2;
    }
    mTimerInterval = std::max(1, int(KivText::roundHalfEven(periodMs)));
    mArmed = true;
    if (armTimer) {
        armTimer(mTimerInterval);
        return;
    }
    mTimer.setInterval(mTimerInterval);
    mTimer.start();
}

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
        if (armTimer)
            armTimer(mTimerInterval);
        return;
    }
    if (--mCountdown > 0) {
        if (armTimer)
            armTimer(mTimerInterval);
        return;
    }
    mCountdown = 1;
    QPointer<MeterEngine> self(this);
    mInTick = true;
    mArmed = false;
    emit idleTick();
    if (self) {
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
    mLogState = DataLogging() ? Cancelled : Asking;
    SetRefreshInterval(1);
}

void MeterEngine::StartDataLog(qint64 samples, float interval, const QStringList& templateTexts)
{
    if (DataLogging()) {
        // The running log ends cleanly first: its file is closed with
        // every line it wrote, or its owner hears that it ended.
        mLogState = Cancelled;
        endStep();
    }
    mSamples = samples;
    mInterval = interval;
    mLogFile.reset();
    mLogState = Starting;
    SetRefreshInterval(1);
    InitVITemplate(templateTexts);
}

void MeterEngine::StopDataLog(int state)
{
    if (!DataLogging())
        return;
    mLogState = state;
    SetRefreshInterval(1);
}

void MeterEngine::endLogNow()
{
    if (!DataLogging())
        return;
    mLogState = Cancelled;
    endStep();
}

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
        mLogState = Failed;
    }
    SetRefreshInterval(1);
}

void MeterEngine::writeLogLine(const QString& line)
{
    if (mLogFile)
        mLogFile->writeLine(line);
}

QString MeterEngine::columnName(int row, int column) const
{
    QString name = mGrid.cell(row, 0);
    const bool manyColumns = mGrid.columns() > 2;
    bool suffix = manyColumns;
    if (row == VI::Frequency + 1) {
        const auto& f = mVIEnabled[VI::Frequency];
        suffix = manyColumns && f[0] + f[1] + f[2] > 1;
    }
    if (suffix)
        name += u' ' + mGrid.cell(0, column).mid(6);
    return name;
}

void MeterEngine::samplingLoop()
{
    QPointer<MeterEngine> self(this);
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
                mRecord.start = mRecord.reference = TimerSeconds();
                mLogStart = QDateTime::currentDateTime();
                line = FormatTimeStamp(mLogStart) + QStringLiteral(",0");
                mLogState = Sampling;
            } else {
                mRecord.elapsed = float(ElapsedSeconds(mRecord.start));
                mFrame.elapsedText = QStringLiteral("Data Log ") + FormatDuration(mRecord.elapsed, false);
                line = FormatTimeStamp(QDateTime::currentDateTime()) + u',' +
                       ToInvariantDecimal(KivText::formatInvariant(mRecord.elapsed, u"0.000"));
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
            if (mRecord.count >= mSamples) {
                mLogState = Done;
                SetRefreshInterval(1);
                return;
            }
            setCaption(viCaptionBase() + QStringLiteral(" - Log Entry #") + QString::number(mRecord.count + 1) +
                       QStringLiteral("..."));
            if (!self)
                return;
            const int state = mLogState;
            if (state == Sampling) {
                RefreshVoltsAmps(true);
                if (!self)
                    return;
                if (mLogState == Failed) {
                    SetRefreshInterval(1);
                    return;
                }
            }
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
                emit DataLog(state, line, mRecord.overrun);
                if (!self)
                    return;
            }
        } while (mLogState == Starting || mLogState == ColumnLine);
    } catch (const KivError& e) {
        if (!self)
            return;
        emit Error(e.description());
        if (!self)
            return;
        mLogState = Failed;
        return;
    }
    mRecord.overrun = false;
    QCoreApplication::processEvents();
    if (!self || mLogState != Sampling)
        return;

    // The next sample is due interval x k after the reference, so that
    // samples do not drift.
    double wait = 0;
    if (mInterval > 0) {
        const double elapsed = ElapsedSeconds(mRecord.reference);
        const double k = double(mRecord.count - mRecord.base + 1);
        wait = double(mInterval) * k - elapsed;
    }
    if (wait < 0) {
        const double t = ElapsedSeconds(mTickStart);
        if (t <= mInterval) {
            if (!mLogFile) {
                emit DataLog(LateSample, QString(), true);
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
    if (mRecord.count >= mSamples || mLogState != Sampling)
        wait = 0;
    SetRefreshInterval(KivText::roundHalfEven(wait * 1000));
}

void MeterEngine::endStep()
{
    QPointer<MeterEngine> self(this);
    const int state = mLogState;
    if (!mLogFile) {
        emit DataLog(state, QString(), false);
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
    SetRefreshInterval(500);
}
