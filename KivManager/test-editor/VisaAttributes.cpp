/*
 * Describes the attributes of a VISA step in one table and reads and writes the step's
 * "Name,value" text by it. readPairs splits the text; VisaAttributeDefault looks up one attribute
 * in it and falls back to the table, and BuildVisaResource puts the resource string together from
 * such lookups. VisaNormalForm reads the text in a single pass and writes each table entry back
 * out. Attributes are addressed by their index in the table throughout.
 */
#include "VisaAttributes.h"

#include <QHash>
#include <optional>

#include "ReplyParsing.h"

namespace VisaAttributes {

const QList<VisaAttribute>& table()
{
    // An entry's position is its attribute number. shownFor, BuildVisaResource and the constants
    // in the header rely on these numbers, so an entry added or moved in the middle shifts them
    // all.
    static const QList<VisaAttribute> attributes = [] {
        const QStringList endProtocol{"None", "Break", "Last Bit", "Term Char"};
        // Matched by position with endProtocol: "Term Char" is sent as "2".
        const QStringList endValues{"0", "3", "1", "2"};
        QList<VisaAttribute> t{
            {"Interface", 4, {"GPIB", "GPIB-VXI", "RSIB", "SERIAL", "TCPIP", "USB", "VXI", "ALIAS"}, {}, "GPIB"},
            {"GPIB Board", 2, {}, {}, ""},
            {"Primary Address", 1, {}, {}, "1"},
            {"Secondary Address", 2, {}, {}, ""},
            {"Chassis", 2, {}, {}, ""},
            {"Logical Address", 1, {}, {}, "1"},
            {"Remote Host", 3, {}, {}, "192.168.1.10"},
            {"TCP Board", 2, {}, {}, "0"},
            {"Host Address", 3, {}, {}, "192.168.1.20"},
            {"LAN Device Name", 3, {}, {}, "inst0::897"},
            {"USB Board", 2, {}, {}, ""},
            {"Manufacturer ID", 3, {}, {}, "0x1A2B"},
            {"Model Code", 3, {}, {}, "0x0C01"},
            {"Serial Number", 3, {}, {}, "SN000123"},
            {"Interface Number", 3, {}, {}, ""},
            {"VXI Chassis", 2, {}, {}, ""},
            {"VXI Address", 1, {}, {}, "1"},
            {"Alias Name", 3, {}, {}, ""},
            {"Port Number", 2, {}, {}, "2"},
            {"Baud Rate", 4,
             {"300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400", "56000", "57600",
              "115200"},
             {}, "19200"},
            {"Data Bits", 4, {"5", "6", "7", "8"}, {"5", "6", "7", "8"}, "8"},
            {"Parity", 4, {"None", "Odd", "Even", "Mark", "Space"}, {"0", "1", "2", "3", "4"}, "None"},
            {"Stop Bits", 4, {"1", "1.5", "2"}, {"10", "15", "20"}, "2"},
            {"Flow Control", 4, {"None", "Xon Xoff", "Hardware (RTS/CTS)"}, {"0", "1", "2"}, "None"},
            {"End In Protocol", 4, endProtocol, endValues, "Term Char"},
            {"End Out Protocol", 4, endProtocol, endValues, "Term Char"},
            {"Xon Char", 1, {}, {}, "17"},
            {"Xoff Char", 1, {}, {}, "19"},
            {"Timeout (msec)", 1, {}, {}, "5000"},
            {"Termination Char", 2, {}, {}, "10"},
            {"Send END (Write)", 4, {"No", "Yes"}, {}, "Yes"},
            {"Suppress END (Read)", 4, {"No", "Yes"}, {}, "No"},
            {"Command", 3, {}, {}, ""},
            {"Response", 4, {"None", "Read"}, {}, "None"},
        };
        return t;
    }();
    return attributes;
}

bool shownFor(int k, const QString& iface)
{
    if (k == kInterface || k >= kFirstReadWrite)
        return true;
    struct Range {
        const char* name;
        int first, last;
    };
    // First and last attribute number, both included. An interface name that is not listed here
    // shows none of the resource rows except Interface itself.
    static const Range ranges[] = {{"GPIB", 1, 3},  {"GPIB-VXI", 4, 5}, {"RSIB", 6, 6},   {"SERIAL", 18, 27},
                                   {"TCPIP", 7, 9}, {"USB", 10, 14},   {"VXI", 15, 16}, {"ALIAS", 17, 17}};
    for (const Range& r : ranges)
        if (iface == QLatin1String(r.name))
            return k >= r.first && k <= r.last;
    return false;
}

} // namespace VisaAttributes

