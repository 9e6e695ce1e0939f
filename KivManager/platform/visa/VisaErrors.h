#pragma once

#include "KivError.h"

#include <QString>
#include <cstdint>

// Error numbers of the VISA layer. A timeout keeps the number and text that
// the whole program treats as "the instrument did not answer in time"; the
// other failures carry the status codes of the VISA standard.
namespace VisaErr {
constexpr long code(uint32_t visaStatus) { return static_cast<int32_t>(visaStatus); }

constexpr long Timeout = 30521;
constexpr long InvalidObject = code(0xBFFF000Eu);       // session not open
constexpr long ResourceNotFound = code(0xBFFF0011u);
constexpr long InvalidResourceName = code(0xBFFF0012u);
constexpr long InvalidSetup = code(0xBFFF003Au);
constexpr long Io = code(0xBFFF003Eu);
constexpr long NotSupported = code(0xBFFF0067u);
constexpr long ResourceBusy = code(0xBFFF0072u);
constexpr long LibraryNotFound = code(0xBFFF009Eu);
constexpr long ConnectionLost = code(0xBFFF00A6u);
// The user cancelled the wait for an instrument (the Cancel key or Escape).
constexpr long Cancelled = code(0xBFFF0071u);

const QString& timeoutText();   // "Timeout expired before operation completed."
const QString& source();        // "VISA"
const QString& cancelledText(); // "The wait for the instrument was cancelled."
// True for failures after which no follow-up exchange is worth trying: the
// connection is gone or the user cancelled.
inline bool endsExchange(long number) { return number == ConnectionLost || number == Cancelled; }
// True for failures after which the instrument is not asked again within
// the same user action (one time-out per action): it did not answer in
// time, the connection is gone or the user cancelled.
inline bool leftUnanswered(long number) { return number == Timeout || endsExchange(number); }

[[noreturn]] void raise(long number, const QString& description);
[[noreturn]] void raiseTimeout();
} // namespace VisaErr

// VISA completion codes reported by VisaSession::VisaStatus().
namespace VisaStatusCode {
constexpr long Success = 0;
constexpr long TermChar = 0x3FFF0005;   // the read stopped at the termination character
constexpr long MoreData = 0x3FFF0006;   // the read stopped at its count: more data is waiting
}

// VISA interface types.
namespace VisaInterface {
constexpr int Gpib = 1;
constexpr int Serial = 4;
constexpr int Tcpip = 6;
constexpr int Usb = 7;
}

// Buffer masks of Flush and SetBufferSize.
namespace VisaBuffer {
constexpr int ReadBuf = 1;
constexpr int WriteBuf = 2;
constexpr int ReadBufDiscard = 4;
constexpr int WriteBufDiscard = 8;
constexpr int IoInBuf = 16;
constexpr int IoOutBuf = 32;
constexpr int IoInBufDiscard = 64;
constexpr int IoOutBufDiscard = 128;
}
