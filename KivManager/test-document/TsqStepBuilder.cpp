// Steps from a program record, and the column readers the file readers share.

#include "TestSequenceDocument.h"
#include "TsqInternal.h"

#include "KivError.h"
#include "NumberText.h"
#include "ProgramCrc.h"

#include <cmath>

namespace TsqInternal {

// Only the space character goes: a TAB at either end stays and also shields the spaces behind it.
// A text of spaces alone gives "".
QString trimBlanks(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}

// The next comma field of text from pos: up to the next "," or the end,
// control characters other than TAB as blanks, trimmed.
QString nextCommaField(const QString& text, qsizetype& pos)
{
    // With "45,1000," the calls give "45", "1000" and "", with pos at 3, 8 and 8. At the end of
    // the text further calls keep giving "", so a list that is too short yields empty fields and
    // no error.
    qsizetype end = text.indexOf(u',', pos);
    if (end < 0)
        end = text.size();
    QString field = text.mid(pos, end - pos);
    // Done before trimming, so that a line break at the edge of a field is removed with the
    // blanks.
    for (QChar& c : field)
        if (c.unicode() < 32 && c != u'\t')
            c = u' ';
    pos = end < text.size() ? end + 1 : end;
    return trimBlanks(field);
}

void fail(const QString& source, const QString& description)
{
    throw KivError(DbErr::TypeMismatch, source, description);
}

int segmentCount(const QString& text, const QString& source)
{
    const auto v = KivText::parseInvariant(KivText::trimBlanks(text));
    // The value is checked as a number, not as text, so "2.0" counts as 2. The range test must
    // come before the cast, which is undefined for a double that does not fit an int.
    if (!v || !std::isfinite(*v) || *v != std::floor(*v) || *v < 0 || *v > 32767)
        fail(source, QStringLiteral("\"Number of Segments\" is not a count of segments: \"%1\".").arg(text));
    return static_cast<int>(*v);
}

// Copies the columns mostly as text, just as stored, so a value that is no number does not fail
// here but where it is used. The WAVEFORM, PHAS and CRC columns are converted at once and can
// throw. Numbered columns count from 1 and the arrays from 0.
void readProgramColumns(const Recordset& row, TestStepRecord& step, const CrcSessionFlags& flags)
{
    step.Form = row.text(QStringLiteral("FORM"));
    step.Freq = row.text(QStringLiteral("FREQ"));
    step.Coupl = row.text(QStringLiteral("COUPL"));
    step.XfmrRatio = row.text(QStringLiteral("XFMRRATIO"));
    step.CurrLim = row.text(QStringLiteral("CURR:LIM"));
    step.CurrProtLev = row.text(QStringLiteral("CURR:PROT:LEV"));
    step.CurrProtTout = row.text(QStringLiteral("CURR:PROT:TOUT"));
    for (int p = 0; p < 3; ++p)
        step.Volt[p] = row.text(QStringLiteral("VOLT%1").arg(p + 1));
    for (int p = 0; p < 3; ++p)
        step.Waveform[p] = row.toInteger16(QStringLiteral("WAVEFORM%1").arg(p + 1));
    for (int p = 0; p < 3; ++p)
        step.Phas[p] = row.toInteger16(QStringLiteral("PHAS%1").arg(p + 1));
    step.Events = row.text(QStringLiteral("EVENTS"));
    // This column may be unreadable, so it goes through ReadAutoRms, which has a default, instead
    // of ending the read.
    step.AutoRms = TestSequenceDocument::ReadAutoRms(row);
    step.Crc = row.text(QStringLiteral("CRC"));
    // The CRC is read a second time as a number, the starting value for the modified CRC; step.Crc
    // keeps the stored text.
    Crc16 crc = row.toInteger16(QStringLiteral("CRC"));
    // This value stands for the whole program in stepDiffers. It depends on the session flags, so
    // the same row can give another value under other flags.
    step.ModCrc = CalcModCRC(crc, row, flags);
    step.EventType = row.text(QStringLiteral("Event Type"));
    // Stays text here. Callers must put it through segmentCount before using it as a count.
    step.NumberOfSegments = row.text(QStringLiteral("Number of Segments"));
    step.EventMode = row.text(QStringLiteral("Event Mode"));
    step.EventCount = row.text(QStringLiteral("Event Count"));
    step.EventTime = row.text(QStringLiteral("Event Time"));
    step.CycleResetTime = row.text(QStringLiteral("Cycle Reset Time"));
}

// The program text comes from the caller because the two sources differ: a test sequence passes
// the step's index, an import the segment row's own "Program" column.
StepSegmentRecord readSegment(const Recordset& row, const QString& program)
{
    StepSegmentRecord s;
    s.Program = program;
    s.Seg = row.text(QStringLiteral("SEG"));
    s.Fseg = row.text(QStringLiteral("FSEG"));
    for (int p = 0; p < 3; ++p)
        s.Vseg[p] = row.text(QStringLiteral("VSEG%1").arg(p + 1));
    for (int p = 0; p < 3; ++p)
        s.Wfseg[p] = row.toInteger16(QStringLiteral("WFSEG%1").arg(p + 1));
    s.Tseg = row.text(QStringLiteral("TSEG"));
    s.Flags = row.text(QStringLiteral("FLAGS"));
    return s;
}

void readWaveformInfo(const Recordset& row, StepWaveformRecord& w)
{
    w.Title = row.text(QStringLiteral("Title"));
    w.Source = row.text(QStringLiteral("Source"));
    w.Date = row.toDate(QStringLiteral("Date"));
    w.Comments = trimBlanks(row.text(QStringLiteral("Comments")));
    // The comparison with the saved copy looks at this CRC and not at the samples.
    w.Crc = row.toInteger16(QStringLiteral("CRC"));
    // A preview that was never stored is an empty picture.
    w.Preview = row.isNull(QStringLiteral("Preview")) ? QByteArray() : row.toBytes(QStringLiteral("Preview"));
}

} // namespace TsqInternal

