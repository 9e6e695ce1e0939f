/*
 * Ties the window's numbered controls to their Setup, Program and Segment fields, labels, display
 * formats and controller headers, and looks entries up by control, by field or by header. Two
 * constant tables carry the data: one describes the controls, the other says how the reply to a
 * queried header is shown. A control is identified by its kind and index in both, so a renumbering
 * or a renamed Setup field has to be made in both tables. The remaining functions turn stored
 * text, item strings and key lists into what a page displays.
 */
#include "SetupMap.h"

#include "NumberText.h"
#include "ReplyParsing.h"

#include <cmath>

namespace {
using K = ControlKind;
// Has five items, so LoadSetupRecord, which wants exactly two for the System State list, replaces
// them with "Slave" and "Master".
const char* const kRangeItems = "Auto|1-Manual|2-Manual|3-Manual|4-Manual";
} // namespace

const QList<SetupControl>& SetupControlMap()
{
    // Built on the first call and constant afterwards, so the entry pointers that the Find
    // functions return stay valid for the rest of the run.
    static const QList<SetupControl> map = {
        // Setup page, frame "Settings".
        {K::Ckb, 0, "Continuous Self Calibration (CSC)", "", "Setup", "CSC", "", ":VOLT:ALC", ""},
        {K::Ckb, 1, "ProgZo", "", "Setup", "ProgZo State", "", ":IMPED:STAT", ""},
        {K::Num, 5, "", "Ohms", "Setup", "ProgZo Value", "0.000", ":IMPED", ""},
        {K::Num, 6, "Transition Time:", "Sec", "Setup", "Volt Ramp", "0.0000", ":RAMP", ""},
        {K::Cbo, 2, "Frequency Span:", "", "Setup", "Freq Span", "", ":FREQ:SPAN", ""},
        {K::Num, 7, "Freq Limit Min:", "Hz", "Setup", "Freq Lim Min", "0.00", ":FREQ:LIM:MIN", ""},
        {K::Num, 8, "Freq Limit Max:", "Hz", "Setup", "Freq Lim Max", "0.00", ":FREQ:LIM:MAX", ""},
        {K::Num, 9, "Volt Limit Min:", "Volts", "Setup", "Volt Lim Min", "0.00", ":VOLT:LIM:MIN", ""},
        {K::Num, 10, "Volt Limit Max:", "Volts", "Setup", "Volt Lim Max", "0.00", ":VOLT:LIM:MAX", ""},
        {K::Ckb, 2, "Keyboard Lock", "", "Setup", "Key Lock State", "", ":SYST:KLOCK", ""},
        {K::Ckb, 3, "Current Protect", "", "Setup", "Current Protect State", "", ":IPROT:STAT", ""},
        {K::Ckb, 4, "Voltage Protect", "", "Setup", "Voltage Protect State", "", ":VPROT:STAT", ""},
        {K::Ckb, 5, "Transient Auto RMS", "", "Setup", "Transient RMS State", "", ":TRANS:AUTO", ""},
        {K::Cbo, 8, "System State:", "", "Setup", "System State", "", ":SYST:STAT", kRangeItems},
        {K::Cbo, 3, "Initial Voltage:", "", "Setup", "Initial Voltage", "", ":VOLT:INIT", "0 Volts|Last Executed"},
        {K::Cbo, 4, "Sense:", "", "Setup", "Sense Path", "", ":SENS:PATH", "Internal|External"},
        {K::Cbo, 5, "Range Control:", "", "Setup", "Output Range", "", ":RANGE", kRangeItems},
        {K::Cbo, 7, "Waveform Bank:", "", "Setup", "Waveform Bank", "", ":PROG:WFBANK", "1|2|3|4|5|6|7|8"},
        // Setup page, frame "Hardware Configuration".
        {K::Num, 11, "Xfmr Ratio:", "", "Setup", "Xfmr Ratio", "0.00", ":CAL:VAL:XFMRRATIO", ""},
        {K::Num, 12, "Amps Volts Ratio:", "", "Setup", "Amps Volts Ratio", "0.00", ":CAL:VAL:AVR", ""},
        {K::Cbo, 6, "CT Location:", "", "Setup", "CT Location", "", ":CAL:VAL:CTLOC", "Secondary|Primary"},
        {K::Num, 13, "Amplifiers:", "", "Setup", "Amplifiers", "", ":CAL:VAL:AMPLIFIERS", ""},
        // Programs page: the shown program and segment.
        {K::Cbo, 0, "Form:", "", "Program", "FORM", "", "", "1|2|3"},
        {K::Num, 0, "Freq:", "", "Program", "FREQ", "0.000000", "", ""},
        {K::Num, 1, "Ilim:", "", "Program", "CURR:LIM", "0.000000", "", ""},
        {K::Cbo, 1, "Coupling:", "", "Program", "COUPL", "", "", "DIRECT|XFMR"},
        {K::Num, 2, "Ratio:", "", "Program", "XFMRRATIO", "0.00", "", ""},
        {K::Num, 3, "IprA:", "", "Program", "CURR:PROT:LEV", "0.000000", "", ""},
        {K::Num, 4, "IprT:", "x100 msec", "Program", "CURR:PROT:TOUT", "", "", ""},
        {K::Ckb, 6, "Auto RMS", "", "Program", "AUTORMS", "", "", ""},
        {K::Num, 14, "Events:", "", "Program", "EVENTS", "0", "", ""},
        {K::Num, 15, "Freq:", "", "Segment", "FSEG", "0.000000", "", ""},
        {K::Num, 16, "Duration:", "Sec", "Segment", "TSEG", "0.0000", "", ""},
    };
    return map;
}

