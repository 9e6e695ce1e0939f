#include "ZadKFactor.h"

#include <gtest/gtest.h>

namespace {

constexpr auto Small = KFactorFamily::Small;
constexpr auto Large = KFactorFamily::Large;

// A phase of a pass in one line: label, controller cell or raw value,
// digitizer cell, factor cell.
QString describe(const KFactorPhase& p)
{
    const QString kiv = p.kiv.dataIndex ? QStringLiteral("data %1").arg(p.kiv.dataIndex)
                                        : QStringLiteral("kiv %1,%2").arg(p.kiv.row).arg(p.kiv.column);
    QString daq = QStringLiteral("daq %1,%2").arg(p.daq.row).arg(p.daq.column);
    if (p.daq.meanColumn)
        daq += QStringLiteral("+%1").arg(p.daq.meanColumn);
    QString text = QStringLiteral("%1: %2; %3 -> %4,%5").arg(p.label, kiv, daq).arg(p.row).arg(p.column);
    if (p.oscRow)
        text += QStringLiteral(" osc %1").arg(p.oscRow);
    return text;
}

QStringList describe(const std::vector<KFactorPhase>& phases)
{
    QStringList out;
    for (const KFactorPhase& p : phases)
        out << describe(p);
    return out;
}

} // namespace

TEST(ZadKFactor, EachFamilyMeasuresItsPhasesFromItsCellsIntoItsRowsAndColumns)
{
    struct Case {
        KFactorFamily family;
        short subTest, form;
        bool calculation;
        QStringList phases;
    };
    const Case cases[] = {
        // Large family, form 1, current: the factor is "I 1" (row 10).
        {Large, 6, 1, true, {"Phase 1: kiv 3,1; daq 2,1 -> 10,1"}},
        {Large, 0, 1, true, {"Phase 1: kiv 1,1; daq 1,1 -> 1,1"}},
        // Large family, form 2, voltage: measured once as phase 2, from the
        // raw reply while calculating and from the line-to-line cell while
        // verifying; stored in row 2 ("Vint B").
        {Large, 0, 2, true, {"Phase AB: data 2; daq 1,2 -> 2,1"}},
        {Large, 0, 2, false, {"Phase AB: kiv 2,1; daq 1,1 -> 2,1"}},
        {Large, 3, 2, true, {"Phase AB: data 2; daq 1,2 -> 5,1"}},
        // Large family, form 2, current: both phases, labelled by letter.
        {Large, 6, 2, true, {"Phase A: data 5; daq 2,1 -> 7,1", "Phase B: data 6; daq 2,2 -> 8,1"}},
        {Large, 6, 2, false, {"Phase A: data 5; daq 2,1 -> 7,1", "Phase B: data 6; daq 2,2 -> 8,1"}},
        {Large, 3, 3, true,
         {"Phase A: kiv 1,1; daq 1,1 -> 4,1", "Phase B: kiv 1,2; daq 1,2 -> 5,1", "Phase C: kiv 1,3; daq 1,3 -> 6,1"}},
        {Large, 6, 3, true,
         {"Phase A: kiv 3,1; daq 2,1 -> 7,1", "Phase B: kiv 3,2; daq 2,2 -> 8,1", "Phase C: kiv 3,3; daq 2,3 -> 9,1"}},
        {Large, 9, 1, false, {"Phase 1: kiv 1,1; daq 1,1 -> 10,1"}},
        // Small family: one phase on forms 1 and 2, the form's column; the
        // internal-sense pass also sets the oscillator factor (phase + 9).
        {Small, 0, 1, true, {"Phase 1: kiv 1,1; daq 1,1 -> 1,1 osc 10"}},
        {Small, 6, 2, true, {"Phase AB: kiv 3,1; daq 2,1+2 -> 7,2"}},
        {Small, 3, 2, false, {"Phase AB: kiv 2,1; daq 1,1 -> 4,2"}},
        {Small, 0, 3, true,
         {"Phase A: kiv 1,1; daq 1,1 -> 1,3 osc 10", "Phase B: kiv 1,2; daq 1,2 -> 2,3 osc 11",
          "Phase C: kiv 1,3; daq 1,3 -> 3,3 osc 12"}},
        {Small, 9, 3, false,
         {"Phase A: kiv 1,1; daq 1,1 -> 10,3", "Phase B: kiv 1,2; daq 1,2 -> 11,3", "Phase C: kiv 1,3; daq 1,3 -> 12,3"}},
        // Nothing to measure for a code or a form that does not exist.
        {Large, 4, 1, true, {}},
        {Small, 0, 0, true, {}},
        {Large, 0, 4, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.family == Small ? "small" : "large") << " sub-test " << c.subTest
                                        << " form " << c.form << (c.calculation ? " calc" : " verify"));
        EXPECT_EQ(describe(KFactorPhases(c.family, c.subTest, c.form, c.calculation)), c.phases);
    }
    EXPECT_EQ(KFactorSubTestName(Small, 0), "Vint/Vosc");
    EXPECT_EQ(KFactorSubTestName(Large, 0), "Vint");
    EXPECT_EQ(KFactorSubTestName(Large, 9), "Vosc");
    EXPECT_EQ(KFactorSubTestName(Large, 5), "");
}

TEST(ZadKFactor, NewFactorsInSinglePrecisionAndAZeroReadingGivesOneHundred)
{
    struct Case {
        KFactorFamily family;
        double old;
        float daq, kiv;
        QString text; // "C" locale
    };
    const Case cases[] = {
        {Large, 1.02, 120.0f, 119.0f, "1.028571"},
        {Small, 1.02, 120.0f, 119.0f, "1.008403"}, // the old factor plays no part
        {Large, 1.0, 120.0f, 0.0f, "100"},
        {Small, 1.0, 120.0f, 0.0f, "100"},
        {Large, 0.0, 120.0f, 119.0f, "0"},
        {Small, 1.0, 0.0f, 119.0f, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(KFactorText(NewKFactor(c.family, c.old, c.daq, c.kiv), QLocale::c()), c.text);
    }
    EXPECT_EQ(NewKFactor(Large, 1.02, 120.0f, 119.0f), float(1.02 * 120.0 / 119.0));
    EXPECT_EQ(OscKFactor(120.0f, 0.0f), 100.0f);
    EXPECT_EQ(KFactorText(OscKFactor(120.0f, 119.0f), QLocale::c()), "1.008403");
}

TEST(ZadKFactor, TheGridTextFollowsTheLocaleAndReadsBackInIt)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const float kf = NewKFactor(Large, KFactorCellValue(QStringLiteral("1,02"), de), 120.0f, 119.0f);
    EXPECT_EQ(KFactorText(kf, de), "1,028571");
    EXPECT_EQ(KFactorText(kf, QLocale::c()), "1.028571");

    struct Case {
        QString cell;
        bool german;
        double value;
    };
    const Case cases[] = {
        {"1,02", true, 1.02},   {"1.02", true, 1.02}, {"1.02", false, 1.02}, {"1,02", false, 1.0},
        {"", true, 0.0},        {"abc", false, 0.0},  {" 0,8 ", true, 0.8},  {"1,2E-1", true, 0.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_DOUBLE_EQ(KFactorCellValue(c.cell, c.german ? de : QLocale::c()), c.value);
    }
}
