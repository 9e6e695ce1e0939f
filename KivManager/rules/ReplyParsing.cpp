#include "ReplyParsing.h"

#include "KivError.h"
#include "NumberText.h"
#include "ProgramValues.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr int kMaxPosition = 32767;

QString replaceAll(const QString& text, const QString& from, const QString& to)
{
    if (from.isEmpty() || from == to)
        return text;
    QString out = text;
    out.replace(from, to, Qt::CaseSensitive);
    return out;
}

// The text with each control character but TAB made a space, without
// leading and trailing spaces. Text without control characters (nearly every
// reply) is copied once, trimmed.
QString scrub(QStringView text)
{
    qsizetype control = 0;
    while (control < text.size() && (text[control].unicode() >= 32 || text[control].unicode() == 9))
        ++control;
    if (control == text.size())
        return KivText::trimBlanks(text).toString();
    QString out = text.toString();
    for (qsizetype i = control; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        if (c < 32 && c != 9)
            out[i] = u' ';
    }
    return KivText::trimBlanks(out).toString();
}

// Where the field from `position` up to the next delimiter stands in `text`,
// as it is, and the position past the delimiter; nothing where the field
// cannot be taken (see NextCommaField).
struct FieldSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    int next = 0;
};

std::optional<FieldSpan> fieldSpan(const QString& text, int position, QChar delimiter)
{
    const qsizetype len = text.size();
    if (position < 1 || position > len + 1)
        return std::nullopt;
    const qsizetype d = text.indexOf(delimiter, position - 1);  // 0-based
    qsizetype fieldLen, newPos;
    if (d >= 0) {
        fieldLen = d - (position - 1);
        newPos = d + 2;  // 1-based position after the delimiter
    } else {
        fieldLen = len + 1 - position;
        newPos = len + 1;
    }
    if (newPos > kMaxPosition)
        return std::nullopt;
    return FieldSpan{position - 1, fieldLen, int(newPos)};
}

QString nextField(const QString& text, int& position, QChar delimiter)
{
    const std::optional<FieldSpan> span = fieldSpan(text, position, delimiter);
    if (!span)
        return QString();
    // An empty field is what ScrubControlChars makes of the empty text mid()
    // gives; any other is scrubbed where it stands.
    const QString field = span->length > 0 ? scrub(QStringView(text).mid(span->start, span->length))
                                           : ScrubControlChars(text.mid(span->start, span->length));
    position = span->next;
    return field;
}

// The field scrubbed as nextField gives it equals `name` in any letter
// case. A field without control characters is compared where it stands.
bool scrubbedEquals(QStringView field, const QString& name)
{
    for (const QChar c : field)
        if (c.unicode() < 32 && c.unicode() != 9)
            return scrub(field).compare(name, Qt::CaseInsensitive) == 0;
    return KivText::trimBlanks(field).compare(name, Qt::CaseInsensitive) == 0;
}

QString formatSingle(double value, const QString& pattern)
{
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        throw KivError(KivErr::BadData, QStringLiteral("FormatInvariant"),
                       QStringLiteral("The value %1 does not fit a single-precision number.")
                           .arg(KivText::doubleText(value)));
    const float single = float(value);
    QString text = KivText::formatInvariant(double(single), pattern);
    // A negative value writes its "-" also where it rounds to zero ("-0.00");
    // zero itself, also -0, has none. (The screen's patterns drop that sign.)
    if (single < 0 && !text.startsWith(u'-'))
        text.prepend(u'-');
    return text;
}

} // namespace

QString ToLocaleDecimal(const QString& text)
{
    return replaceAll(text, QStringLiteral("."), DecimalSeparator());
}

QString ToInvariantDecimal(const QString& text)
{
    return replaceAll(text, DecimalSeparator(), QStringLiteral("."));
}

QString FormatInvariant(double value, const QString& pattern)
{
    return formatSingle(value, pattern);
}

QString FormatInvariant(const QString& value, const QString& pattern)
{
    auto v = KivText::parseInvariant(value);
    if (!v)
        v = KivText::parseLocale(value, QLocale(), false);
    if (!v)
        throw KivError(KivErr::BadData, QStringLiteral("FormatInvariant"),
                       QStringLiteral("\"%1\" is not a number.").arg(value));
    return formatSingle(*v, pattern);
}

QString FlattenWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\r' || c == u'\t')
            out += u' ';
        else if (c != u'\n')
            out += c;
    }
    return out;
}

QString ScrubControlChars(const QString& text)
{
    if (text.isEmpty()) {
        QString out = text;
        return KivText::trimBlanks(out).toString();
    }
    // Nothing to change: the same text, shared.
    qsizetype control = 0;
    while (control < text.size() && (text[control].unicode() >= 32 || text[control].unicode() == 9))
        ++control;
    if (control == text.size() && text.front() != u' ' && text.back() != u' ')
        return text;
    return scrub(text);
}

QString NextCommaField(const QString& text, int& position)
{
    return nextField(text, position, u',');
}

QString NextSemicolonField(const QString& text, int& position)
{
    return nextField(text, position, u';');
}

QString NextTabField(const QString& text, int& position)
{
    return nextField(text, position, u'\t');
}

QString NextLine(const QString& text, int& position)
{
    const qsizetype len = text.size();
    if (position < 1 || position > len + 1)
        return QString();
    const qsizetype d = text.indexOf(u'\r', position - 1);
    qsizetype lineLen, newPos;
    if (d >= 0) {
        lineLen = d - (position - 1);
        newPos = d + 2;
        if (newPos <= len && text[newPos - 1] == u'\n')
            ++newPos;
    } else {
        lineLen = len + 1 - position;
        newPos = len + 1;
    }
    if (newPos > kMaxPosition)
        return QString();
    const QString line = text.mid(position - 1, lineLen);
    position = int(newPos);
    return line;
}

void GetListValue(const QString& list, const QString& name, QString& value)
{
    value.clear();
    const qsizetype found = list.indexOf(name, 0, Qt::CaseInsensitive);
    if (found < 0 || found >= kMaxPosition)
        return;
    int pos = int(found) + 1;
    if (NextCommaField(list, pos).isEmpty())
        return;
    const QString v = NextCommaField(list, pos);
    if (!v.isEmpty())
        value = v;
}

QString GetListValueExact(const QString& list, const QString& name)
{
    return FindListValueExact(list, ScrubControlChars(name)).value_or(QString());
}

std::optional<QString> FindListValueExact(const QString& list, const QString& name)
{
    // Only the value of the key that matches is made; the other fields are
    // passed over where they stand.
    int pos = 1;
    while (pos <= list.size()) {
        const int before = pos;
        const std::optional<FieldSpan> key = fieldSpan(list, pos, u',');
        if (key)
            pos = key->next;
        const QStringView keyText = key ? QStringView(list).mid(key->start, key->length) : QStringView();
        if (scrubbedEquals(keyText, name))
            return NextCommaField(list, pos);
        if (const std::optional<FieldSpan> value = fieldSpan(list, pos, u','))
            pos = value->next;
        if (pos == before)
            break;
    }
    return std::nullopt;
}