const SetupControl* FindSetupControl(ControlKind kind, int index)
{
    // Kind and index are compared together because the numbers repeat between kinds: Num 0, Ckb 0
    // and Cbo 0 are three different controls. The loop variable is a reference, so the address
    // returned is that of the table entry and not of a copy.
    for (const SetupControl& c : SetupControlMap())
        if (c.kind == kind && c.index == index)
            return &c;
    return nullptr;
}

const SetupControl* FindSetupField(const QString& field)
{
    // Only Setup entries count, so "FREQ", a Program field, gives nullptr. The comparison is
    // exact, including case and spaces.
    for (const SetupControl& c : SetupControlMap())
        if (qstrcmp(c.table, "Setup") == 0 && field == QLatin1String(c.field))
            return &c;
    return nullptr;
}

QStringList SetupItems(const SetupControl& c)
{
    const QString items = QLatin1String(c.items);
    // Splitting an empty string would give a list with one empty item, which would look like a
    // selectable choice; the test returns a list with no items instead.
    return items.isEmpty() ? QStringList() : items.split(QLatin1Char('|'));
}

QString SetupDisplayText(const QString& stored, const char* format)
{
    const auto v = KivText::parseInvariant(stored);
    // Infinities and NaN parse as numbers but have no sensible fixed-decimal form, so they take
    // the same way out as plain text.
    if (!v || !std::isfinite(*v))
        return stored;
    // Whatever the formatting throws ends here, so callers can show a stored value without
    // guarding the call.
    try {
        return FormatInvariant(*v, QLatin1String(format));
    } catch (...) {
        return stored;  // beyond the Single range: shown as stored
    }
}

const QList<QueryHeader>& QueryHeaderMap()
{
    using S = ReplyShow;
    // Smaller than the control map: the waveform bank and ":CAL:VAL:" headers have no entry, so
    // their replies are not applied. ":OUTP" carries index -1 and no field because it belongs to
    // no control of the map.
    static const QList<QueryHeader> map = {
        {":VOLT:LIM:MIN", K::Num, 9, S::Text, "Volt Lim Min"},
        {":VOLT:LIM:MAX", K::Num, 10, S::Text, "Volt Lim Max"},
        {":FREQ:LIM:MIN", K::Num, 7, S::Text, "Freq Lim Min"},
        {":FREQ:LIM:MAX", K::Num, 8, S::Text, "Freq Lim Max"},
        {":RAMP", K::Num, 6, S::Text, "Volt Ramp"},
        {":IMPED", K::Num, 5, S::Text, "ProgZo Value"},
        {":VOLT:ALC", K::Ckb, 0, S::State, "CSC"},
        {":IMPED:STAT", K::Ckb, 1, S::State, "ProgZo State"},
        {":SYST:KLOCK", K::Ckb, 2, S::State, "Key Lock State"},
        {":IPROT:STAT", K::Ckb, 3, S::State, "Current Protect State"},
        {":VPROT:STAT", K::Ckb, 4, S::State, "Voltage Protect State"},
        {":TRANS:AUTO", K::Ckb, 5, S::State, "Transient RMS State"},
        {":SYST:STAT", K::Cbo, 8, S::Index, "System State"},
        {":FREQ:SPAN", K::Cbo, 2, S::SpanText, "Freq Span"},
        {":VOLT:INIT", K::Cbo, 3, S::Index, "Initial Voltage"},
        {":SENS:PATH", K::Cbo, 4, S::Index, "Sense Path"},
        {":RANGE", K::Cbo, 5, S::Index, "Output Range"},
        {":OUTP", K::Ckb, -1, S::Output, ""},
    };
    return map;
}

const QueryHeader* FindQueryHeader(const QString& header)
{
    // Whole headers are compared, so ":IMPED" never matches ":IMPED:STAT" and the order of the
    // table does not matter.
    for (const QueryHeader& h : QueryHeaderMap())
        if (header == QLatin1String(h.header))
            return &h;
    return nullptr;
}

QString PageListValue(const QString& list, const QString& key)
{
    // A whole name is found at a key position (items 1, 3, 5, ...).
    if (std::optional<QString> v = FindListValueExact(list, ScrubControlChars(key)))
        return *std::move(v);
    // Reached only when no whole key matched; a key found with an empty value has already returned
    // that empty value. This second search uses the key as given, not the scrubbed one.
    QString value;
    GetListValue(list, key, value);
    return value;
}
