/*
 * Fills the waveform table's rows and keeps a decoded thumbnail for each of them. InitWaves comes
 * first, as it sizes both the table and the picture list; ReadWaveInfo then fills a row and passes
 * its picture and texts to the owner, if there is one. The pictures are stored without labels:
 * LabelledWavePicture draws the number on a copy, and its icon puts even that off until Qt needs
 * it.
 */
#include "WaveLibraryRows.h"

#include "UiHelpers.h"
#include "WaveformPreview.h"
#include "frmWaves.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

void WaveLibraryRows::InitWaves(WaveformOwner* owner, int maxWaveforms, int mode)
{
    mOwner = owner;
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    mTable.InitWaves(maxWaveforms, mode);
    // Pictures of rows that remain are kept; added rows start with a null image.
    mPlainPictures.resize(size_t(mTable.rowCount()));
}

// Returns the rows affected by the read: just n outside a full fill, otherwise the list the table
// reports.
std::vector<int> WaveLibraryRows::ReadWaveInfo(int n, const WaveformValues& values)
{
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    std::vector<int> carried;
    const bool isNew = mTable.ReadWaveInfo(n, values, &carried);
    if (isNew && mTable.fullFill()) {
        // Must come before plainPicture(n) is handed to the owner below, which would otherwise get
        // the row's earlier picture.
        decodePreview(n);
        if (mOwner) {
            mOwner->waveformListPicture(n, values.title, values.crc, LabelledWavePicture(plainPicture(n), n));
            const int form = mTable.situation().form;
            // Row 3 titled "Sine" is passed on as "3 - Sine".
            if (mSequenceOwner && (form == 1 || form == 2))
                mOwner->sequenceWaveformText(n, QString::number(n) + QStringLiteral(" - ") + values.title);
        }
    }
    // A full fill shows every row that holds the waveform, this one among
    // them, and the owner's lists take their titles.
    if (!mTable.fullFill())
        return {n};
    if (mOwner)
        for (int m : carried)
            mOwner->waveformTitle(m, mTable.row(m).title);
    return carried;
}

void WaveLibraryRows::CalcMaxVrmsAll()
{
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    mTable.CalcMaxVrmsAll();
}

// Rows count from 1. A number out of range gives a shared null image, static so that the returned
// reference stays valid.
const QImage& WaveLibraryRows::plainPicture(int n) const
{
    static const QImage none;
    return n >= 1 && n <= int(mPlainPictures.size()) ? mPlainPictures[size_t(n - 1)] : none;
}

void WaveLibraryRows::decodePreview(int n)
{
    if (n < 1 || n > int(mPlainPictures.size()))
        return;
    mPlainPictures[size_t(n - 1)] = DecodePreview(mTable.row(n).preview);
}

QImage LabelledWavePicture::image() const
{
    QImage picture = mThumbnail;
    if (!picture.isNull()) {
        // The 32-bit format is one QPainter can draw on, unlike indexed images. Painting detaches
        // the copy, so mThumbnail stays unlabelled.
        picture = picture.convertToFormat(QImage::Format_RGB32);
        QPainter p(&picture);
        DrawWaveNumberLabel(p, mNumber);
    }
    return picture;
}

namespace {
// Shows what an icon of the labelled picture shows, the picture drawn the
// first time the icon is asked for a size, a pixmap or a paint.
class LabelledWaveIconEngine : public QIconEngine {
public:
    explicit LabelledWaveIconEngine(const LabelledWavePicture& picture) : mPicture(picture) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The size asked for is in device pixels already.
        return drawn().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().availableSizes(mode, state);
    }
    // icon() makes an engine only for a picture that is not null, so this can answer without
    // drawing it.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new LabelledWaveIconEngine(*this); }

private:
    LabelledWaveIconEngine(const LabelledWaveIconEngine&) = default;
    const QIcon& drawn()
    {
        if (mDrawn.isNull())
            mDrawn = QIcon(QPixmap::fromImage(mPicture.image()));
        return mDrawn;
    }

    LabelledWavePicture mPicture;
    QIcon mDrawn;
};
} // namespace

QIcon LabelledWavePicture::icon() const
{
    // QIcon takes ownership of the engine, which holds its own copy of this picture object.
    return isNull() ? QIcon() : QIcon(new LabelledWaveIconEngine(*this));
}
