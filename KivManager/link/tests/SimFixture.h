/*
 * Builds a complete settings store from a few options, so that a test can open a simulator on it,
 * send it messages and compare replies with known values. A test changes an Options, and makeStore
 * turns it into tables that open hands to a new SimController or writeFile copies into a database
 * on disk. Rows are filled by position, so each value list must keep the order of its field list.
 * Tests elsewhere compare against the literal values here, so changing one changes what they
 * expect.
 */
#pragma once

// Small simulation files in memory for the simulator's tests.

#include "Database.h"
#include "SimController.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "SimStore.h"

#include <QStringList>
#include <memory>
#include <ostream>

// GoogleTest finds this overload by the argument's type and uses it to show a QString as quoted
// text in failure messages. It stands outside SimFixture because QString is a global type and the
// lookup searches that type's namespace.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace SimFixture {

inline SimTable& textTable(SimStore& s, const QString& name, const QStringList& fields)
{
    QVector<SimField> f;
    for (const QString& n : fields)
        f.append({n, SimFieldType::Text});
    return s.createTable(name, f);
}

// Values go to fields by index; a list shorter than the field list leaves the remaining fields
// unset.
inline void addTextRow(SimTable& t, const QStringList& values)
{
    const int r = t.addRow();
    for (int i = 0; i < values.size(); ++i)
        t.setValue(r, i, values[i]);
}

struct Options {
    QString model = QStringLiteral("KIV-7");
    QString firmware = QStringLiteral("4.40");
    // False leaves the whole field out of Info instead of storing an empty value, which lets a
    // test see a query fail for lack of its field.
    bool withIdn = true;
    bool withScpiVersion = true;
    // False omits Output State, Executing Program and System State, which opening a simulator then
    // has to add.
    bool withStateFields = true;
    // Number of the first of two consecutive programs: 1 stores programs 1 and 2, so that opening
    // has to add program 0.
    int firstProgram = 0;
    int waveformTables = 0; // sine tables Waveform1..n
};

inline const QStringList& setupFields()
{
    static const QStringList f = {
        "CSC", "ProgZo Value", "ProgZo State", "Volt Ramp", "Freq Lim Min", "Freq Lim Max", "Volt Lim Min",
        "Volt Lim Max", "Freq Span", "Key Lock State", "Current Protect State", "Voltage Protect State",
        "Transient RMS State", "Initial Voltage", "Sense Path", "Output Range", "Xfmr Ratio",
        "Amps Volts Ratio", "CT Location", "Amplifiers", "Waveform Bank"};
    return f;
}

