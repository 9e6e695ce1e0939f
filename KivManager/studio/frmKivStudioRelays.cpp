// The Studio's handling of its engine's events (each shown in the Studio and
// passed on to the windows it owns) and the error hand-over that the owned
// windows use around an operation through the engine.
#include "frmKivStudio.h"

#include "VisaErrors.h"

#include "FieldEditing.h"
#include "FrontPanelExchanges.h"
#include "Identity.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "ProgramCrc.h"
#include "StudioRules.h"
#include "ReplyParsing.h"
#include "WaveformRefStore.h"
#include "WaitCursor.h"
#include "WindowPump.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include "MarkerSlider.h"
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <span>

// ---------------------------------------------------------------- error hand-over

QString StudioErrSourceAnswer(const QString& errSource)
{
    return errSource.isEmpty() ? QString() : errSource + QStringLiteral(" failed.\r\n");
}

void frmKivStudio::ClearError()
{
    engine().ClearError();
    mErrDesc.clear();
    mErrSource.clear();
}

void frmKivStudio::CheckError()
{
    if (!mErrDesc.isEmpty())
        throw KivError(KivErr::BadData, mErrSource, mErrDesc);
}

void frmKivStudio::ReportStudioError(const KivError& e)
{
    // An engine error raised again by CheckError has been shown by the
    // engine; every other error (the Studio's own included) is shown here.
    if (e.number() == KivErr::BadData && !mShownByEngine.isEmpty() && e.description() == mShownByEngine)
        return;
    engine().LogError(e.description(), e.number());
    mErrDesc.clear();
}

void frmKivStudio::rereadHeldAfter(const KivError& e)
{
    const long n = e.number();
    if (!engine().connected() || !engine().reader() || VisaErr::endsExchange(n) ||
        n == VisaErr::Timeout)
        return;
    // A controller error that the engine read from the controller's own
    // queue leaves nothing in doubt, nor does a failure the engine has
    // reported itself (CheckError).
    if (e.description().startsWith(QLatin1String("KIV Reports")) ||
        (!mShownByEngine.isEmpty() && e.description() == mShownByEngine))
        return;
    try {
        engine().reader()->SaveProgram(0, false);
    } catch (const KivError&) {
        // The panel then shows the cached values; the failure was reported.
    }
}

void frmKivStudio::SelectProgram(const QString& key)
{
    if (!mFrmKiv)
        return;
    // The program the session shows already.
    if (engine().shown().program.isOpen() && QStringLiteral("P%1").arg(engine().programs().selected) == key)
        return;
    mFrmKiv->ClickProgramNode(key);
}

QString frmKivStudio::GetProgramField(int program, const QString& field)
{
    Recordset rs = engine().database().openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), program));
    return rs.text(field);
}

// ---------------------------------------------------------------- relays

