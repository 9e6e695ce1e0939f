/*
 * Answers the panel's questions from plain public fields, which a test sets before it calls the
 * panel. The panel writes back only through the setup texts and the stop request, and both are
 * recorded. Untouched, it is a three-phase owner at 120 V and 60 Hz with limits of 0 to 300 V and
 * 45 to 65 Hz.
 */
#pragma once

#include "AdjustOwner.h"

#include <QMap>
#include <QStringList>
#include <array>
#include <vector>

// An owner for the panel's tests: a program grid, a segment grid, waveform
// maxima, the limits it compares with and an engine whose setup writes are
// recorded.
class FakeAdjustOwner : public AdjustOwner {
public:
    explicit FakeAdjustOwner(bool studio = true) : studio(studio)
    {
        // Row 0 holds the headings and rows 1 to 3 the phases, so a phase number is also its row.
        program = {{{"", "Volts", "Waveform", "Degree"},
                    {"A", "120.000000", "", "0"},
                    {"B", "120.000000", "", "120"},
                    {"C", "120.000000", "", "240"}}};
        setup[6] = "0.0002";
        setup[7] = "45.00";
        setup[8] = "65.00";
        setup[9] = "0.00";
        setup[10] = "300.00";
    }

    bool isStudio() const override { return studio; }
    int kivForm() const override { return form; }
    // The heading counts as a row: three phases give 4, any other form 2.
    int programRowCount() const override { return form == 3 ? 4 : 2; }
    QString programText(int row, int col) const override { return program[row][col]; }
    double programData(int row, int col) const override { return row == 0 && col == 1 ? voltsLock : 0; }
    int segmentRowCount() const override { return int(segments.size()) + 1; }
    QString segmentText(int row, int col) const override
    {
        // Rows count from 1, so row 1 reads segments[0]; a row outside the list gives an empty
        // text.
        return row >= 1 && row <= int(segments.size()) ? QString::number(segments[row - 1][col]) : QString();
    }
    double segmentData(int row, int col) const override
    {
        // The heading row carries a value only in column 2; the other headings answer 0.
        if (row == 0)
            return col == 2 ? segmentVoltsLock : 0;
        return row <= int(segments.size()) ? segments[row - 1][col] : 0;
    }
    int waveIndex(int k) const override { return waves[k]; }
    // A waveform without an entry has a maximum of 150 V.
    double KivMaxWaveformVrms(int w) const override { return maxVrms.value(w, 150); }
    QString Frequency() const override { return frequency; }
    bool LimitsChanged(int mode) override { (void)mode; return limitsChanged; }
    bool LimitChanged(int field, bool toController) override
    {
        (void)toController;
        return changedFields.contains(field);
    }
    // Returns whether the colour has to change. A changed limit shown white gets vbButtonText and
    // true once flashPhase is false; asked again with that colour, the answer is false.
    bool HilightControl(VbColour colour, VbColour& newColour, bool changed) override
    {
        newColour = changed && flashPhase ? vbWhite : vbButtonText;
        return colour != newColour;
    }
    bool UpdateNow() const override { return immediate; }

    QString engineRsrcName() const override { return rsrcName; }
    bool engineHasPHAS1() const override { return hasPhas1; }
    float engineFreqRangeLow() const override { return 16; }
    float engineFreqRangeHigh() const override { return 500; }
    float engineVoltRangeLow() const override { return 0; }
    float engineVoltRangeHigh() const override { return 300; }
    bool engineSoftStart() const override { return softStart; }
    int engineCheckBoxState(int table, int row, int col) const override
    {
        // Only table 3 knows links. Row 2, column 1 is looked up under 21, and a missing entry
        // means 1, not linked.
        return table == 3 ? links.value(row * 10 + col, 1) : 0;
    }
    QString engineSetupText(int k) const override { return setup.value(k); }
    void setEngineSetupText(int k, const QString& text) override
    {
        setup[k] = text;
        // Each write is listed, even one that repeats the stored text, so tests can check number
        // and order.
        setupWrites << QStringLiteral("%1=%2").arg(k).arg(text);
    }
    void engineStopTransient() override { ++stops; }

    bool studio;
    int form = 3;
    std::array<std::array<QString, 4>, 4> program;
    double voltsLock = 0;
    double segmentVoltsLock = 0;
    std::vector<std::array<double, 8>> segments;
    std::array<int, 3> waves{1, 1, 1};
    QMap<int, double> maxVrms;
    QString frequency = "60";
    bool limitsChanged = false;
    QList<int> changedFields;
    bool flashPhase = true;
    bool immediate = false;
    QString rsrcName = "/tmp/Simulate/KIV-7.mdb";
    bool hasPhas1 = true;
    bool softStart = false;
    QMap<int, int> links;       // row * 10 + col -> 2 linked, 1 not
    QMap<int, QString> setup;
    QStringList setupWrites;
    int stops = 0;
};
