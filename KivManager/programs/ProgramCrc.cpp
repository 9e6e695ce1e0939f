/*
 * Reduces program rows, segment rows and waveform samples to a 16-bit checksum. Field texts come
 * through a CrcRow reader or as ready texts, are parsed into single or word values, and are fed
 * byte by byte through CrcAddByte, which every other feeder ends in. CrcProgramValues restarts the
 * checksum, while CrcSegmentValues and CalcModCRC continue from the value handed in, so they must
 * run in that order. The order in which fields are fed is part of the result: moving one changes
 * the CRC even when no value differs.
 */
#include "ProgramCrc.h"

#include "Database.h"
#include "KivError.h"
#include "NumberText.h"

#include <bit>
#include <cmath>

namespace {

const QString kSource = QStringLiteral("CRC");

QString fieldText(const CrcRow& row, const QString& field)
{
    std::optional<QString> v = row(field);
    if (!v)
        throw KivError(DbErr::MissingField, kSource, QStringLiteral("Field \"%1\" not found.").arg(field));
    return *v;
}

// Must not return: strictNumber dereferences its optional straight after the call that reports the
// failure.
[[noreturn]] void notANumber(const QString& field, const QString& text)
{
    throw KivError(DbErr::TypeMismatch, kSource,
                   QStringLiteral("Type mismatch: field \"%1\" holds \"%2\".").arg(field, text.left(40)));
}

[[noreturn]] void overflow(const QString& field)
{
    throw KivError(DbErr::Overflow, kSource, QStringLiteral("Overflow in field \"%1\".").arg(field));
}

// The whole text as a number ("." as decimal sign); an error otherwise.
double strictNumber(const QString& field, const QString& text)
{
    auto v = KivText::parseInvariant(text);
    if (!v)
        notANumber(field, text);
    return *v;
}

qint32 roundedLong(const QString& field, double v)
{
    auto r = KivText::toInt32(v);
    if (!r)
        overflow(field);
    return *r;
}

void feedSingleText(Crc16& crc, QStringView text, const QString& field)
{
    auto v = KivText::parseInvariantSingle(text);
    // A text that parses as a number but not as a single is reported as an overflow, as 1e39 would
    // be; anything else is a type mismatch.
    if (!v) {
        if (KivText::parseInvariant(text))
            overflow(field);
        notANumber(field, text.toString());
    }
    float f = *v;
    CrcAddSingle(crc, f);
}

void feedSingle(Crc16& crc, const CrcRow& row, const QString& field)
{
    feedSingleText(crc, fieldText(row, field), field);
}

// Word fields: the leading number of the text, rounded half to even.
void feedWordText(Crc16& crc, QStringView text, const QString& field)
{
    qint32 w = roundedLong(field, KivText::leadingNumber(text));
    CrcAddWord(crc, w);
}

void feedWord(Crc16& crc, const CrcRow& row, const QString& field)
{
    feedWordText(crc, fieldText(row, field), field);
}

} // namespace

qint16 SwapBytes(qint16 value)
{
    // Unsigned, so that the right shift brings in zeros and not copies of the sign bit: -256
    // (0xFF00) becomes 255 (0x00FF).
    const auto u = quint16(value);
    return qint16(quint16((u << 8) | (u >> 8)));
}

Crc16 CrcAddByte(Crc16& crc, int byte)
{
    // A table-free form of eight bitwise CRC steps. Each XOR reads the c left by the one before,
    // so their order is fixed. From 0xFFFF with byte 0x41: 0xFFBE, 0xFFB5, 0xAFB5, then 0xB915.
    quint16 c = quint16(SwapBytes(crc));
    c ^= quint16(byte & 0xFF);
    c ^= quint16((c & 0xFF) >> 4);
    c ^= quint16(c << 12);
    c ^= quint16((c & 0xFF) << 5);
    crc = qint16(c);
    return crc;
}

Crc16 CrcAddWord(Crc16& crc, qint32& value)
{
    // The mask turns a negative value into its two's complement, so -2 feeds 0xFF and then 0xFE.
    // It writes to the caller's variable, which is why callers pass a local copy.
    value &= 0xFFFF;
    CrcAddByte(crc, value >> 8);
    return CrcAddByte(crc, value & 0xFF);
}

Crc16 CrcAddSingle(Crc16& crc, float& value)
{
    // The bit pattern is fed, not the numeric value: 1.0 goes in as 3F 80 00 00, and 0.0 and -0.0
    // give different CRCs.
    const auto bits = std::bit_cast<quint32>(value);
    CrcAddByte(crc, int(bits >> 24));
    CrcAddByte(crc, int((bits >> 16) & 0xFF));
    CrcAddByte(crc, int((bits >> 8) & 0xFF));
    return CrcAddByte(crc, int(bits & 0xFF));
}

CrcRow crcRowOf(const Recordset& row)
{
    // The reader captures its own copy of the Recordset object, so it does not hold on to the
    // caller's reference.
    return [row](const QString& field) -> std::optional<QString> {
        if (!row.hasField(field))
            return std::nullopt;
        return row.textOr(field, QString());
    };
}

Crc16 CrcProgramValues(Crc16& crc, const Recordset& programRow)
{
    return CrcProgramValues(crc, crcRowOf(programRow));
}

