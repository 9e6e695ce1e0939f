/*
 * Translates between node keys and numbers, fills the phase grids and builds the matching texts,
 * and works out the Edit menu for the shown node. It keeps no state: the functions work from their
 * arguments, and only ShowSegmentTable writes to objects passed in, the two grids. A complete
 * program or segment text is the head from ShowSegmentTable followed by the matching tail
 * function's result, so the line ends of the two parts have to fit together.
 */
#include "ProgramView.h"

#include "Database.h"
#include "KivError.h"
#include "NumberText.h"
#include "PhaseGrid.h"
#include "Timing.h"

#include <QStringBuilder>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QChar kTab = QLatin1Char('\t');

// The per-phase field names, by phase (1 to 3).
struct PhaseFields {
    QString volts, waveform, degrees, segmentVolts, segmentWaveform;
};
// n must be 1 to 3, as it indexes the array directly. The table is built once, on the first call.
const PhaseFields& phaseFields(int n)
{
    static const PhaseFields fields[3] = {
        {QStringLiteral("VOLT1"), QStringLiteral("WAVEFORM1"), QStringLiteral("PHAS1"), QStringLiteral("VSEG1"),
         QStringLiteral("WFSEG1")},
        {QStringLiteral("VOLT2"), QStringLiteral("WAVEFORM2"), QStringLiteral("PHAS2"), QStringLiteral("VSEG2"),
         QStringLiteral("WFSEG2")},
        {QStringLiteral("VOLT3"), QStringLiteral("WAVEFORM3"), QStringLiteral("PHAS3"), QStringLiteral("VSEG3"),
         QStringLiteral("WFSEG3")},
    };
    return fields[n - 1];
}

// Refusing empty text keeps a bare "P" from reading as program 0, and refusing signs keeps "P+5"
// from reading as program 5.
bool wholeNumber(const QString& digits)
{
    if (digits.isEmpty())
        return false;
    for (QChar c : digits)
        if (!c.isDigit())
            return false;
    return true;
}
} // namespace

