/*
 * Turns a sub-test and output form into the list of phases to measure, then does the arithmetic on
 * their readings. KFactorPhases picks the phases and has the cell helpers fill in the meter cells,
 * which differ by family mainly on form 2; forms 1 and 3 share one layout. The factor functions
 * take the two readings as plain numbers, and the text functions carry a factor to and from a grid
 * cell. Nothing here keeps state, so calls may come in any order.
 */
#include "ZadKFactor.h"

#include "NumberText.h"

namespace {

bool isVoltage(short subTest)
{
    return subTest == KFactorSubTest::Vint || subTest == KFactorSubTest::Vext || subTest == KFactorSubTest::Vosc;
}

bool isSubTest(short subTest) { return isVoltage(subTest) || subTest == KFactorSubTest::Amp; }

// Counts from 1: phase 1 gives "Phase A", phase 3 gives "Phase C".
QString letterLabel(short phase) { return QStringLiteral("Phase ") + QChar(u'A' + (phase - 1)); }

QString phaseLabel(KFactorFamily family, short subTest, short form, short phase)
{
    switch (form) {
    case 1:
        return QStringLiteral("Phase 1");
    case 2:
        // The large family meters the two currents of form 2 one by one.
        if (family == KFactorFamily::Large && subTest == KFactorSubTest::Amp)
            return letterLabel(phase);
        return QStringLiteral("Phase AB");
    default:
        return letterLabel(phase);
    }
}

// The meter cells of a phase on forms 1 and 3: volts in row 1 of both
// meters; current in row 3 of the controller's and row 2 of the digitizer's.
void gridCells(KFactorPhase& p, short subTest)
{
    const bool volts = isVoltage(subTest);
    p.kiv = {volts ? 1 : 3, p.phase};
    p.daq = {volts ? 1 : 2, p.phase};
}

void largeCells(KFactorPhase& p, short subTest, short form, bool calculation)
{
    if (form != 2) {
        gridCells(p, subTest);
        return;
    }
    // Form 2 current uses values 5 and 6 of the raw reply for phases 1 and 2, against row 2,
    // columns 1 and 2 of the digitizer.
    if (subTest == KFactorSubTest::Amp) {
        // Phases 1 and 2 of the raw reply after its line-to-line voltages.
        p.kiv = {0, 0, p.phase + 4};
        p.daq = {2, p.phase};
    } else if (calculation) {
        // The calculation pass takes the form 2 voltage from value 2 of the raw reply and the
        // digitizer's column 2; the verifying pass below reads other cells on both meters, so the
        // two must be changed as pairs.
        p.kiv = {0, 0, 2};
        p.daq = {1, 2};
    } else {
        p.kiv = {2, 1};
        p.daq = {1, 1};
    }
}

void smallCells(KFactorPhase& p, short subTest, short form)
{
    if (form != 2) {
        gridCells(p, subTest);
        return;
    }
    if (subTest == KFactorSubTest::Amp) {
        p.kiv = {3, 1};
        // One current stands for both phases here, so the digitizer's side is the mean of row 2,
        // columns 1 and 2.
        p.daq = {2, 1, 0, 2};
    } else {
        p.kiv = {2, 1};
        p.daq = {1, 1};
    }
}

} // namespace

QString KFactorSubTestName(KFactorFamily family, short subTest)
{
    switch (subTest) {
    case KFactorSubTest::Vint:
        return family == KFactorFamily::Small ? QStringLiteral("Vint/Vosc") : QStringLiteral("Vint");
    case KFactorSubTest::Vext:
        return QStringLiteral("Vext");
    case KFactorSubTest::Amp:
        return QStringLiteral("Amp");
    case KFactorSubTest::Vosc:
        return QStringLiteral("Vosc");
    default:
        return {};
    }
}

std::vector<KFactorPhase> KFactorPhases(KFactorFamily family, short subTest, short form, bool calculation)
{
    std::vector<KFactorPhase> phases;
    if (!isSubTest(subTest) || form < 1 || form > 3)
        return phases;
    // The small family has three phases on form 3 and a single one on forms 1 and 2; the large
    // family starts from as many phases as the form number.
    const short last = family == KFactorFamily::Small ? (form == 3 ? 3 : 1) : form;
    for (short phase = 1; phase <= last; ++phase) {
        // The large family measures a form 2 voltage once, as phase 2.
        if (family == KFactorFamily::Large && form == 2 && phase == 1 && isVoltage(subTest))
            continue;
        KFactorPhase p;
        p.phase = phase;
        p.label = phaseLabel(family, subTest, form, phase);
        if (family == KFactorFamily::Large) {
            largeCells(p, subTest, form, calculation);
            // The sub-test codes are row offsets: Vext (3) on phase 2 lands in row 5. Current on
            // form 1 has row 10 to itself, because row 7 holds phase 1's current factor of forms 2
            // and 3.
            p.row = (subTest == KFactorSubTest::Amp && form == 1) ? 10 : subTest + phase;
            p.column = 1;
        } else {
            smallCells(p, subTest, form);
            // The form picks the column, so Amp (6) for phase 3 on form 3 is row 9, column 3. The
            // oscillator rows that go with Vint are 10 to 12.
            p.row = subTest + phase;
            p.column = form;
            if (subTest == KFactorSubTest::Vint)
                p.oscRow = phase + 9;
        }
        phases.push_back(p);
    }
    return phases;
}

float NewKFactor(KFactorFamily family, double oldFactor, float daq, float kiv)
{
    if (kiv == 0.0f)
        return 100.0f;
    // The large family corrects the factor already in force: an old 1.02 with daq 118 and kiv 120
    // gives 1.003. The product is formed in double and rounded to single once.
    if (family == KFactorFamily::Large)
        return float(oldFactor * double(daq) / double(kiv));
    return daq / kiv;
}

float OscKFactor(float calVolts, float daq)
{
    if (daq == 0.0f)
        return 100.0f;
    return calVolts / daq;
}

QString KFactorText(float value, const QLocale& locale)
{
    return KivText::generalText(double(value), 7, KivText::localeDecimalSign(locale).at(0));
}

double KFactorCellValue(const QString& cell, const QLocale& locale)
{
    const QString sign = KivText::localeDecimalSign(locale);
    QString text = cell;
    // A point already in the text is left alone, so "1.02" also reads as 1.02 under a "," locale.
    if (sign != QStringLiteral("."))
        text.replace(sign, QStringLiteral("."));
    return KivText::leadingNumber(text);
}
