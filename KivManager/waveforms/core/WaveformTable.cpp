/*
 * Holds the library's rows in memory and recognises a waveform by its CRC written as text, which
 * decides whether samples and preview are replaced or kept. InitWaves comes first, as it sizes the
 * table and sets the owner mode. Then valuesOfRecord collects a record's values, and ReadWaveInfo
 * stores them, recomputes the RMS figures and, in a full fill, spreads the texts to all rows with
 * that CRC. Edits reach a row through the setters, while UpdateWaveformRecord works on the
 * database alone.
 */
#include "WaveformTable.h"

#include "KivError.h"
#include "ProgramCrc.h"
#include "WaveformPreview.h"

#include "NumberText.h"

QString WaveformRow::dcOffsetText() const
{
    return KivText::formatLocale(double(dcOffset), u"0.0000");
}

void WaveformTable::InitWaves(int maxWaveforms, int mode)
{
    // Rows that remain keep their contents, and a negative count gives an empty table. References
    // obtained from row() must not be held across this call.
    mRows.resize(size_t(std::max(0, maxWaveforms)));
    // Compares with the previous mode, so mOwnerMode may only be set afterwards.
    if (mOwnerMode == 0 && mode != 0)
        for (WaveformRow& r : mRows)
            r.crcText.clear();
    mOwnerMode = mode;
}

WaveformRow& WaveformTable::at(int n)
{
    if (n < 1 || n > rowCount())
        throw KivError(KivErr::BadData, QStringLiteral("Waveforms"), QStringLiteral("There is no waveform %1.").arg(n));
    return mRows[size_t(n - 1)];
}

const WaveformRow& WaveformTable::row(int n) const
{
    return const_cast<WaveformTable*>(this)->at(n);
}

bool WaveformTable::ReadWaveInfo(int n, const WaveformValues& v, std::vector<int>* carried)
{
    WaveformRow& r = at(n);
    r.date = v.date;
    r.source = v.source;
    r.comments = v.comments.trimmed();
    const QString crc = QString::number(v.crc);
    // Taken before crcText is overwritten, as it is also the return value.
    const bool isNew = r.crcText != crc;
    if (isNew) {
        r.crcText = crc;
        r.samples = v.samples;
        r.samples.resize(WaveformDb::kSamples, 0.0f);
        r.preview = v.preview;
        // A light fill sets the title here, and only for a new waveform; a full fill leaves it to
        // UpdateTitlesComments below.
        if (!fullFill()) {
            r.title = v.title;
            r.comments = v.comments;
        }
    }
    // Runs for an unchanged row too, so its Max Vrms follows the current situation.
    UpdateRowRmsInfo(n);
    if (fullFill()) {
        // Finds its rows by CRC text, so row n is included only because crcText was set above. In
        // a light fill, carried is left as it was.
        std::vector<int> rows = UpdateTitlesComments(v.crc, v.title, v.source, v.date, v.comments);
        if (carried)
            *carried = std::move(rows);
    }
    return isNew;
}

WaveformValues WaveformTable::valuesOfRecord(Database& db, Recordset& rs, int n,
                                             const std::vector<float>* samples) const
{
    const WaveformRow& r = row(n);
    WaveformDb::Record rec = WaveformDb::readRecord(db, rs, false);
    WaveformValues v{rec.d.title, rec.d.source, rec.d.date, rec.d.comments, rec.crc, {}, {}};
    // The row already holds this waveform, so its samples and preview are reused and the second
    // readRecord is avoided.
    if (r.crcText == QString::number(v.crc)) {
        v.preview = r.preview;
        v.samples = r.samples;
        return v;
    }
    if (samples) {
        v.preview = std::move(rec.preview);
        v.samples = *samples;
        v.samples.resize(WaveformDb::kSamples, 0.0f);
        return v;
    }
    rec = WaveformDb::readRecord(db, rs, true);
    v.preview = std::move(rec.preview);
    v.samples = std::move(rec.samples);
    return v;
}

