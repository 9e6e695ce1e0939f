/*
 * Turns the text of one VISA step into a configured session and carries it through to the reply.
 * RunVisaStep drives the whole: Configure reads the attributes by table row, checks each number or
 * choice and sets it on the session, and only then is the resource opened, written, read and
 * closed. A refused value is thrown before Open and passes through the same handler as a failed
 * transfer, so callers see one kind of error.
 */
#include "VisaSteps.h"

#include "KivError.h"
#include "NumberText.h"
#include "VisaAttributes.h"
#include "VisaErrors.h"
#include "VisaSession.h"

namespace {

// The attributes by their row in the attribute table.
enum Attribute : int {
    // These numbers index VisaAttributes::table(), so a row inserted or moved there must be
    // matched here, or settings are read from the wrong attribute.
    kBaudRate = 19,
    kDataBits = 20,
    kParity = 21,
    kStopBits = 22,
    kFlowControl = 23,
    kEndIn = 24,
    kEndOut = 25,
    kXOn = 26,
    kXOff = 27,
    kTimeout = 28,
    kTermChar = 29,
    kSendEnd = 30,
    kSuppressEnd = 31,
    kCommand = 32,
    kResponse = 33,
};

QString attribute(const QString& items, int k)
{
    return VisaAttributeDefault(k, items);
}

const QString& attributeName(int k)
{
    return VisaAttributes::table()[k].Name;
}

[[noreturn]] void refuse(int k, const QString& value, const QString& what)
{
    VisaErr::raise(VisaErr::InvalidSetup,
                   QStringLiteral("\"%1\" cannot be \"%2\": %3.").arg(attributeName(k), value, what));
}

// A whole number within lo..hi, as a number property of the session takes
// it (halves to even).
int wholeNumber(int k, const QString& value, int lo, int hi)
{
    const auto number = KivText::parseInvariant(value);
    // The range is checked after rounding: 8.5 data bits become 8 and pass 5 to 8. Text that is no
    // number leaves `whole` empty and is refused.
    const auto whole = number ? KivText::toInt32(*number) : std::nullopt;
    if (!whole || *whole < lo || *whole > hi)
        refuse(k, value, QStringLiteral("it must be a whole number from %1 to %2").arg(lo).arg(hi));
    return *whole;
}

// The value a choice attribute sends for its choice.
int choiceValue(const QString& items, int k, int lo, int hi)
{
    const QString choice = attribute(items, k);
    const QString value = VisaAttributeValue(k, choice);
    if (value == QLatin1String("???"))
        refuse(k, choice, QStringLiteral("it is none of the attribute's choices"));
    return wholeNumber(k, value, lo, hi);
}

// Whether a Yes/No attribute holds its second choice.
bool secondChoice(const QString& items, int k)
{
    // The comparison is exact, case included; other text counts as the first choice.
    return attribute(items, k) == VisaAttributes::table()[k].Choices.value(1);
}

} // namespace

namespace VisaSteps {

QString StepResource(const QString& items)
{
    QString name = BuildVisaResource(items);
    static const QString socket = QStringLiteral("::SOCKET::INSTR");
    // Cuts 15 - 8 = 7 characters, the length of "::INSTR": "TCPIP0::host::5025::SOCKET::INSTR"
    // becomes "TCPIP0::host::5025::SOCKET".
    if (name.endsWith(socket, Qt::CaseInsensitive))
        name.chop(socket.size() - QStringLiteral("::SOCKET").size());
    return name;
}

void Configure(VisaSession& visa, const QString& items)
{
    // The serial values are checked for every resource, so a bad baud rate fails a LAN step too.
    VisaSession::AsrlSettings& asrl = visa.Asrl();
    asrl.BaudRate = wholeNumber(kBaudRate, attribute(items, kBaudRate), 1, 0x7FFFFFFF);
    asrl.DataBits = wholeNumber(kDataBits, attribute(items, kDataBits), 5, 8);
    asrl.Parity = choiceValue(items, kParity, 0, 4);
    asrl.FlowControl = choiceValue(items, kFlowControl, 0, 2);
    asrl.StopBits = choiceValue(items, kStopBits, 10, 20);
    asrl.EndInProtocol = choiceValue(items, kEndIn, 0, 3);
    asrl.EndOutProtocol = choiceValue(items, kEndOut, 0, 3);
    asrl.XOnCharacter = wholeNumber(kXOn, attribute(items, kXOn), 0, 255);
    asrl.XOffCharacter = wholeNumber(kXOff, attribute(items, kXOff), 0, 255);

    VisaSession::RdWrtSettings& rdWrt = visa.RdWrt();
    const QString term = attribute(items, kTermChar);
    // With an empty attribute only the enable flag is cleared; the session keeps its earlier
    // character.
    rdWrt.TerminationCharacterEnabled = !term.isEmpty();
    if (!term.isEmpty())
        rdWrt.TerminationCharacter = wholeNumber(kTermChar, term, 0, 255);
    rdWrt.SendEndEnable = secondChoice(items, kSendEnd);
    rdWrt.SuppressEndEnable = secondChoice(items, kSuppressEnd);
    rdWrt.DefaultBufferSize = 8192;

    visa.setTimeout(wholeNumber(kTimeout, attribute(items, kTimeout), 0, 0x7FFFFFFF));
    visa.setRsrcName(StepResource(items));
}

QString RunVisaStep(VisaSession& visa, const QString& items)
{
    try {
        Configure(visa, items);
        visa.Open();
        const QString command = attribute(items, kCommand);
        if (!command.isEmpty())
            visa.Write(command);
        QString reply;
        if (secondChoice(items, kResponse))
            reply = visa.Read();
        visa.Close();
        return reply;
    } catch (const KivError& e) {
        // The description is copied because replace() edits in place; a blank line in it shrinks
        // to one line break.
        const QString cause = QString(e.description()).replace(QStringLiteral("\n\n"), QStringLiteral("\r\n"));
        visa.Close();
        throw KivError(e.number(), QString(), QStringLiteral("Update VISA failed\r\n") + cause);
    } catch (const std::exception& e) {
        visa.Close();
        // A std::exception carries no VISA number, so the general I/O number stands in for it.
        throw KivError(VisaErr::Io, QString(), QStringLiteral("Update VISA failed\r\n") + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace VisaSteps
