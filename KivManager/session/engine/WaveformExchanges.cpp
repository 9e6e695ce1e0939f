/*
 * Moves waveforms between the controller, an engine's settings file and the views. ReadWaveform
 * fills the file through the session's reader, and GetWaveform shapes what the file holds for
 * drawing. SendWaveform goes the other way: the samples are brought to the form the controller
 * holds, stored, shown and, in a live session, sent through a hook. The file is written before the
 * send, so a failed send has to undo it.
 */
#include "WaveformExchanges.h"

#include "ControllerEngine.h"
#include "Database.h"
#include "KivError.h"
#include "ProgramRecords.h"
#include "SessionLink.h"
#include "SessionReads.h"
#include "WaveformSamples.h"

#include <span>

namespace {
void store(Database& db, int wfNum, int bank, const QList<float>& samples)
{
    StoreWaveformTable(db, wfNum, bank, std::span<const float>(samples.data(), size_t(samples.size())));
}
} // namespace

std::optional<QList<float>> WaveformExchanges::Samples(int wfNum, int bank) const
{
    try {
        return mEngine.database().readSingles(Query(ProgramTables::waveformTableName(wfNum, bank)),
                                              QStringLiteral("Value"));
    } catch (const KivError&) {
        return std::nullopt;
    }
}

QList<float> WaveformExchanges::GetWaveform(int bank, int wfNum) const
{
    if (!mEngine.database().isOpen())
        return {};
    std::optional<QList<float>> rows = Samples(wfNum, bank);
    if (!rows)
        return {};
    // A table of 1000 rows ends in 24 zeros; one of 1100 loses its last 76.
    QList<float> samples = rows->mid(0, kSamples);
    samples.resize(kSamples, 0.0f);
    return samples;
}

bool WaveformExchanges::ReadWaveform(int bank, int wfNum, const QString& bankText,
                                     const std::function<void()>& switchBank)
{
    SessionReader* reader = mEngine.reader();
    if (mEngine.identity().mMaxBanks > 1) {
        // A missing reader and a reader without a link end in the same error; with a single bank
        // this question is skipped.
        SessionLink* link = reader ? reader->kiv() : nullptr;
        if (!link)
            throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"),
                           QStringLiteral("No controller session is open."));
        link->Wr(QStringLiteral(":PROG:WFBANK?"));
        const QString reply = link->Rd().trimmed();
        // Compared as text, so "1" and "01" count as different banks.
        if (reply != bankText && switchBank)
            switchBank();
    }
    if (!reader)
        throw KivError(KivErr::BadData, QStringLiteral("ReadWaveform"), QStringLiteral("No connection."));
    reader->SaveWaveform(bank, wfNum);
    return mEngine.database().tableExists(ProgramTables::waveformTableName(wfNum, bank));
}

void WaveformExchanges::SendWaveform(int wfNum, int bank, const QList<float>& samples, const Hooks& hooks)
{
    const QString src = QStringLiteral("SendWaveform");
    if (wfNum < 2 || wfNum > 100)
        throw KivError(KivErr::BadData, src, QStringLiteral("Waveform %1 cannot be replaced.").arg(wfNum));
    if (samples.size() < kSamples)
        throw KivError(KivErr::BadData, src, QStringLiteral("A waveform needs %1 samples.").arg(kSamples));
    // The file keeps what the controller will hold, so its CRC is the
    // controller's.
    QList<float> held = samples;
    // Works in place on the copy: the non-const data() detaches it, so the caller's list keeps its
    // own values.
    KeepHeldWaveformSamples(std::span<float>(held.data(), size_t(held.size())));
    const bool live = mEngine.session().mode == 2;
    // Runs outside the try: if it throws, the file has not been touched and nothing needs undoing.
    if (live && hooks.outputOff)
        hooks.outputOff();
    Database& db = mEngine.database();
    // Must be read before the store below overwrites the table.
    const std::optional<QList<float>> before = Samples(wfNum, bank);
    auto shown = [&] {
        if (hooks.shown)
            hooks.shown(wfNum);
    };
    bool stored = false;
    try {
        store(db, wfNum, bank, held);
        // Set once the store has returned, so a failure inside it skips the undo, while one in the
        // hooks runs it.
        stored = true;
        shown();
        if (live) {
            // Thrown inside the try, so a missing hook undoes the store just as a failed send
            // does.
            if (!hooks.send)
                throw KivError(KivErr::BadData, src, QStringLiteral("No connection."));
            hooks.send(wfNum, bank);
        }
    } catch (const KivError&) {
        // The file goes back to what the controller still holds.
        if (stored) {
            try {
                // An earlier table with fewer than 1024 rows is not written back; it is dropped
                // like one that never existed.
                if (before && before->size() >= kSamples)
                    store(db, wfNum, bank, *before);
                else
                    db.dropTableIfExists(ProgramTables::waveformTableName(wfNum, bank));
            } catch (const KivError&) {
            }
            shown();
        }
        // Passes on the first failure; one met while putting the file back was caught above and
        // cannot replace it.
        throw;
    }
}