namespace ProgramView {

int programOfKey(const QString& key)
{
    if (!key.startsWith(QLatin1Char('P')))
        return -1;
    const int s = key.indexOf(QLatin1Char('S'));
    // For "P12S3" the S is at index 3, so two characters from index 1 give "12". Without an S the
    // length -1 takes the rest of the key.
    const QString digits = key.mid(1, s < 0 ? -1 : s - 1);
    return wholeNumber(digits) ? digits.toInt() : -1;
}

// Only the text after the first S is looked at; the program part is not checked here, so
// programOfKey has to judge whether the key is well formed.
int segmentOfKey(const QString& key)
{
    const int s = key.indexOf(QLatin1Char('S'));
    if (s < 0)
        return 0;
    const QString digits = key.mid(s + 1);
    return wholeNumber(digits) ? digits.toInt() : 0;
}

QString programKey(int program) { return QLatin1Char('P') + QString::number(program); }
QString segmentKey(int program, int segment)
{
    return QLatin1Char('P') + QString::number(program) + QLatin1Char('S') + QString::number(segment);
}

QString programNodeText(int program)
{
    return program == 0 ? QStringLiteral("Manual Mode") : QStringLiteral("Program %1").arg(program);
}

PhaseTexts ShowSegmentTable(PhaseGrid& grid3, PhaseGrid& grid4, int form, const Recordset& program,
                            const Recordset* segment)
{
    PhaseTexts t;
    const QString heads3[] = {QStringLiteral("Phase"), QStringLiteral("Volts"), QStringLiteral("Waveform"),
                              QStringLiteral("Degrees")};
    // Each line is built at once: a show runs after every phase cell
    // written.
    t.program = heads3[0] % kTab % heads3[1] % kTab % heads3[2] % kTab % heads3[3] % kCrLf;
    for (int c = 0; c < 4; ++c)
        grid3.setText(0, c, heads3[c]);
    // The segment grid has no Degrees column and shares the first three heads.
    t.segment = heads3[0] % kTab % heads3[1] % kTab % heads3[2] % kCrLf;
    for (int c = 0; c < 3; ++c)
        grid4.setText(0, c, heads3[c]);

    // A form other than 2 or 3 is labelled as single phase. Form 2 gets two-phase labels but still
    // shows one row; rows 2 and 3 are filled all the same and then hidden.
    const int phases = form == 3 ? 3 : form == 2 ? 2 : 1;
    for (int n = 1; n <= 3; ++n) {
        const bool shown = form == 3 || n == 1;
        const QString label = PhaseLabel(phases, n - 1);
        grid3.setText(n, 0, label);
        // Phase 1 must be readable; a missing field of another phase
        // shows empty.
        auto field = [&](const QString& name) {
            if (n == 1)
                return program.textOr(name);
            try {
                return program.textOr(name);
            } catch (const KivError&) {
                return QString();
            }
        };
        const PhaseFields& names = phaseFields(n);
        const QString volts = field(names.volts);
        const QString wave = field(names.waveform);
        grid3.setText(n, 1, volts);
        grid3.setText(n, 2, wave);
        const QString& phas = names.degrees;
        QString degrees;
        // The angle is shown as a 16-bit whole number; text that is no number, or does not
        // convert, shows as 0.
        if (program.hasField(phas)) {
            const auto v = KivText::parseInvariant(program.textOr(phas));
            const auto d = v ? KivText::toInt16(*v) : std::nullopt;
            degrees = QString::number(d ? *d : 0);
        } else {
            degrees = QStringLiteral("0");
            grid3.setGray(n, 3, true);
            grid3.setLinkPicture(PhaseGrid::NoBox, n, 3);
        }
        grid3.setText(n, 3, degrees);
        if (shown)
            t.program += label % kTab % volts % kTab % wave % kTab % degrees % kCrLf;
        grid3.setRowHidden(n, !shown);
    }
    // Without a segment row the segment grid gets only its heads, and the segment text is the head
    // line alone.
    if (segment && segment->isOpen() && !segment->eof()) {
        for (int n = 1; n <= 3; ++n) {
            const bool shown = form == 3 || n == 1;
            const QString label = PhaseLabel(phases, n - 1);
            QString volts, wave;
            // Unlike the program's fields, an unreadable field is tolerated here for phase 1 too.
            // Volts is read first, so a failure there leaves both texts empty, while a failure on
            // the waveform keeps the volts.
            try {
                volts = segment->textOr(phaseFields(n).segmentVolts);
                wave = segment->textOr(phaseFields(n).segmentWaveform);
            } catch (const KivError&) {
            }
            grid4.setText(n, 0, label);
            grid4.setText(n, 1, volts);
            grid4.setText(n, 2, wave);
            if (shown)
                t.segment += label % kTab % volts % kTab % wave % kCrLf;
            grid4.setRowHidden(n, !shown);
        }
    }
    // Ends in a tab instead of a line end, because ProgramTextTail continues the same line with
    // the coupling.
    t.program += QStringLiteral("Form: ") % QString::number(form) % kTab;
    return t;
}

QString ProgramTextTail(const ProgramFields& f)
{
    QString s = QStringLiteral("Coupling: ") + f.coupling + kTab;
    if (f.coupling == QLatin1String("XFMR"))
        s += QStringLiteral("Xfmr Ratio: ") + f.xfmrRatio;
    s += kCrLf;
    s += QStringLiteral("Frequency: ") + f.freq + kTab + QStringLiteral("Current Limit: ") + f.currentLimit +
         QStringLiteral(" Amps") + kCrLf;
    if (f.hasCurrProt) {
        s += QStringLiteral("Current Protect: ") + f.protectLevel + QStringLiteral(" Amps") + kCrLf;
        // The field counts tenths, so "25" gives 2.5 seconds, written with the locale's decimal
        // sign. Text that is no number counts as 0.
        const double tenths = KivText::parseInvariant(f.protectTime).value_or(0.0);
        s += QStringLiteral("Current Protect Time: ") +
             KivText::generalText(tenths / 10.0, 15, KivText::localeDecimalSign().at(0)) +
             QStringLiteral(" Seconds") + kCrLf;
    }
    if (f.hasSegments) {
        s += QStringLiteral("Transient Events: ") + f.events;
        // The fallback of -1 keeps an events text that is no number from being marked infinite;
        // only a value of zero is.
        if (KivText::parseInvariant(f.events).value_or(-1.0) == 0.0)
            s += QStringLiteral(" (Infinite)");
        if (f.showAutoRms)
            s += kTab + QStringLiteral("Auto RMS: ") + (f.autoRms ? QStringLiteral("On") : QStringLiteral("Off"));
        s += kCrLf;
    }
    return s;
}

QString SegmentTextTail(const QString& freq, bool cycleBased, const QString& duration)
{
    QString s = QStringLiteral("Frequency: ") + freq + kCrLf;
    // The conditional covers the whole right-hand side, so duration is used only for a segment
    // that is not cycle based. The line end is added to both forms below.
    s += cycleBased ? QStringLiteral("Time: 1 Cycle") : QStringLiteral("Time: ") + duration + QStringLiteral(" Seconds");
    return s + kCrLf;
}

// The cases are tested from narrow to wide: a shown segment decides the menu before the program's
// own state is looked at, and then a program outside the cache is told from one inside it. With
// enable false the default state is returned, whose change is false and whose executeEnabled is
// false.
EditMenuState EditMenuFor(bool enable, const ShownNode& n)
{
    EditMenuState m;
    if (!enable)
        return m;
    m.change = true;
    if (n.segmentShown) {
        m.insertCaption = QStringLiteral("Insert Segment");
        m.insertVisible = true;
        m.insertEnabled = n.editable;
        m.deleteCaption = QStringLiteral("Delete Segment");
        m.deleteEnabled = n.editable;
        m.executeEnabled = true;
        return m;
    }
    m.deleteCaption = QStringLiteral("Delete Program");
    if (!n.inCache) {
        m.insertCaption = QStringLiteral("Insert Program");
        // Program 0 cannot be inserted, a session that is not live hides the item, and a live one
        // offers it.
        if (n.program == 0)
            m.insertEnabled = false;
        else if (!n.live)
            m.insertVisible = false;
        else
            m.insertEnabled = true;
        m.deleteEnabled = false;
        m.executeEnabled = false;
        return m;
    }
    m.insertCaption = QStringLiteral("Create Transient");
    m.executeEnabled = true;
    // Program 0 can be executed but neither deleted nor given a transient. For other programs a
    // live session offers the transient only while there are no segments.
    if (n.program == 0) {
        m.insertEnabled = false;
        m.deleteEnabled = false;
    } else if (!n.live) {
        m.insertVisible = false;
        m.deleteEnabled = n.editable;
    } else {
        m.insertEnabled = !n.hasSegments;
        m.deleteEnabled = n.editable;
    }
    return m;
}

} // namespace ProgramView
