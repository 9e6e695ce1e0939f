/*
 * Runs one Meter step: it reads the step text, takes readings from the meter, judges them against
 * limits and writes them to the run's result document. Type 0 readings arrive through a callback
 * into DataLog, harmonic readings are fetched by a timed loop that builds the same kind of line,
 * and the waveform type puts pictures into the document instead. The set-up methods fill a limit
 * table by item and phase, which DataLog then updates with the latest value and verdict of each
 * entry. The run's mErrCode ties it together: the loops go on only while it is Run, so a failure,
 * a cancel or completion ends them.
 */
#include "MeterSteps.h"

#include "Durations.h"
#include "Identity.h"
#include "KivError.h"
#include "MeterParameter.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "RunControl.h"
#include "StepEntry.h"
#include "Timing.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QString kCrLf = QStringLiteral("\r\n");
// Harmonic codes: 1 to 3 are the distortion items, 4 to 54 the magnitudes of harmonics 1 to 51,
// and 55 to 105 their angles.
constexpr int kThd = 1, kEhd = 3, kFirstAngle = 55, kMaxHarmonic = 51;

KivError meterError(const QString& text)
{
    return KivError(-123, QStringLiteral("Meter"), text);
}

// A number of a step text or a reading: "." as decimal sign, or the
// locale's.
std::optional<float> single(const QString& text)
{
    // The "." form is tried first, so text written that way reads the same under any locale.
    if (const auto v = KivText::parseInvariantSingle(text))
        return v;
    const auto v = KivText::parseLocale(text);
    // The range is checked while the value is still a double, because converting one too large for
    // a float is undefined.
    if (!v || std::fabs(*v) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*v);
}

// Every paragraph of the document gets these tab stops (twips).
void setTabStops(QTextDocument& doc, const QList<int>& twips)
{
    QList<QTextOption::Tab> tabs;
    for (int t : twips) {
        QTextOption::Tab stop;
        stop.position = Rtf::twipsToPixels(t);
        tabs << stop;
    }
    // The cursor selects the whole document, so the format reaches every paragraph. Paragraphs
    // inserted later take over the format of the one they follow, which is why the stops are set
    // before the first line is written.
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextBlockFormat f = c.blockFormat();
    f.setTabPositions(tabs);
    c.setBlockFormat(f);
}

// The result's columns (twips): the time stamp of a line or the phase of a
// table row, then the values. A column is wider than the widest bold
// heading the meter writes ("VmagAbs51A", "Vrms(L-N) A"), so each heading
// starts where its values do.
QList<int> columnStops(bool lineMode)
{
    // In line mode the stops are 2100 for the elapsed time, then 3600, 5100 and so on for the
    // values; in a table the first value stands at 800 and the next at 2300.
    constexpr int kLineFirst = 2100, kTableFirst = 800, kColumn = 1500, kStops = 31;
    QList<int> stops;
    const int first = lineMode ? kLineFirst : kTableFirst;
    for (int k = 0; k < kStops; ++k)
        stops << first + kColumn * k;
    return stops;
}

QTextCursor endOf(QTextDocument& doc)
{
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    return c;
}

void colourRange(QTextDocument& doc, int start, int length, const QColor& colour)
{
    QTextCursor c(&doc);
    // The character count includes the final paragraph mark, which cannot be selected past, so the
    // end is held one below it.
    const int end = std::min(start + length, doc.characterCount() - 1);
    if (start < 0 || start >= end)
        return;
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(colour);
    // Merging changes the colour alone and keeps the weight of the text.
    c.mergeCharFormat(f);
}

// The names of a Meter step's columns (line 2 after its label, up to the
// first empty field, `most` at the most).
QStringList columnNames(const QString& parameter, int most)
{
    // Reading positions count from 1 and are moved on by each read, so a read whose result is
    // dropped skips that line or field.
    int at = 1;
    NextLine(parameter, at);
    const QString line = NextLine(parameter, at);
    int f = 1;
    NextCommaField(line, f);
    QStringList names;
    for (QString name = NextCommaField(line, f); !name.isEmpty() && names.size() < most; name = NextCommaField(line, f))
        names << name;
    return names;
}

