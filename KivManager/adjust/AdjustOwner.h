#pragma once

#include <QString>
#include <QtGlobal>

// Colours as the panel and its owners exchange them: 0x00BBGGRR for a plain
// colour, 0x80000000 + index for a system colour.
using VbColour = quint32;
constexpr VbColour vbRed = 255;
constexpr VbColour vbBlack = 0;
constexpr VbColour vbWhite = 0xFFFFFF;
constexpr VbColour vbYellow = 65535;
constexpr VbColour vbLightBlue = 15116940;
constexpr VbColour vbButtonFace = 0x8000000F;
constexpr VbColour vbButtonText = 0x80000012;

// What the adjust panel reads and calls on the window that owns it: the
// Studio (live program P0) or an output sequence editor (a sequence file).
// Each owner implements it over its own grid, lists and session engine.
class AdjustOwner {
public:
    virtual ~AdjustOwner() = default;

    // True for the Studio; selects the Studio's behaviour wherever the
    // owners differ (messages, clamps to the waveform maximum, the slew).
    virtual bool isStudio() const = 0;
    // The output form; 3 means three phases.
    virtual int kivForm() const = 0;

    // The program grid: row 0 headings, rows 1 to 3 the phases; column 0
    // the phase label, 1 the volts, 3 the phase angle.
    virtual int programRowCount() const = 0;
    virtual QString programText(int row, int col) const = 0;
    // The number a cell keeps beside its text (the sequence editor keeps
    // the volts lock in the heading cell of column 1).
    virtual double programData(int row, int col) const { (void)row, (void)col; return 0; }

    // The segment grid (sequence editor only): row 0 headings, one row per
    // segment: column 1 frequency, 2 to 4 phase volts, 5 to 7 waveforms.
    virtual int segmentRowCount() const { return 0; }
    virtual QString segmentText(int row, int col) const { (void)row, (void)col; return QString(); }
    virtual double segmentData(int row, int col) const { (void)row, (void)col; return 0; }

    // The index of the waveform chosen for phase index (0 to 2).
    virtual int waveIndex(int phaseIndex) const = 0;
    // The highest RMS volts the waveform allows (the owner's library).
    virtual double KivMaxWaveformVrms(int waveform) const = 0;
    // The output frequency as text with "." as decimal sign.
    virtual QString Frequency() const = 0;

    // Whether the owner's limits of a mode differ from the controller's
    // (sequence editor only; marks the caption with "*").
    virtual bool LimitsChanged(int mode) { (void)mode; return false; }
    // Whether the panel's value of field (6 ramp, 7/8 frequency limits,
    // 9/10 voltage limits) differs from its reference value.
    virtual bool LimitChanged(int field, bool toController = false) = 0;
    // The flash colour of a caption (Studio only): newColour gets the colour
    // the caption should have now; True when it differs from colour.
    virtual bool HilightControl(VbColour colour, VbColour& newColour, bool changed)
    {
        (void)changed;
        newColour = vbButtonText;
        return colour != newColour;
    }
    // True while changes are executed at once (Studio in Immediate mode).
    virtual bool UpdateNow() const { return false; }

    // ---- the owner's session engine ----
    virtual QString engineRsrcName() const = 0;
    virtual bool engineHasPHAS1() const = 0;
    virtual float engineFreqRangeLow() const = 0;
    virtual float engineFreqRangeHigh() const = 0;
    virtual float engineVoltRangeLow() const = 0;
    virtual float engineVoltRangeHigh() const = 0;
    virtual bool engineSoftStart() const { return false; }
    // The link flag of a cell of the engine's table (2 linked, 1 not, 0 none).
    virtual int engineCheckBoxState(int table, int row, int col) const
    {
        (void)table, (void)row, (void)col;
        return 0;
    }
    // The text of the engine's setup box k (6 "Volt Ramp"); writing it
    // sends the setting to the controller.
    virtual QString engineSetupText(int k) const = 0;
    virtual void setEngineSetupText(int k, const QString& text) = 0;
    // Releases the engine's transient trigger button (ends a running transient).
    virtual void engineStopTransient() {}
};
