/*
 * Turns the meter's text replies into a table of harmonics, and that table into a bar graph with
 * pass or fail marks. Replies are stored as cell text, and numbers are parsed from the cells again
 * for bars, axis ends, absolute values and verdicts. The order of calls matters: layout sets the
 * columns, fillMagnitudes sets the rows that fillPhases then fills, and plotHarmonics clears the
 * graph before evaluateLimits adds its two plots. Grid, graph and shown range belong to the caller
 * and are changed in place.
 */
#include "Harmonics.h"

#include "AppInfo.h"
#include "Cp1252.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace Harm {

QColor phaseColor(int phase)
{
    switch (phase) {
    case 1: return QColor(0, 128, 255);
    case 2: return QColor(0, 192, 0);
    case 3: return QColor(192, 64, 192);
    default: return QColor(0, 0, 0);
    }
}

// The bound of 3.4e38 lies just under the largest float, so the cast cannot overflow. On failure
// value keeps what the caller put there.
bool cellNumber(const QString& text, float& value)
{
    const std::optional<double> v = KivText::parseInvariant(text);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 3.4e38)
        return false;
    value = float(*v);
    return true;
}

} // namespace Harm

// ---------------------------------------------------------------- grid

HarmonicGrid::HarmonicGrid()
{
    // Starts with the header and the three distortion rows alone, so harmonicCount() is 0 until
    // magnitudes arrive.
    setRows(Harm::FirstHarmonicRow);
}

QString HarmonicGrid::cell(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= mColumns)
        return QString();
    return mCells[row][column].text;
}

void HarmonicGrid::setCell(int row, int column, const QString& text)
{
    // A write outside the grid is dropped and does not make it grow, so setRows and setColumns
    // have to come first.
    if (row < 0 || row >= rows() || column < 0 || column >= mColumns)
        return;
    mCells[row][column].text = text;
}

HarmonicGrid::Mark HarmonicGrid::mark(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= mColumns)
        return Plain;
    return mCells[row][column].mark;
}

void HarmonicGrid::setMark(int row, int column, Mark m)
{
    if (row < 0 || row >= rows() || column < 0 || column >= mColumns)
        return;
    mCells[row][column].mark = m;
}

// Shrinking drops the text and marks of the rows at the end. New rows start without cells, so
// every row is brought to mColumns afterwards; cell() checks a column against mColumns only and
// relies on that.
void HarmonicGrid::setRows(int rows)
{
    rows = std::clamp(rows, 1, Harm::MaxRows);
    mCells.resize(rows);
    for (QVector<Cell>& r : mCells)
        r.resize(mColumns);
}

// Columns are added or cut at the right end. limitColumn() moves with the count but the texts stay
// where they are, so a caller who needs the limits' header must carry it over.
void HarmonicGrid::setColumns(int columns)
{
    mColumns = std::max(1, columns);
    for (QVector<Cell>& r : mCells)
        r.resize(mColumns);
}

int HarmonicGrid::phases() const
{
    return int(KivText::roundHalfEven((mColumns - 2) / 2.0));
}

QString HarmonicGrid::phaseName(int phase) const
{
    const QString header = cell(0, 2 * phase - 1);
    const qsizetype blank = header.indexOf(u' ');
    return blank < 0 ? header : header.left(blank);
}

// ---------------------------------------------------------------- graph

