#pragma once

// The attributes of a VISA step: how the instrument is reached, how the
// session reads and writes, and the command. A step's text holds
// "Name,value" pairs joined by ","; a "," inside a value is stored as a TAB.
// Plain data, no widgets.

#include <QList>
#include <QString>
#include <QStringList>

struct VisaAttribute {
    QString Name;
    int Kind = 0;             // 1 whole number, 2 number or nothing, 3 free text, 4 one of Choices
    QStringList Choices;
    QStringList ChoiceValues; // what a run sends for each choice, where it differs
    QString Default;
};

namespace VisaAttributes {

constexpr int kCount = 34;
constexpr int kInterface = 0;
constexpr int kCommand = 32;
// Attributes 0..27 show in the resource grid, 28..33 in the read/write grid.
constexpr int kFirstReadWrite = 28;

const QList<VisaAttribute>& table();

// True when attribute k shows for interface `iface` (the Interface row and
// the read/write rows always show).
bool shownFor(int k, const QString& iface);

} // namespace VisaAttributes

// The value of attribute k in a step's text, or its default: the text is
// read as pairs and the attribute is the pair whose name is exactly its
// name (a name inside a value or inside a longer name does not count); TABs
// in the value become ",".
QString VisaAttributeDefault(int k, const QString& text);
// The resource string of a step ("GPIB0::5::2::INSTR", "TCPIP::host::inst0::INSTR", ...).
QString BuildVisaResource(const QString& text);
// What a run sends for a choice of attribute k; "???" for a choice it does not list.
QString VisaAttributeValue(int k, const QString& choice);
// The value column of a VISA step: the resource and, when there is one, the command.
QString VisaValueText(const QString& text);
// The text in normal form: all 34 pairs in table order, "," in values stored as TAB.
QString VisaNormalForm(const QString& text);