// A cursor at the end of `doc` in an edit block of its own. It is moved
// there inside the edit block: a cursor moved outside one works out where it
// stands on screen, which gives the last block a layout of its own, and so
// every line of a long log one more.
QTextCursor editAtEnd(QTextDocument& doc)
{
    QTextCursor c(&doc);
    c.beginEditBlock();
    c.movePosition(QTextCursor::End);
    return c;
}

} // namespace

// Where a line of the log goes: the run's result buffer (which the step
// panel's result view shows while it shows the running step), in its
// formats, as one edit. A throwing reading closes the edit all the same.
class LineWriter {
public:
    explicit LineWriter(QTextDocument& buffer) : mBuffer(editAtEnd(buffer)) {}
    // Pending text must go in before the edit block closes, or the end of the line would be lost
    // or fall outside the edit.
    ~LineWriter()
    {
        flush();
        mBuffer.endEditBlock();
    }
    // A copy would insert the pending text and close the edit block a second time.
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Where the next text goes in the buffer.
    int position() const { return mBuffer.position() + int(mPending.size()); }
    // Texts in the same colour and weight go in as one insertion: each
    // insertion is a walk of the document's fragment tree, which grows with
    // the log.
    void put(const QString& text, const QColor& colour, bool bold)
    {
        if (!mPending.isEmpty() && (colour != mColour || bold != mBold))
            flush();
        mPending += text;
        mColour = colour;
        mBold = bold;
    }
    // The new paragraph stays empty at the end of the buffer, ready for the next line.
    void endLine()
    {
        flush();
        mBuffer.insertBlock();
    }

private:
    // Inserting moves the cursor past the text and clearing empties mPending, so position() gives
    // the same number before and after a flush.
    void flush()
    {
        if (mPending.isEmpty())
            return;
        QTextCharFormat f;
        f.setForeground(mColour);
        f.setFontWeight(mBold ? QFont::Bold : QFont::Normal);
        mBuffer.insertText(mPending, f);
        mPending.clear();
    }

    QTextCursor mBuffer;
    // Text not yet inserted; mColour and mBold describe it and mean nothing while it is empty.
    QString mPending;
    QColor mColour;
    bool mBold = false;
};

MeterSteps::MeterSteps(RunControl& run) : mRun(run)
{
    clearLimits();
}

// Judges a value v against a limit l. The operator is an index into StepEntry::LimitOperators, as
// readPhaseLines stores it, so the cases must follow that table's order. Several indices share a
// comparison: 3 and 4 both accept 5 against a limit of 5, while 1 refuses it. Equality is exact,
// which works for equal texts because both numbers come from single(). An index outside the cases
// passes.
bool MeterSteps::passes(int op, float v, float l)
{
    switch (op) {
    case 0: return v == l;
    case 1: return v < l;
    case 2: return v > l;
    case 3:
    case 4: return v <= l;
    case 5:
    case 6: return v >= l;
    case 7:
    case 8:
    case 9: return v != l;
    default: return true;
    }
}

// ---------------------------------------------------------------- set-up

void MeterSteps::clearLimits()
{
    // Position -1 marks an entry as not measured and Op -1 as having no limit. The numbers in
    // Limit may stay, since they are not looked at while Op is negative.
    for (auto& row : mMeterLimits)
        for (MeterLimit& e : row) {
            e.Position = -1;
            e.Op = {-1, -1};
            e.LastValue.clear();
            e.Passed = true;
        }
}

