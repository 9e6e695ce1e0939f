/*
 * Passes the editor's program and segment rows to the shared CRC procedures; a caller chains the
 * steps by handing each result to the next call as its starting crc.
 */
#include "SeqCrc.h"

#include "ProgramCrc.h"

namespace SeqCrc {

qint16 programValues(const Recordset& programRow)
{
    Crc16 crc = 0;
    return CrcProgramValues(crc, programRow);
}

qint16 segmentValues(qint16 crc, const Recordset& segmentRow)
{
    return CrcSegmentValues(crc, segmentRow);
}

qint16 modified(qint16 crc, const Recordset& programRow, bool hasPhas1, bool hasCurrProt, int transRmsMode)
{
    CrcSessionFlags flags;
    flags.mHasPHAS1 = hasPhas1;
    flags.mHasCurrProt = hasCurrProt;
    flags.mTransRmsMode = transRmsMode;
    return CalcModCRC(crc, programRow, flags);
}

} // namespace SeqCrc