const HarmonicPlot* HarmonicGraph::plot(const QString& name) const
{
    // The pointer leads into plots, so it holds only until that list is next changed.
    for (const HarmonicPlot& p : plots)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Takes out every plot of that name; a name that is not there changes nothing.
void HarmonicGraph::removePlot(const QString& name)
{
    plots.erase(std::remove_if(plots.begin(), plots.end(), [&](const HarmonicPlot& p) { return p.name == name; }),
                plots.end());
}

namespace Harm {

// ---------------------------------------------------------------- layout

void layout(HarmonicGrid& grid, HarmonicGraph& graph, int form, int index, int& lastForm)
{
    if (form == 0)
        return;
    grid.setCell(0, 0, QStringLiteral("Harmonic"));
    const QString unit = isAbsolute(index) ? QStringLiteral(" Abs") : QStringLiteral("%Fund");
    const QString q = isAmps(index) ? QStringLiteral("I") : QStringLiteral("V");
    QStringList names;
    if (form == 1)
        names = {q + QStringLiteral("1")};
    else if (form == 2)
        names = {q + QStringLiteral("ab")};
    else if (form == 3)
        names = {q + QStringLiteral("a"), q + QStringLiteral("b"), q + QStringLiteral("c")};
    if (!names.isEmpty()) {
        // The limits' header is set aside because the last column moves and its old place may be
        // overwritten: from 4 to 8 columns, column 3 becomes the magnitude of phase 2 and the
        // limits go to column 7.
        const QString limitsHeader = grid.cell(0, grid.limitColumn());
        grid.setColumns(2 + 2 * int(names.size()));
        for (int p = 1; p <= names.size(); ++p) {
            // The blank after the name matters, as phaseName and tooltip cut the header there: "Va
            // Mag%Fund" gives "Va".
            grid.setCell(0, 2 * p - 1, names[p - 1] + QStringLiteral(" Mag") + unit);
            grid.setCell(0, 2 * p, names[p - 1] + QStringLiteral(" Phase"));
        }
        grid.setCell(0, grid.limitColumn(), limitsHeader);
    }
    grid.setCell(1, 0, QStringLiteral("THD"));
    grid.setCell(2, 0, QStringLiteral("OHD"));
    grid.setCell(3, 0, QStringLiteral("EHD"));
    for (int r = FirstHarmonicRow; r < grid.rows(); ++r)
        grid.setCell(r, 0, QString::number(r - 3));
    // Values read under another form belong to other phases, so they go together with their marks,
    // the limit column and the plots. Row 0 and column 0 were just written and stay. With an
    // unchanged form the data survives a new layout.
    if (form != lastForm) {
        for (int r = 1; r < grid.rows(); ++r)
            for (int c = 1; c < grid.columns(); ++c) {
                grid.setCell(r, c, QString());
                grid.setMark(r, c, HarmonicGrid::Plain);
            }
        graph.clear();
        lastForm = form;
    }
}

// ---------------------------------------------------------------- measurement

QString magnitudeQuery(int phase, bool amps, bool withRms)
{
    const QString n = QString::number(phase);
    const QString q = amps ? QStringLiteral("CURR") : QStringLiteral("VOLT");
    // The two queries are joined by ";", so the last magnitude and the RMS value come back in one
    // comma field, which fillMagnitudes splits.
    if (withRms)
        return QStringLiteral(":MEAS:SPECT:") + q + n + QStringLiteral("?;:MEAS:") + q + n + QStringLiteral("?");
    return QStringLiteral(":MEAS:SPECT:") + q + n + QStringLiteral(":ABS?");
}

// Collects the values first and sizes the grid afterwards, because the row count depends on how
// many there are. A reply of "100,3,4;120" gives three values, an RMS of 120 and, for the first
// phase, 7 rows. When no RMS can be read, rms stays as it was and hasRms is false.
int fillMagnitudes(HarmonicGrid& grid, int phase, const QString& reply, bool largeFamily, bool firstPhase,
                   float& rms, bool& hasRms)
{
    hasRms = false;
    const int column = 2 * phase - 1;
    int position = 1;
    int row = FirstHarmonicRow;
    QStringList values;
    for (; row < MaxRows; ++row) {
        QString field = NextCommaField(reply, position);
        if (field.isEmpty())
            break;
        const qsizetype semi = field.indexOf(u';');
        if (semi >= 0) {
            float v = 0;
            if (cellNumber(field.mid(semi + 1).trimmed(), v)) {
                rms = v;
                hasRms = true;
            }
            // The part before the ";" is still a magnitude; if it is empty, the RMS is kept but no
            // value is counted.
            field = field.left(semi).trimmed();
            if (field.isEmpty())
                break;
        }
        float v = 0;
        if (largeFamily && row == FirstHarmonicRow && cellNumber(field, v) && v == 0)
            field = QStringLiteral("100.00");
        values << field;
    }
    // The rows: this phase's count, or more when a phase read before had
    // more values (its higher harmonics stay in view).
    const int rows = FirstHarmonicRow + int(values.size());
    // For a later phase the grid may only grow: 50 values after a phase with 60 keep 64 rows, and
    // the last ten cells of this column are blanked below.
    grid.setRows(firstPhase ? rows : std::max(rows, grid.rows()));
    for (int r = FirstHarmonicRow; r < grid.rows(); ++r) {
        grid.setCell(r, 0, QString::number(r - 3));
        const int k = r - FirstHarmonicRow;
        grid.setCell(r, column, k < values.size() ? values[k] : QString());
    }
    return int(values.size());
}

// Works in two passes, so that a bad cell is found before any cell is written. Percentages 100 and
// 75 have squares 10000 and 5625, sum 15625; with an RMS of 250 the factor is 62500 / 15625 = 4,
// and the cells become 200.000 and 150.000, whose root sum of squares is 250 again.
bool toAbsolute(HarmonicGrid& grid, int phase, int count, float rms)
{
    const int column = 2 * phase - 1;
    QVector<float> q(count);
    float s = 0;
    for (int k = 0; k < count; ++k) {
        float v = 0;
        if (!cellNumber(grid.cell(FirstHarmonicRow + k, column), v))
            return false;
        q[k] = v * v;
        s += q[k];
    }
    // Guards the division below: a count of 0 or all zeros gives a sum of 0, and very large cells
    // can overflow the sum to infinity.
    if (!(s > 0) || !std::isfinite(s))
        return false;
    const float factor = rms * rms / s;
    for (int k = 0; k < count; ++k)
        grid.setCell(FirstHarmonicRow + k, column,
                     KivText::formatInvariant(double(std::sqrt(factor * q[k])), u"0.000"));
    return true;
}

// Runs over the rows the grid already has, so the magnitudes must be in place first.
void fillPhases(HarmonicGrid& grid, int phase, const QString& reply, bool largeFamily)
{
    const int column = 2 * phase;
    int position = 1;
    for (int r = FirstHarmonicRow; r < grid.rows(); ++r) {
        // The field is read even when the fundamental's text is replaced, since this moves
        // position on to harmonic 2.
        QString field = NextCommaField(reply, position);
        if (largeFamily && r == FirstHarmonicRow)
            field = QStringLiteral("0.0000");
        grid.setCell(r, column, field);
    }
}

void fillDistortion(HarmonicGrid& grid, int phase, const QString& reply)
{
    int position = 1;
    for (int r = 1; r <= 3; ++r)
        grid.setCell(r, 2 * phase - 1, NextSemicolonField(reply, position));
}

// ---------------------------------------------------------------- bar graph

namespace {

// A cell that holds no number counts as 0, so it draws no height and cannot raise a maximum.
float magnitude(const HarmonicGrid& grid, int harmonic, int phase)
{
    float v = 0;
    if (!cellNumber(grid.cell(harmonic + 3, 2 * phase - 1), v))
        return 0;
    return v;
}

QString figure(const QString& text)
{
    float v = 0;
    return cellNumber(text, v) ? KivText::formatInvariant(double(v), u"0.000") : text;
}

} // namespace

float plotHarmonics(const HarmonicGrid& grid, HarmonicGraph& graph, HarmonicRange& range)
{
    // This also drops the "Failed" and "Limits" plots, so evaluateLimits has to run again after
    // each drawing.
    graph.clear();
    const int n = grid.harmonicCount();
    range.maxHarmonic = n;
    const int cap = std::max(1, n);
    // The caller's range is narrowed for good: after a view with 15 harmonics, 2 to 20 has become
    // 2 to 15. Without any harmonics the cap is still 1, which keeps the axis from being empty.
    range.first = std::min(range.first, cap);
    range.last = std::min(range.last, cap);
    range.limit = cap;
    // Harmonic h takes the stretch from h - 1 to h on the axis, so the range 2 to 20 needs an axis
    // from 1 to 20.
    graph.harmMin = range.first - 1;
    graph.harmMax = range.last;
    const int phases = grid.phases();
    float largest = 0;
    for (int p = 1; p <= std::min(3, phases); ++p) {
        QVector<float> a(n + 1);
        for (int h = 1; h <= n; ++h) {
            a[h] = magnitude(grid, h, p);
            largest = std::max(largest, a[h]);
        }
        HarmonicPlot plot;
        plot.line = plot.fill = phaseColor(p);
        plot.bars = true;
        if (phases == 1) {
            plot.x0 = 0;
            plot.dx = 1;
            plot.y = a;
        } else {
            // Three phases share one harmonic's stretch, a third each. With points at x0 + k * dx,
            // the value at k = 3h falls on h - 1 + p / 3: harmonic 1 has phase 1 at 1/3, phase 2
            // at 2/3 and phase 3 at 1. The two slots between stay 0.
            plot.x0 = (p - 3) / 3.0;
            plot.dx = 1.0 / 3.0;
            plot.y = QVector<float>(3 * (n + 1));
            for (int h = 0; h <= n; ++h)
                plot.y[3 * h] = a[h];
        }
        plot.name = grid.phaseName(p);
        graph.plots << plot;
        HarmonicAnnotation note;
        note.name = plot.name;
        note.caption = plot.name + QStringLiteral(" THD=") + figure(grid.cell(1, 2 * p - 1)) +
                       QStringLiteral("%,  OHD=") + figure(grid.cell(2, 2 * p - 1)) + QStringLiteral("%,  EHD=") +
                       figure(grid.cell(3, 2 * p - 1)) + QStringLiteral("%");
        note.color = phaseColor(p);
        note.line = p - 1;
        graph.annotations << note;
    }
    return largest;
}

// Divides by ten until m is at most 5, then rounds up: 37 becomes 3.7 with f = 10 and gives 50,
// while 7 becomes 0.7 and gives 10. m must be finite or the loop would not end; cellNumber sees to
// that for magnitudes read from the grid.
double scale125(float m)
{
    float f = 1;
    while (m > 5) {
        m /= 10;
        f *= 10;
    }
    if (m <= 1)
        return f;
    if (m <= 2)
        return 2 * double(f);
    return 5 * double(f);
}

double amplitudeScaleMax(const HarmonicGrid& grid, const HarmonicGraph& graph, const HarmonicRange& range,
                         float maxAmplitude)
{
    if (!graph.hasPlots())
        return graph.amplMax;
    // maxAmplitude is used as given; the value plotHarmonics returns covers all harmonics, not
    // just the shown ones.
    if (range.first == 1)
        return maxAmplitude;
    float m = 0;
    const int phases = std::min(3, grid.phases());
    for (int h = range.first; h <= range.last; ++h)
        for (int p = 1; p <= phases; ++p)
            m = std::max(m, magnitude(grid, h, p));
    return scale125(m);
}

QString tooltip(const HarmonicGrid& grid, int index, double x, bool percent)
{
    int h = int(std::floor(x)) + 1;
    int p = 1;
    // The place within the harmonic picks the phase: x = 4.5 is harmonic 5, and 3 * 0.5 + 0.5 = 2
    // is phase 2. At x = 4 the 0.5 rounds to 0, so the lower clamp is needed. This must use h
    // before it is clamped below, or the fraction would leave 0 to 1.
    if (grid.phases() > 1)
        p = std::clamp(int(KivText::roundHalfEven(3 * (x + 1 - h) + 0.5)), 1, 3);
    const int n = grid.harmonicCount();
    if (n < 1)
        return QString();
    h = std::clamp(h, 1, n);
    const QString header = grid.cell(0, 2 * p - 1);
    const qsizetype blank = header.indexOf(u' ');
    const QString label = blank < 0 ? header : header.left(blank + 1);
    const QString unit = percent ? QStringLiteral("%") : isAmps(index) ? QStringLiteral(" amps") : QStringLiteral(" volts");
    return label + QStringLiteral("Harmonic #") + QString::number(h) + QStringLiteral(",  ") +
           grid.cell(h + 3, 2 * p - 1) + unit + QStringLiteral(", ") + grid.cell(h + 3, 2 * p) +
           QStringLiteral(" deg");
}

// ---------------------------------------------------------------- limits

QString limitsFolder()
{
    return AppInfo::programPath(QStringLiteral("Harmonics Limits"));
}

QStringList limitsNames(const QString& folder)
{
    QStringList names;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    for (const QString& f : files)
        names << f.left(f.size() - 4);
    return names;
}

bool readLimitsFile(const QString& path, QStringList& lines)
{
    lines.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Each piece from NextLine may still hold single line feeds and is split at them. Blank lines
    // stay in the list as empty entries.
    const QString text = KivText::fromCp1252(f.readAll());
    int position = 1;
    while (position <= text.size()) {
        QString line = NextLine(text, position);
        if (line.endsWith(u'\n'))
            line.chop(1);
        lines << line.split(u'\n');
        if (position > text.size())
            break;
    }
    return true;
}

namespace {

// The grid row a key names; -1 for none.
int keyRow(const QString& key)
{
    if (key == QLatin1String("Desc"))
        return 0;
    if (key == QLatin1String("THD"))
        return 1;
    if (key == QLatin1String("OHD"))
        return 2;
    if (key == QLatin1String("EHD"))
        return 3;
    const std::optional<double> n = KivText::parseInvariant(key);
    // The bound keeps the later conversion to int in range. The row may still lie beyond the grid,
    // which evaluateLimits checks.
    if (!n || !std::isfinite(*n) || std::fabs(*n) > 1e6)
        return -1;
    const double row = KivText::roundHalfEven(*n + 3);
    return row < 0 ? -1 : int(row);
}

} // namespace

LimitsVerdict evaluateLimits(HarmonicGrid& grid, HarmonicGraph& graph, int index, const QStringList* fileLines)
{
    const int c = grid.limitColumn();
    // Stands unless a "Desc" line brings a header of its own.
    grid.setCell(0, c, QStringLiteral("No Limits"));
    for (int r = 1; r < grid.rows(); ++r)
        grid.setCell(r, c, QString());
    LimitsVerdict verdict;
    if (fileLines) {
        for (const QString& line : *fileLines) {
            int position = 1;
            QStringList fields;
            // A line is a key and four limits, one for each view, so index must be 0 to 3. In
            // "5,4.0,3.5,10,2" the key leads to row 8 and view 1 takes "3.5". A later line with
            // the same key wins.
            for (int k = 0; k < 5; ++k)
                fields << NextCommaField(line, position);
            const int row = keyRow(fields[0]);
            if (row < 0 || row >= grid.rows())
                continue;
            grid.setCell(row, c, fields[index + 1]);
        }
    }
    // Without plots the limit column is filled, but no cell is judged and the old marks stay.
    if (!graph.hasPlots())
        return verdict;
    // Lets the limits be judged again on the same graph without piling up a second pair of plots.
    graph.removePlot(QStringLiteral("Failed"));
    graph.removePlot(QStringLiteral("Limits"));

    const int n = grid.harmonicCount();
    HarmonicPlot limits;
    limits.name = QStringLiteral("Limits");
    limits.line = QColor(0, 0, 0);
    limits.bars = false;
    limits.y = QVector<float>(n + 1);
    for (int h = 1; h <= n; ++h) {
        float lim = NoLimit;
        if (!cellNumber(grid.cell(h + 3, c), lim))
            lim = NoLimit;
        limits.y[h] = lim;
    }
    const int phases = grid.phases();
    HarmonicPlot failed;
    failed.name = QStringLiteral("Failed");
    failed.line = QColor(0, 0, 0);
    failed.fill = QColor(255, 0, 0);
    failed.bars = true;
    int s = 1;
    // Places the red bars exactly over those of plotHarmonics: slot 3 lies at -2/3 + 3/3 = 1/3,
    // which is harmonic 1 of phase 1. From there the slots run phase by phase, then harmonic by
    // harmonic.
    if (phases > 1) {
        failed.y = QVector<float>(3 * (n + 1));
        failed.x0 = -2.0 / 3.0;
        failed.dx = 1.0 / 3.0;
        s = 3;
    } else {
        failed.y = QVector<float>(n + 1);
    }

    // Only a value above its limit turns this to 0, so it also stays 1 when no cell has a limit.
    // indicatorShown tells whether a file was given.
    verdict.passState = 1;
    for (int r = 1; r < grid.rows(); ++r) {
        for (int p = 1; p <= phases; ++p) {
            float lim = NoLimit;
            if (!cellNumber(grid.cell(r, c), lim))
                lim = NoLimit;
            float v = 0;
            // Both the limit and the value must be numbers. A value equal to its limit is still
            // Within.
            const bool judged = lim != NoLimit && cellNumber(grid.cell(r, 2 * p - 1), v);
            float bar = 0;
            if (!judged) {
                grid.setMark(r, 2 * p - 1, HarmonicGrid::Plain);
            } else if (v <= lim) {
                grid.setMark(r, 2 * p - 1, HarmonicGrid::Within);
            } else {
                grid.setMark(r, 2 * p - 1, HarmonicGrid::Above);
                bar = v;
                verdict.passState = 0;
            }
            // The distortion rows 1 to 3 are judged too but do not advance s; what they leave in
            // the first slot is overwritten by harmonic 1. In a grid without harmonics s lies past
            // the end, and the size check skips the write.
            if (s < failed.y.size())
                failed.y[s] = bar;
            if (r > 3)
                ++s;
        }
        grid.setMark(r, c, HarmonicGrid::Plain);
    }
    graph.plots << failed << limits;
    verdict.indicatorShown = fileLines != nullptr;
    return verdict;
}

} // namespace Harm
