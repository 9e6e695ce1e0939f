/*
 * Turns the staged flags and the live panel's values into the text of at most two writes, sending
 * nothing itself. A first pass gathers program fields into one comma list and asks before changes
 * that need the output off; a second pass turns the flags still pending into commands. In between,
 * the output-off and adjust panel commands go with the program definition if there is one,
 * otherwise into the control set. Both passes share the staging flags, so a flag cleared early is
 * not written twice.
 */
#include "StudioExecute.h"

#include "FieldEditing.h"
#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

namespace {
// An empty item adds no separator either, so optional parts such as the adjust panel's text can be
// passed in unchecked.
void join(QString& list, const QString& item, QChar sep = QLatin1Char(';'))
{
    if (item.isEmpty())
        return;
    if (!list.isEmpty())
        list += sep;
    list += item;
}
QString onOff(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
} // namespace

ExecutePlan PlanExecute(StudioStaging& staging, const ExecutePanel& p,
                        const std::function<bool(const QString& label)>& askDisable,
                        const std::function<QString()>& adjustParams)
{
    using S = StudioStaging;
    ExecutePlan plan;
    // 4. 1 output on, 0 off, -1 the user agreed to switch it off.
    int outputState = p.outputOn ? 1 : 0;
    // Returns true when the change may go ahead. With the output off, or already agreed to go off,
    // it passes without a question, which is why one yes covers every later item. On the small
    // family the two ProgZo labels pass while the output stays on, so the label text is part of
    // the logic.
    auto confirm = [&](const QString& label) {
        if (outputState != 1)
            return true;
        if (label.contains(QLatin1String("ProgZo")) && p.smallFamily)
            return true;
        if (!askDisable(label))
            return false;
        outputState = -1;
        return true;
    };
    // 5. The first pass: the program fields in flag order.
    QString list;
    // Appends a name and its value and clears the flag, so the second pass skips it.
    auto field = [&](int flag, const QString& name, const QString& v) {
        join(list, name + QLatin1Char(',') + v, QLatin1Char(','));
        staging.clear(flag);
    };
    for (int i = 0; i < S::Count; ++i) {
        if (!staging.pending(i))
            continue;
        switch (i) {
        case S::ProgZoOhms:
        case S::Span:
        case S::ProgZoState:
            if (!confirm(i == S::ProgZoOhms ? QStringLiteral("ProgZo Ohms")
                         : i == S::Span   ? QStringLiteral("Frequency Span")
                                          : QStringLiteral("ProgZo State"))) {
                // Nothing has been copied into the plan yet, so its texts are still empty even if
                // the list already holds fields. Flags taken before this point stay cleared.
                plan.stopped = true;
                return plan;
            }
            break;
        case S::ProtState:
            break;
        case S::Freq: field(i, QStringLiteral("FREQ"), ToInvariantDecimal(p.frequency)); break;
        case S::Form:
        case S::Coupling:
            if (!confirm(i == S::Form ? QStringLiteral("Form") : QStringLiteral("Coupling"))) {
                plan.stopped = true;
                return plan;
            }
            if (i == S::Form)
                field(i, QStringLiteral("FORM"), QString::number(p.form));
            else
                field(i, QStringLiteral("COUPL"), p.coupling == 0 ? QStringLiteral("DIRECT") : QStringLiteral("XFMR"));
            break;
        case S::CurrLimit: {
            // The slider's range holds: a typed limit above it goes out as
            // the highest the controller takes.
            QString v = p.currentLimit.trimmed();
            // Only the number is compared; within the range the trimmed text goes out as typed.
            const double typed = KivText::leadingNumber(v);
            if (p.currentLimitMax > 0 && typed > p.currentLimitMax)
                v = KivText::generalText(p.currentLimitMax, 7);
            field(i, QStringLiteral("CURR:LIM"), v);
            break;
        }
        case S::ProtLevel: field(i, QStringLiteral("CURR:PROT:LEV"), p.protLevel.trimmed()); break;
        case S::ProtTimeout:
            // The panel holds seconds and the field takes tenths: "2.5" becomes 25.
            field(i, QStringLiteral("CURR:PROT:TOUT"),
                  KivText::generalText(KivText::leadingNumber(p.protTimeout) * 10.0, 15));
            break;
        default:
            // The three phases use consecutive flags, so the offset from the first gives both the
            // array index and the name's number. A greyed phase angle matches no branch, stays
            // pending, and is cleared unsent by the second pass.
            if (i >= S::Volt1 && i < S::Volt1 + 3)
                field(i, QStringLiteral("VOLT%1").arg(i - S::Volt1 + 1), p.volts[size_t(i - S::Volt1)].trimmed());
            else if (i >= S::Wave1 && i < S::Wave1 + 3)
                field(i, QStringLiteral("WAVEFORM%1").arg(i - S::Wave1 + 1), p.waveforms[size_t(i - S::Wave1)].trimmed());
            else if (i >= S::Phas1 && i < S::Phas1 + 3 && !p.phaseGrey[size_t(i - S::Phas1)])
                field(i, QStringLiteral("PHAS%1").arg(i - S::Phas1 + 1), p.phases[size_t(i - S::Phas1)].trimmed());
            break;
        }
    }
    // 6. and 7.
    QString commands;
    if (!list.isEmpty()) {
        // A staged span must accompany the definition when the engine's present span is below the
        // new frequency. With an engine span of 500, a staged span of 1000 and a frequency of 600,
        // the span command goes here and its flag is cleared; otherwise it waits for the control
        // set.
        if (staging.pending(S::Span) && KivText::leadingNumber(p.engineSpan) < KivText::leadingNumber(ToInvariantDecimal(p.frequency))) {
            if (!confirm(QStringLiteral("Frequency Span"))) {
                plan.stopped = true;
                return plan;
            }
            commands = QStringLiteral(":FREQ:SPAN,") + p.span;
            staging.clear(S::Span);
        }
        // Output off is put in front so that it precedes the span command. The state then becomes
        // 0, which keeps the later check from adding it again.
        if (outputState == -1) {
            commands = commands.isEmpty() ? QStringLiteral(":OUTP,0") : QStringLiteral(":OUTP,0;") + commands;
            outputState = 0;
        }
    }
    // 8.
    join(commands, adjustParams ? adjustParams() : QString());
    // 9. The list's last value goes apart from its names.
    if (!list.isEmpty()) {
        // FREQ,60,FORM,2 gives the fields "FREQ,60,FORM" and the value "2".
        const int cut = list.lastIndexOf(QLatin1Char(','));
        plan.fields = list.left(cut);
        plan.value = list.mid(cut + 1);
        plan.progDefCommands = commands;
        commands.clear();
    }
    // 10.
    if (outputState == -1)
        commands = commands.isEmpty() ? QStringLiteral(":OUTP,0") : QStringLiteral(":OUTP,0;") + commands;
    // 11. The second pass: commands, and every flag left is cleared.
    for (int i = 0; i < S::Count; ++i) {
        if (!staging.pending(i))
            continue;
        if (i == S::ProgZoOhms)
            join(commands, QStringLiteral(":IMPED,") + p.impedance.trimmed());
        else if (i == S::ProtState)
            join(commands, QStringLiteral(":IPROT:STAT,") + onOff(p.protState));
        else if (i == S::Span)
            join(commands, QStringLiteral(":FREQ:SPAN,") + p.span);
        else if (i == S::ProgZoState)
            join(commands, QStringLiteral(":IMPED:STAT,") + onOff(p.impedanceState));
        // Clearing happens even where no command was added, so a plan that was not stopped leaves
        // no flag pending.
        staging.clear(i);
    }
    plan.controlSet = commands;
    return plan;
}

// Only the description is rebuilt; a caller can still tell failures apart by number.
KivError ControlSetFailure(const KivError& e)
{
    return KivError(e.number(), e.source(), FailureText(QStringLiteral("Update control failed."), e.description()));
}
