#include "SeqMinimalParts.h"

#include "KivError.h"

// ---- waveform library -----------------------------------------------------

void MinimalWaveLibrary::InitWaves(SeqSession* session, int)
{
    mRows.assign(session ? std::max(0, session->mMaxWaveforms) : 0, SeqWaveRow{});
}

SeqWaveRow& MinimalWaveLibrary::row(int n)
{
    if (n < 1)
        throw KivError(KivErr::BadData, "Waveforms", QString("There is no waveform %1.").arg(n));
    if (n > int(mRows.size()))
        mRows.resize(n);
    return mRows[n - 1];
}

SeqWaveRow MinimalWaveLibrary::waveRow(int n) const
{
    if (n < 1 || n > int(mRows.size()))
        throw KivError(KivErr::BadData, "Waveforms", QString("There is no waveform %1.").arg(n));
    return mRows[n - 1];
}

void MinimalWaveLibrary::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    if (!rs.isOpen() || rs.eof())
        return;
    SeqWaveRow w;
    w.title = rs.textOr("Title");
    w.source = rs.textOr("Source");
    if (!rs.isNull("Date"))
        w.date = rs.toDate("Date");
    w.comment = rs.textOr("Comments").trimmed();
    w.crcText = QString::number(rs.toInteger16("CRC"));
    if (!rs.isNull("Preview"))
        w.preview = rs.toBytes("Preview");
    const int number = rs.toInteger16("Number");
    Recordset samples = db.openTable(QString("Waveform%1").arg(number));
    for (; !samples.eof(); samples.moveNext())
        w.samples.push_back(samples.toSingle("Value"));
    // The RMS factor comes from the samples, whatever a file stored for it
    // (files of older writers hold 0).
    ReadWaveInfo(n, w);
}

void MinimalWaveLibrary::ReadWaveInfo(int n, const SeqWaveRow& values)
{
    SeqWaveRow w = values;
    float dc = 0;
    CalcWaveRmsFactor(w.samples, dc, w.rmsFactor);
    w.maxVrms = CalcMaxVrms(w.rmsFactor, situation());
    const QString title = w.title;
    row(n) = std::move(w);
    if (titleWritten)
        titleWritten(n, title);
}

WaveformSituation MinimalWaveLibrary::situation() const
{
    return ownerSituation ? ownerSituation() : WaveformSituation{};
}

void MinimalWaveLibrary::CalcMaxVrmsAll()
{
    const WaveformSituation s = situation();
    for (SeqWaveRow& w : mRows)
        if (!w.samples.empty())
            w.maxVrms = CalcMaxVrms(w.rmsFactor, s);
}

// ---- transient view ---------------------------------------------------------

void MinimalTransientView::UpdateGrid(Database& db, int program, Recordset*, bool)
{
    programRow.clear();
    Recordset p = db.openRecordset(Query("Program").where("Program", program));
    if (!p.eof())
        for (int i = 0; i < p.fieldCount(); ++i)
            programRow[p.fieldName(i)] = p.isNull(p.fieldName(i)) ? QString() : p.text(p.fieldName(i));
    segmentCount = db.tableExists("Segment") ? db.countRows(Query("Segment").where("Program", program)) : 0;
}

// ---- adjust panel -------------------------------------------------------------------------

void MinimalAdjustPanel::SetupChanged(const QString& name, const QString& value)
{
    if (name == QLatin1String("Volt Lim Min"))
        VoltLimMin = value;
    else if (name == QLatin1String("Volt Lim Max"))
        VoltLimMax = value;
    else if (name == QLatin1String("Freq Lim Min"))
        FreqLimMin = value;
    else if (name == QLatin1String("Freq Lim Max"))
        FreqLimMax = value;
    else if (name == QLatin1String("Volt Ramp"))
        Ramp = value;
}

void MinimalAdjustPanel::RefreshControls(int mode, bool force, int index)
{
    if (!force && hidden)
        return;
    if (mode != 0) {
        mMode = mode;
        mSeg = index;
    }
}

void MinimalAdjustPanel::ShowAdjust(int, int, int mode, bool force, int index)
{
    hidden = false;
    RefreshControls(mode, force, index);
}
