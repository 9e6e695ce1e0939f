/*
 * Serves the Studio's waveform library whether or not its window exists. The row data sits in one
 * shared object, which the window receives when it is made, so rows filled earlier appear in it.
 * Calls that change rows go to the window if there is one and otherwise straight to the rows,
 * while caption, placement and status are also remembered for a window made later. In the other
 * direction, the owner callbacks pass on to the Studio and keep each row's list picture.
 */
#include "StudioLibrary.h"

#include "KeyedStatusBar.h"
#include "KivError.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QLocale>

// The Studio is borrowed through a plain pointer that is not cleared on deletion, so it must
// outlive this object's use of it.
StudioLibrary::StudioLibrary(frmKivStudio* studio) : mStudio(studio) {}

StudioLibrary::~StudioLibrary()
{
    // The window belongs to this object. If it was already deleted elsewhere, the QPointer is null
    // and the delete does nothing.
    delete mWaves.data();
}

frmWaves* StudioLibrary::window()
{
    // Made once: a window the main window deleted is not made again.
    if (mMade)
        return mWaves;
    // Set before the window is built and never reset. After an outside deletion window() therefore
    // returns null, and the other methods go back to working on the rows alone.
    mMade = true;
    mWaves = new frmWaves(mRows);
    if (!mCaption.isEmpty())
        mWaves->setWindowTitle(mCaption);
    if (mStudio) {
        QObject::connect(mWaves.data(), &frmWaves::WaveformImported, mStudio,
                         &frmKivStudio::mFrmWaves_WaveformImported);
        QObject::connect(mWaves.data(), &frmWaves::WaveformSaved, mStudio, &frmKivStudio::mFrmWaves_WaveformSaved);
        QObject::connect(mWaves.data(), &frmWaves::WaveformUpdated, mStudio,
                         &frmKivStudio::mFrmWaves_WaveformUpdated);
    }
    // Taking the placement out leaves placementNotShown() empty, so from here on the window's own
    // frame is what gets stored.
    if (const std::optional<LibraryPlacement> p = std::exchange(mPlacement, std::nullopt))
        ApplyLibraryPlacement(mWaves, *p);
    setSplitterTag(mSplitter);
    // The status the Studio relayed so far.
    for (const auto& [key, panel] : mPanels)
        if (panel)
            mWaves->StatusEvent(*panel);
    if (mProgPanel)
        setProgPanel(mProgPanel->first, mProgPanel->second);
    if (!mStatusText.isEmpty()) {
        // The message goes before the percentage because StatusMessage() resets the remembered
        // progress to 0: a remembered percentage above 0 always came after its message.
        mWaves->StatusMessage(mStatusText);
        mWaves->progress(mProgress);
    }
    mWaves->EnableControls(mControlsEnabled);
    return mWaves;
}

void StudioLibrary::setCaption(const QString& caption)
{
    mCaption = caption;
    if (mWaves)
        mWaves->setWindowTitle(caption);
}

void StudioLibrary::setPlacement(const LibraryPlacement& placement)
{
    // Once a window has been made and deleted, a new placement is dropped, as no further window
    // will use it.
    if (mWaves)
        ApplyLibraryPlacement(mWaves, placement);
    else if (!mMade)
        mPlacement = placement;
}

std::optional<LibraryPlacement> StudioLibrary::placementNotShown() const
{
    return mPlacement;
}

QString StudioLibrary::splitterTag() const
{
    // The window's share is used only when above 0; until then the last tag given is returned. The
    // text follows the locale, matching how setSplitterTag() parses it.
    if (mWaves && mWaves->tableShare() > 0)
        return QLocale().toString(mWaves->tableShare(), 'g', 15);
    return mSplitter;
}

void StudioLibrary::setSplitterTag(const QString& tag)
{
    mSplitter = tag;
    bool ok = false;
    const double share = QLocale().toDouble(tag, &ok);
    // A tag that is no number in the locale is still remembered but leaves the window's share
    // alone.
    if (mWaves && ok)
        mWaves->setTableShare(share);
}

void StudioLibrary::Form_QueryUnload(bool* cancel, int unloadMode)
{
    if (mWaves)
        mWaves->Form_QueryUnload(cancel, unloadMode);
}

void StudioLibrary::InitWaves(int mode)
{
    // Without a Studio the library is set up for 0 waveforms.
    const int count = mStudio ? mStudio->engine().identity().mMaxWaveforms : 0;
    if (mWaves)
        mWaves->InitWaves(this, count, mode);
    else
        mRows->InitWaves(this, count, mode);
}