// Fills the limit table from the phase lines. The i-th name of the step belongs to table row
// indices[i] and gets positions[i] as its Position when ticked. A phase line holds a label, then
// three fields for each name: the tick and two limits. The table must have been cleared before,
// because unticked and empty fields leave their entries as they are.
void MeterSteps::readPhaseLines(const QString& text, const QList<int>& indices, const QList<int>& positions,
                                const QStringList& names)
{
    // The first two lines hold the sampling and the column names, which are read elsewhere.
    int at = 1;
    NextLine(text, at);
    NextLine(text, at);
    for (int p = 0; p < kPhases; ++p) {
        const QString line = NextLine(text, at);
        int f = 1;
        NextCommaField(line, f);
        for (int i = 0; i < indices.size(); ++i) {
            MeterLimit& e = mMeterLimits[size_t(indices[i])][size_t(p)];
            const QString flag = NextCommaField(line, f);
            // An unticked item keeps Position -1, but its limits are still read below so that the
            // next item starts at the right field.
            if (KivText::parseInvariant(flag) == 1.0)
                e.Position = positions[i];
            for (int j = 0; j < 2; ++j) {
                const QString limit = NextCommaField(line, f);
                // An empty field means no limit, and Op stays -1.
                if (limit.isEmpty())
                    continue;
                // A limit is an operator, a blank and a number. Without a blank there is no number
                // to read, and the limit is refused.
                const int blank = int(limit.indexOf(u' '));
                const std::optional<float> number = blank < 0 ? std::nullopt : single(limit.mid(blank + 1).trimmed());
                if (!number) {
                    // A limit that cannot be read is never judged against
                    // a number left from another step.
                    e.Op = {-1, -1};
                    e.Limit = {0, 0};
                    throw meterError(QStringLiteral("The limit \"%1\" of %2, phase %3, cannot be read.")
                                         .arg(limit, names[i], QChar(char16_t(u'A' + p))));
                }
                e.Limit[size_t(j)] = *number;
                const QString op = limit.left(blank);
                for (int k = 0; k < int(StepEntry::LimitOperators.size()); ++k)
                    if (op == QLatin1String(StepEntry::LimitOperators[size_t(k)].stored)) {
                        e.Op[size_t(j)] = k;
                        break;
                    }
            }
        }
    }
}

// Prepares a type 0 step. Table rows follow the meter's own item list, while Position keeps the
// order in which the step names the items: a step naming the third item and then the first gets
// rows 2 and 0 with positions 0 and 1. An unknown name throws.
void MeterSteps::SetupMeterVI(const QString& parameter)
{
    clearLimits();
    const QStringList& items = MeterParameter::MeterItems();
    QList<int> indices, positions;
    mNames = columnNames(parameter, MeterParameter::kMaxItems);
    for (const QString& name : std::as_const(mNames)) {
        const int index = int(items.indexOf(name));
        if (index < 0)
            throw meterError(QStringLiteral("The meter item \"%1\" is not one the meter measures.").arg(name));
        positions << int(indices.size());
        indices << index;
    }
    if (indices.isEmpty())
        return;
    readPhaseLines(parameter, indices, positions, mNames);
    // One "1" or "0" for each item and phase, with all phases of an item together: item q, phase p
    // is entry q * kPhases + p. It is built from Position, so the phase lines must have been read
    // first.
    mMeterLogSelection.clear();
    for (int q = 0; q < items.size(); ++q)
        for (int p = 0; p < kPhases; ++p)
            mMeterLogSelection << (mMeterLimits[size_t(q)][size_t(p)].Position >= 0 ? QStringLiteral("1")
                                                                                      : QStringLiteral("0"));
}

// Prepares a harmonic step. Here the table rows follow the order of the names in the step, and
// Position holds the harmonic code instead of a column number. ReadMeterSample later works out the
// meter's row and column from that code.
void MeterSteps::SetupMeterHarmonics(const QString& parameter)
{
    clearLimits();
    QList<int> indices, codes;
    mNames = columnNames(parameter, kColumns);
    for (const QString& name : std::as_const(mNames)) {
        int code = 0;
        if (name == QLatin1String("THD"))
            code = 1;
        else if (name == QLatin1String("OHD"))
            code = 2;
        else if (name == QLatin1String("EHD"))
            code = 3;
        else {
            // Without a blank the word comes out empty, so the name counts as unknown and is
            // refused.
            const int blank = int(name.indexOf(u' '));
            const QString word = name.left(std::max(blank, 0));
            const bool angle = word.contains(QLatin1String("PHASE"), Qt::CaseInsensitive);
            const bool known = angle || word.compare(QLatin1String("MAG"), Qt::CaseInsensitive) == 0;
            const std::optional<double> n = known ? KivText::parseInvariant(name.mid(blank + 1)) : std::nullopt;
            if (!n)
                throw meterError(QStringLiteral("The meter item \"%1\" is not one the meter measures.").arg(name));
            // The floor comparison refuses fractions such as 2.5, and also a NaN, which is unequal
            // to itself.
            if (*n != std::floor(*n) || *n < 1 || *n > kMaxHarmonic)
                throw meterError(QStringLiteral("The harmonic of \"%1\" is outside 1 to %2.").arg(name).arg(kMaxHarmonic));
            // "MAG 5" becomes 5 + 3 = 8 and "PHASE 5" becomes 5 + 3 + 51 = 59.
            code = int(*n) + 3 + (angle ? kMaxHarmonic : 0);
        }
        indices << int(codes.size());
        codes << code;
    }
    if (indices.isEmpty())
        return;
    readPhaseLines(parameter, indices, codes, mNames);
}

