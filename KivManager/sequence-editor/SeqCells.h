#pragma once

// Short names for the segment table's layout and for reading its cells as
// numbers, shared by the editor's table code.

#include "OutputSeqModel.h"
#include "SeqNumbers.h"

namespace SeqCells {

constexpr int kFirstSeg = OutputSeqModel::FirstSegmentRow;
constexpr int kFreq = OutputSeqModel::colFreq;
constexpr int kVoltsA = OutputSeqModel::colVoltsA;
constexpr int kWaveA = OutputSeqModel::colWaveA;
constexpr int kDuration = OutputSeqModel::colDuration;

// The number in a cell's text or value; 0 when it holds none.
inline double num(const QString& text)
{
    return SeqNum::parse(text.trimmed()).value_or(0.0);
}

inline double num(const QVariant& value)
{
    return SeqNum::parse(value).value_or(0.0);
}

} // namespace SeqCells
