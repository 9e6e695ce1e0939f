/*
 * Turns the six-line Meter text into values and back: the type, the title with the item names,
 * three phase lines and a settings line. ParseMeterParameter is the strict reader, throwing when a
 * required number is unreadable, while MeterTable::fromText is the lenient one, replacing bad
 * fields with defaults so that there is always a table to edit. The editing methods keep the item
 * names and each phase's cells in step by index, and toText writes the table out again. The entry
 * functions check typed values and bring them into stored form, and fromText reuses some of them.
 */
#include "MeterParameter.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "StepEntry.h"
#include "Timing.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace MeterParameter {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A number as the user or a file writes it: with "." or, failing that, with
// the locale's decimal sign (no group signs).
std::optional<double> number(const QString& text)
{
    // The "." form is tried first, so text that reads as a number that way gives the same value
    // under any locale.
    const QStringView t = KivText::trimBlanks(text);
    if (auto v = KivText::parseInvariant(t))
        return v;
    return KivText::parseLocale(t, QLocale(), false);
}

// Because this never returns, callers may use the converted value right after their failure check.
[[noreturn]] void conversionFailure(const QString& what, const QString& text)
{
    throw KivError(KivErr::BadData, QStringLiteral("ParseMeterParameter"),
                   QStringLiteral("The meter %1 \"%2\" is not a number.").arg(what, text));
}

// Gives the fallback both for text that is no number and for a number that toInt16 refuses.
int integerOr(const QString& text, int fallback)
{
    const auto v = number(text);
    if (!v)
        return fallback;
    const auto i = KivText::toInt16(*v);
    return i ? int(*i) : fallback;
}

// The six lines of a text; missing lines are empty.
std::array<QString, 6> sixLines(const QString& text)
{
    std::array<QString, 6> lines;
    int pos = 1;
    for (QString& line : lines)
        line = NextLine(text, pos);
    // Text after the sixth line is not read, so it is lost once a table is written back.
    return lines;
}

} // namespace

const QStringList& TypeNames()
{
    static const QStringList names{QStringLiteral("V, I, F, Power"), QStringLiteral("Volt Harm %"),
                                   QStringLiteral("Amp Harm %"),     QStringLiteral("Volt Harm ABS"),
                                   QStringLiteral("Amp Harm ABS"),   QStringLiteral("Waveform")};
    return names;
}

// The limits preset in MeterPresets picks its two items by position, 0 and 2, so a change of order
// here changes that preset.
const QStringList& MeterItems()
{
    static const QStringList items{QStringLiteral("Vrms"), QStringLiteral("Vrms(L-L)"), QStringLiteral("Irms"),
                                   QStringLiteral("Ipeak"), QStringLiteral("Icrest"), QStringLiteral("KW"),
                                   QStringLiteral("KVA"), QStringLiteral("PF"), QStringLiteral("Freq"),
                                   QStringLiteral("Degrees")};
    return items;
}

// The magnitudes start at n = 3 and the phases at n = 54: 3 gives "MAG 1", 53 gives "MAG 51" and
// 54 gives "PHASE 1". There is no upper check.
QString HarmonicItemName(int n)
{
    switch (n) {
    case 0:
        return QStringLiteral("THD");
    case 1:
        return QStringLiteral("OHD");
    case 2:
        return QStringLiteral("EHD");
    default:
        break;
    }
    if (n <= 53)
        return QStringLiteral("MAG %1").arg(n - 2);
    return QStringLiteral("PHASE %1").arg(n - 53);
}

// The entries stand in the order of layoutOf's results. Each begins with an empty type line, so
// the type has to be put in separately.
const QStringList& MeterPresets()
{
    static const QStringList presets{
        QStringList{QString(), QStringLiteral("Phase,%1,%2").arg(MeterItems().at(0), MeterItems().at(2)),
                    QStringLiteral("A,1,,,1,,"), QStringLiteral("B,1,,,1,,"), QStringLiteral("C,1,,,1,,"),
                    QStringLiteral("1,1,0,3")}
            .join(kCrLf),
        QStringList{QString(), QStringLiteral("Phase,THD,MAG 3,MAG 5"), QStringLiteral("A,1,,,1,,,1,,,1,,"),
                    QStringLiteral("B,1,,,1,,,1,,,1,,"), QStringLiteral("C,1,,,1,,,1,,,1,,"),
                    QStringLiteral("1,10,0,3")}
            .join(kCrLf),
        QStringList{QString(), QStringLiteral("Phase,Volts,Amps"), QStringLiteral("A,1,1"), QStringLiteral("B,1,1"),
                    QStringLiteral("C,1,1"), QStringLiteral("0,3")}
            .join(kCrLf)};
    return presets;
}

