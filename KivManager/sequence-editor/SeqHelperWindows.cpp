/*
 * Stands between the sequence editor and its waveform window, which is made when first needed.
 * Status, progress, caption and enabled state are recorded here whether or not the window exists,
 * and window() replays them into a new one. Waveform rows go into the window's table and are read
 * back from it, so without a window there are none. In the other direction, the window's signals
 * and owner calls reach the editor through optional callbacks, each tested before it is called.
 */
#include "SeqHelperWindows.h"

#include "Durations.h"
#include "KivError.h"
#include "ProgramCrc.h"
#include "KeyedStatusBar.h"
#include "NumberText.h"
#include "Twips.h"
#include "WindowRegistry.h"

#include <QProgressBar>
#include <QTableWidget>
#include <algorithm>

// ---- waveform window ----------------------------------------------------------------------

SeqWavesWindow::SeqWavesWindow() = default;

SeqWavesWindow::~SeqWavesWindow()
{
    // The window is created without a parent, so it is deleted here. Deleting null does nothing if
    // it was never made.
    delete mView.data();
}

// Signals are connected and the kept status is shown before windowMade runs, so the callback
// receives a window that is already up to date.
frmWaves* SeqWavesWindow::window()
{
    if (!mView) {
        mView = new frmWaves;
        mView->setWindowTitle(mCaption.isEmpty() ? QStringLiteral("Output Sequence Waveforms") : mCaption);
        connectEvents();
        showKeptStatus();
        if (windowMade)
            windowMade(mView);
    }
    return mView;
}

void SeqWavesWindow::showKeptStatus()
{
    // StatusEvent() inserts into mPanels, so the loop runs over a copy and not over the map being
    // written.
    const QMap<QString, SeqPanelState> panels = mPanels;
    for (const SeqPanelState& p : panels)
        StatusEvent(p);
    if (mProgPanel)
        setProgPanel(mProgPanel->first, mProgPanel->second);
    if (!mStatusText.isEmpty()) {
        // This calls the window directly. Our own StatusMessage() would set mProgress back to 0
        // before the next line shows it.
        mView->StatusMessage(mStatusText);
        mView->progress(mProgress);
    }
    if (!mControlsEnabled)
        mView->EnableControls(false);
}

void SeqWavesWindow::connectEvents()
{
    // The window is also the context object, so the connections end with it. Callbacks are looked
    // up when a signal arrives and may therefore be set after the window is made.
    QObject::connect(mView.data(), &frmWaves::WaveformImported, mView.data(),
                     [this](int n, const QString& title, const QString& source, const QDateTime& date,
                            const QString& comments, const std::vector<float>& data) {
                         SeqWaveRow row;
                         row.title = title;
                         row.source = source;
                         row.date = date;
                         row.comment = comments;
                         row.samples = data;
                         if (waveformImported)
                             waveformImported(n, row);
                     });
    QObject::connect(mView.data(), &frmWaves::WaveformUpdated, mView.data(),
                     [this](int n, const QString& title) {
                         if (waveformUpdated)
                             waveformUpdated(n, title);
                     });
    QObject::connect(mView.data(), &frmWaves::WaveformSaved, mView.data(), [this](int n) {
        if (waveformSaved)
            waveformSaved(n);
    });
}

void SeqWavesWindow::InitWaves(SeqSession* session, int mode)
{
    // A missing session or a negative maximum counts as 0 waveforms. The window gets this object
    // as its owner.
    window()->InitWaves(this, session ? std::max(0, session->mMaxWaveforms) : 0, mode);
}

void SeqWavesWindow::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    // Returning before window() means that a closed or finished recordset does not create a
    // window.
    if (!rs.isOpen() || rs.eof())
        return;
    window()->ReadWaveInfoDB(db, rs, n);
    // A hidden worker's rows reach the editor's lists all the same.
    if (mView->ownerMode() == 0 && titleWritten)
        titleWritten(n, mView->table().row(n).title);
}

void SeqWavesWindow::ReadWaveInfo(int n, const SeqWaveRow& row)
{
    WaveformValues v;
    v.title = row.title;
    v.source = row.source;
    v.date = row.date;
    v.comments = row.comment;
    v.preview = row.preview;
    v.samples = row.samples;
    bool ok = false;
    const int crc = row.crcText.toInt(&ok);
    // A CRC given as text is used as it stands if it fits 16 signed bits; otherwise it is
    // calculated from the samples. "-1" is kept, while "70000" converts but is out of range, so it
    // is recalculated like text that is no number.
    v.crc = ok && crc >= -32768 && crc <= 32767
                ? qint16(crc)
                : CalcWaveformCRC(std::span<const float>(v.samples.data(), v.samples.size()));
    // window() creates the window if need be, so mView can be used directly afterwards. The title
    // is then read back from the table, so the editor hears what was stored there.
    window()->ReadWaveInfo(n, v);
    if (mView->ownerMode() == 0 && titleWritten)
        titleWritten(n, mView->table().row(n).title);
}