// ---------------------------------------------------------------- a harmonic sample

QString MeterSteps::harmonicName(int code, int p, bool manyPhases) const
{
    const bool volts = mMeterType == 1 || mMeterType == 3;
    const QString unit = volts ? QStringLiteral("V") : QStringLiteral("A");
    QString name;
    if (code >= kThd && code <= kEhd) {
        static const char* const kinds[] = {" THD ", " OHD ", " EHD "};
        name = unit + QLatin1String(kinds[code - 1]);
    } else if (code >= kFirstAngle) {
        name = (volts ? QStringLiteral("Vphase ") : QStringLiteral("Aphase ")) + QString::number(code - 54);
    } else {
        static const char* const mags[] = {"Vmag% ", "Amag% ", "VmagAbs", "AmagAbs"};
        name = QLatin1String(mags[std::clamp(mMeterType, 1, 4) - 1]) + QString::number(code - 3);
    }
    if (manyPhases)
        name += QChar(char16_t(u'A' + p));
    return name;
}

// Builds one line from the meter's harmonic grid and hands it to DataLog. The first call comes
// with logMode Header and goes round twice, once for the headings and once for the values.
// Afterwards logMode is Reading in the caller too, so later calls write values alone. `data` holds
// the time stamp and the elapsed time that start a value line.
void MeterSteps::ReadMeterSample(int& logMode, const QString& data, bool slow)
{
    const int view = mMeterType - 1;
    const int rows = mMeter->harmonicRows(view);
    // Each phase takes two columns after column 0, so five columns or more mean more than one
    // phase.
    const bool manyPhases = mMeter->harmonicColumns(view) >= 5;
    for (;;) {
        QString text;
        mMissing.clear();
        for (int q = 0; q < kColumns; ++q)
            for (int p = 0; p < (manyPhases ? kPhases : 1); ++p) {
                const MeterLimit& e = mMeterLimits[size_t(q)][size_t(p)];
                const int c = e.Position;
                if (c < 0)
                    continue;
                if (logMode == Header) {
                    if (text.isEmpty())
                        text = QStringLiteral("Date/Time,Elapsed");
                    text += u',' + harmonicName(c, p, manyPhases);
                    continue;
                }
                if (text.isEmpty())
                    text = data;
                // A magnitude and its angle share a row: codes 8 and 59 both lead to row 8. For
                // phase B the magnitude is in column 3 and the angle in column 4.
                const int row = c >= kFirstAngle ? c - 51 : c;
                const int column = c >= kFirstAngle ? 2 * p + 2 : 2 * p + 1;
                QString cell = QStringLiteral("0");
                if (row < rows) {
                    // A harmonic beyond the meter's rows is logged as 0. If it has a limit, the
                    // first such name is kept, and the step fails with it after the line is
                    // written.
                    cell = mMeter->harmonicCell(view, row, column);
                } else if ((e.Op[0] >= 0 || e.Op[1] >= 0) && mMissing.isEmpty()) {
                    mMissing = mNames.value(q);
                }
                const std::optional<float> v = single(cell.trimmed());
                if (!v)
                    throw meterError(QStringLiteral("The meter's reading \"%1\" of %2 is not a number.")
                                         .arg(cell, harmonicName(c, p, manyPhases)));
                text += u',' + ToInvariantDecimal(KivText::formatInvariant(double(*v), u"0.000"));
            }
        const bool header = logMode == Header;
        logMode = DataLog(logMode, text, slow);
        if (!header)
            break;
        logMode = Reading;
    }
    // A limit on a harmonic the meter does not report is never judged
    // against a reading that does not exist.
    if (!mMissing.isEmpty() && (mRun.mErrCode == ResultCode::Run || mRun.mErrCode == ResultCode::Failed)) {
        mRun.mErrCode = ResultCode::Failed;
        mRun.mErrDesc = QStringLiteral("Metering failed") + kCrLf + QStringLiteral("No reading for %1.").arg(mMissing);
        mRun.mErrDate = mRun.clock().now();
    }
}