// Gives the index into MeterPresets: 2 for the waveform, 1 for types 1 to 4, and 0 for everything
// else, including unknown types.
int layoutOf(int type)
{
    if (type == kWaveformType)
        return 2;
    return type >= 1 && type <= 4 ? 1 : 0;
}

QString presetFor(int type)
{
    return MeterPresets().at(layoutOf(type));
}

// Throws a KivError when the type, sample count, outside action or form is not a usable number. An
// unreadable interval counts as 0 instead, and an empty form as 3.
Sampling ParseMeterParameter(const QString& parameter)
{
    const auto lines = sixLines(parameter);
    Sampling s;
    const auto toInt = [](const QString& text, const QString& what) {
        const auto v = number(text);
        const auto i = v ? KivText::toInt16(*v) : std::nullopt;
        if (!i)
            conversionFailure(what, text);
        return int(*i);
    };
    s.type = toInt(ScrubControlChars(lines[0]), QStringLiteral("type"));
    int pos = 1;
    const QString& line6 = lines[5];
    if (s.type != kWaveformType) {
        const QString samples = NextCommaField(line6, pos);
        const auto n = number(samples);
        const auto count = n ? KivText::toInt32(*n) : std::nullopt;
        if (!count)
            conversionFailure(QStringLiteral("sample count"), samples);
        s.samples = *count;
        s.interval = float(number(NextCommaField(line6, pos)).value_or(0));
        s.action = toInt(NextCommaField(line6, pos), QStringLiteral("outside action"));
        QString form = NextCommaField(line6, pos);
        s.form = toInt(form.isEmpty() ? QStringLiteral("3") : form, QStringLiteral("form"));
        // The time runs between samples, so there is one interval fewer than samples: 5 samples at
        // 2 seconds give 8, and a single sample gives 0.
        s.seconds = float((double(s.samples) - 1) * double(s.interval));
    } else {
        (void)NextCommaField(line6, pos);
        // The waveform's settings line holds only two fields. The first is skipped, and samples,
        // interval, action and seconds keep the defaults of Sampling.
        QString form = NextCommaField(line6, pos);
        s.form = toInt(form.isEmpty() ? QStringLiteral("3") : form, QStringLiteral("form"));
    }
    return s;
}

// Gives a short summary. In the limits layout it is the item names as written, without the title;
// for a waveform it is the checked signals, all volts before all amps. Rows "A,1,1", "B,1,0" and
// "C,1,1" give "Va, Vb, Vc, Ia, Ic". An unreadable type gives an empty string.
QString FillMeterValue(const QString& parameter)
{
    int pos = 1;
    const auto type = number(ScrubControlChars(NextLine(parameter, pos)));
    if (!type)
        return QString();
    const QString line2 = NextLine(parameter, pos);
    if (*type != kWaveformType) {
        const qsizetype comma = line2.indexOf(u',');
        return comma < 0 ? QString() : line2.mid(comma + 1);
    }
    // Remembers where the phase lines start, since the amps pass reads the same lines again.
    const int p3 = pos;
    QString t;
    const std::pair<QChar, int> passes[] = {{u'V', 2}, {u'I', 3}};
    for (const auto& pass : passes) {
        const QChar letter = pass.first;
        const int flagField = pass.second;
        pos = p3;
        for (int n = 0; n < 3; ++n) {
            const QString line = NextLine(parameter, pos);
            int f = 1;
            const QString label = NextCommaField(line, f).toLower();
            QString flag;
            for (int k = 2; k <= flagField; ++k)
                flag = NextCommaField(line, f);
            if (number(flag) == 1.0) {
                if (!t.isEmpty())
                    t += QStringLiteral(", ");
                t += letter + label;
            }
            // These labels end the pass after their own row, whose flag has already been counted,
            // so later rows do not appear in the summary.
            if (label == QLatin1String("ab") || label == QLatin1String("1"))
                break;
        }
    }
    return t;
}