void frmKivStudio::bindRelays()
{
    // The setup values come from the engine, whichever window shows them.
    connect(mEngine.get(), &ControllerEngine::SetupChanged, this, &frmKivStudio::engine_SetupChanged,
            Qt::UniqueConnection);
    // The engine's errors name the Studio's failed operation; whichever
    // window reported one, the Studio learns of it.
    engine().setErrSource([studio = QPointer<frmKivStudio>(this)] {
        return studio ? StudioErrSourceAnswer(studio->mErrSource) : QString();
    });
    connect(mEngine.get(), &ControllerEngine::Error, this, &frmKivStudio::engine_Error, Qt::UniqueConnection);
    frmViewEdit* e = mFrmKiv;
    connect(e, &frmViewEdit::Progress, this, &frmKivStudio::mFrmKiv_Progress);
    connect(e, &frmViewEdit::StatusMessage, this, &frmKivStudio::mFrmKiv_StatusMessage);
    connect(e, &frmViewEdit::StatusEvent, this, &frmKivStudio::mFrmKiv_StatusEvent);
    connect(e, &frmViewEdit::ButtonStatus, this, &frmKivStudio::mFrmKiv_ButtonStatus);
    connect(e, &frmViewEdit::EnableControls, this, &frmKivStudio::mFrmKiv_EnableControls);
    connect(e, &frmViewEdit::ProgramChanged, this, &frmKivStudio::mFrmKiv_ProgramChanged);
    connect(e, &frmViewEdit::RefreshPrograms, this, &frmKivStudio::mFrmKiv_RefreshPrograms);
    connect(e, &frmViewEdit::TabSelected, this, &frmKivStudio::mFrmKiv_TabSelected);
    connect(e, &frmViewEdit::TransientDone, this, &frmKivStudio::mFrmKiv_TransientDone);
    connect(e, &frmViewEdit::DataLog, this, &frmKivStudio::mFrmKiv_DataLog);
    connect(e, &frmViewEdit::ConnectState, this, &frmKivStudio::mFrmKiv_ConnectState);
    connect(&engine().cells(), &ProgramCells::LinksChanged, this, &frmKivStudio::mFrmKiv_UpdateTableLinks);
    // The executing program and the waveforms the controller holds come
    // from the engine, whoever asked for them.
    connect(mEngine.get(), &ControllerEngine::ExecutingProgram, this, &frmKivStudio::mFrmKiv_ExecutingProgram,
            Qt::UniqueConnection);
    connect(mEngine.get(), &ControllerEngine::UpdateWaveform, this, &frmKivStudio::mFrmKiv_UpdateWaveform,
            Qt::UniqueConnection);
}

void frmKivStudio::mFrmKiv_Progress(int percent)
{
    mOwned.progressLater(percent);
    showProgressLater(percent);
}

void frmKivStudio::engine_Error(const QString& message, const QDateTime& dateTime)
{
    mErrDesc = message;
    mShownByEngine = message;
    mErrDateTime = dateTime;
    if (mOwned.testSequence)
        mOwned.testSequence->RunError(5, mErrDesc, mErrDateTime);
}

void frmKivStudio::mFrmKiv_StatusMessage(const QString& status)
{
    if (!cmdConnect->isHidden()) {
        lblStatus->setText(status);
        return;
    }
    if (!status.isEmpty()) {
        ArrangeStatusPanels(true);
        staStatus->panel(QStringLiteral("STATUS"))->setPanelText(status);
    } else {
        ArrangeStatusPanels(false);
    }
    mOwned.StatusMessage(status);
}

void frmKivStudio::mFrmKiv_StatusEvent(StatusPanel* panel)
{
    if (!panel)
        return;
    staStatus->mirror(*panel);
    mOwned.StatusEvent(panel);
}

void frmKivStudio::mFrmKiv_ExecutingProgram(int prog)
{
    if (!mOwned.browser)
        return;
    mOwned.browser->setExecutingProgram(prog);
    StatusPanel* own = staStatus->panel(QStringLiteral("PROG"));
    own->setPanelText(mOwned.browser->progPanelText());
    own->setPicture(mOwned.browser->progPanelPicture());
    mOwned.spreadProgPanel(own->panelText(), own->picture());
}

void frmKivStudio::mFrmKiv_ButtonStatus(int item, bool value)
{
    if (!mOwned.browser)
        return;
    mOwned.browser->ButtonStatus(item, value);
    switch (item) {
    case 1:
        if (QAction* b = tlbButton(QStringLiteral("OUTPUT"))) {
            b->setChecked(value);
            setButtonPicture(b, value ? QStringLiteral("OUTPUT_ON") : QStringLiteral("OUTPUT_OFF"));
        }
        break;
    case 2:
        if (QAction* b = tlbButton(QStringLiteral("LOCK"))) {
            b->setChecked(value);
            setButtonPicture(b, value ? QStringLiteral("UNLOCK") : QStringLiteral("LOCK"));
        }
        break;
    case 3: {
        StatusPanel* own = staStatus->panel(QStringLiteral("PROG"));
        own->setPicture(mOwned.browser->progPanelPicture());
        mOwned.spreadProgPanel(own->panelText(), own->picture());
        break;
    }
    default:
        break;
    }
    mOwned.buttonStatusAfterBrowser(item, value);
}