// ---------------------------------------------------------------- the data log

int MeterSteps::DataLog(int state, const QString& data, bool slow)
{
    // Once a step has ended, a line that still arrives must not touch the document or the run's
    // result.
    if (!mActive)
        return state;
    switch (state) {
    case Header:
    case Reading:
        break;
    case Cancelled:
        mRun.mErrCode = ResultCode::Stop;
        mRun.mErrDesc = data;
        mRun.mErrDate = mRun.clock().now();
        return state;
    case Complete:
        // A step with a duration shows its progress against it, so it is set to the full length;
        // without one the percentage is set directly.
        if (mRun.mStepDuration != 0)
            mRun.mStepProgress = mRun.mStepDuration;
        else
            mRun.mStepPercent = 100;
        mRun.mErrCode = ResultCode::Done;
        mRun.mErrDesc = data;
        mRun.mErrDate = mRun.clock().now();
        return state;
    case Late:
        recolour(slow);
        return state;
    default:
        return state;
    }
    bool failed = false;
    {
        // The line is judged and written as one edit of the buffer: the
        // document settles once per line instead of once per value, which is
        // what made a long log slower line by line.
        LineWriter c(mRun.RtfProgress);
        const bool bold = state == Header;
        const int form = mMeter ? mMeter->form() : 3;
        int at = 1;
        const QString f1 = NextCommaField(data, at);
        const QString f2 = NextCommaField(data, at);
        // Kept so that every column pass can start again at the first value.
        const int values = at;
        const bool lineMode = mMeterSamples >= 2;
        if (lineMode) {
            c.put(f1 + u'\t', kBlack, bold);
            // The place of the elapsed time is remembered, because a later Late event may still
            // turn it red.
            markStart = c.position();
            markLength = int(f2.size());
            c.put(f2, slow ? kRed : kBlack, bold);
        }
        const bool vi = mMeterType == 0;
        const int columns = vi ? int(mNames.size()) : 1;
        // Type 0 values come in the order of the meter's items but are written in the order of the
        // step. Each pass reads the whole line again and writes only the entries whose Position is
        // this column. Harmonic rows already stand in step order, so one pass does.
        for (int col = 0; col < columns; ++col) {
            at = values;
            for (int q = 0; q < kColumns; ++q)
                for (int p = 0; p < kPhases; ++p) {
                    MeterLimit& e = mMeterLimits[size_t(q)][size_t(p)];
                    // An entry that is not measured has no field in the line. Reading one for it
                    // would shift all values after it.
                    if (e.Position < 0)
                        continue;
                    // Forms other than 3 deliver phase A alone, so the other phases have no field
                    // either.
                    if (p > 0 && form != 3)
                        break;
                    const QString field = NextCommaField(data, at);
                    if (field.isEmpty())
                        continue;
                    // Stored before the column test and for headings too, since writeTable takes
                    // its cells from here.
                    e.LastValue = field;
                    if (vi && e.Position != col)
                        continue;
                    bool passed = true;
                    // Headings are not judged. Of two limits both must hold: with "at least 110"
                    // and "at most 130", a value of 135 passes the first and fails the second.
                    for (int j = 0; j < 2 && state == Reading; ++j) {
                        const int op = e.Op[size_t(j)];
                        if (op < 0 || op > 9)
                            continue;
                        const std::optional<float> v = single(field);
                        if (!v)
                            throw meterError(QStringLiteral("The meter's reading \"%1\" is not a number.").arg(field));
                        passed = passed && passes(op, *v, e.Limit[size_t(j)]);
                    }
                    e.Passed = passed;
                    if (lineMode)
                        c.put(u'\t' + e.LastValue, passed ? kBlack : kRed, bold);
                    failed = failed || !passed;
                }
        }
        if (lineMode)
            c.endLine();
        else
            writeTable(c, state, form);
    }
    // For type 0 the step's time counts from the heading, which leaves out the time taken to start
    // the meter. The harmonic loop sets its own start.
    if (state == Header && mMeterType == 0)
        mRun.mStepStartTime = mRun.clock().seconds();
    // Uses the count before this reading is added. With an interval of 2 the fourth reading shows
    // 3 * 2 = 6, as the first one falls at time 0. Intervals of 5 and more get their progress from
    // the waiting loops.
    if (mMeterInterval == 0) {
        if (mMeterSamples > 0)
            mRun.mStepPercent = float(double(mMeterReadingCount) * 100 / double(mMeterSamples));
    } else if (mMeterInterval < 5) {
        mRun.mStepProgress = double(mMeterInterval) * double(mMeterReadingCount);
    }
    if (state == Reading)
        ++mMeterReadingCount;
    // With any other choice in mMeterIfOutside the step goes on, and the value merely stands in
    // red.
    if (failed && mMeterIfOutside == 0) {
        mRun.mErrCode = ResultCode::Failed;
        mRun.mErrDesc = QStringLiteral("Metering failed") + kCrLf + QStringLiteral("Value(s) out of limits");
        mRun.mErrDate = mRun.clock().now();
        return Failed;
    }
    return state;
}

