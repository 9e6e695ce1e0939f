/*
 * Carries the parts a settings transfer shares: progress and status signals, the borrowed session
 * window and the common form of a failure, plus conversion of reply fields. A step moves prgStatus
 * through mark(), which emits the percentage and pumps the window system, and fail() turns any
 * cause into one error that quotes the last command.
 */
#include "SettingsStep.h"

#include "KivError.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "SettingsLender.h"
#include "WindowPump.h"

SettingsStep::SettingsStep(QObject* parent) : QObject(parent) {}
SettingsStep::~SettingsStep() = default;

void SettingsStep::setLender(SettingsLender* lender)
{
    mLender = lender;
    // The QObject behind the lender is watched through a QPointer, so lender() gives null once
    // that window is destroyed instead of a dangling pointer.
    mLenderObject = lender ? lender->lenderObject() : nullptr;
}

SettingsLender* SettingsStep::lender() const
{
    return mLenderObject ? mLender : nullptr;
}

void SettingsStep::pump()
{
    WindowPump::pump();
}

void SettingsStep::UpdateProgress()
{
    // An empty range reports 0 and avoids a division by zero. With Min 1, Max 8 and Value 4 the
    // result is 300 / 7 = 42.86, reported as 43.
    int percent = 0;
    if (prgStatus.Max != prgStatus.Min)
        percent = int(KivText::roundHalfEven(double(prgStatus.Value - prgStatus.Min) * 100.0 /
                                             double(prgStatus.Max - prgStatus.Min)));
    emit Progress(percent);
    pump();
}

void SettingsStep::ShowStatus(int row, const QString& text)
{
    emit StatusMessage(text);
    emit StatusRow(row, text);
    pump();
}

void SettingsStep::mark(int n)
{
    prgStatus.Value += n;
    UpdateProgress();
}

void SettingsStep::fail(const QString& source, const QString& header, const QString& cause)
{
    const QString crlf = QStringLiteral("\r\n");
    throw KivError(KivErr::BadData, source,
                   header + crlf + QStringLiteral("Last command = \"") + LastWrittenCommand() +
                       QStringLiteral("\"") + crlf + cause);
}

namespace TransferFields {

QString firstField(const QString& reply)
{
    int pos = 1;
    return NextCommaField(reply, pos);
}

int toInteger(const QString& text, const QString& source)
{
    const auto v = KivText::parseInvariant(text);
    // Text that is no number and a number toInt16 refuses end in the same error.
    const auto i = v ? KivText::toInt16(*v) : std::nullopt;
    if (!i)
        throw KivError(DbErr::TypeMismatch, source,
                       QStringLiteral("Type mismatch: \"%1\" is not a whole number.").arg(text.left(40)));
    return *i;
}

double toNumber(const QString& text, const QString& source)
{
    const auto v = KivText::parseInvariant(text);
    if (!v)
        throw KivError(DbErr::TypeMismatch, source,
                       QStringLiteral("Type mismatch: \"%1\" is not a number.").arg(text.left(40)));
    return *v;
}

} // namespace TransferFields
