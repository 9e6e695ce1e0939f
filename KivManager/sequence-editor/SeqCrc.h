#pragma once

// The CRC-16 procedures as the sequence editor calls them. Each throws
// (KivError) when the row lacks a field the CRC reads or holds a value that
// does not convert.

#include "Database.h"

#include <QtGlobal>

namespace SeqCrc {

// The program CRC over a Program row, begun at 0xFFFF.
qint16 programValues(const Recordset& programRow);
// crc continued over a Segment row.
qint16 segmentValues(qint16 crc, const Recordset& segmentRow);
// crc continued with the fields the controller adds to its program CRC.
qint16 modified(qint16 crc, const Recordset& programRow, bool hasPhas1, bool hasCurrProt,
                int transRmsMode);

} // namespace SeqCrc
