#pragma once

// The items a Control step can change on the power source, and what the
// step's text holds: "Name,value,Name,value...". Plain data, no widgets.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

struct ControlItem {
    QString Name;
    bool Available = false;      // the connected source has it
    bool DisablesOutput = false; // changing it may switch the output off for a moment
    QString Header;              // the command header a run sends
    int Kind = 0;                // 1 a number typed in, 4 one of Choices
    QStringList Choices;
    QStringList ChoiceValues;
};

// What the connected source offers, as its setup page shows it: which of
// the optional setup controls are enabled, and whether it is of the large
// family (its impedance items may switch the output off).
struct ControlSource {
    bool progZo = false;
    bool frequencySpan = false;
    bool currentProtect = false;
    bool voltageProtect = false;
    bool masterSlave = false;
    bool largeFamily = false;
};

namespace ControlItemTable {

constexpr int kCount = 15;

// The 15 items with their names and headers, none available (no source).
QList<ControlItem> unbound();
// The items as a source offers them: kinds, choices and availability.
QList<ControlItem> forSource(const ControlSource& source);
// The index of the item named exactly so, -1 for none.
int find(const QList<ControlItem>& items, const QString& name);

// The pairs of a Control text, read up to the first empty name. Every pair
// is kept, known or not; a last name without its value gets "".
QList<std::pair<QString, QString>> pairs(const QString& text);
// The pairs joined back into a text.
QString join(const QList<std::pair<QString, QString>>& pairs);

// The value column of a Control step: the names of its available items.
QString ControlValueText(const QString& text, const QList<ControlItem>& items);

} // namespace ControlItemTable
