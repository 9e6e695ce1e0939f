#include "WaveLibraryRows.h"

#include "UiHelpers.h"
#include "WaveformPreview.h"
#include "frmWaves.h"

#include <QPainter>

void WaveLibraryRows::InitWaves(WaveformOwner* owner, int maxWaveforms, int mode)
{
    mOwner = owner;
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    mTable.InitWaves(maxWaveforms, mode);
    mPlainPictures.resize(size_t(mTable.rowCount()));
}

std::vector<int> WaveLibraryRows::ReadWaveInfo(int n, const WaveformValues& values)
{
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    std::vector<int> carried;
    const bool isNew = mTable.ReadWaveInfo(n, values, &carried);
    if (isNew && mTable.fullFill()) {
        decodePreview(n);
        if (mOwner) {
            mOwner->waveformListItem(n, values.title, values.crc, labelledPicture(n));
            const int form = mTable.situation().form;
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

QImage WaveLibraryRows::labelledPicture(int n) const
{
    QImage picture = plainPicture(n);
    if (!picture.isNull()) {
        picture = picture.convertToFormat(QImage::Format_RGB32);
        QPainter p(&picture);
        DrawWaveNumberLabel(p, n);
    }
    return picture;
}