// An empty entry is valid and means no limit, whereas nullopt means the entry is refused. An
// operator is required, so a bare "5" is refused, while "=<5" is stored as "<= 5.000".
std::optional<QString> limitEntry(const QString& typed)
{
    const QString e = KivText::trimBlanks(typed).toString();
    if (e.isEmpty())
        return QString();
    qsizetype split = 0;
    while (split < e.size()) {
        const QChar c = e[split];
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-')
            break;
        ++split;
    }
    // The operator is everything before the first digit, point or sign. Dropping its spaces lets
    // "< =" pass as "<=".
    const QString op = e.left(split).remove(u' ');
    const QString digits = KivText::trimBlanks(QStringView(e).mid(split)).toString();
    // Accepted forms and the forms stored, searched from the last row.
    static const std::pair<const char*, const char*> operators[] = {
        {"=", "="},   {"<", "<"},   {">", ">"},   {"=<", "<="}, {"<=", "<="},
        {"=>", ">="}, {">=", ">="}, {"<>", "<>"}, {"><", "<>"}, {"!=", "!="}};
    const char* stored = nullptr;
    for (int i = int(std::size(operators)) - 1; i >= 0 && !stored; --i)
        if (op == QLatin1String(operators[i].first))
            stored = operators[i].second;
    const auto v = number(digits);
    if (!stored || !v || !std::isfinite(*v))
        return std::nullopt;
    return QString::fromLatin1(stored) + u' ' + KivText::formatInvariant(*v, u"0.000");
}

std::optional<qint32> samplesEntry(const QString& typed)
{
    const auto v = number(typed);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    // The fraction is cut before the range check, so 2.9 gives 2 but 0.9 becomes 0 and is refused.
    const double whole = std::floor(*v);
    if (whole < 1 || whole > 65535)
        return std::nullopt;
    return qint32(whole);
}

// Never refuses: text that is not a finite number becomes zero. The stored form uses "." as its
// decimal sign, because a comma would split the field in the settings line.
QString intervalEntry(const QString& typed)
{
    const auto v = number(typed);
    return KivText::formatInvariant(v && std::isfinite(*v) ? *v : 0.0, u"0.0#");
}

QString limitErrorTitle()
{
    return QStringLiteral("Limit Entry Error");
}

QString limitErrorText()
{
    return StepEntry::limitEntryMessage();
}

QString samplesErrorTitle()
{
    return QStringLiteral("Entry Error");
}

QString samplesErrorText()
{
    return StepEntry::samplesMessage();
}

// ---------------------------------------------------------------- the table

MeterTable MeterTable::fromText(const QString& text)
{
    const auto lines = sixLines(text);
    MeterTable t;
    const int type = integerOr(ScrubControlChars(lines[0]), 0);
    // The type is settled first because it decides how all the following lines are read. One out
    // of range becomes 0.
    t.type = type >= 0 && type <= kWaveformType ? type : 0;

    int pos = 1;
    const QString title = NextCommaField(lines[1], pos);
    if (!title.isEmpty())
        t.title = title;
    if (t.waveform()) {
        t.items = {QStringLiteral("Volts"), QStringLiteral("Amps")};
        for (QString& name : t.items) {
            const QString read = NextCommaField(lines[1], pos);
            if (!read.isEmpty())
                name = read;
        }
    } else {
        // The first empty name ends the list, even if more names follow it.
        while (t.items.size() < kMaxItems) {
            const QString name = NextCommaField(lines[1], pos);
            if (name.isEmpty())
                break;
            t.items << name;
        }
    }

    for (int p = 0; p < 3; ++p) {
        const QString& line = lines[2 + p];
        int f = 1;
        (void)NextCommaField(line, f); // the label: written anew from the form
        QList<Cell>& cells = t.phases[p];
        // Every phase gets exactly one cell per item. Missing fields give an unchecked cell
        // without limits, and an unreadable limit becomes empty.
        for (qsizetype k = 0; k < t.items.size(); ++k) {
            Cell c;
            c.flag = integerOr(NextCommaField(line, f), 0);
            if (!t.waveform()) {
                c.low = limitEntry(NextCommaField(line, f)).value_or(QString());
                c.high = limitEntry(NextCommaField(line, f)).value_or(QString());
            }
            cells << c;
        }
        // Counts the label plus one field per item for a waveform, or three (flag, low, high) for
        // limits. With three items that is 10, so in a line of 13 fields the last three go to
        // rest, and toText appends them again.
        const qsizetype used = 1 + t.items.size() * (t.waveform() ? 1 : 3);
        const QStringList raw = line.split(u',');
        if (raw.size() > used)
            t.rest[p] = raw.mid(used);
    }

    pos = 1;
    const QString& line6 = lines[5];
    if (!t.waveform()) {
        const auto samples = number(NextCommaField(line6, pos));
        // Clamping comes before the cast, so a huge number cannot overflow the integer.
        t.samples = QString::number(
            samples && std::isfinite(*samples) ? qint32(std::clamp(std::floor(*samples), 1.0, 65535.0)) : 1);
        const QString interval = NextCommaField(line6, pos);
        // A readable interval keeps its original spelling, so loading and saving does not reformat
        // it.
        t.interval = number(interval) ? interval : intervalEntry(interval);
    }
    // Both layouts end with action and form. The limits branch has already moved pos past samples
    // and interval, so the same reads serve both.
    const int action = integerOr(NextCommaField(line6, pos), 0);
    t.action = action == 1 ? 1 : 0;
    const int form = integerOr(NextCommaField(line6, pos), 3);
    t.form = form >= 1 && form <= 3 ? form : 3;
    return t;
}

