/*
 * Writes meter grids and graphs as comma-separated Latin-1 text and reads them back. Both kinds
 * start with a fixed header line, a line naming source, type and time, and an empty line; the
 * reader finds the rest by line position, so writer and reader must change together. The first two
 * lines travel as one tag, which the readers return in the form the writers take. Any content that
 * does not fit ends in a KivError.
 */
#include "MeterDataFile.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <QDir>
#include <QFileInfo>

namespace MeterData {

namespace {

// The writers put out the tag as given, so a file can be read back only when its tag begins with
// this line.
const QString kHeader = QStringLiteral("Source,Type,Date/Time");

[[noreturn]] void wrongFormat()
{
    throw KivError(KivErr::BadData, QStringLiteral("ImportGrid"), QStringLiteral("Wrong file format"));
}

// For files whose header is right but whose content is not. As it does not return, number() can
// use its value after the check.
[[noreturn]] void broken(const QString& what)
{
    throw KivError(KivErr::BadData, QStringLiteral("ImportMeterData"), what);
}

// The lines of a file, without their CR LF (a last line without one
// counts; nothing after the last CR LF is no line).
QStringList linesOf(const QByteArray& text)
{
    QString s = QString::fromLatin1(text);
    QStringList lines = s.split(QStringLiteral("\n"));
    // Only the one empty piece after the final line feed goes; blank lines before it stay, as
    // lines are found by position. An empty file gives no lines and fails in header().
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

// The fields of a line, each cleaned of control characters and trimmed.
QStringList fieldsOf(const QString& line)
{
    // Even an empty line yields one empty field, so the callers can read field 0 unchecked. Quotes
    // have no meaning here, and a comma always separates.
    QStringList out;
    for (const QString& f : line.split(u','))
        out << ScrubControlChars(f);
    return out;
}

double number(const QString& field, const QString& what)
{
    const std::optional<double> v = KivText::parseInvariant(field);
    if (!v)
        broken(QStringLiteral("%1 \"%2\" is no number.").arg(what, field));
    return *v;
}

// The two header lines: line 1 exactly the header, line 2's type field the
// kind expected. Returns the time field.
QString header(const QStringList& lines, const QString& type, QString& tag)
{
    if (lines.isEmpty() || lines[0] != kHeader)
        wrongFormat();
    if (lines.size() < 2)
        wrongFormat();
    const QStringList f = fieldsOf(lines[1]);
    if (f.size() < 2 || f[1] != type)
        wrongFormat();
    tag = lines[0] + QStringLiteral("\r\n") + lines[1];
    return f.size() > 2 ? f[2] : QString();
}

// An entry may hold a CR LF itself, as the tag does, and then makes two lines. Text has to be
// Latin-1 to come back unchanged.
QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

} // namespace

QByteArray gridText(const QString& tag, const QVector<QStringList>& rows)
{
    QStringList lines{tag, QString()};
    for (const QStringList& r : rows)
        lines << r.join(u',');
    return crlf(lines);
}

QByteArray graphText(const QString& tag, float voltScale, float ampScale, const QString& xCaption, double xMax,
                     double xStep, const QStringList& names, const std::array<QVector<float>, 6>& traces)
{
    QStringList lines{tag, QString(), QStringLiteral("Axes,Scale"), QStringLiteral("Volts,") + KivText::singleText(voltScale),
                      QStringLiteral("Amps,") + KivText::singleText(ampScale),
                      xCaption + u',' + KivText::generalText(xMax, 15), QString()};
    QString titles = xCaption;
    QList<int> columns;
    // A trace without a name is left out and the columns close up: names "V1", "", "I1" write
    // traces 0 and 2, which readGraph returns as traces 0 and 1.
    for (int k = 0; k < std::min<qsizetype>(6, names.size()); ++k)
        if (!names[k].isEmpty()) {
            titles += u',' + names[k];
            columns << k;
        }
    lines << titles;
    double x = 0;
    // The first trace sets the number of rows; a shorter trace leaves its cells empty, a longer
    // one is cut.
    for (int j = 0; j < traces[0].size(); ++j) {
        QString row = KivText::singleText(float(x));
        for (int k : columns)
            row += u',' + (j < traces[size_t(k)].size() ? KivText::singleText(traces[size_t(k)][j]) : QString());
        lines << row;
        x += xStep;
    }
    return crlf(lines);
}

Table readGrid(const QByteArray& text)
{
    const QStringList lines = linesOf(text);
    Table t;
    t.when = header(lines, QStringLiteral("Grid"), t.tag);
    // Line 3 is the empty line; each line after it is a row.
    for (qsizetype i = 3; i < lines.size(); ++i) {
        QStringList cells = fieldsOf(lines[i]);
        // A final "," gives no cell of its own.
        if (cells.size() > 1 && cells.last().isEmpty() && lines[i].endsWith(u','))
            cells.removeLast();
        t.rows << cells;
    }
    return t;
}

Graph readGraph(const QByteArray& text)
{
    const QStringList lines = linesOf(text);
    Graph g;
    g.when = header(lines, QStringLiteral("Graph"), g.tag);
    // Every access to a line of the fixed part goes through this check, so a file that is cut
    // short gives an error and no index out of range.
    auto line = [&](qsizetype i) -> const QString& {
        if (i >= lines.size())
            broken(QStringLiteral("The file ends at line %1.").arg(i));
        return lines[i];
    };
    auto axis = [&](qsizetype i, QString& name, float& scale) {
        const QStringList f = fieldsOf(line(i));
        if (f.size() < 2 || (f[0] != QLatin1String("Volts") && f[0] != QLatin1String("Amps") &&
                             f[0] != QLatin1String("Phase")))
            broken(QStringLiteral("Line %1 names no axis of the graph.").arg(i + 1));
        name = f[0];
        scale = float(number(f[1], QStringLiteral("The scale")));
    };
    // Line 3 empty, line 4 "Axes,Scale".
    axis(4, g.firstAxis, g.firstScale);
    axis(5, g.secondAxis, g.secondScale);
    qsizetype i = 6;
    const QStringList x = fieldsOf(line(i));
    // The x axis line may be blank. With a caption an empty line follows it and the titles are two
    // lines on; without one they come right after.
    if (!x[0].isEmpty()) {
        g.xCaption = x[0];
        g.xMax = number(x.value(1), QStringLiteral("The X axis maximum"));
        i += 2;
    } else {
        i += 1;
    }
    const QStringList titles = fieldsOf(line(i));
    // The first title heads the x column and is skipped; the first blank title ends the list.
    for (qsizetype k = 1; k < titles.size() && g.names.size() < 7 && !titles[k].isEmpty(); ++k)
        g.names << titles[k];
    if (g.names.isEmpty())
        broken(QStringLiteral("The file names no trace."));
    ++i;
    int row = 0;
    for (; i < lines.size(); ++i, ++row) {
        const QStringList f = fieldsOf(lines[i]);
        // Each trace gets a 0 for the row first, so all stay equally long and the write by row
        // index below is valid. An empty field ends the row, and the traces after it keep their 0.
        for (auto& t : g.traces)
            t.append(0.0f);
        for (qsizetype k = 0; k < std::min<qsizetype>(f.size(), 7) && !f[k].isEmpty(); ++k) {
            if (k == 0) {
                const double xv = number(f[0], QStringLiteral("The X value"));
                // The step is the x value of the second row, which holds for rows that start at 0,
                // as graphText writes them: 0, 0.5, 1 gives 0.5.
                if (row == 1)
                    g.xStep = xv;
                continue;
            }
            g.traces[size_t(k - 1)][row] = float(number(f[k], QStringLiteral("The sample")));
        }
    }
    if (row == 0)
        broken(QStringLiteral("The file holds no sample."));
    return g;
}

// Works on the path's text alone, so the file need not exist; a relative path is taken from the
// current folder.
QString folderOf(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

} // namespace MeterData