void frmKivStudio::mFrmKiv_EnableControls(bool enable)
{
    EnableLiveControls(enable);
    mOwned.EnableControls(enable);
}

void frmKivStudio::mFrmKiv_ProgramChanged(int prog)
{
    RefreshControls(prog);
    if (mOwned.browser)
        mOwned.browser->ProgramChanged(prog);
}

void frmKivStudio::mFrmKiv_RefreshPrograms()
{
    // The session reloads its settings file during the Studio's connect,
    // before the link answers; the browser reads the programs once, as
    // the connect ends.
    if (mConnecting)
        return;
    if (mOwned.browser)
        mOwned.browser->RefreshPrograms();
}

void frmKivStudio::engine_SetupChanged(const QString& field, const QString& data)
{
    if (field == QLatin1String("CSC")) {
        if (QAction* b = tlbButton(QStringLiteral("CSC")))
            b->setChecked(data.trimmed().toInt() != 0);
    } else if (mRefreshAfterCheck) {
        mRefreshWaiting = true;
    } else {
        RefreshControls(0);
    }
    if (mOwned.browser)
        mOwned.browser->SetupChanged(field, data);
}

void frmKivStudio::mFrmKiv_TabSelected(int index, bool selected)
{
    if (!ControlMenu)
        return;
    for (QAction* a : ControlMenu->actions())
        if (a->data().toInt() == 24577 + index) {
            a->setCheckable(true);
            a->setChecked(selected);
        }
}

void frmKivStudio::mFrmKiv_TransientDone()
{
    if (mOwned.browser)
        mOwned.browser->TransientDone();
}

void frmKivStudio::mFrmKiv_DataLog(int state, const QString& data, bool slow)
{
    if (mOwned.testSequence)
        mOwned.testSequence->DataLog(state, data, slow);
}

void frmKivStudio::EnableLiveControls(bool enable)
{
    if (!isEnabled() || !mFrmKiv)
        return;
    tlbMain->setEnabled(enable);
    for (QWidget* w : num)
        w->setEnabled(enable);
    for (QWidget* w : slider)
        w->setEnabled(enable);
    ckb[0]->setEnabled(enable);
    ckb[1]->setEnabled(enable);
    ckbAutoSpan->setEnabled(enable);
    for (QWidget* w : optFreq)
        w->setEnabled(enable);
    for (int i = 1; i <= 3; ++i)
        optForm[i - 1]->setEnabled(enable && engine().identity().mSupportedForms.contains(QString::number(i)));
    optCoupling[0]->setEnabled(enable);
    bool ok = false;
    const double ratio = engine().setup().text(11).trimmed().toDouble(&ok);
    if (ok)
        optCoupling[1]->setEnabled(enable && ratio != 0);
    cbo[0]->setEnabled(enable && engine().capabilities().smallFamily);
    ckbAutoSpan->setVisible(false);
    for (QWidget* w : cboWave)
        w->setEnabled(enable);
    WindowPump::pump();
}

// ---------------------------------------------------------------- reference database

