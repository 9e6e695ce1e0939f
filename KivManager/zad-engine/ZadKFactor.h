#pragma once

// The arithmetic and bookkeeping of one kFactor sub-test: which phases a
// pass measures, which meter cells give the controller's and the
// digitizer's readings, which row and column of the kFactors grid a phase's
// factor lives in, its label and the new factor in single precision. The
// two controller families lay their factors out differently; the layout is
// a table here, the pass that drives the instruments lives in the engine.

#include <QLocale>
#include <QString>
#include <vector>

enum class KFactorFamily {
    Small, // KIV-5, KIV-7: twelve rows, one column per output form
    Large, // KIV-54, KIV-74: ten rows, one value column
};

// The sub-tests of a calibration pass.
namespace KFactorSubTest {
constexpr short Vint = 0; // output voltage, internal sense, no load
constexpr short Vext = 3; // output voltage, external sense
constexpr short Amp = 6;  // output current under nominal load
constexpr short Vosc = 9; // oscillator output voltage, no load (checked only)
} // namespace KFactorSubTest

// "Vint", "Vint/Vosc" (small family), "Vext", "Amp", "Vosc"; "" for a code
// that is no sub-test.
QString KFactorSubTestName(KFactorFamily family, short subTest);

// Where a reading is taken: a cell of a meter's grid, or (controller only)
// value `dataIndex` of the meter's raw reply. `mean` adds a second
// digitizer cell and takes the mean of the two in double precision.
struct KFactorCell {
    int row = 0;
    int column = 0;
    int dataIndex = 0; // > 0: value k of the raw reply instead of the cell
    int meanColumn = 0; // > 0: the mean of (row, column) and (row, meanColumn)
};

// One phase of a pass.
struct KFactorPhase {
    short phase = 0;
    QString label;        // "Phase 1", "Phase AB", "Phase A", ...
    KFactorCell kiv;      // the controller meter's reading
    KFactorCell daq;      // the digitizer meter's reading
    int row = 0;          // kFactors grid row of the phase's factor
    int column = 0;       // and its column
    int oscRow = 0;       // small family, sub-test 0: the oscillator factor's row
};

// The phases a pass of sub-test `subTest` measures on output form `form`
// (1 to 3), in order; `calculation` is the first pass (the second verifies).
// An unknown sub-test or form measures nothing.
std::vector<KFactorPhase> KFactorPhases(KFactorFamily family, short subTest, short form, bool calculation);

// The new factor of a calculation: 100 when the controller read exactly 0;
// otherwise old * daq / kiv on the large family, daq / kiv on the small.
float NewKFactor(KFactorFamily family, double oldFactor, float daq, float kiv);
// The small family's oscillator factor: calVolts / daq, 100 for a daq of 0.
float OscKFactor(float calVolts, float daq);

// A factor as the grid and the data document show it: the plain text of
// the Single (up to seven significant digits) with the locale's decimal
// sign.
QString KFactorText(float value, const QLocale& locale = QLocale());
// The factor a grid cell shows, read back: its leading number, with the
// locale's decimal sign ("1,02" under a "," locale is 1.02); 0 when the
// text does not start with a number.
double KFactorCellValue(const QString& cell, const QLocale& locale = QLocale());