SeqWaveRow SeqWavesWindow::waveRow(int n) const
{
    // Reading does not create a window; without one there are no rows, and asking for any is an
    // error.
    if (!mView)
        throw KivError(KivErr::BadData, QStringLiteral("Waveforms"), QStringLiteral("There is no waveform %1.").arg(n));
    const WaveformRow& r = mView->table().row(n);
    SeqWaveRow w;
    w.date = r.date;
    w.title = r.title;
    w.source = r.source;
    w.crcText = r.crcText;
    w.preview = r.preview;
    w.rmsFactor = r.rmsFactor;
    // Without samples the maximum is left blank, whatever the table row holds.
    w.maxVrms = r.samples.empty() ? QString() : r.maxVrms;
    w.comment = r.comments;
    w.samples = r.samples;
    return w;
}

int SeqWavesWindow::waveCount() const
{
    return mView ? mView->table().rowCount() : 0;
}

QString SeqWavesWindow::caption() const
{
    return mCaption;
}

void SeqWavesWindow::setCaption(const QString& caption)
{
    mCaption = caption;
    if (mView)
        mView->setWindowTitle(caption);
}

void SeqWavesWindow::Activate()
{
    // This creates the window if there is none yet, whereas HideWaves() leaves a missing one
    // alone.
    WindowRegistry::showAsChild(window());
}

void SeqWavesWindow::HideWaves()
{
    if (mView)
        mView->HideWaves();
}

void SeqWavesWindow::QueryUnload(int& cancel, int unloadMode)
{
    bool refuse = false;
    if (mView)
        mView->Form_QueryUnload(&refuse, unloadMode);
    // cancel is only ever set, not cleared, so a refusal already recorded by the caller stands.
    // Without a window there is no objection.
    if (refuse)
        cancel = -1;
}

void SeqWavesWindow::setProgPanel(const QString& text, const QString& picture)
{
    mProgPanel.emplace(text, picture);
    if (StatusPanel* p = mView ? mView->staStatus->panel(QStringLiteral("PROG")) : nullptr) {
        p->setPanelText(text);
        p->setPicture(picture);
    }
}

void SeqWavesWindow::StatusMessage(const QString& text)
{
    mStatusText = text;
    // A new message starts again at 0 percent, so a window made later does not show the previous
    // task's progress.
    mProgress = 0;
    if (mView)
        mView->StatusMessage(text);
}

void SeqWavesWindow::progress(int percent)
{
    mProgress = percent;
    if (mView)
        mView->progress(percent);
}

void SeqWavesWindow::EnableControls(bool enabled)
{
    mControlsEnabled = enabled;
    if (mView)
        mView->EnableControls(enabled);
}

void SeqWavesWindow::sessionPanelClick(const QString& key)
{
    if (sessionPanelClicked)
        sessionPanelClicked(key);
}

void SeqWavesWindow::StatusEvent(const SeqPanelState& panel)
{
    // The state is stored before looking for the panel, so an event that comes before the window
    // exists is shown once it is made. A later event with the same key replaces the earlier one.
    mPanels.insert(panel.key, panel);
    if (StatusPanel* p = mView ? mView->staStatus->panel(panel.key) : nullptr) {
        p->setPicture(panel.picture);
        p->setBevel(static_cast<StatusPanel::Bevel>(panel.bevel));
        p->setPanelEnabled(panel.enabled);
        p->setToolTip(panel.toolTip);
        p->setTag(panel.tag);
    }
}

void SeqWavesWindow::CalcMaxVrmsAll()
{
    if (mView)
        mView->CalcMaxVrmsAll();
}

WaveformSituation SeqWavesWindow::waveformSituation() const
{
    // With no callback set, the window gets a default-constructed situation.
    return ownerSituation ? ownerSituation() : WaveformSituation{};
}

// Passes a title on to the same callback that the two ReadWaveInfo paths use, so the editor
// receives titles in one place.
void SeqWavesWindow::waveformTitle(int n, const QString& title)
{
    if (titleWritten)
        titleWritten(n, title);
}