void frmKivStudio::mFrmKiv_UpdateWaveform(int n, const QString& title, const QString& source,
                                          const QDateTime& dateTime, const QString& comments)
{
    if (!mWaveDB.isOpen())
        return;
    const QString table = QStringLiteral("Waveform%1").arg(n);
    // The samples the engine has just stored, read in one pass (in row
    // order, each converted as a record set converts it).
    const QList<float> stored = engine().database().readSingles(Query(table), QStringLiteral("Value"));
    std::vector<float> samples(stored.begin(), stored.begin() + std::min<qsizetype>(stored.size(), 1024));
    samples.resize(1024, 0.0f);
    if (source != QLatin1String("VBScript - No Database")) {
        const QByteArray preview = mOwned.library ? mOwned.library->CreatePreview(samples) : QByteArray();
        WaveformRefStore::recordWaveform(mWaveDB, samples, {title, source, dateTime, comments}, preview);
        if (mOwned.library) {
            if (std::optional<Recordset> rs = WaveformRefStore::findByCrc(
                    mWaveDB, CalcWaveformCRC(std::span<const float>(samples.data(), samples.size()))))
                mOwned.library->ReadWaveInfoDB(mWaveDB, *rs, n);
        }
    }
    if (mRefreshAfterCheck)
        mRefreshWaiting = true;
    else
        RefreshControls(0);
}

// ---------------------------------------------------------------- waveform library events

void frmKivStudio::mFrmWaves_WaveformImported(int n, const QString& title, const QString& source,
                                              const QDateTime& dateTime, const QString& comments,
                                              const std::vector<float>& samples)
{
    // 1. A waveform that cannot carry a programmed voltage goes nowhere.
    if (CheckWaveRms(n, samples, QStringLiteral("import")))
        return;
    // 2. and 3. The engine sends it; its UpdateWaveform records it.
    sendWaveform(n, title, source, dateTime, comments, samples);
}

void frmKivStudio::sendWaveform(int n, const QString& title, const QString& source, const QDateTime& dateTime,
                                const QString& comments, const std::vector<float>& samples)
{
    QPointer<frmKivStudio> self(this);
    // The controls (the owned windows' too) are off while the controller
    // is written, and the busy look it brought goes afterwards.
    mFrmKiv_EnableControls(false);
    try {
        WaitCursor wait;
        engine().SendWaveform(n, 1, title, source, dateTime, comments, QList<float>(samples.begin(), samples.end()));
    } catch (const KivError& e) {
        if (self)
            ReportStudioError(e);
    }
    if (!self)
        return;
    mFrmKiv_EnableControls(true);
    mFrmKiv_StatusMessage(QString());
    if (!engine().connected())
        return;
    try {
        FrontPanelExchanges(engine()).UpdateStatus();
    } catch (const KivError& e) {
        if (!self)
            return;
        ReportStudioError(KivError(e.number(), e.source(), FailureText(QStringLiteral("Status Update Failed."), e.description())));
    }
    if (self)
        engine().ShowExecutingProgram();
}

void frmKivStudio::mFrmWaves_WaveformSaved(int n)
{
    if (!mOwned.library || !mWaveDB.isOpen())
        return;
    const std::optional<StudioWaveRow> row = mOwned.library->waveRow(n);
    if (!row || !row->crc || row->samples.size() != size_t(WaveformRefStore::kSamples))
        return;
    // 1. to 4.
    try {
        WaveformRefStore::saveWaveform(mWaveDB, *row->crc, row->samples,
                                       {row->title, row->source, row->date, row->comments}, row->preview);
    } catch (const KivError& e) {
        ReportStudioError(e);
        return;
    }
    // 5.
    mOwned.library->clearRowCrc(n);
    // 6.
    sendWaveform(n, row->title, row->source, row->date, row->comments, row->samples);
}

void frmKivStudio::mFrmWaves_WaveformUpdated(int n, const QString& title, const QString& source,
                                             const QDateTime& dateTime, const QString& comments, qint16 crc,
                                             const QByteArray& preview, const std::vector<float>& samples)
{
    (void)n, (void)preview, (void)samples;
    if (!mWaveDB.isOpen())
        return;
    // Content never recorded has no record to describe: saving it later
    // records it with the description it then has.
    try {
        WaveformRefStore::editDescription(mWaveDB, crc, {title, source, dateTime, comments});
    } catch (const KivError& e) {
        ReportStudioError(e);
    }
}