// A settings database of one controller: Info, Setup, Program (P0 and P1),
// Segment, kFactors of the model's family, ProgZo.
inline std::unique_ptr<SimStore> makeStore(const Options& o = {})
{
    auto s = std::make_unique<SimStore>();
    // Decides the waveform limit and the shape of kFactors: "KIV-74" contains 74 and is large,
    // "KIV-7" is not.
    const bool large = o.model.contains(u"54") || o.model.contains(u"74");

    QStringList infoFields = {"Model", "Firmware Rev", "Supports Exec Phase", "Max Waveforms",
                              "Freq Lim Range", "Volt Lim Range", "Serial Number"};
    // Each range is one "low,high" text, so "15,1200" stands for 15 to 1200 Hz.
    QStringList infoValues = {o.model, o.firmware, "1", large ? "16" : "22", "15,1200", "0,600", "SN123"};
    if (o.withIdn) {
        infoFields << "IDN";
        infoValues << QStringLiteral("HLXC %1 v%2 ASM1412").arg(o.model, o.firmware);
    }
    if (o.withScpiVersion) {
        infoFields << "SCPI Version";
        infoValues << "1999.0";
    }
    addTextRow(textTable(*s, "Info", infoFields), infoValues);

    // A copy, because the state fields may be appended below and the shared static list must stay
    // as it is.
    QStringList sf = setupFields();
    QStringList sv = {"0", "1.0000", "0", "0", "45", "65", "0", "300", " ", "0", "0", "0", "1", "0", "0",
                      "0", "1", "1.5", "0", "3", "1"};
    if (o.withStateFields) {
        sf << "Output State" << "Executing Program" << "System State";
        sv << "0" << "0" << "0";
    }
    addTextRow(textTable(*s, "Setup", sf), sv);

    QVector<SimField> pf = {{"Program", SimFieldType::Integer16}};
    const QStringList keys = {"FORM", "FREQ", "COUPL", "CURR:LIM", "VOLT1", "VOLT2", "VOLT3", "WAVEFORM1",
                              "WAVEFORM2", "WAVEFORM3", "PHAS1", "PHAS2", "PHAS3", "CURR:PROT:LEV",
                              "CURR:PROT:TOUT", "EVENTS", "AUTORMS"};
    for (const QString& k : keys)
        pf.append({k, SimFieldType::Text});
    SimTable& prog = s->createTable("Program", pf);
    auto addProgram = [&](int n, const QString& form, const QString& freq) {
        const int r = prog.addRow();
        // One value for Program, then one for each entry of keys in the same order; a new key
        // needs its value at the same place here.
        const QStringList v = {QString::number(n), form, freq, "DIRECT", "10", "120.000000", "120.000000",
                               "120.000000", "1", "1", "1", "0", "120", "240", "10", "10", "1", "1"};
        for (int i = 0; i < v.size(); ++i)
            prog.setValue(r, i, v[i]);
    };
    addProgram(o.firstProgram, "1", "60.000000");
    addProgram(o.firstProgram + 1, "3", "50.000000");

    // Stays without rows, so a test that runs a transient adds its own segments first.
    s->createTable("Segment", {{"Program", SimFieldType::Integer16}, {"SEG", SimFieldType::Integer16},
                               {"FSEG"}, {"VSEG1"}, {"VSEG2"}, {"VSEG3"}, {"WFSEG1"}, {"WFSEG2"},
                               {"WFSEG3"}, {"TSEG"}});

    if (large) {
        SimTable& k = textTable(*s, "kFactors", {"Name", "Value"});
        const QStringList names = {"Vint A", "Vint B", "Vint C", "Vext A", "Vext B",
                                   "Vext C", "I A",    "I B",    "I C",    "I 1"};
        for (const QString& n : names)
            addTextRow(k, {n, "1.0000"});
    } else {
        SimTable& k = textTable(*s, "kFactors", {"Name", "Form 1", "Form 2", "Form 3"});
        const QStringList names = {"Vint A", "Vint B", "Vint C", "Vext A", "Vext B", "Vext C",
                                   "I A",    "I B",    "I C",    "Vosc A", "Vosc B", "Vosc C"};
        for (const QString& n : names) {
            // Forms 1 and 2 have a factor only in the phase A rows: "I A" gets 1.0000 in all three
            // forms, "I B" gets NaN, NaN, 1.0000.
            const bool a = n.endsWith(u'A');
            addTextRow(k, {n, a ? "1.0000" : "NaN", a ? "1.0000" : "NaN", "1.0000"});
        }
    }

    // Three direct values, then a ratio and a value for each form, the order in which
    // ":IMPED:CAL?" reports them.
    addTextRow(textTable(*s, "ProgZo", {"Direct Form 1", "Direct Form 2", "Direct Form 3", "Xfmr Ratio 1",
                                        "Xfmr 1", "Xfmr Ratio 2", "Xfmr 2", "Xfmr Ratio 3", "Xfmr 3"}),
               {"0.1000", "0.2000", "0.3000", "1.5000", "0.4000", "2.0000", "0.5000", "2.5000", "0.6000"});
    for (int n = 1; n <= o.waveformTables; ++n) {
        SimTable& w = s->createTable(QStringLiteral("Waveform%1").arg(n), {{"Value", SimFieldType::Single}});
        for (float v : SimDemoSource::waveform("sine"))
            w.setValue(w.addRow(), 0, v);
    }
    s->markStored();
    return s;
}

// Copies every table of `from` into `to`.
inline void copyTables(SimStore& from, SimStore& to)
{
    for (const QString& name : from.tableNames()) {
        SimTable* src = from.table(name);
        SimTable& dst = to.createTable(name, src->fields());
        for (int r = 0; r < src->rowCount(); ++r) {
            const int n = dst.addRow();
            for (int f = 0; f < src->fieldCount(); ++f)
                dst.setValue(n, f, src->value(r, f));
        }
    }
}

// The same settings database as a file on disk.
inline void writeFile(const QString& path, const Options& o = {})
{
    // The database is created and closed first, so that the backend then opens an existing file
    // that nothing else holds.
    Database::create(path).close();
    SimStore file(std::make_unique<SimDbBackend>(path));
    // The temporary store lives until the end of this statement, long enough for the copy.
    copyTables(*makeStore(o), file);
    file.close();
}

// A simulator opened on such a store.
inline std::unique_ptr<SimController> open(const Options& o = {})
{
    auto c = std::make_unique<SimController>();
    // Replaced before opening, so no test makes a sound.
    c->beep = [] {};
    c->open(makeStore(o));
    return c;
}

// Sends one message and reads the whole reply ("" when none is queued).
inline QString ask(SimController& c, const QString& message)
{
    c.send(message);
    // Reading with nothing queued throws a KivError, hence the check first. A test that must tell
    // a missing reply from an empty one asks replyPending itself.
    return c.replyPending() ? c.readReply() : QString();
}

} // namespace SimFixture
