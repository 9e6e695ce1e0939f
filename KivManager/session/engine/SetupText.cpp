/*
 * Turns a stored Setup row into the state of the Setup page's controls and, in the same pass, into
 * a text report. Fields are read through small helpers that give nothing for an unusable value,
 * and the loaders then leave the control alone. Report lines are mostly written from the control
 * after loading, so they show the kept value in that case. A list accepts only an index that names
 * one of its items, so apart from the frequency span and System State lists, which are filled
 * here, lists need their items before the row is loaded. SetupControlsOf builds such a state from
 * a session's setup values.
 */
#include "SetupText.h"

#include "Database.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "SetupValues.h"

#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString onOff(bool v) { return v ? QStringLiteral("On") : QStringLiteral("Off"); }

// The stored text of a field; nothing for a missing or Null field.
std::optional<QString> stored(const Recordset& rs, const char* field)
{
    try {
        // A record set on no row counts as a missing field, and so does a KivError from the read
        // below; other exceptions pass through.
        if (rs.eof() || rs.bof())
            return std::nullopt;
        return rs.text(QLatin1String(field));
    } catch (const KivError&) {
        return std::nullopt;
    }
}

// A whole number (rounded half to even) of a field.
std::optional<int> whole(const Recordset& rs, const char* field)
{
    const auto s = stored(rs, field);
    if (!s)
        return std::nullopt;
    const auto v = KivText::parseInvariant(*s);
    if (!v)
        return std::nullopt;
    // A number that toInt16 cannot hold is treated like a missing one, so callers need no range
    // check of their own.
    const auto i = KivText::toInt16(*v);
    if (!i)
        return std::nullopt;
    return int(*i);
}

void loadNum(const Recordset& rs, const char* field, NumState& n)
{
    // The map entry supplies the display format and is used unchecked, so the field must be a
    // Setup field listed in SetupControlMap.
    if (const auto s = stored(rs, field))
        n.text = SetupDisplayText(*s, FindSetupField(QLatin1String(field))->format);
}

// A check box takes 0 or 1; anything else leaves it as it was.
void loadCheck(const Recordset& rs, const char* field, CheckState& b)
{
    // A stored -1 is therefore not taken as checked; the box keeps its value.
    if (const auto v = whole(rs, field); v && (*v == 0 || *v == 1))
        b.value = *v;
}

// A list index must name an item (or -1, nothing).
bool select(ListState& l, int index)
{
    // Refusing the index keeps the old selection, while -1 is accepted and clears it.
    if (index < -1 || index >= l.items.size())
        return false;
    l.index = index;
    return true;
}

// The offset converts a stored number to a 0-based index: with -1, a stored 1 selects item 0 and a
// stored 0 clears the selection.
void loadIndex(const Recordset& rs, const char* field, ListState& l, int offset = 0)
{
    if (const auto v = whole(rs, field))
        select(l, *v + offset);
}

} // namespace

int FrequencySpanCount(double span)
{
    // For 600 this gives 4, then 2, 1 and 0 in the loop: count 3, item index 2, "600". A span
    // between the steps is rounded: 500 gives 3, then 2, 1 and 0, also count 3.
    double n = KivText::roundHalfEven(span / 150.0);
    int count = 0;
    // Negative spans and NaN fail the first test and give 0. The limit of 64 ends the loop for an
    // infinite span, which halving never brings to 0.
    while (n > 0 && count < 64) {
        n = KivText::roundHalfEven(n / 2.0);
        ++count;
    }
    return count;
}

bool TimeBasedSegment(const QString& tseg)
{
    const auto v = KivText::parseInvariant(tseg);
    if (!v)
        throw KivError(13, QStringLiteral("ShowFieldPair"), QStringLiteral("Type mismatch"));
    // Any number other than zero counts as time-based, negative ones included.
    return *v != 0;
}

