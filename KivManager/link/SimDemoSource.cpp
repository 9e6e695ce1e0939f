/*
 * Builds the tables of a simulation store from a line-oriented text. build() makes one pass, and a
 * section line closes the section before it and names the next table. The first data line of a
 * section settles its layout: bars give a table with a heading line and many rows, "field = value"
 * lines a single row. The Waveforms section is only collected while it is read, and its tables are
 * computed by waveform() once it ends. Bad input stops the build with a KivError, and tables made
 * up to then stay in the store.
 */
#include "SimDemoSource.h"

#include "KivError.h"
#include "NumberText.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <numbers>

namespace SimDemoSource {
namespace {

// Lines are counted from 1. Being noreturn, it lets callers use the checked value right after the
// test. waveform() knows no line and throws its own KivError instead.
[[noreturn]] void fail(int line, const QString& what)
{
    throw KivError(KivErr::BadData, QStringLiteral("Demo Simulation File"),
                   QStringLiteral("Line %1: %2").arg(line).arg(what));
}

// Blanks outside the quotes go, blanks inside stay. Just one pair is removed, and a lone quote is
// kept as text.
QString unquote(QString v)
{
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        return v.mid(1, v.size() - 2);
    return v;
}

// "Name {Type}" -> field
SimField parseField(const QString& text, int line)
{
    // For "SEG {Integer16}" the brace is at 4 and the size 15, so the type is the 9 characters
    // from 5 and the name is "SEG". Without braces the field keeps SimField's default type.
    QString t = text.trimmed();
    SimField f;
    const qsizetype brace = t.indexOf(u'{');
    if (brace >= 0) {
        if (!t.endsWith(u'}'))
            fail(line, QStringLiteral("Bad field type in \"%1\".").arg(t));
        const QString type = t.mid(brace + 1, t.size() - brace - 2).trimmed();
        t = t.left(brace).trimmed();
        static const QList<QPair<QString, SimFieldType>> types = {
            {"Text", SimFieldType::Text},     {"Integer16", SimFieldType::Integer16},
            {"Long", SimFieldType::Long},     {"Single", SimFieldType::Single},
            {"Double", SimFieldType::Double}, {"Date", SimFieldType::Date},
            {"Boolean", SimFieldType::Boolean}};
        bool found = false;
        // The match is exact, including case.
        for (const auto& [name, ft] : types)
            if (name == type) {
                f.type = ft;
                found = true;
            }
        if (!found)
            fail(line, QStringLiteral("Unknown field type \"%1\".").arg(type));
    }
    if (t.isEmpty())
        fail(line, QStringLiteral("A field without a name."));
    f.name = t;
    return f;
}

// Dates are parsed here as ISO text, so an empty date cell is an error. Other types pass on as
// text, and setValue() converts or refuses them.
QVariant cellValue(const SimField& f, const QString& text, int line)
{
    if (f.type == SimFieldType::Date) {
        const QDateTime d = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!d.isValid())
            fail(line, QStringLiteral("Bad date \"%1\".").arg(text));
        return d;
    }
    return text;
}

QStringList splitCells(const QString& line)
{
    // One bar is taken off each end, so the outer bars make no cells, while empty cells between
    // bars still count. The split comes before the quotes are removed: a quoted cell cannot hold a
    // bar.
    QString t = line.trimmed();
    if (t.startsWith(u'|'))
        t.remove(0, 1);
    if (t.endsWith(u'|'))
        t.chop(1);
    QStringList cells = t.split(u'|');
    for (QString& c : cells)
        c = unquote(c);
    return cells;
}

} // namespace

float quantizeSample(double percent)
{
    return SimNum::quantizeSample(percent);
}

