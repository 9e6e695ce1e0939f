/*
 * Decides when an edited settings field is written, shapes its text, and carries the value to the
 * controller. NumEntry tracks keys and accepted text, so a handler runs once per real change; the
 * text functions bring a typed number or time into the form to send. The Write functions run the
 * write and its read-back as two separate exchanges and collect any KivError in the returned
 * WriteThrough instead of throwing it. The read-back is skipped once the controller is found gone,
 * so value stays empty then.
 */
#include "FieldEditing.h"

#include "NumberText.h"
#include "PageLink.h"
#include "ProgramValues.h"
#include "QueryReply.h"
#include "ReplyParsing.h"
#include "SetupMap.h"
#include "Timing.h"

#include <QLocale>
#include <cmath>

NumEntry::Action NumEntry::keyPress(Key key)
{
    switch (key) {
    case Key::Enter:
        // Emptying the accepted text makes the next take() see a difference: with "5.0" accepted,
        // Enter followed by take("5.0") returns true and the value is written again.
        accepted.clear();
        return Action::RunHandler;
    case Key::Escape:
        return Action::Revert;
    case Key::Character:
        keyTyped = true;
        return Action::None;
    }
    return Action::None;
}

bool NumEntry::textChanged()
{
    // The flag covers one change only: the key press sets it and the change it causes uses it up,
    // so a later change without a key runs the handler.
    if (keyTyped) {
        keyTyped = false;
        return false;
    }
    return true;
}

bool NumEntry::take(const QString& normalised)
{
    if (normalised == accepted)
        return false;
    accepted = normalised;
    committed = normalised;
    return true;
}

void NumEntry::shown(const QString& text)
{
    // Both texts follow the window's own text, so a handler run caused by setting it finds nothing
    // new in take() and writes nothing.
    accepted = text;
    committed = text;
    keyTyped = false;
}

std::optional<QString> NormaliseNumText(const QString& typed, const char* format)
{
    const auto v = KivText::parseLocale(ToLocaleDecimal(typed.trimmed()), QLocale(), false);
    // Infinity and NaN are refused here, before the formatting.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    try {
        return FormatInvariant(*v, QLatin1String(format));
    } catch (const KivError&) {
        return std::nullopt;  // beyond the Single range
    }
}

QString ApplyTimeRule(int numIndex, const QString& value, int segment)
{
    if (numIndex != 6 && numIndex != 16)
        return value;
    const auto v = KivText::parseInvariant(value);
    if (!v)
        return value;
    // For example "0.0001" becomes "0.0002" in num 16 with segment 2, but "0" with segment 1 or in
    // num 6; negative times take the same way.
    if (*v < 0.0002) {
        if (numIndex == 16 && segment != 1)
            return QStringLiteral("0.0002");
        return QStringLiteral("0");
    }
    float t = float(*v);
    std::int16_t count = 0;
    std::int32_t step = 0;
    QuantizeTimeBase(t, count, step);
    // The adjusted time is read from t; count and step only serve the call above.
    return FormatInvariant(double(t), QStringLiteral("0.000000"));
}

namespace {
// Runs one exchange; a failure is kept and the caller goes on.
template <typename F>
bool attempt(WriteThrough& r, F&& f)
{
    try {
        f();
        return true;
    } catch (const KivError& e) {
        // The command is recorded at once, because the next write would replace it. Errors other
        // than KivError pass through.
        r.failures << ExchangeFailure{e, LastWrittenCommand()};
        return false;
    }
}

// Runs a write; true when the controller may still be asked for its value:
// the write went through, or the controller answered it (a refusal). A
// controller that left the write unanswered is not asked again within the
// same edit (one time-out an edit).
template <typename F>
bool writeThenMayAsk(WriteThrough& r, PageLink& link, F&& f)
{
    if (attempt(r, std::forward<F>(f)))
        return true;
    // The failed attempt has just added its entry, so last() is this write's failure.
    return !ControllerGone(r.failures.last().error.number(), link);
}
} // namespace

