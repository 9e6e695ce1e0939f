#pragma once

// CRC-16 of programs and waveforms, as the controller computes it for
// ":PROG:CRC?" and ":PROG:WFCRC?".
//
// The CRC is CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, most
// significant bit first, no final XOR). Every CRC is held, passed, stored
// and compared as a signed 16-bit integer: the bit pattern 0xFFFF is -1, and
// a computed CRC matches a controller's decimal reply when the two signed
// values are equal.
//
// One program's CRC, as the sequence loaders and writer compute it:
//   qint16 crc;
//   CrcProgramValues(crc, programRow);              // restarts at 0xFFFF
//   for each segment row, ascending "SEG":
//       CrcSegmentValues(crc, segmentRow);          // continues
//   // crc is now the program CRC (kept in a sequence file's "CRC" column)
//   CalcModCRC(crc, programRow, flags);             // the value ":PROG:CRC?" reports
//
// Conversion failures are KivErrors: a text that is not a number
// (DbErr::TypeMismatch), a value out of range (DbErr::Overflow), a column the
// row lacks (DbErr::MissingField). The crc argument then holds the value
// reached so far; nothing else changes.

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>
#include <span>

class Recordset;

using Crc16 = qint16;

// The two bytes of a 16-bit value exchanged.
qint16 SwapBytes(qint16 value);
// Feeds one byte (0..255); returns the updated CRC, which is also left in crc.
Crc16 CrcAddByte(Crc16& crc, int byte);
// Feeds the low 16 bits of value, high byte first; value is left reduced to
// those bits (0..65535).
Crc16 CrcAddWord(Crc16& crc, qint32& value);
// Feeds the 4 bytes of the single-precision form of value, most significant
// byte first.
Crc16 CrcAddSingle(Crc16& crc, float& value);

// A row's fields as text ("." as decimal sign): nothing when the row has no
// such column, an empty text for a NULL.
using CrcRow = std::function<std::optional<QString>(const QString& field)>;
// A record set positioned on a row, read that way.
CrcRow crcRowOf(const Recordset& row);

// Sets crc to 0xFFFF and feeds a "Program" row's steady-state fields: FREQ,
// VOLT1-3 (single), WAVEFORM1-3 (word), CURR:LIM (single), PHAS2, PHAS3, FORM
// (word), COUPL (1 for "DIRECT" exactly, else 2), EVENTS (word).
Crc16 CrcProgramValues(Crc16& crc, const Recordset& programRow);
Crc16 CrcProgramValues(Crc16& crc, const CrcRow& programRow);
// Continues crc with a "Segment" row: FSEG, VSEG1-3 (single), WFSEG1-3
// (word), TSEG (single).
Crc16 CrcSegmentValues(Crc16& crc, const Recordset& segmentRow);
Crc16 CrcSegmentValues(Crc16& crc, const CrcRow& segmentRow);
// The same from the texts of those eight fields, in their feed order
// (CrcSegmentFields; a NULL is an empty text): for callers that hold the
// row's texts already and look its fields up once for many rows.
using CrcSegmentNames = std::array<QString, 8>;
using CrcSegmentTexts = std::array<QStringView, 8>;
const CrcSegmentNames& CrcSegmentFields();
Crc16 CrcSegmentValues(Crc16& crc, const CrcSegmentTexts& texts);

// What the connected controller includes in its own program CRC (the
// session window's flags of the same names).
struct CrcSessionFlags {
    bool mHasPHAS1 = false;
    bool mHasCurrProt = false;
    int mTransRmsMode = 0;
};

// Continues a program CRC into the modified program CRC: PHAS1 (word, the
// whole text a number) when mHasPHAS1; CURR:PROT:LEV (single) and
// CURR:PROT:TOUT (word) when mHasCurrProt; AUTORMS (word; 1 when the column
// is missing or its text is no number) when mTransRmsMode is 1.
Crc16 CalcModCRC(Crc16& crc, const Recordset& programRow, const CrcSessionFlags& flags);
Crc16 CalcModCRC(Crc16& crc, const CrcRow& programRow, const CrcSessionFlags& flags);

namespace ProgramCrcDetail {
// WaveformCode of the samples its quick path leaves: those whose scaled
// value is negative, from 2^31 - 1 on, or no number.
int WaveformCodeBeyond(float percent);
}
// The 12-bit code the controller stores for a sample in percent of full
// scale: round(single(percent x 100) x 20475 + 204800000), halves to even,
// divided by 100000 with the remainder dropped (-100 -> 0, 0 -> 2048,
// 100 -> 4095). A sample whose scaled value leaves the 32-bit range (or is
// no number) raises DbErr::Overflow.
inline int WaveformCode(float percent)
{
    // Every sample a waveform holds scales to a positive number within 32
    // bits. There the whole part is the truncation and the halves go to the
    // even neighbour, without a call: the code of a sample costs a few
    // instructions in the loops over a waveform's 1024 samples.
    const float s = percent * 100.0f;
    const double scaled = double(s) * 20475.0 + 204800000.0;
    if (scaled >= 0.0 && scaled < 2147483647.0) [[likely]] {
        const qint64 whole = qint64(scaled);
        const double part = scaled - double(whole);
        const qint64 rounded = whole + ((part > 0.5 || (part == 0.5 && (whole & 1) != 0)) ? 1 : 0);
        return int(rounded / 100000);
    }
    return ProgramCrcDetail::WaveformCodeBeyond(percent);
}
// The CRC of a waveform: from 0xFFFF, CrcAddWord of each 12-bit code in
// sample order (normally 1024 codes).
Crc16 CalcWaveformCodesCRC(std::span<const int> codes);
// The same over samples in percent, turned into codes by WaveformCode.
Crc16 CalcWaveformCRC(std::span<const float> samples);