// One period in 1024 samples, in percent of full scale. The name is matched without regard to
// case, and parameters follow it directly in the same text.
QVector<float> waveform(const QString& shapeText)
{
    const QString shape = shapeText.trimmed().toLower();
    QVector<double> v(1024, 0.0);
    const double pi = std::numbers::pi;
    // Divided by 1024, not 1023: sample 1024 would be the first of the next period.
    auto angle = [&](int i) { return 2.0 * pi * i / 1024.0; };
    if (shape == u"sine") {
        for (int i = 0; i < 1024; ++i)
            v[i] = 100.0 * std::sin(angle(i));
    } else if (shape == u"square") {
        for (int i = 0; i < 1024; ++i)
            v[i] = i < 512 ? 100.0 : -100.0;
    } else if (shape == u"triangle") {
        for (int i = 0; i < 1024; ++i) {
            const double x = i / 1024.0;
            // Starts at 0, reaches 100 at sample 256, crosses 0 at 512 and reaches -100 at 768, in
            // phase with the sine.
            v[i] = x < 0.25 ? 400.0 * x : x < 0.75 ? 200.0 - 400.0 * x : 400.0 * x - 400.0;
        }
    } else if (shape == u"sawtooth") {
        // Here 1023 is the divisor, so that the last sample is exactly 100.
        for (int i = 0; i < 1024; ++i)
            v[i] = -100.0 + 200.0 * i / 1023.0;
    } else if (shape.startsWith(u"clipped")) {
        auto level = KivText::parseInvariant(QStringView(shape).mid(7));
        if (!level || *level <= 0 || *level > 100)
            throw KivError(KivErr::BadData, QStringLiteral("Demo Simulation File"),
                           QStringLiteral("Bad waveform \"%1\".").arg(shapeText));
        // The sine is cut at the level and stretched back to full scale. With level 50, sample 128
        // is 70.7, cut to 50 and stored as 100. A level of 100 leaves a plain sine; zero is
        // refused above because it divides here.
        for (int i = 0; i < 1024; ++i)
            v[i] = std::clamp(100.0 * std::sin(angle(i)), -*level, *level) * 100.0 / *level;
    } else if (shape.startsWith(u"harmonics")) {
        const QStringList parts = shape.mid(9).split(u',', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            throw KivError(KivErr::BadData, QStringLiteral("Demo Simulation File"),
                           QStringLiteral("Bad waveform \"%1\".").arg(shapeText));
        // Each part is order:amplitude or order:amplitude:degrees, the phase being 0 when left
        // out.
        for (const QString& p : parts) {
            const QStringList hp = p.trimmed().split(u':');
            auto h = hp.size() >= 2 ? KivText::parseInvariant(hp[0]) : std::nullopt;
            auto a = hp.size() >= 2 ? KivText::parseInvariant(hp[1]) : std::nullopt;
            auto ph = hp.size() >= 3 ? KivText::parseInvariant(hp[2]) : std::optional<double>(0.0);
            if (!h || !a || !ph || *h < 1)
                throw KivError(KivErr::BadData, QStringLiteral("Demo Simulation File"),
                               QStringLiteral("Bad waveform \"%1\".").arg(shapeText));
            for (int i = 0; i < 1024; ++i)
                v[i] += *a * std::sin(*h * angle(i) + *ph * pi / 180.0);
        }
        double peak = 0;
        for (double x : v)
            peak = std::max(peak, std::fabs(x));
        // Only sums beyond full scale are reduced, all samples by one factor so the shape stays.
        // "1:100,3:-50" peaks at 150, so its fundamental ends at 66.7. Smaller sums keep their
        // amplitudes as given.
        if (peak > 100.0)
            for (double& x : v)
                x *= 100.0 / peak;
    } else {
        throw KivError(KivErr::BadData, QStringLiteral("Demo Simulation File"),
                       QStringLiteral("Unknown waveform \"%1\".").arg(shapeText));
    }
    QVector<float> out(1024);
    for (int i = 0; i < 1024; ++i)
        out[i] = quantizeSample(v[i]);
    return out;
}

void build(const QString& text, SimStore& store)
{
    const QStringList lines = text.split(u'\n');
    QString section;
    int sectionLine = 0;
    SimTable* table = nullptr;      // the table being filled
    bool pipeTable = false;
    int waveformCount = -1;
    QString defaultShape;
    QMap<int, QString> shapes;

    // Runs after the whole section is read, so "count", "default" and the numbered lines may come
    // in any order. Errors name the section's line.
    auto finishWaveforms = [&]() {
        if (waveformCount < 0)
            fail(sectionLine, QStringLiteral("[Waveforms] needs \"count\"."));
        for (int n = 1; n <= waveformCount; ++n) {
            // A numbered line with an empty value still replaces the default, and then fails
            // below. Numbers above the count are never looked up.
            const QString shape = shapes.value(n, defaultShape);
            if (shape.isEmpty())
                fail(sectionLine, QStringLiteral("No shape for waveform %1.").arg(n));
            SimTable& t = store.createTable(QStringLiteral("Waveform%1").arg(n), {{"Value", SimFieldType::Single}});
            for (float s : waveform(shape))
                t.setValue(t.addRow(), 0, s);
        }
    };

    // One step past the last line a made-up "[]" closes the last section, so a text ending in
    // Waveforms still gets its tables.
    for (int i = 0; i <= lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString raw = i < lines.size() ? lines[i] : QStringLiteral("[]");
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Must come before section and sectionLine are overwritten, as finishWaveforms()
            // reports the old line.
            if (section == u"Waveforms")
                finishWaveforms();
            if (!line.endsWith(u']'))
                fail(lineNo, QStringLiteral("Bad section line."));
            section = line.mid(1, line.size() - 2).trimmed();
            sectionLine = lineNo;
            table = nullptr;
            pipeTable = false;
            // Leaves before the name check, which would refuse the made-up line; a real "[]" in
            // the text does fail there.
            if (i == lines.size())
                break;
            if (section.isEmpty())
                fail(lineNo, QStringLiteral("A section without a name."));
            continue;
        }
        if (section.isEmpty())
            fail(lineNo, QStringLiteral("Text before the first section."));

        if (section == u"Waveforms") {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                fail(lineNo, QStringLiteral("Expected \"number = shape\"."));
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1).trimmed();
            bool ok = false;
            if (key == u"count") {
                waveformCount = key.isEmpty() ? -1 : value.toInt(&ok);
                if (!ok || waveformCount < 0 || waveformCount > 1000)
                    fail(lineNo, QStringLiteral("Bad waveform count."));
            } else if (key == u"default") {
                defaultShape = value;
            } else {
                const int n = key.toInt(&ok);
                if (!ok || n < 1)
                    fail(lineNo, QStringLiteral("Bad waveform number \"%1\".").arg(key));
                shapes[n] = value;
            }
            continue;
        }

        if (line.startsWith(u'|')) {
            // The first bar line of a section holds the field names and makes the table; later
            // ones are rows.
            if (!table) {
                QVector<SimField> fields;
                for (const QString& c : splitCells(line))
                    fields.append(parseField(c, lineNo));
                try {
                    table = &store.createTable(section, fields);
                } catch (const SimFailure& f) {
                    fail(lineNo, f.text());
                }
                pipeTable = true;
                continue;
            }
            if (!pipeTable)
                fail(lineNo, QStringLiteral("A row line in a table of fields."));
            const QStringList cells = splitCells(line);
            if (cells.size() != table->fieldCount())
                fail(lineNo, QStringLiteral("%1 cells for %2 fields.").arg(cells.size()).arg(table->fieldCount()));
            const int r = table->addRow();
            for (int c = 0; c < cells.size(); ++c) {
                try {
                    table->setValue(r, c, cellValue(table->fields()[c], cells[c], lineNo));
                } catch (const SimFailure& f) {
                    fail(lineNo, f.text());
                }
            }
            continue;
        }

        // "field = value" of a one-row table.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || pipeTable)
            fail(lineNo, QStringLiteral("Expected \"field = value\"."));
        const SimField field = parseField(line.left(eq), lineNo);
        // Cut at the first equals sign, so the value may contain more of them: "A = b=c" gives
        // "b=c".
        const QString value = unquote(raw.mid(raw.indexOf(u'=') + 1));
        try {
            if (!table) {
                table = &store.createTable(section, {});
                table->addRow();
            }
            // The row exists before its fields: each line adds a field at the end and fills it in
            // row 0.
            table->addField(field);
            table->setValue(0, table->fieldCount() - 1, cellValue(field, value, lineNo));
        } catch (const SimFailure& f) {
            fail(lineNo, f.text());
        }
    }
}

} // namespace SimDemoSource