Crc16 CrcProgramValues(Crc16& crc, const CrcRow& row)
{
    // The names are made once: a row reads its fields by the same texts
    // every time, and a caller may look them up by identity.
    static const QString singles[] = {"FREQ", "VOLT1", "VOLT2", "VOLT3"};
    static const QString words[] = {"WAVEFORM1", "WAVEFORM2", "WAVEFORM3"};
    static const QString currLim = QStringLiteral("CURR:LIM");
    static const QString moreWords[] = {"PHAS2", "PHAS3", "FORM"};
    static const QString couplName = QStringLiteral("COUPL");
    static const QString events = QStringLiteral("EVENTS");
    // The incoming value is dropped unread, so a caller may pass a crc it has not initialised.
    crc = Crc16(-1);
    for (const QString& f : singles)
        feedSingle(crc, row, f);
    for (const QString& f : words)
        feedWord(crc, row, f);
    feedSingle(crc, row, currLim);
    for (const QString& f : moreWords)
        feedWord(crc, row, f);
    // The comparison is case-sensitive: "direct" or an empty text counts as 2, while a missing
    // column still throws.
    qint32 coupl = fieldText(row, couplName) == QLatin1String("DIRECT") ? 1 : 2;
    CrcAddWord(crc, coupl);
    const double e = KivText::roundHalfEven(KivText::leadingNumber(fieldText(row, events)));
    // Written as a negated range test so that NaN overflows too. CrcAddWord then keeps the low 16
    // bits, so 98303 (0x17FFF) feeds the same bytes as 32767.
    if (!(e >= -32768 && e <= 98303))
        overflow(events);
    qint32 ev = qint32(e);
    return CrcAddWord(crc, ev);
}

Crc16 CrcSegmentValues(Crc16& crc, const Recordset& segmentRow)
{
    return CrcSegmentValues(crc, crcRowOf(segmentRow));
}

Crc16 CrcSegmentValues(Crc16& crc, const CrcRow& row)
{
    const CrcSegmentNames& names = CrcSegmentFields();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Positions 4 to 6 are WFSEG1 to WFSEG3, the word fields. This test, its twin in the
        // overload for texts and the order in CrcSegmentFields must change together.
        if (i >= 4 && i < 7)
            feedWord(crc, row, names[i]);
        else
            feedSingle(crc, row, names[i]);
    }
    return crc;
}

const CrcSegmentNames& CrcSegmentFields()
{
    static const CrcSegmentNames names = {"FSEG",   "VSEG1",  "VSEG2",  "VSEG3",
                                          "WFSEG1", "WFSEG2", "WFSEG3", "TSEG"};
    return names;
}

Crc16 CrcSegmentValues(Crc16& crc, const CrcSegmentTexts& texts)
{
    // Each text is matched to its field by position alone; the names here serve only the error
    // messages.
    const CrcSegmentNames& names = CrcSegmentFields();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i >= 4 && i < 7)
            feedWordText(crc, texts[i], names[i]);
        else
            feedSingleText(crc, texts[i], names[i]);
    }
    return crc;
}

Crc16 CalcModCRC(Crc16& crc, const Recordset& programRow, const CrcSessionFlags& flags)
{
    return CalcModCRC(crc, crcRowOf(programRow), flags);
}

Crc16 CalcModCRC(Crc16& crc, const CrcRow& row, const CrcSessionFlags& flags)
{
    if (flags.mHasPHAS1) {
        const QString f = QStringLiteral("PHAS1");
        // Stricter than the word fields of CrcProgramValues: the whole text must be a number,
        // where feedWord would accept a leading one.
        qint32 w = roundedLong(f, strictNumber(f, fieldText(row, f)));
        CrcAddWord(crc, w);
    }
    if (flags.mHasCurrProt) {
        feedSingle(crc, row, QStringLiteral("CURR:PROT:LEV"));
        const QString f = QStringLiteral("CURR:PROT:TOUT");
        qint32 w = roundedLong(f, strictNumber(f, fieldText(row, f)));
        CrcAddWord(crc, w);
    }
    if (flags.mTransRmsMode == 1) {
        // The default of 1 also stands when AUTORMS holds a number that toInt32 rejects, so this
        // field never raises an error.
        qint32 w = 1;
        if (std::optional<QString> t = row(QStringLiteral("AUTORMS"))) {
            if (auto v = KivText::parseInvariant(*t))
                if (auto r = KivText::toInt32(*v))
                    w = *r;
        }
        CrcAddWord(crc, w);
    }
    return crc;
}

int ProgramCrcDetail::WaveformCodeBeyond(float percent)
{
    // The product is rounded to single before it is widened, just as in WaveformCode; multiplying
    // in double could give a different code near a boundary.
    const float s = percent * 100.0f;
    const double scaled = KivText::roundHalfEven(double(s) * 20475.0 + 204800000.0);
    // The controller's arithmetic is 32-bit: beyond it (or for no number)
    // there is no code.
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
        overflow(QStringLiteral("Value"));
    // Division truncates towards zero and nothing is clamped: -110 percent scales to -20425000 and
    // gives -204.
    return int(qint64(scaled) / 100000);
}

Crc16 CalcWaveformCodesCRC(std::span<const int> codes)
{
    // An empty span returns this start value, -1.
    Crc16 crc = -1;
    for (int c : codes) {
        qint32 w = c;
        CrcAddWord(crc, w);
    }
    return crc;
}

Crc16 CalcWaveformCRC(std::span<const float> samples)
{
    Crc16 crc = -1;
    for (float s : samples) {
        // WaveformCode may throw on a sample out of range, and then no CRC is returned at all.
        qint32 w = WaveformCode(s);
        CrcAddWord(crc, w);
    }
    return crc;
}