// Gives "1" when the column cannot be read for whatever reason, so a program without it still
// loads.
QString TestSequenceDocument::ReadAutoRms(const Recordset& programRows)
{
    try {
        return programRows.text(QStringLiteral("AUTORMS"));
    } catch (...) {
        return QStringLiteral("1");
    }
}

// Turns the current program row into one or two steps in mStepBuffer, replacing what was there.
// The Steady State step is put in the buffer before the checks, so after an exception the buffer
// holds an incomplete step and must not be used.
void TestSequenceDocument::StepFromProgramRecord(Recordset& programRows, Recordset& segmentRows,
                                                 const QString& commentPrefix)
{
    const QString src = QStringLiteral("StepFromProgramRecord");
    mStepBuffer = {TestDocument::freshStep()};
    // A reference into the list, valid until the append at the end may move the entries; it must
    // not be used after that.
    TestStepRecord& ss = mStepBuffer[0];
    ss.Enable = true;
    ss.Type = static_cast<qint16>(TestStepType::SteadyState);
    ss.Desc = QStringLiteral("Steady State");
    const QString comment = TsqInternal::trimBlanks(programRows.text(QStringLiteral("Comments")));
    ss.Comment = commentPrefix.isEmpty() ? comment : commentPrefix + QStringLiteral(", ") + comment;
    ss.SourceProgram = programRows.text(QStringLiteral("Program"));
    TsqInternal::readProgramColumns(programRows, ss, host().crcSessionFlags());

    // The segment list holds exactly the program's segment rows: the stored
    // count must be a whole number that matches them, so no empty segment
    // reaches a file or a controller, and a damaged count allocates nothing.
    const int count = TsqInternal::segmentCount(ss.NumberOfSegments, src);
    // A program without segments has no transient, so the buffer keeps its single step.
    if (count == 0)
        return;
    const int rows = segmentRows.recordCount();
    if (rows != count)
        TsqInternal::fail(src, QStringLiteral("The program has %1 segment rows, but \"Number of Segments\" is %2.")
                                   .arg(rows)
                                   .arg(ss.NumberOfSegments));
    QList<StepSegmentRecord> segments;
    segments.reserve(count);
    // Starts again from the first row, wherever the caller or the count left the recordset.
    for (segmentRows.moveFirst(); !segmentRows.eof(); segmentRows.moveNext())
        segments.append(TsqInternal::readSegment(segmentRows, segmentRows.text(QStringLiteral("Program"))));
    ss.Segments = segments;

    // The Transient step carries no program or segments of its own. Once it is in a sequence,
    // RefreshStepLinks ties it to the Steady State step before it.
    TestStepRecord tr = TestDocument::freshStep();
    tr.Enable = true;
    tr.Type = static_cast<qint16>(TestStepType::Transient);
    tr.Desc = QStringLiteral("Transient");
    mStepBuffer.append(tr);
}