namespace {

// Hands each name and value pair of a parameter text to `take` in order,
// until it returns true.
template <class F>
void readPairs(const QString& text, F&& take)
{
    // Positions count from 1, and NextCommaField moves `pos` on past the field it returns.
    int pos = 1;
    while (pos <= text.size()) {
        const int was = pos;
        QString name = NextCommaField(text, pos);
        if (pos == was)
            break; // a text too long to read further
        QString value = NextCommaField(text, pos);
        if (take(std::move(name), std::move(value)))
            return;
    }
}

} // namespace

QString VisaAttributeDefault(int k, const QString& text)
{
    const auto& t = VisaAttributes::table();
    if (k < 0 || k >= t.size())
        return QString();
    std::optional<QString> found;
    readPairs(text, [&](const QString& name, QString value) {
        if (name != t[k].Name)
            return false;
        // TABs turn into commas only after the pairs are split, so a comma inside a value cannot
        // end the value early.
        found = value.replace(u'\t', u',');
        return true;
    });
    // The default stands in for a missing pair only. A pair that is there with an empty value
    // gives the empty text.
    return found.value_or(t[k].Default);
}

QString BuildVisaResource(const QString& text)
{
    auto val = [&text](int k) { return VisaAttributeDefault(k, text); };
    // The separator goes away together with an empty value: address 5 with neither board nor
    // secondary address gives "GPIB::5::INSTR".
    auto opt = [&val](const QString& before, int k) {
        const QString v = val(k);
        return v.isEmpty() ? QString() : before + v;
    };
    const QString i = val(0);
    const QString end = QStringLiteral("::INSTR");
    if (i == QLatin1String("GPIB"))
        return "GPIB" + val(1) + "::" + val(2) + opt("::", 3) + end;
    if (i == QLatin1String("GPIB-VXI"))
        return "GPIB-VXI" + val(4) + "::" + val(5) + end;
    if (i == QLatin1String("RSIB"))
        return "RSIB::" + val(6) + end;
    if (i == QLatin1String("SERIAL"))
        return "ASRL" + val(18) + end;
    if (i == QLatin1String("TCPIP"))
        return "TCPIP" + val(7) + "::" + val(8) + opt("::", 9) + end;
    if (i == QLatin1String("USB"))
        return "USB" + val(10) + "::" + val(11) + "::" + val(12) + "::" + val(13) + opt("::", 14) + end;
    if (i == QLatin1String("VXI"))
        return "VXI" + val(15) + "::" + val(16) + end;
    if (i == QLatin1String("ALIAS"))
        return val(17);
    return i + end;
}

QString VisaAttributeValue(int k, const QString& choice)
{
    const auto& t = VisaAttributes::table();
    if (k < 0 || k >= t.size())
        return QStringLiteral("???");
    const VisaAttribute& a = t[k];
    for (int j = 0; j < a.ChoiceValues.size() && j < a.Choices.size(); ++j)
        if (a.Choices[j] == choice)
            return a.ChoiceValues[j];
    return QStringLiteral("???");
}

QString VisaValueText(const QString& text)
{
    const QString r = BuildVisaResource(text);
    const QString c = VisaAttributeDefault(VisaAttributes::kCommand, text);
    return c.isEmpty() ? r : r + u' ' + c;
}

QString VisaNormalForm(const QString& text)
{
    // The text is read once: the first pair of each name counts, as for
    // VisaAttributeDefault.
    QHash<QString, QString> given;
    readPairs(text, [&given](QString name, QString value) {
        if (!given.contains(name))
            given.insert(std::move(name), std::move(value));
        return false;
    });
    QStringList parts;
    const auto& t = VisaAttributes::table();
    // Pairs whose name is not in the table are left out of the result.
    for (int k = 0; k < t.size(); ++k) {
        const auto it = given.constFind(t[k].Name);
        const QString value = it == given.cend() ? t[k].Default : QString(*it).replace(u'\t', u',');
        // Commas are turned into TABs here for defaults and given values alike, so the joined text
        // splits into the same pairs again.
        parts << t[k].Name + u',' + QString(value).replace(u',', u'\t');
    }
    return parts.join(u',');
}