// Writes the single reading of a step as a table, with items across and phases down. It relies on
// the LastValue and Passed that DataLog has just stored, so the headings must be written before
// the reading replaces them.
void MeterSteps::writeTable(LineWriter& c, int state, int form)
{
    const bool bold = state == Header;
    const int phases = form == 3 ? kPhases : 1;
    const int lines = state == Header ? 1 : phases;
    const bool vi = mMeterType == 0;
    const int columns = vi ? int(mNames.size()) : 1;
    for (int p = 0; p < lines; ++p) {
        c.put(state == Header ? QStringLiteral("Phase") : PhaseLabel(form, p), kBlack, bold);
        for (int col = 0; col < columns; ++col)
            for (int q = 0; q < kColumns; ++q) {
                const auto& entries = mMeterLimits[size_t(q)];
                bool inColumn = false;
                // One ticked phase is enough to give an item its column. A phase not ticked has an
                // empty LastValue, and its blank cell keeps the later values under their headings.
                for (int k = 0; k < phases; ++k)
                    inColumn = inColumn || (vi ? entries[size_t(k)].Position == col : entries[size_t(k)].Position >= 0);
                if (!inColumn)
                    continue;
                QString cell;
                if (state == Header) {
                    // The heading comes from the first phase that has one, as phase A may not be
                    // ticked.
                    for (int k = 0; k < kPhases && cell.isEmpty(); ++k)
                        cell = entries[size_t(k)].LastValue;
                    // The rows name the phase, so its letter is cut off: "VmagAbs51A" becomes
                    // "VmagAbs51". "Frequency" carries no letter and would lose its last
                    // character.
                    if (form == 3 && cell != QLatin1String("Frequency"))
                        cell = cell.left(cell.size() - 1).trimmed();
                } else {
                    cell = entries[size_t(p)].LastValue;
                }
                c.put(u'\t' + cell, entries[size_t(p)].Passed ? kBlack : kRed, bold);
            }
        c.endLine();
    }
}

// Changes the colour of the elapsed time written last. Its stored place stays right because lines
// are added only after it.
void MeterSteps::recolour(bool slow)
{
    const QColor colour = slow ? kRed : kBlack;
    colourRange(mRun.RtfProgress, markStart, markLength, colour);
}

// ---------------------------------------------------------------- the step