void StudioLibrary::fillUnshown(Database& db, Recordset& rs, int n, const std::vector<float>* samples)
{
    // Read outside the try, so a failure to read the record reaches the caller; only a failure
    // while filling the row is swallowed.
    const WaveformValues v = mRows->table().valuesOfRecord(db, rs, n, samples);
    try {
        mRows->ReadWaveInfo(n, v);
    } catch (const KivError&) {
        // The row fill stops at its failing step; the Studio hears of the row all the same.
    }
    // Called directly because there is no window to emit WaveformUpdated, the signal that window()
    // connects to this same handler.
    if (mStudio)
        mStudio->mFrmWaves_WaveformUpdated(n, v.title, v.source, v.date, v.comments, v.crc, v.preview, v.samples);
}

void StudioLibrary::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    if (mWaves)
        mWaves->ReadWaveInfoDB(db, rs, n);
    else
        fillUnshown(db, rs, n, nullptr);
}

void StudioLibrary::ReadWaveInfoDB(Database& db, Recordset& rs, int n, const std::vector<float>& samples)
{
    if (mWaves)
        mWaves->ReadWaveInfoDB(db, rs, n, samples);
    else
        fillUnshown(db, rs, n, &samples);
}

void StudioLibrary::CalcMaxVrmsAll()
{
    if (mWaves)
        mWaves->CalcMaxVrmsAll();
    else
        mRows->CalcMaxVrmsAll();
}

// Rows count from 1. A number out of range and a row without samples both give null, so the
// getters below treat them alike as having no value.
const WaveformRow* StudioLibrary::filledRow(int n) const
{
    const WaveformTable& t = mRows->table();
    if (n < 1 || n > t.rowCount())
        return nullptr;
    const WaveformRow& r = t.row(n);
    return r.samples.empty() ? nullptr : &r;
}

std::optional<float> StudioLibrary::rmsFactor(int n) const
{
    const WaveformRow* r = filledRow(n);
    return r ? std::optional<float>(r->rmsFactor) : std::nullopt;
}

std::optional<qint16> StudioLibrary::waveformCrc(int n) const
{
    const WaveformRow* r = filledRow(n);
    if (!r || r->crcText.isEmpty())
        return std::nullopt;
    // The stored number is narrowed to a signed 16-bit value, so a text of "40000" comes back as
    // -25536.
    return qint16(r->crcText.toInt());
}

std::optional<StudioWaveRow> StudioLibrary::waveRow(int n) const
{
    const WaveformRow* r = filledRow(n);
    if (!r)
        return std::nullopt;
    return StudioWaveRow{r->title, r->source, r->date, r->comments, waveformCrc(n), r->preview, r->samples};
}

void StudioLibrary::clearRowCrc(int n)
{
    // Only the range is checked here, not whether the row has samples, so an unfilled row is
    // cleared too.
    if (n < 1 || n > mRows->table().rowCount())
        return;
    if (mWaves)
        mWaves->clearRowCrc(n);
    else
        mRows->table().clearCrcText(n);
}

WaveformSituation StudioLibrary::waveformSituation() const
{
    return mStudio ? mStudio->waveformSituation() : WaveformSituation{};
}

bool StudioLibrary::CheckWaveRms(int n, const std::vector<float>& samples, const QString& action)
{
    // Without a Studio the answer is false.
    return mStudio && mStudio->CheckWaveRms(n, samples, action);
}

void StudioLibrary::waveformListPicture(int n, const QString& title, qint16, const LabelledWavePicture& picture)
{
    const QIcon icon = picture.icon();
    // Kept so that waveformTitle() can show a changed title with the same picture.
    mListPictures[n] = icon;
    if (mStudio)
        mStudio->ShowWaveformItem(n, title, icon);
}

void StudioLibrary::waveformTitle(int n, const QString& title)
{
    // A row that has had no picture yet gets an empty icon, which the lookup also adds to the map.
    if (mStudio)
        mStudio->ShowWaveformItem(n, title, mListPictures[n]);
}

void StudioLibrary::sessionPanelClick(const QString& key)
{
    if (mStudio)
        mStudio->sessionPanelClick(key);
}

void StudioLibrary::progress(int percent)
{
    mProgress = percent;
    if (mWaves)
        mWaves->progress(percent);
}

void StudioLibrary::StatusMessage(const QString& status)
{
    mStatusText = status;
    mProgress = 0;
    if (mWaves)
        mWaves->StatusMessage(status);
}

void StudioLibrary::EnableControls(bool enable)
{
    mControlsEnabled = enable;
    if (mWaves)
        mWaves->EnableControls(enable);
}

void StudioLibrary::StatusEvent(StatusPanel* panel)
{
    if (!panel)
        return;
    // Panels are kept by key, the latest replacing the earlier one. They are held as QPointers
    // because they belong to others, and window() skips those deleted since.
    mPanels[panel->key()] = panel;
    if (mWaves)
        mWaves->StatusEvent(*panel);
}

void StudioLibrary::setProgPanel(const QString& text, const QString& picture)
{
    mProgPanel.emplace(text, picture);
    if (StatusPanel* p = mWaves ? mWaves->staStatus->panel(QStringLiteral("PROG")) : nullptr) {
        p->setPanelText(text);
        p->setPicture(picture);
    }
}
