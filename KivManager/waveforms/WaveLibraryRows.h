#pragma once

// The rows of a waveform library as its owner fills them, apart from the
// library window: the table of waveforms, each row's thumbnail and the
// owner's waveform lists told of every new waveform and title. An owner may
// fill them long before the window is made (or without it); the window
// shows them as they stand when it is.

#include "WaveformTable.h"

#include <QIcon>
#include <QImage>
#include <vector>

class WaveformOwner;

// A waveform's thumbnail with its number on it, as the owner's waveform
// lists show it. The number is drawn on a copy when the picture is asked
// for; the icon draws it when first painted, once for every list that
// shares it, so lists that are not shown yet cost nothing.
class LabelledWavePicture {
public:
    LabelledWavePicture(QImage thumbnail, int n) : mThumbnail(std::move(thumbnail)), mNumber(n) {}
    bool isNull() const { return mThumbnail.isNull(); }
    // The picture, drawn now (null when the row has no thumbnail).
    QImage image() const;
    // The picture as an icon, drawn when first painted (null when none).
    QIcon icon() const;

private:
    QImage mThumbnail;
    int mNumber;
};

class WaveLibraryRows {
public:
    // Binds the rows to their owner: one per waveform, in the owner's open
    // mode (see WaveformTable::InitWaves).
    void InitWaves(WaveformOwner* owner, int maxWaveforms, int mode);
    WaveformOwner* owner() const { return mOwner; }
    // A sequence editor's library also gives its lists "n - title" texts.
    void setSequenceOwner(bool sequence) { mSequenceOwner = sequence; }

    const WaveformTable& table() const { return mTable; }
    WaveformTable& table() { return mTable; }

    // Fills row n from values and tells the owner of a new waveform (its
    // labelled picture) and of every title carried to other rows. The rows
    // whose cells changed, row n among them. KivError where the table
    // refuses the row.
    std::vector<int> ReadWaveInfo(int n, const WaveformValues& values);
    // Max Vrms of every row again for the owner's situation now.
    void CalcMaxVrmsAll();

    // Row n's thumbnail as decoded from its preview (null when none).
    const QImage& plainPicture(int n) const;
    // The thumbnail decoded again from row n's preview (after an edit).
    void decodePreview(int n);
    // The thumbnail with the waveform's number on it, as the owner's
    // waveform lists show it.
    QImage labelledPicture(int n) const { return LabelledWavePicture(plainPicture(n), n).image(); }

private:
    WaveformTable mTable;
    std::vector<QImage> mPlainPictures;
    WaveformOwner* mOwner = nullptr;
    bool mSequenceOwner = false;
};