void MeterSteps::Run(int step, const QString& parameter, MeterDevice& meter, const Session& session)
{
    mMeterReadingCount = 0;
    const MeterParameter::Sampling s = MeterParameter::ParseMeterParameter(parameter);
    mMeterType = s.type;
    mMeterSamples = s.samples;
    mMeterInterval = s.interval;
    mMeterIfOutside = s.action;
    mMeterForm = s.form;
    if (mMeterType < 0 || mMeterType > MeterParameter::kWaveformType)
        throw meterError(QStringLiteral("The meter type %1 is not one the meter knows.").arg(mMeterType));

    setTabStops(mRun.RtfProgress, columnStops(mMeterSamples > 1));

    if (session.sourceForm != mMeterForm)
        throw meterError(QStringLiteral("KIV output Form (%1) does not match requested meter Form (%2).")
                             .arg(session.sourceForm)
                             .arg(mMeterForm));

    // On every way out: the session reports errors again, and the meter's
    // log lines go nowhere.
    struct Guard {
        MeterSteps& self;
        MeterDevice& meter;
        bool* verbose;
        ~Guard()
        {
            self.mActive = false;
            self.mMeter = nullptr;
            meter.setReceiver({});
            if (verbose)
                *verbose = true;
        }
    } guard{*this, meter, session.verbose};
    if (session.verbose)
        *session.verbose = false;
    // Set after the guard exists, so that it is cleared again even when the set-up throws.
    mMeter = &meter;

    if (mMeterType == MeterParameter::kWaveformType) {
        waveformPicture(step, parameter, meter, session);
        return;
    }
    if (mMeterType != 0) {
        if (!SupportsHarmonicAnalysis(session.assembly))
            throw meterError(QStringLiteral("KIV does not support harmonic analysis."));
        // DataLog drops every line while mActive is false, so it must be set before the loop
        // starts.
        mActive = true;
        meter.setMode(mMeterType);
        SetupMeterHarmonics(parameter);
        harmonicLoop(meter);
        return;
    }
    mActive = true;
    // The receiver must be in place before the log starts, or the heading line would go nowhere.
    meter.setReceiver([this](int state, const QString& data, bool slow) { return DataLog(state, data, slow); });
    meter.setMode(0);
    SetupMeterVI(parameter);
    meter.startDataLog(mMeterSamples, mMeterInterval, mMeterLogSelection);
    // Readings reach DataLog while this loop lets events run, and DataLog ends the loop by
    // changing mErrCode. From an interval of 5 on, the progress is moved between readings; below
    // that each line sets it.
    while (mRun.mErrCode == ResultCode::Run) {
        if (mMeterInterval >= 5)
            mRun.RunStepProgress(mRun.StepElapsedTime());
        else
            mRun.RunDoEvents();
    }
}

// Takes the harmonic readings on a schedule. Times are measured from `base`, where reading
// startIndex belongs, and not from the previous reading, so small delays do not add up. A schedule
// that can no longer be kept is started anew.
void MeterSteps::harmonicLoop(MeterDevice& meter)
{
    RunClock& clock = mRun.clock();
    mRun.mStepStartTime = clock.seconds();
    double base = mRun.mStepStartTime;
    qint64 startIndex = 0;
    bool late = false;
    int logMode = Header;
    for (qint64 i = 0; i < mMeterSamples; ++i) {
        if (mRun.mErrCode != ResultCode::Run)
            break;
        const double tNow = clock.seconds();
        const double t = clock.elapsed(mRun.mStepStartTime);
        const QString line = FormatTimeStamp(clock.now()) + u',' +
                             ToInvariantDecimal(KivText::formatInvariant(t, u"0.000"));
        // After an overrun the schedule begins again at this reading, instead of hurrying through
        // the ones that were missed.
        if (late) {
            base = clock.seconds();
            startIndex = i;
        }
        meter.refresh();
        // A reading that failed writes no line of old values.
        if (mRun.mErrCode != ResultCode::Run)
            break;
        ReadMeterSample(logMode, line, late);
        late = false;
        if (mMeterInterval <= 0)
            continue;
        // The time left until the next reading. With an interval of 2, startIndex 0, i = 3 and 6.5
        // elapsed, it is 8 - 6.5 = 1.5.
        double deadline = double(mMeterInterval) * double(i - startIndex + 1) - clock.elapsed(base);
        if (deadline < 0) {
            const double d = clock.elapsed(tNow);
            // This reading alone took longer than the interval, so the next one follows without a
            // wait and is marked red.
            if (float(d) > mMeterInterval) {
                late = true;
            } else {
                // The reading was quick enough but began behind schedule. Its line turns red, and
                // the schedule restarts at the moment it began: if it took 0.5 of an interval of
                // 2, the wait is 1.5.
                DataLog(Late, QString(), true);
                deadline = double(mMeterInterval) - d;
                base = clock.seconds() - d;
                startIndex = i;
            }
        }
        if (i < mMeterSamples - 1 && !late) {
            const double w0 = clock.seconds();
            // The body runs at least once, so the run is served between readings even when no time
            // is left.
            do {
                mRun.RunStepProgress(mRun.StepElapsedTime());
            } while (clock.elapsed(w0) < deadline && mRun.mErrCode == ResultCode::Run);
        }
    }
    // A step that failed or was stopped keeps its own result.
    if (mRun.mErrCode == ResultCode::Run)
        DataLog(Complete, QString(), false);
}

