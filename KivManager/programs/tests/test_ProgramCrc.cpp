/*
 * Compares the CRCs of programs, segments and waveforms with byte streams written out by hand and
 * fed to a separate bitwise CRC. Records are maps of field name to text, handed to the code under
 * test through a lookup callback; one test repeats the sum from a database row. The usual pattern
 * takes a good row, changes one field and compares the CRC or the error number. A program CRC
 * starts afresh, while segment and modified CRCs continue the value passed in, so the order of
 * calls matters: program, segments, then modified values.
 */
#include "Database.h"
#include "KivError.h"
#include "ProgramCrc.h"
#include "TestEnv.h"

#include <QMap>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// An independent bitwise CRC-16/CCITT-FALSE over bytes, continuing `crc`.
quint16 referenceCrc(const std::vector<int>& bytes, quint16 crc = 0xFFFF)
{
    for (int b : bytes) {
        // The byte enters at the high end, so bits are worked off from the most significant one:
        // 0x31 turns the start value 0xFFFF into 0xCEFF before the eight shifts.
        crc ^= quint16(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

using Row = QMap<QString, QString>;

CrcRow rowOf(const Row& r)
{
    // The callback holds its own copy of the row, so it stays valid after a temporary such as p0()
    // is gone. A missing key gives nullopt and not an empty text, because the two lead to
    // different errors.
    return [r](const QString& f) -> std::optional<QString> {
        if (!r.contains(f))
            return std::nullopt;
        return r.value(f);
    };
}

Row p0()
{
    // PHAS1, CURR:PROT:LEV, CURR:PROT:TOUT and AUTORMS play no part in the program CRC; they are
    // there for CalcModCRC.
    return {{"FREQ", "60"},      {"VOLT1", "120"},    {"VOLT2", "120"}, {"VOLT3", "120"},
            {"WAVEFORM1", "1"},  {"WAVEFORM2", "1"},  {"WAVEFORM3", "1"}, {"CURR:LIM", "10"},
            {"PHAS2", "120"},    {"PHAS3", "240"},    {"FORM", "3"},    {"COUPL", "DIRECT"},
            {"EVENTS", "1"},     {"PHAS1", "0"},      {"CURR:PROT:LEV", "10"}, {"CURR:PROT:TOUT", "10"},
            {"AUTORMS", "1"}};
}

Row segment1()
{
    return {{"FSEG", "60"},   {"VSEG1", "0"},  {"VSEG2", "0"},  {"VSEG3", "0"},
            {"WFSEG1", "1"},  {"WFSEG2", "1"}, {"WFSEG3", "1"}, {"TSEG", "0.5"}};
}

Crc16 programCrc(const Row& r)
{
    // The start value is arbitrary, since CrcProgramValues restarts the CRC and must not let it
    // show in the result.
    Crc16 crc = 1234;
    return CrcProgramValues(crc, rowOf(r));
}

template <class F>
long errorOf(F&& f)
{
    // Returns 0 when nothing is thrown. Exceptions other than KivError pass through and fail the
    // test.
    try {
        f();
    } catch (const KivError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(ProgramCrc, ByteUpdateIsTheStandardCrc)
{
    // -1 in a signed 16-bit CRC is 0xFFFF, the start value of CRC-16/CCITT-FALSE; 0x29B1 is that
    // CRC's well-known check value for "123456789".
    Crc16 crc = -1;
    for (char c : QByteArrayLiteral("123456789"))
        CrcAddByte(crc, uchar(c));
    EXPECT_EQ(quint16(crc), 0x29B1);
    EXPECT_EQ(SwapBytes(qint16(0x1234)), qint16(0x3412));
    // 0xFF00 must become 0x00FF, which is 255: the sign bit may not spread while the bytes are
    // swapped.
    EXPECT_EQ(SwapBytes(qint16(-256)), qint16(0x00FF));

    qint32 w = 0x1012C; // only the low 16 bits count, and the caller sees them
    Crc16 a = -1;
    CrcAddWord(a, w);
    EXPECT_EQ(w, 0x012C);
    EXPECT_EQ(quint16(a), referenceCrc({0x01, 0x2C}));

    // 60 as an IEEE single is 0x42700000, and its bytes are fed from the highest down.
    float f = 60.0f;
    Crc16 b = -1;
    CrcAddSingle(b, f);
    EXPECT_EQ(quint16(b), referenceCrc({0x42, 0x70, 0x00, 0x00}));
}

TEST(ProgramCrc, ProgramSegmentAndModifiedCrc)
{
    // The byte stream of P0, written out by hand: singles high byte first,
    // words high byte first, COUPL "DIRECT" as 1.
    const std::vector<int> program = {
        0x42, 0x70, 0, 0,  0x42, 0xF0, 0, 0,  0x42, 0xF0, 0, 0,  0x42, 0xF0, 0, 0, // FREQ, VOLT1-3
        0, 1,  0, 1,  0, 1,                                                        // WAVEFORM1-3
        0x41, 0x20, 0, 0,                                                          // CURR:LIM
        0, 120,  0, 240,  0, 3,  0, 1,  0, 1};                                     // PHAS2 PHAS3 FORM COUPL EVENTS
    // FSEG 60, three zero voltages, the three waveform numbers as words, then TSEG 0.5 as the
    // single 0x3F000000.
    const std::vector<int> segment = {0x42, 0x70, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
                                      0, 1,  0, 1,  0, 1,  0x3F, 0, 0, 0};
    // PHAS1 as a word, CURR:PROT:LEV 10 as a single, then the timeout 10 and AUTORMS 1 as words.
    const std::vector<int> mod = {0, 0,  0x41, 0x20, 0, 0,  0, 10,  0, 1};

    Crc16 crc = 77;
    CrcProgramValues(crc, rowOf(p0()));
    EXPECT_EQ(quint16(crc), referenceCrc(program));
    EXPECT_EQ(crc, Crc16(-2253)); // 0xF733
    CrcSegmentValues(crc, rowOf(segment1()));
    EXPECT_EQ(quint16(crc), referenceCrc(segment, referenceCrc(program)));
    EXPECT_EQ(crc, Crc16(15906)); // 0x3E22
    // Kept because CalcModCRC changes its argument in place, and the checks with the flags off
    // need the value from before.
    const Crc16 programCrc = crc;
    CalcModCRC(crc, rowOf(p0()), {true, true, 1});
    EXPECT_EQ(quint16(crc), referenceCrc(mod, quint16(programCrc)));
    EXPECT_EQ(crc, Crc16(-543)); // 0xFDE1

    // Flags off feed nothing; transient RMS mode 0 and 2 feed no AUTORMS.
    Crc16 same = programCrc;
    EXPECT_EQ(CalcModCRC(same, rowOf(p0()), {false, false, 0}), programCrc);
    EXPECT_EQ(CalcModCRC(same, rowOf(p0()), {false, false, 2}), programCrc);
}

TEST(ProgramCrc, FieldTextsThatFeedTheSameBytes)
{
    struct Case {
        const char* field;
        const char* a;
        const char* b;
    };
    // Word fields round halves to the even neighbour (2.5 to 2, 3.5 to 4), take a leading number
    // ("7 V") and read empty text as 0. EVENTS wraps to 16 bits: 98303 - 65536 = 32767. COUPL
    // counts as direct only in exact capitals, so "Direct" equals "XFMR".
    const Case same[] = {
        {"FREQ", "60", "60.000000"}, {"FREQ", "60", " 60 "},     {"COUPL", "Direct", "XFMR"},
        {"COUPL", "direct", "XFMR"}, {"WAVEFORM1", "2.5", "2"}, {"WAVEFORM1", "3.5", "4"},
        {"WAVEFORM1", "", "0"},      {"WAVEFORM1", "7 V", "7"}, {"EVENTS", "65535", "-1"},
        {"EVENTS", "98303", "32767"}, {"PHAS2", "-0.5", "0"},
    };
    for (const Case& c : same) {
        Row ra = p0(), rb = p0();
        ra[c.field] = c.a;
        rb[c.field] = c.b;
        EXPECT_EQ(programCrc(ra), programCrc(rb)) << c.field << " " << c.a << " / " << c.b;
    }
    Row direct = p0();
    Row other = p0();
    // Shows that COUPL does reach the CRC; without this, the equal pairs above would also pass if
    // the field were ignored.
    other["COUPL"] = "XFMR";
    EXPECT_NE(programCrc(direct), programCrc(other));

    // A program without segments: the program values alone; restarts every time.
    Crc16 x = 5, y = -9;
    EXPECT_EQ(CrcProgramValues(x, rowOf(p0())), CrcProgramValues(y, rowOf(p0())));
}

// A segment fed from its eight texts gives what the row reader gives, the
// value reached before a failing field included.
TEST(ProgramCrc, SegmentFromTextsMatchesTheRowReader)
{
    struct Case {
        const char* field;
        const char* value;
    } cases[] = {
        {"FSEG", "60"},    {"FSEG", " 50.5 "}, {"VSEG2", "1e2"},   {"WFSEG1", "2.5"}, {"WFSEG3", "7 V"},
        {"WFSEG2", ""},    {"TSEG", "0.0100"}, {"VSEG1", "abc"},   {"TSEG", "1e39"},  {"WFSEG1", "3e9"},
        {"VSEG3", ""},
    };
    for (const Case& c : cases) {
        Row r = segment1();
        r[c.field] = c.value;
        CrcSegmentTexts texts;
        for (std::size_t k = 0; k < texts.size(); ++k)
            texts[k] = r.find(CrcSegmentFields()[k]).value(); // the map keeps the texts
        // Both sums start from the same value and are compared even after an error, so the two
        // overloads must also stop at the same point.
        Crc16 byRow = 77, byTexts = 77;
        const long rowError = errorOf([&] { CrcSegmentValues(byRow, rowOf(r)); });
        const long textError = errorOf([&] { CrcSegmentValues(byTexts, texts); });
        EXPECT_EQ(textError, rowError) << c.field << "=" << c.value;
        EXPECT_EQ(byTexts, byRow) << c.field << "=" << c.value;
    }
}

TEST(ProgramCrc, ConversionErrorsAndMissingFields)
{
    struct Case {
        const char* field;
        const char* value; // nullptr: the column is missing
        long error;
    };
    // The limits sit right beside accepted values: 98304 is one above the largest EVENTS that
    // still wraps, -32769 one below the smallest 16-bit number. 1e39 exceeds a single and 3e9 a
    // signed 32-bit integer. Empty text is an error for FREQ, although WAVEFORM1 takes it as 0.
    const Case cases[] = {
        {"FREQ", "sixty", DbErr::TypeMismatch},   {"FREQ", "", DbErr::TypeMismatch},
        {"FREQ", "1e39", DbErr::Overflow},        {"WAVEFORM1", "3e9", DbErr::Overflow},
        {"EVENTS", "98304", DbErr::Overflow},     {"EVENTS", "-32769", DbErr::Overflow},
        {"VOLT2", nullptr, DbErr::MissingField},  {"COUPL", nullptr, DbErr::MissingField},
    };
    for (const Case& c : cases) {
        Row r = p0();
        if (c.value)
            r[c.field] = c.value;
        else
            r.remove(c.field);
        Crc16 crc = 0;
        EXPECT_EQ(errorOf([&] { CrcProgramValues(crc, rowOf(r)); }), c.error) << c.field;
    }
    // The modified CRC: PHAS1 and the timeout must be whole numbers as text...
    Row r = p0();
    r["PHAS1"] = "12abc";
    Crc16 crc = 0;
    EXPECT_EQ(errorOf([&] { CalcModCRC(crc, rowOf(r), {true, false, 0}); }), DbErr::TypeMismatch);
    // PHAS1 still holds "12abc" here, but its flag is off in the next call, so only the missing
    // timeout can raise the error.
    r.remove("CURR:PROT:TOUT");
    EXPECT_EQ(errorOf([&] { CalcModCRC(crc, rowOf(r), {false, true, 0}); }), DbErr::MissingField);
    // ...while AUTORMS falls back to 1 when missing or not a number.
    Row withOne = p0(), missing = p0(), bad = p0();
    missing.remove("AUTORMS");
    bad["AUTORMS"] = "on";
    Crc16 a = 100, b = 100, c = 100;
    CalcModCRC(a, rowOf(withOne), {false, false, 1});
    CalcModCRC(b, rowOf(missing), {false, false, 1});
    CalcModCRC(c, rowOf(bad), {false, false, 1});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST(ProgramCrc, FromRecordsetRows)
{
    Database db = Database::createInMemory();
    FieldList fields;
    const Row row = p0();
    // FREQ gets a numeric column and the rest text columns; the CRC must not depend on which of
    // the two holds the value.
    for (auto it = row.begin(); it != row.end(); ++it)
        fields.append(FieldDef(it.key(), it.key() == "FREQ" ? FieldType::Single : FieldType::Text));
    db.createTable("Program", fields);
    Recordset rs = db.openTable("Program");
    rs.addNew();
    for (auto it = row.begin(); it != row.end(); ++it)
        rs.setValue(it.key(), it.value());
    rs.update();
    // The cursor has to stand on the stored row before the CRC reads fields from the record set.
    rs.moveFirst();
    Crc16 fromDb = 0;
    CrcProgramValues(fromDb, rs);
    EXPECT_EQ(fromDb, programCrc(row));
    // A CRC at 0x8000 and above is negative and equals the controller's signed reply.
    EXPECT_EQ(fromDb, QStringLiteral("-2253").toShort());
}

TEST(ProgramCrc, WaveformCrc)
{
    // Percent of full scale maps to a 12-bit code. Zero lies halfway at 2047.5 and is expected as
    // 2048.
    EXPECT_EQ(WaveformCode(-100.0f), 0);
    EXPECT_EQ(WaveformCode(0.0f), 2048);
    EXPECT_EQ(WaveformCode(100.0f), 4095);
    // Samples from outside (an imported file) that have no code fail clearly.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -1e6f})
        EXPECT_EQ(errorOf([&] { WaveformCode(bad); }), DbErr::Overflow) << bad;
    // One bad sample among 1024 must fail the whole waveform.
    std::vector<float> withNaN(1024, 0.0f);
    withNaN[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(errorOf([&] { CalcWaveformCRC(withNaN); }), DbErr::Overflow);
    // 2048 is the code of 0 percent, so the sum over codes and the sum over samples below must
    // give the same number.
    std::vector<int> codes(1024, 2048);
    EXPECT_EQ(CalcWaveformCodesCRC(codes), Crc16(23694)); // 0x5C8E
    std::vector<float> zeros(1024, 0.0f);
    EXPECT_EQ(CalcWaveformCRC(zeros), Crc16(23694));
    std::vector<int> all(1024, 0xFFF);
    std::vector<int> bytes;
    for (int c : all) {
        // A code is fed as two bytes, high one first: 0xFFF becomes 0x0F, 0xFF.
        bytes.push_back(c >> 8);
        bytes.push_back(c & 0xFF);
    }
    EXPECT_EQ(quint16(CalcWaveformCodesCRC(all)), referenceCrc(bytes));
}
