#pragma once

// A VISA step: its "Name,value,..." text turned into the settings of a
// VISA session, the resource it opens, the command it writes and the reply
// it reads. Plain logic over the session, no window.

#include <QString>

class VisaSession;

namespace VisaSteps {

// The resource a step's text names, as the session takes it: the name the
// attributes build, except that a socket ("TCPIP0::host::5025::SOCKET",
// typed as the LAN device name "5025::SOCKET") loses the "::INSTR" the
// instrument form adds.
QString StepResource(const QString& items);

// Puts the step's settings on the session, in this order: the serial line
// (baud rate, data bits, parity, flow control, stop bits, end protocols,
// XON and XOFF characters), the termination character (none when empty),
// the END of writes and reads, the buffer of 8192 bytes, the timeout, and
// the resource. A value the session cannot take throws KivError (VISA)
// naming the attribute and the value.
void Configure(VisaSession& visa, const QString& items);

// Runs a VISA step on the session: configures it, opens the resource,
// writes the command (none when empty), reads one reply when "Response" is
// "Read", and closes the session. Returns the reply ("" when none was read).
// Every failure closes the session and throws KivError with the failure's
// number, no source, and the text "Update VISA failed", CR LF and the cause.
QString RunVisaStep(VisaSession& visa, const QString& items);

} // namespace VisaSteps