// Sets the meter's graph as the step asks, then puts a legend and the graph into the result
// document. After the two opening lines the text has one line for each phase, with a label, the
// volts choice and the amps choice, and a last line that starts with the line choice.
void MeterSteps::waveformPicture(int step, const QString& parameter, MeterDevice& meter, const Session& session)
{
    (void)step;
    meter.setMode(MeterParameter::kWaveformType);
    QString text = parameter;
    int at = 1;
    NextLine(text, at);
    NextLine(text, at);
    const auto flag = [](const QString& field) {
        const std::optional<double> v = KivText::parseInvariant(field);
        if (!v)
            throw meterError(QStringLiteral("The trace choice \"%1\" of the step is not a number.").arg(field));
        return *v == 1.0;
    };
    for (int k = 0; k < kPhases; ++k) {
        const QString line = NextLine(text, at);
        int f = 1;
        NextCommaField(line, f);
        const bool volts = flag(NextCommaField(line, f));
        const bool amps = flag(NextCommaField(line, f));
        // Row 0 is volts and row 1 amps, the same numbering the legend below uses to ask for the
        // traces.
        meter.setTrace(0, k, volts);
        meter.setTrace(1, k, amps);
    }
    const QString last = NextLine(text, at);
    int f = 1;
    const std::optional<double> option = KivText::parseInvariant(NextCommaField(last, f));
    if (!option || (*option != 0 && *option != 1))
        throw meterError(QStringLiteral("The line choice of the step is not 0 or 1."));
    meter.setLine(int(*option));
    meter.setGraphSize(session.graphSize);
    meter.annotateWave(false);
    // The refresh comes after all settings, so that they apply to the picture. If it ends the run,
    // the document keeps its old content.
    meter.refresh();
    if (mRun.mErrCode != ResultCode::Run)
        return;

    // The pictures go straight into the document (the clipboard stays the
    // user's).
    SetDocumentRtf(&mRun.RtfProgress, BlankRtf());
    // Places the second and third legend entries of a line. It follows the loading of the blank
    // text, so that the stops belong to the new content.
    setTabStops(mRun.RtfProgress, {2500, 5000});
    QTextCursor c = endOf(mRun.RtfProgress);
    constexpr int swatch = 16;
    int pictures = 0;
    for (int row = 0; row < 2; ++row) {
        // The last caption written on this legend line. While it is empty nothing stands there
        // yet, so no tab is needed, and a row without entries gets no paragraph.
        QString previous;
        for (int k = 0; k < kPhases; ++k) {
            const MeterDevice::Trace tr = meter.trace(row, k);
            if (!tr.visible || !tr.ticked)
                continue;
            QImage box(swatch, swatch, QImage::Format_RGB32);
            box.fill(tr.colour);
            if (!previous.isEmpty())
                c.insertText(QStringLiteral("\t"));
            previous = tr.caption;
            // The document keeps images by name, so each needs its own number; a repeated name
            // would replace the earlier picture.
            c.insertImage(box, QStringLiteral("meter-picture-%1").arg(++pictures));
            c.insertText(u' ' + tr.caption);
        }
        if (!previous.isEmpty())
            c.insertBlock();
    }
    c.insertImage(meter.graphPicture(), QStringLiteral("meter-picture-%1").arg(++pictures));
    // This path does not go through DataLog, so it reports the end of the step and the full
    // percentage itself.
    mRun.postDone();
    mRun.mStepPercent = 100;
}
