/*
 * Builds the list of settings a Control step may change, and reads and writes the step's
 * comma-separated text. unbound() gives names and headers in a fixed order; forSource() starts
 * from that list and fills in kinds, choices and availability by position. pairs() and join() turn
 * the text into name and value pairs and back, and ControlValueText() filters those pairs through
 * find().
 */
#include "ControlItems.h"

#include "ReplyParsing.h"

namespace ControlItemTable {

QList<ControlItem> unbound()
{
    // The row order is a contract: forSource() picks its cases by index, so moving a row gives its
    // settings to another item. A new row needs kCount raised as well.
    static const char* const table[kCount][2] = {
        {"Output Enable", ":OUTP"},   {"CSC", ":VOLT:ALC"},          {"Beep", ":SYST:BEEP"},
        {"ProgZo State", ":IMPED:STAT"}, {"ProgZo Ohms", ":IMPED"}, {"Initial Voltage", ":VOLT:INIT"},
        {"Volt Sense", ":SENS:PATH"}, {"Range Control", ":RANGE"}, {"Frequency Span", ":FREQ:SPAN"},
        {"Transition Time", ":RAMP"}, {"Current Protect", ":IPROT:STAT"}, {"Voltage Protect", ":VPROT:STAT"},
        {"Local Lockout", ""},        {"Keyboard Lock", ":SYST:KLOCK"}, {"System State", ":SYST:STAT"},
    };
    QList<ControlItem> items;
    for (const auto& row : table) {
        ControlItem item;
        item.Name = QString::fromLatin1(row[0]);
        item.Header = QString::fromLatin1(row[1]);
        items << item;
    }
    return items;
}

QList<ControlItem> forSource(const ControlSource& source)
{
    QList<ControlItem> items = unbound();
    const QStringList offOn{QStringLiteral("Off"), QStringLiteral("On")};
    const QStringList zeroOne{QStringLiteral("0"), QStringLiteral("1")};
    for (int k = 0; k < kCount; ++k) {
        ControlItem& c = items[k];
        // Defaults for every item: available, no output drop, and an Off/On choice stored as 0 or
        // 1. The cases below change only what differs.
        c.Available = true;
        c.DisablesOutput = false;
        c.Kind = 4;
        c.Choices = offOn;
        c.ChoiceValues = zeroOne;
        switch (k) {
        case 2:
        case 9:
            // A typed number has no choices, so both lists are emptied.
            c.Kind = 1;
            c.Choices.clear();
            c.ChoiceValues.clear();
            break;
        case 3:
            c.Available = source.progZo;
            c.DisablesOutput = source.largeFamily;
            break;
        case 4:
            c.Kind = 1;
            c.Choices.clear();
            c.ChoiceValues.clear();
            c.Available = source.progZo;
            c.DisablesOutput = source.largeFamily;
            break;
        case 5:
            // Only the labels change; "Last Executed" still maps to the value 1.
            c.Choices = {QStringLiteral("0 Volts"), QStringLiteral("Last Executed")};
            break;
        case 6:
            c.Choices = {QStringLiteral("Internal"), QStringLiteral("External")};
            break;
        case 7:
            c.Choices = {QStringLiteral("Auto"), QStringLiteral("1-Manual"), QStringLiteral("2-Manual"),
                         QStringLiteral("3-Manual"), QStringLiteral("4-Manual")};
            c.ChoiceValues = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("4")};
            break;
        case 8:
            c.Choices = {QStringLiteral("150"), QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200")};
            c.ChoiceValues = c.Choices;
            c.Available = source.frequencySpan;
            c.DisablesOutput = true;
            break;
        case 10:
            c.Available = source.currentProtect;
            break;
        case 11:
            c.Available = source.voltageProtect;
            break;
        case 12:
            // This item's header is empty, so its values are command words instead of 0 and 1.
            c.ChoiceValues = {QStringLiteral("*GTL"), QStringLiteral("*LLO")};
            break;
        case 14:
            c.Available = source.masterSlave;
            c.DisablesOutput = true;
            c.Choices = source.masterSlave ? QStringList{QStringLiteral("Slave"), QStringLiteral("Master")}
                                           : QStringList{};
            c.ChoiceValues = source.masterSlave ? zeroOne : QStringList{};
            break;
        default:
            break;
        }
    }
    return items;
}

int find(const QList<ControlItem>& items, const QString& name)
{
    for (int k = 0; k < items.size(); ++k)
        if (items[k].Name == name)
            return k;
    return -1;
}

QList<std::pair<QString, QString>> pairs(const QString& text)
{
    QList<std::pair<QString, QString>> out;
    int pos = 1;
    while (true) {
        const int was = pos;
        const QString name = NextCommaField(text, pos);
        // A position that has not moved ends the loop too, so it cannot run forever on text the
        // parser does not consume.
        if (name.isEmpty() || pos == was)
            break;
        out.append({name, NextCommaField(text, pos)});
    }
    return out;
}

// Nothing is escaped, so names and values must not contain a comma; an empty list gives an empty
// text.
QString join(const QList<std::pair<QString, QString>>& pairs)
{
    QStringList parts;
    for (const auto& [name, value] : pairs)
        parts << name + u',' + value;
    return parts.join(u',');
}

// With Beep available and CSC not, "Beep,3,CSC,1" gives "Beep". Order and repeats are kept; the
// items of unbound() give an empty text, as none is available.
QString ControlValueText(const QString& text, const QList<ControlItem>& items)
{
    QStringList names;
    for (const auto& [name, value] : pairs(text)) {
        const int k = find(items, name);
        if (k >= 0 && items[k].Available)
            names << name;
    }
    return names.join(u',');
}

} // namespace ControlItemTable
