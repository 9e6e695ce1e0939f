#pragma once

// The text a Meter step keeps in its Parameter, without widgets: its six
// lines read and written, the item names a step may list, the default texts
// a new or retyped step starts from, the limit entries "op n.nnn", and the
// table the Meter panel shows (items by phase, with their flags and limits).
//
// Lines end in CR LF (a lone CR also ends a line when read); fields are
// separated by "," and read with control characters blanked and trimmed.
//
//   limits layout (types 0 to 4)      waveform layout (type 5)
//   type                              5
//   Phase,item,item,...               Phase,Volts,Amps
//   A,flag,lim,lim,flag,lim,lim,...   A,flag,flag
//   B,...                             B,flag,flag
//   C,...                             C,flag,flag
//   samples,interval,action,form      reference,form

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace MeterParameter {

// The meter types: 0 "V, I, F, Power", 1 to 4 the harmonics (voltage or
// current, percent or absolute), 5 the captured waveform.
constexpr int kWaveformType = 5;
// Items read from one header line at most.
constexpr int kMaxItems = 101;
// The harmonic items are numbered 0 to 104.
constexpr int kHarmonicItems = 105;

// The names of the Type box, by type.
const QStringList& TypeNames();
// The ten items of type 0: "Vrms", "Vrms(L-L)", "Irms", ... "Degrees".
const QStringList& MeterItems();
// The name of harmonic item n: "THD", "OHD", "EHD", "MAG 1".."MAG 51" (3 to
// 53), "PHASE 1".."PHASE 51" (54 and up).
QString HarmonicItemName(int n);

// The three default texts that follow the type number (each starts with
// CR LF): [0] for type 0, [1] for the harmonic types, [2] for the waveform.
const QStringList& MeterPresets();
// The preset of the layout `type` belongs to.
QString presetFor(int type);
// 0 for type 0 (and any type outside 1 to 5), 1 for types 1 to 4, 2 for 5.
int layoutOf(int type);

// What the run and the step list read of a Meter text.
struct Sampling {
    int type = 0;
    qint32 samples = 0;
    float interval = 0;
    int action = 0;
    int form = 0;
    // (samples - 1) x interval, in seconds; 0 for a waveform step.
    float seconds = 0;
};
// Reads the type (line 1) and the sampling line (line 6). A type, sample
// count, outside action or form that is no number is a KivError; an
// interval that is no number counts as 0, an empty form as 3.
Sampling ParseMeterParameter(const QString& parameter);

// The text of the step list's value column: the items of line 2 as written
// ("Vrms,Irms"); for a waveform step the captured signals ("Va, Vb, Ia").
// A type that is no number gives an empty text.
QString FillMeterValue(const QString& parameter);

// A limit as the user typed it, in its stored form: "<= 125.2" gives
// "<= 125.200", "=<5" "<= 5.000", "" "". No value when the operator is not
// one of the accepted ones or the number is no number (in "." or the
// locale's decimal sign).
std::optional<QString> limitEntry(const QString& typed);

// The sample count as typed: its whole part when it is a number from 1 to
// 65535 (12.9 gives 12), else no value.
std::optional<qint32> samplesEntry(const QString& typed);
// The interval as typed, as it is stored: one or two decimals with "." ("2"
// gives "2.0"); a text that is no number gives "0.0".
QString intervalEntry(const QString& typed);

// The message a rejected limit or sample count gets: title and text.
QString limitErrorTitle();
QString limitErrorText();
QString samplesErrorTitle();
QString samplesErrorText();

// One item of one phase: in the limits layout its flag and its two limit
// entries; in the waveform layout only the flag.
struct Cell {
    int flag = 0;
    QString low;
    QString high;
    bool operator==(const Cell&) const = default;
};

// The table of the Meter panel. A text is read leniently (a damaged file
// shows what can be read), and written back always in the full format.
struct MeterTable {
    int type = 0;
    QString title = QStringLiteral("Phase"); // the phase column's title
    QStringList items;                       // item names (waveform: the signals)
    std::array<QList<Cell>, 3> phases;       // per phase position, one cell per item
    // What a phase line holds past the fields of its items, kept as written
    // (the harmonic preset carries one such group of three fields).
    std::array<QStringList, 3> rest;
    QString samples = QStringLiteral("1");
    QString interval = QStringLiteral("1");
    int action = 0; // limits: 0 "Fail", 1 "Continue"; waveform: 0 "L-N", 1 "L-L"
    int form = 3;

    bool waveform() const { return type == kWaveformType; }
    // Reads a Meter text. Items beyond kMaxItems, extra lines and extra
    // fields are left out; a missing phase line gives unchecked cells; a
    // type outside 0..5, an action outside 0..1 and a form outside 1..3 that
    // are no such number give 0, 0 and 3; flags that are no number read 0;
    // a sample count is taken as samplesEntry reads it (1 when it is none);
    // an interval that is no number as intervalEntry writes it.
    static MeterTable fromText(const QString& text);
    // The Meter text of the table.
    QString toText() const;
    // The step's duration: (samples - 1) x interval; 0 for the waveform.
    double seconds() const;
    // The label of phase position p as the form (and, for the waveform,
    // the reference) gives it.
    QString phaseLabel(int p) const;
    // Whether phase position p is shown (the form is 3, or p is 0).
    bool phaseShown(int p) const { return p == 0 || form == 3; }

    // Adds an item, checked on every phase and without limits, after item
    // `after` (-1: as the first).
    void addItem(const QString& name, int after);
    void deleteItem(int k);
    // Moves item k to position `to` (0 .. items - 1).
    void moveItem(int k, int to);
    // Switches the flag of item k for phase position p (1 becomes 0, any
    // other value 1).
    void toggle(int p, int k);
    bool hasItem(const QString& name) const;
};

// The item a column drag of the limits layout moves, and where to: the
// dragged column `col` (1 and up; check column 2k+1, limit column 2k+2)
// dropped on column `pos`. The pair moves as one: moving right it lands
// after the item under the drop, moving left before it. No value when
// nothing moves.
std::optional<std::pair<int, int>> dragMove(int col, int pos, int items);

} // namespace MeterParameter