// A write the controller left unanswered (ControllerGone) is not read back
// and gives no value; the span and the older impedance change below keep the
// same rule.
WriteThrough WriteSetupValue(PageLink& link, const QString& header, const QString& value, const QString& prefix,
                             const std::function<void(const QString&)>& statusCheck)
{
    WriteThrough r;
    // Without a header there is nothing to exchange, and the value counts as taken.
    if (header.isEmpty()) {
        r.value = value;
        return r;
    }
    if (value.isEmpty()) {
        if (attempt(r, [&] { link.Wr(prefix + header); }))
            r.value = value;
        return r;
    }
    const bool mayAsk = writeThenMayAsk(r, link, [&] {
        if (statusCheck) {
            // The write and its queries go out as one message, and the reply has to be read before
            // the read-back asks its own question. An error thrown by statusCheck counts as a
            // failed write.
            link.Wr(prefix + header + QLatin1Char(' ') + value + QStringLiteral(";*OPC;*STB?;:STAT:OPER:COND?;*OPC?"));
            statusCheck(link.Rd());
        } else {
            link.Wr(prefix + header + QLatin1Char(' ') + value);
        }
    });
    if (!mayAsk)
        return r;
    // The written value is only a starting value; it reaches r.value just when the whole read-back
    // succeeds.
    QString back = value;
    if (attempt(r, [&] {
            link.Wr(prefix + header + QLatin1Char('?'));
            ReadReplyString(link, back);
        }))
        r.value = back;
    return r;
}

WriteThrough WriteFrequencySpan(PageLink& link, const QString& value, bool reportsEnd,
                                const std::function<void(const QString&)>& statusCheck,
                                const std::function<void(double)>& wait)
{
    WriteThrough r;
    const bool mayAsk = writeThenMayAsk(r, link, [&] {
        if (reportsEnd) {
            link.Wr(QStringLiteral(":FREQ:SPAN ") + value + QStringLiteral(";*OPC;*STB?;:STAT:OPER:COND?;*OPC?"));
            // The message asks for a reply, so it is read even when no statusCheck is there to
            // take it.
            const QString reply = link.Rd();
            if (statusCheck)
                statusCheck(reply);
        } else {
            link.WrRaw(QStringLiteral(":FREQ:SPAN ") + value);
            if (wait)
                wait(4.0);
            // The status reply is read and dropped, which leaves the link free for the span query
            // below.
            link.Wr(QStringLiteral("*STB?"));
            link.Rd();
        }
    });
    if (!mayAsk)
        return r;
    QString back = value;
    if (attempt(r, [&] {
            link.Wr(QStringLiteral(":FREQ:SPAN?"));
            back = link.Rd();
        }))
        r.value = back;
    return r;
}

WriteThrough WriteOldImpedance(PageLink& link, const QString& value, bool stateOn)
{
    WriteThrough r;
    const bool mayAsk = writeThenMayAsk(r, link, [&] {
        // The three writes count as one attempt: the first that throws ends it and leaves a single
        // failure entry. With stateOn false the last one sends ":IMPED:STAT 0" after the value.
        link.Wr(QStringLiteral(":IMPED:STAT 1"));
        link.Wr(QStringLiteral(":IMPED ") + value);
        link.Wr(QStringLiteral(":IMPED:STAT ") + (stateOn ? QLatin1Char('1') : QLatin1Char('0')));
    });
    if (!mayAsk)
        return r;
    QString back = value;
    if (attempt(r, [&] {
            link.Wr(QStringLiteral(":IMPED?"));
            ReadReplyString(link, back);
        }))
        r.value = back;
    return r;
}

QString FailureText(const QString& title, const QString& description, const QString& lastCommand)
{
    return title + QStringLiteral("\r\nLast command = \"") + lastCommand + QStringLiteral("\"\r\n") + description;
}

QString FailureText(const QString& title, const QString& description)
{
    // Takes the command written last at the moment of the call; for a failure kept earlier, pass
    // its own lastCommand to the other overload.
    return FailureText(title, description, LastWrittenCommand());
}

QString SetupFieldCaption(const SetupControl& control)
{
    QString label = QString::fromLatin1(control.label).trimmed();
    // One colon is cut, so "Volt Ramp:" gives "Volt Ramp", and a label of just ":" falls back to
    // the field name.
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label.isEmpty() ? QString::fromLatin1(control.field) : label;
}