QString LoadSetupRecord(const Recordset& rs, ControllerIdentity& id, const SetupContext& ctx, SetupControls& c)
{
    auto& num = c.num;
    auto& ckb = c.ckb;
    auto& cbo = c.cbo;
    const bool editable = ctx.editable;
    // Taken once, before the System State step below may change the identity.
    const ControllerCapabilities caps = ControllerCapabilities::of(id);
    QString text;
    auto line = [&text](const QString& label, const QString& value) { text += label + value + kCrLf; };

    line(QStringLiteral("Output Enable: "), onOff(ctx.outputOn));
    loadCheck(rs, "CSC", ckb[0]);
    line(QStringLiteral("CSC: "), onOff(ckb[0].value));

    loadCheck(rs, "ProgZo State", ckb[1]);
    if (const auto s = stored(rs, "ProgZo Value"))
        num[5].text = SetupDisplayText(*s, "0.000");
    // Without editing rights the enabled flags are left as the caller set them; here and in most
    // later steps, editing rights only ever add to them.
    if (editable) {
        ckb[1].enabled = id.mHasProgZo;
        num[5].enabled = id.mHasProgZo;
    }
    if (id.mHasProgZo) {
        line(QStringLiteral("ProgZo State: "), onOff(ckb[1].value));
        // Overrides the flag set just above: a controller with the Impedance query flag keeps the
        // value field disabled even when the window may edit.
        num[5].enabled = (id.mQueryFlags & QueryFlag::Impedance) ? false : editable;
        line(QStringLiteral("ProgZo Ohms: "), num[5].text);
    }

    loadNum(rs, "Volt Ramp", num[6]);
    line(QStringLiteral("Transition Time: "), num[6].text);

    // Frequency span: four fixed spans on the small family, continuous on
    // every other model.
    ListState& span = cbo[2];
    if (!caps.smallFamily) {
        if (span.items.isEmpty())
            span.items << QStringLiteral("Continuous");
        // Only the first item is replaced, and any others stay in the list. The stored span is not
        // read and no report line is written for these models.
        span.items[0] = QStringLiteral("Continuous");
        span.index = 0;
        span.enabled = false;
    } else {
        // Stays -1 when the field is missing or no number, which differs from 0, a span too small
        // for any item, where the selection is cleared.
        int count = -1;
        if (const auto s = stored(rs, "Freq Span"))
            if (const auto v = KivText::parseInvariant(*s))
                count = FrequencySpanCount(*v);
        static const char* const spans[] = {"150", "300", "600", "1200"};
        if (span.items.isEmpty())
            span.items << QString();
        // Puts "150" back where another model may have left "Continuous". The loop then appends
        // only the missing items, so a list of one grows to four and a full list keeps its
        // entries.
        span.items[0] = QLatin1String(spans[0]);
        for (int i = 1; i < 4; ++i)
            if (span.items.size() <= i)
                span.items << QLatin1String(spans[i]);
        QString value;
        if (count < 0) {
            value = span.selectedText();  // no usable span: the list keeps its selection
        } else {
            select(span, count - 1);
            value = count >= 1 && count - 1 < span.items.size() ? span.items[count - 1] : QString();
        }
        if (editable)
            span.enabled = true;
        line(QStringLiteral("Frequency Span: "), value);
    }

    loadNum(rs, "Freq Lim Min", num[7]);
    line(QStringLiteral("Frequency Min: "), num[7].text);
    loadNum(rs, "Freq Lim Max", num[8]);
    line(QStringLiteral("Frequency Max: "), num[8].text);
    loadNum(rs, "Volt Lim Min", num[9]);
    line(QStringLiteral("Voltage Min: "), num[9].text);
    loadNum(rs, "Volt Lim Max", num[10]);
    line(QStringLiteral("Voltage Max: "), num[10].text);
    // Inverted because the lock button is off while local lockout is engaged.
    line(QStringLiteral("Local Lockout: "), onOff(!ctx.lockOn));

    // Check boxes of features the controller may lack: a missing feature
    // leaves its box unchecked and disabled, and writes no line.
    auto feature = [&](bool present, CheckState& b, const char* field, const QString& label) {
        if (!present) {
            b.enabled = false;
            b.value = 0;
            return;
        }
        if (editable)
            b.enabled = true;
        loadCheck(rs, field, b);
        line(label, onOff(b.value));
    };
    feature(caps.keyLock, ckb[2], "Key Lock State", QStringLiteral("Keyboard Lock: "));
    feature(id.mHasCurrProt, ckb[3], "Current Protect State", QStringLiteral("Current Protect: "));
    feature(id.mHasVoltProt, ckb[4], "Voltage Protect State", QStringLiteral("Voltage Protect: "));

    // Mode 1 hides the box, mode 2 loads it from the row, and mode 3 shows it checked and fixed
    // without a report line.
    ckb[5].visible = id.mTransRmsMode != 1;
    if (id.mTransRmsMode == 2) {
        if (editable)
            ckb[5].enabled = true;
        loadCheck(rs, "Transient RMS State", ckb[5]);
        line(QStringLiteral("Transient RMS: "), onOff(ckb[5].value));
    } else if (id.mTransRmsMode == 3) {
        ckb[5].value = 1;
        ckb[5].enabled = false;
    }

    if (id.mHasMasterSlave) {
        const auto state = whole(rs, "System State");
        if (!state) {
            // Clearing the flag makes the separate test below hide the list and its label, which
            // is why that test is not an else branch.
            id.mHasMasterSlave = false;
        } else {
            if (editable)
                cbo[8].enabled = true;
            if (cbo[8].items.size() != 2)
                cbo[8].items = {QStringLiteral("Slave"), QStringLiteral("Master")};
            select(cbo[8], *state);
            cbo[8].visible = true;
            c.systemStateLabelVisible = true;
            line(QStringLiteral("System State: "), cbo[8].selectedText());
        }
    }
    if (!id.mHasMasterSlave) {
        cbo[8].visible = false;
        c.systemStateLabelVisible = false;
    }

    if (caps.initialVoltage) {
        if (editable)
            cbo[3].enabled = true;
        loadIndex(rs, "Initial Voltage", cbo[3]);
        line(QStringLiteral("Initial Voltage: "), cbo[3].selectedText());
    } else {
        cbo[3].enabled = false;
        // Selects the second item, "Last Executed" among the design-time items; a list with fewer
        // than two items keeps its selection.
        select(cbo[3], 1);
    }

    loadIndex(rs, "Sense Path", cbo[4]);
    line(QStringLiteral("Volt Sense: "), cbo[4].selectedText());
    loadIndex(rs, "Output Range", cbo[5]);
    line(QStringLiteral("Range Control: "), cbo[5].selectedText());

    loadIndex(rs, "Waveform Bank", cbo[7], -1);
    if (id.mMaxBanks == 1)
        cbo[7].enabled = false;
    else if (editable)
        cbo[7].enabled = true;
    // Turns the index back into a bank number, so a list with nothing selected is reported as 0.
    line(QStringLiteral("Waveform Bank: "), QString::number(cbo[7].index + 1));

    loadNum(rs, "Xfmr Ratio", num[11]);
    line(QStringLiteral("XFMR Ratio: "), num[11].text);
    // Assigned outright, so unlike most flags here it is also switched off when the window may not
    // edit.
    num[11].enabled = caps.kiv5t ? false : editable;

    loadNum(rs, "Amps Volts Ratio", num[12]);
    line(QStringLiteral("Amps Volts Ratio: "), num[12].text);
    loadIndex(rs, "CT Location", cbo[6]);
    line(QStringLiteral("CT Location: "), cbo[6].selectedText());
    loadNum(rs, "Amplifiers", num[13]);
    line(QStringLiteral("Amplifiers: "), num[13].text);
    return text;
}

SetupControls SetupControlsOf(const SetupValues& values, bool designItems)
{
    // The enabled and visible flags keep their defaults of true, since the setup values hold no
    // such state.
    SetupControls c;
    for (int i = 0; i < kNumCount; ++i)
        c.num[size_t(i)].text = values.text(i);
    for (int i = 0; i < kCkbCount; ++i)
        c.ckb[size_t(i)].value = values.checked(i) ? 1 : 0;
    for (int i = 0; i < kCboCount; ++i) {
        ListState& l = c.cbo[size_t(i)];
        l.items = values.items(i);
        if (l.items.isEmpty() && designItems)
            if (const SetupControl* sc = FindSetupControl(ControlKind::Cbo, i))
                l.items = SetupItems(*sc);
        // Copied without a range check because SetupValues keeps -1 for a list without items, so a
        // list that has just taken design-time items starts with nothing selected.
        l.index = values.current(i);
    }
    return c;
}
