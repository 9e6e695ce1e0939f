/*
 * Prepares the waveforms for a Studio connect: it judges the firmware, asks the controller for its
 * checksums and fills the engine's cache with samples already known by them. StoreKnownWaveform
 * and CopyKnownWaveform write into one shared batch, which stays open across calls until Commit.
 * Opening a reference file ends the current batch early and starts another. The last store or copy
 * must be followed by Commit to be kept.
 */
#include "StudioConnect.h"

#include "ControllerCapabilities.h"
#include "ControllerEngine.h"
#include "DbTypes.h"
#include "KivError.h"
#include "ProgramRecords.h"
#include "ReplyParsing.h"
#include "SessionLink.h"

#include <QRegularExpression>
#include <algorithm>

std::optional<QString> StudioFirmwareRefusal(float firmwareRev, const QString& model)
{
    if (ControllerCapabilities::of(model, firmwareRev, {}).feature438)
        return std::nullopt;
    return QStringLiteral("Your Kiv firmware (Rev = v") + FormatInvariant(double(firmwareRev), QStringLiteral("0.00")) +
           QStringLiteral(") is too old for Kiv Studio. Contact Calverra for a firmware upgrade.");
}

std::vector<std::optional<qint16>> ParseWaveformCrcs(const QString& reply, int count)
{
    // At most six digits keep toInt from overflowing; the range check below then narrows to 16
    // bits, so "-32768" is kept and "40000" gives no CRC.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]{1,6}$"));
    std::vector<std::optional<qint16>> out;
    // Counting commas alone would give an empty reply one field. "5,,7" counts as three, and
    // fields beyond the count asked for are ignored.
    const int fields = reply.trimmed().isEmpty() ? 0 : int(reply.count(QLatin1Char(',')) + 1);
    if (fields < count)
        throw KivError(KivErr::StatusAfterRead, QStringLiteral("Waveform Check"),
                       QStringLiteral("The controller reported checksums for %1 of its %2 waveforms "
                                      "(\":PROG:WFCRC?\" answered \"%3\").")
                           .arg(fields)
                           .arg(count)
                           .arg(reply.trimmed().left(80)));
    int pos = 1;
    for (int i = 0; i < count; ++i) {
        const QString field = NextCommaField(reply, pos);
        std::optional<qint16> crc;
        if (wholeNumber.match(field).hasMatch()) {
            const int v = field.toInt();
            if (v >= -32768 && v <= 32767)
                crc = qint16(v);
        }
        // Added even without a CRC, so index i always stands for waveform i + 1.
        out.push_back(crc);
    }
    return out;
}

std::vector<std::optional<qint16>> StudioConnect::ReadWaveformCrcs(const QString& errSource) const
{
    SessionLink* kiv = mEngine.link();
    if (!kiv)
        throw KivError(KivErr::BadData, errSource, QStringLiteral("Not connected."));
    kiv->Wr(QStringLiteral(":PROG:WFCRC?"));
    // A negative maximum counts as zero, which yields an empty list whatever the answer.
    return ParseWaveformCrcs(kiv->Rd(), std::max(0, mEngine.identity().mMaxWaveforms));
}

void StudioConnect::StoreKnownWaveform(int n, std::span<const float> samples)
{
    if (!mBatch)
        mBatch.emplace(mEngine.database());
    StoreWaveformTable(mEngine.database(), n, 1, samples);
}

void StudioConnect::Commit()
{
    if (mBatch) {
        mBatch->commit();
        mBatch.reset();
    }
    // The reference's own connection may write it from here on (a waveform
    // read from the controller is recorded there).
    mReference.reset();
}

std::optional<std::vector<float>> StudioConnect::CopyKnownWaveform(int n, const QString& refPath,
                                                                   const QString& refTable)
{
    if (mReferenceRefused)
        return std::nullopt;
    Database& cache = mEngine.database();
    try {
        if (!mReference) {
            // A file is opened outside a transaction: the waveforms stored
            // so far are committed first.
            if (mBatch) {
                mBatch->commit();
                mBatch.reset();
            }
            // The path is used only here: while the reference stays open, a call with another path
            // still copies from this file, so calls between two commits must name the same one.
            mReference.emplace(cache, refPath);
        }
        if (!mBatch)
            mBatch.emplace(cache);
    } catch (const KivError&) {
        // Both go back to unopened, so a later StoreKnownWaveform starts a batch of its own.
        mBatch.reset();
        mReference.reset();
        mReferenceRefused = true;
        return std::nullopt;
    }
    try {
        return CopyWaveformTable(cache, n, 1, *mReference, refTable);
    } catch (const KivError& e) {
        // A file another connection writes cannot be read until it ends.
        if (e.number() == DbErr::FileInUse)
            mReferenceRefused = true;
        // Any other error costs just this waveform: the batch stays open with what it holds, and
        // the next call still tries the file.
        return std::nullopt;
    }
}