std::vector<int> WaveformTable::UpdateTitlesComments(qint16 crc, const QString& title, const QString& source,
                                                     const QDateTime& date, const QString& comments)
{
    std::vector<int> rows;
    const QString text = QString::number(crc);
    for (int n = 1; n <= rowCount(); ++n) {
        WaveformRow& r = mRows[size_t(n - 1)];
        // Several rows may hold the same waveform, and all of them are updated. A row with an
        // empty CRC text never matches, since a number's text is not empty.
        if (r.crcText != text)
            continue;
        r.title = title;
        r.source = source;
        r.date = date;
        r.comments = comments.trimmed();
        rows.push_back(n);
    }
    return rows;
}

void WaveformTable::setTitle(int n, const QString& title)
{
    at(n).title = title;
}

void WaveformTable::setComments(int n, const QString& comments)
{
    at(n).comments = comments;
}

void WaveformTable::UpdateRowRmsInfo(int n)
{
    WaveformRow& r = at(n);
    // Sets dcOffset and rmsFactor through its reference arguments; Max Vrms needs the new factor
    // and so comes second.
    CalcWaveRmsFactor(r.samples, r.dcOffset, r.rmsFactor);
    r.maxVrms = CalcMaxVrms(r.rmsFactor, mSituation);
}

void WaveformTable::CalcMaxVrmsAll()
{
    // The RMS factor depends on the samples alone, so only the last step is repeated. setSituation
    // does not do this itself.
    for (WaveformRow& r : mRows)
        r.maxVrms = CalcMaxVrms(r.rmsFactor, mSituation);
}

void WaveformTable::clearCrcText(int n)
{
    at(n).crcText.clear();
}

void WaveformTable::setWaveform(int n, const std::vector<float>& samples, const QByteArray& preview)
{
    WaveformRow& r = at(n);
    r.samples = samples;
    // Padding or cutting to kSamples comes before the CRC, as in UpdateWaveformRecord, so the same
    // samples give the same CRC in both.
    r.samples.resize(WaveformDb::kSamples, 0.0f);
    r.crcText = QString::number(CalcWaveformCRC(std::span<const float>(r.samples.data(), r.samples.size())));
    r.preview = preview;
    UpdateRowRmsInfo(n);
}

void WaveformTable::showEdited(int n, const std::vector<float>& edited, const QByteArray& preview)
{
    WaveformRow& r = at(n);
    // Works on a copy, and cannot call UpdateRowRmsInfo because that reads the row's saved
    // samples. Until setWaveform or restoreRow, the CRC text and figures belong to the edit and
    // the samples to the saved waveform.
    std::vector<float> s = edited;
    s.resize(WaveformDb::kSamples, 0.0f);
    r.crcText = QString::number(CalcWaveformCRC(std::span<const float>(s.data(), s.size())));
    r.preview = preview;
    CalcWaveRmsFactor(s, r.dcOffset, r.rmsFactor);
    r.maxVrms = CalcMaxVrms(r.rmsFactor, mSituation);
}

void WaveformTable::markEdited(int n, const QString& source, const QDateTime& date)
{
    WaveformRow& r = at(n);
    r.source = source;
    r.date = date;
}

void WaveformTable::restoreRow(int n, const WaveformRow& r)
{
    at(n) = r;
    // The Max Vrms of the situation now.
    at(n).maxVrms = CalcMaxVrms(r.rmsFactor, mSituation);
}

std::optional<Recordset> UpdateWaveformRecord(Database& db, const WaveformDb::Description& d,
                                             const std::vector<float>& samples)
{
    std::vector<float> s = samples;
    s.resize(WaveformDb::kSamples, 0.0f);
    const qint16 crc = CalcWaveformCRC(std::span<const float>(s.data(), s.size()));
    // The first look-up's failure reaches the caller; the write's is
    // swallowed (its transaction leaves no half-written record).
    WaveformDb::findByCrc(db, crc);
    try {
        // The preview is drawn from the padded samples, the same ones the CRC was taken from.
        // Exceptions other than KivError still reach the caller.
        WaveformDb::recordWaveform(db, s, d, CreatePreview(s));
    } catch (const KivError&) {
    }
    // Looks again because the first search ran before the write and could not find a record added
    // by it.
    return WaveformDb::findByCrc(db, crc);
}