QString MeterTable::phaseLabel(int p) const
{
    // Only here does the action affect the labels, which is why they are rebuilt from the settings
    // and not kept from the text.
    if (waveform() && form == 3 && action == 1) {
        static const char* pairs[] = {"A-B", "B-C", "C-A"};
        return QLatin1String(pairs[p]);
    }
    return PhaseLabel(form, p);
}

QString MeterTable::toText() const
{
    QStringList lines;
    lines << QString::number(type);
    lines << QStringList(QStringList{title} + items).join(u',');
    for (int p = 0; p < 3; ++p) {
        QString line = phaseLabel(p);
        for (const Cell& c : phases[p]) {
            line += u',' + QString::number(c.flag);
            if (!waveform())
                line += u',' + c.low + u',' + c.high;
        }
        if (!rest[p].isEmpty())
            line += u',' + rest[p].join(u',');
        lines << line;
    }
    // The field order must match what fromText and ParseMeterParameter read: action and form for a
    // waveform, with samples and interval before them for limits.
    if (waveform())
        lines << QStringLiteral("%1,%2").arg(action).arg(form);
    else
        lines << QStringLiteral("%1,%2,%3,%4").arg(samples, interval).arg(action).arg(form);
    return lines.join(kCrLf);
}

double MeterTable::seconds() const
{
    if (waveform())
        return 0;
    return (number(samples).value_or(0) - 1) * number(interval).value_or(0);
}

// An after of -1 inserts at the front and one past the end appends. The new item starts checked
// and without limits on each phase. Neither kMaxItems nor a repeated name is checked here.
void MeterTable::addItem(const QString& name, int after)
{
    const qsizetype at = std::clamp<qsizetype>(after + 1, 0, items.size());
    items.insert(at, name);
    for (QList<Cell>& cells : phases)
        cells.insert(std::min(at, cells.size()), Cell{1, {}, {}});
}

void MeterTable::deleteItem(int k)
{
    if (k < 0 || k >= items.size())
        return;
    items.removeAt(k);
    for (QList<Cell>& cells : phases)
        if (k < cells.size())
            cells.removeAt(k);
}

void MeterTable::moveItem(int k, int to)
{
    const int n = int(items.size());
    if (k < 0 || k >= n || to < 0 || to >= n || k == to)
        return;
    // Names and cells are matched only by index, so both lists must make the same move.
    items.move(k, to);
    for (QList<Cell>& cells : phases)
        if (k < cells.size() && to < cells.size())
            cells.move(k, to);
}

void MeterTable::toggle(int p, int k)
{
    if (p < 0 || p > 2 || k < 0 || k >= phases[p].size())
        return;
    int& flag = phases[p][k].flag;
    // Any flag other than 1 counts as unchecked and becomes 1.
    flag = flag == 1 ? 0 : 1;
}

bool MeterTable::hasItem(const QString& name) const
{
    return items.contains(name);
}

// Turns a header drag from grid column col to pos into item indexes, or nullopt if the item would
// stay put. Item k owns columns 2k+1 (check) and 2k+2 (limit), column 0 being the phases. With
// three items, dragging column 1 to 4 gives {0, 1}, since 4 becomes 3 and (3-1)/2 is 1.
std::optional<std::pair<int, int>> dragMove(int col, int pos, int items)
{
    if (items <= 0 || col < 1 || col > 2 * items || pos == col)
        return std::nullopt;
    if (col < pos) {
        if (pos % 2 == 0)
            --pos;
    } else if (col % 2 == 1) {
        if (pos % 2 == 0)
            --pos;
    } else if (pos % 2 == 1) {
        ++pos;
    }
    // A drop on the phase column or past the last item counts as the first or last item: with
    // three items, 5 dropped on 0 gives {2, 0}.
    pos = std::clamp(pos, 1, 2 * items);
    const int k = (col - 1) / 2;
    const int to = (pos - 1) / 2;
    if (k == to)
        return std::nullopt;
    return std::pair{k, to};
}

} // namespace MeterParameter
