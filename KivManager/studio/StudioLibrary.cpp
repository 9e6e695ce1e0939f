#include "StudioLibrary.h"

#include "KeyedStatusBar.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QLocale>

StudioLibrary::StudioLibrary(frmKivStudio* studio) : mStudio(studio), mWaves(new frmWaves)
{
    if (!mStudio)
        return;
    QObject::connect(mWaves.data(), &frmWaves::WaveformImported, mStudio, &frmKivStudio::mFrmWaves_WaveformImported);
    QObject::connect(mWaves.data(), &frmWaves::WaveformSaved, mStudio, &frmKivStudio::mFrmWaves_WaveformSaved);
    QObject::connect(mWaves.data(), &frmWaves::WaveformUpdated, mStudio, &frmKivStudio::mFrmWaves_WaveformUpdated);
}

StudioLibrary::~StudioLibrary()
{
    delete mWaves.data();
}

QString StudioLibrary::splitterTag() const
{
    if (mWaves && mWaves->tableShare() > 0)
        return QLocale().toString(mWaves->tableShare(), 'g', 15);
    return mSplitter;
}

void StudioLibrary::setSplitterTag(const QString& tag)
{
    mSplitter = tag;
    bool ok = false;
    const double share = QLocale().toDouble(tag, &ok);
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
    const int count = mStudio ? mStudio->engine().identity().mMaxWaveforms : 0;
    if (mWaves)
        mWaves->InitWaves(this, count, mode);
}

void StudioLibrary::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    if (mWaves)
        mWaves->ReadWaveInfoDB(db, rs, n);
}

void StudioLibrary::ReadWaveInfoDB(Database& db, Recordset& rs, int n, const std::vector<float>& samples)
{
    if (mWaves)
        mWaves->ReadWaveInfoDB(db, rs, n, samples);
}

void StudioLibrary::CalcMaxVrmsAll()
{
    if (mWaves)
        mWaves->CalcMaxVrmsAll();
}

const WaveformRow* StudioLibrary::filledRow(int n) const
{
    if (!mWaves || n < 1 || n > mWaves->table().rowCount())
        return nullptr;
    const WaveformRow& r = mWaves->table().row(n);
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
    if (mWaves && n >= 1 && n <= mWaves->table().rowCount())
        mWaves->clearRowCrc(n);
}

WaveformSituation StudioLibrary::waveformSituation() const
{
    return mStudio ? mStudio->waveformSituation() : WaveformSituation{};
}

bool StudioLibrary::CheckWaveRms(int n, const std::vector<float>& samples, const QString& action)
{
    return mStudio && mStudio->CheckWaveRms(n, samples, action);
}

void StudioLibrary::waveformListItem(int n, const QString& title, qint16, const QImage& picture)
{
    const QPixmap pixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    mListPictures[n] = pixmap;
    if (mStudio)
        mStudio->ShowWaveformItem(n, title, pixmap);
}

void StudioLibrary::waveformTitle(int n, const QString& title)
{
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
    if (mWaves)
        mWaves->progress(percent);
}

void StudioLibrary::StatusMessage(const QString& status)
{
    if (mWaves)
        mWaves->StatusMessage(status);
}

void StudioLibrary::EnableControls(bool enable)
{
    if (mWaves)
        mWaves->EnableControls(enable);
}

void StudioLibrary::StatusEvent(StatusPanel* panel)
{
    if (mWaves && panel)
        mWaves->StatusEvent(*panel);
}

void StudioLibrary::setProgPanel(const QString& text, const QString& picture)
{
    if (StatusPanel* p = mWaves ? mWaves->staStatus->panel(QStringLiteral("PROG")) : nullptr) {
        p->setPanelText(text);
        p->setPicture(picture);
    }
}
