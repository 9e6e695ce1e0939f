/*
 * Turns the Parameter text of a step into values and back. Text made of lines goes through
 * lines(), and each item line is then cut into comma fields; both walks share a position that
 * starts at 1 and is moved on by the called helper. The VISA and script functions search the whole
 * text for a name instead and read what follows it. None of the functions here keeps state between
 * calls, and input that cannot be read gives an empty or default value.
 */
#include "StepParameters.h"

#include "Durations.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "RichText.h"

#include <QTextDocument>

namespace StepParameters {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The lines of a text as NextLine gives them; a text too long for its
// positions ends where the reading stops.
QStringList lines(const QString& text)
{
    QStringList out;
    int pos = 1;
    while (pos <= text.size()) {
        const int was = pos;
        const QString line = NextLine(text, pos);
        // A call that leaves pos where it was would be repeated forever without this stop.
        if (pos == was)
            break;
        out << line;
    }
    return out;
}

} // namespace

// ---- User Input ------------------------------------------------------------

UserInputItem readUserInputItem(const QString& line)
{
    UserInputItem item;
    int pos = 1;
    // Each call moves pos to the next field, so these statements must keep the order in which
    // userInputItemLine writes the fields.
    item.prompt = NextCommaField(line, pos);
    item.type = NextCommaField(line, pos);
    item.initial = NextCommaField(line, pos);
    item.reportField = NextCommaField(line, pos);
    return item;
}

QString userInputItemLine(const UserInputItem& item)
{
    return item.prompt + u',' + item.type + u',' + item.initial + u',' + item.reportField;
}

int readType(const QString& type)
{
    const auto v = KivText::parseInvariant(KivText::trimBlanks(type));
    // The range is tested before the cast, so int() gets nothing but 0, 1 or 2. A value of 1.5
    // fails because its floor is 1, and NaN fails because it is unequal to itself.
    if (!v || *v != std::floor(*v) || *v < 0 || *v > 2)
        return -1;
    return int(*v);
}

UserInputItem newUserInputItem()
{
    return {QStringLiteral("Prompt..."), QStringLiteral("0"), QStringLiteral("VALUE"), QString()};
}

UserInputText readUserInput(const QString& parameter)
{
    UserInputText out;
    const QStringList all = lines(parameter);
    if (all.isEmpty())
        return out;
    out.preamble = all.first();
    for (qsizetype i = 1; i < all.size() && out.items.size() < kMaxUserInputItems; ++i) {
        if (all[i].isEmpty())
            break;
        out.items << readUserInputItem(all[i]);
    }
    return out;
}

QString writeUserInput(const UserInputText& text)
{
    QString out = text.preamble;
    // The line end goes in front of each item, so a text without items is the preamble alone. An
    // item with four empty fields still gives ",,,", which readUserInput does not take for the
    // empty line that ends the list.
    for (const UserInputItem& item : text.items)
        out += kCrLf + userInputItemLine(item);
    return out;
}

// ---- VISA ------------------------------------------------------------------

const std::array<const char*, 34> kVisaAttributeNames = {
    "Interface",         "GPIB Board",        "Primary Address",  "Secondary Address", "Chassis",
    "Logical Address",   "Remote Host",       "TCP Board",        "Host Address",      "LAN Device Name",
    "USB Board",         "Manufacturer ID",   "Model Code",       "Serial Number",     "Interface Number",
    "VXI Chassis",       "VXI Address",       "Alias Name",       "Port Number",       "Baud Rate",
    "Data Bits",         "Parity",            "Stop Bits",        "Flow Control",      "End In Protocol",
    "End Out Protocol",  "Xon Char",          "Xoff Char",        "Timeout (msec)",    "Termination Char",
    "Send END (Write)",  "Suppress END (Read)", "Command",        "Response",
};

QString writeVisaPairs(const QList<std::pair<QString, QString>>& pairs)
{
    QString out;
    for (const auto& [name, value] : pairs) {
        // After the first pair, out holds at least that pair's comma, so even an empty name and
        // value are followed by a separator.
        if (!out.isEmpty())
            out += u',';
        // The value is copied because replace() changes the string it is called on. "a,b" goes out
        // as a, TAB, b and stays one field.
        out += name + u',' + QString(value).replace(u',', u'\t');
    }
    return out;
}

VisaValue readVisaValue(const QString& parameter, const QString& name)
{
    VisaValue out;
    // An empty name would match at position 0 and return an unrelated field.
    if (name.isEmpty())
        return out;
    const qsizetype at = parameter.indexOf(name, 0, Qt::CaseSensitive);
    if (at < 0)
        return out;
    const qsizetype comma = parameter.indexOf(u',', at + name.size());
    // Set before the comma is checked: a name with no comma after it counts as found, with an
    // empty value.
    out.found = true;
    if (comma < 0)
        return out;
    // The field after the comma, read as NextCommaField reads it.
    const qsizetype end = parameter.indexOf(u',', comma + 1);
    // In "Baud Rate,9600,Parity,None" the name "Baud Rate" gives comma 9 and end 14, so 4
    // characters from position 10 are taken: "9600". A length of -1 takes the rest of the text
    // when no further comma follows.
    const QString field = parameter.mid(comma + 1, end < 0 ? -1 : end - comma - 1);
    out.value = ScrubControlChars(field).replace(u'\t', u',');
    return out;
}

// ---- Transient -------------------------------------------------------------

std::pair<double, double> readTimeLimit(const QString& parameter)
{
    // "5-10" is split into "5" and "10". For "-10" the left part is empty, so the minimum comes
    // out as -1.
    const qsizetype dash = parameter.indexOf(u'-');
    if (dash < 0)
        return {-1, ParseDuration(parameter)};
    return {ParseDuration(parameter.left(dash)), ParseDuration(parameter.mid(dash + 1))};
}

// ---- Script ----------------------------------------------------------------

QString scriptText(const QString& parameter)
{
    if (!parameter.trimmed().startsWith(QLatin1String("{\\rtf")))
        return parameter;
    QTextDocument doc;
    SetDocumentRtf(&doc, parameter);
    // Lines end with CR LF, as in every other text of a step.
    QString text = doc.toPlainText();
    // Both separators become a plain LF first, so that the one replacement below gives every kind
    // of break its CR LF.
    text.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
    return text.replace(u'\n', kCrLf);
}

QString assignedValue(const QString& script, const QString& name)
{
    if (name.isEmpty())
        return QString();
    const qsizetype p = script.indexOf(name, 0, Qt::CaseSensitive);
    if (p < 0)
        return QString();
    const qsizetype q = script.indexOf(u'=', p);
    if (q < 0)
        return QString();
    const QString rest = script.mid(q + 1).trimmed();
    // Characters from code 33 up belong to the value. With "kScriptTime = 30 sec" the trimmed rest
    // is "30 sec", the loop stops at the blank with end 2, and "30" is returned.
    qsizetype end = 0;
    while (end < rest.size() && rest[end].unicode() >= 33)
        ++end;
    return rest.left(end);
}

double scriptSeconds(const QString& script)
{
    return KivText::parseInvariant(assignedValue(script, QStringLiteral("kScriptTime"))).value_or(0);
}

} // namespace StepParameters
