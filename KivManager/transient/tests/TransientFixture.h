/*
 * Builds the inputs of the transient tests in memory: a database of programs and segments, a
 * source of waveforms, and helpers that read the model's table back as text. A test adds its rows
 * through ProgramFile, attaches a WaveShelf to a TransientModel where waveforms matter, and then
 * runs the model's update, which reads the rows and asks the shelf. The row helpers come after
 * that and work in table rows, where row 0 is the heading.
 */
#pragma once

// A program file in memory with the Program and Segment columns the
// transient view reads, filled a row at a time.

#include "Database.h"
#include "TransientModel.h"

#include <QMap>
#include <QStringList>
#include <cmath>

struct ProgramFile {
    Database db = Database::createInMemory();

    static QStringList programFields()
    {
        return {"Program", "FORM", "FREQ", "VOLT1", "VOLT2", "VOLT3", "WAVEFORM1", "WAVEFORM2", "WAVEFORM3",
                "PHAS2", "PHAS3", "EVENTS", "AUTORMS"};
    }
    static QStringList segmentFields()
    {
        return {"Program", "SEG", "FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3", "TSEG"};
    }

    // segment() appends to the Segment table, so it needs a file built with withSegments true.
    explicit ProgramFile(bool withSegments = true)
    {
        FieldList p;
        for (const QString& f : programFields())
            p.append(FieldDef(f, f == "Program" ? FieldType::Integer16 : FieldType::Text));
        db.createTable("Program", p);
        if (withSegments) {
            FieldList s;
            for (const QString& f : segmentFields())
                s.append(FieldDef(f, f == "Program" || f == "SEG" ? FieldType::Integer16 : FieldType::Text));
            db.createTable("Segment", s);
        }
    }

    // A program row: FORM 1, 60 Hz, 120 V, waveform 1, 1 event unless given.
    void program(int n, const QMap<QString, QString>& values)
    {
        QMap<QString, QString> v{{"FORM", "1"},        {"FREQ", "60.000000"}, {"VOLT1", "120.000000"},
                                 {"VOLT2", "120.000000"}, {"VOLT3", "120.000000"}, {"WAVEFORM1", "1"},
                                 {"WAVEFORM2", "1"},   {"WAVEFORM3", "1"},    {"PHAS2", "120"},
                                 {"PHAS3", "240"},     {"EVENTS", "1"},       {"AUTORMS", "1"}};
        // Given values replace the defaults by field name. The row is built from programFields(),
        // so a misspelt key is dropped silently and the default stays.
        for (auto it = values.begin(); it != values.end(); ++it)
            v[it.key()] = it.value();
        QVariantList row{n};
        for (const QString& f : programFields().mid(1))
            row << (v.value(f) == "<null>" ? QVariant() : QVariant(v.value(f)));
        db.appendRows("Program", programFields(), {row});
    }

    // A segment row: waveform 1 on each phase unless given.
    void segment(int program, int seg, const QString& tseg, const QString& fseg, const QString& volts,
                 const QMap<QString, QString>& more = {})
    {
        QMap<QString, QString> v{{"FSEG", fseg}, {"VSEG1", volts}, {"VSEG2", volts}, {"VSEG3", volts},
                                 {"WFSEG1", "1"}, {"WFSEG2", "1"},  {"WFSEG3", "1"},  {"TSEG", tseg}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        QVariantList row{program, seg};
        for (const QString& f : segmentFields().mid(2))
            row << v.value(f);
        db.appendRows("Segment", segmentFields(), {row});
    }
};

// Waveforms a test owner holds: number -> samples; others are missing.
struct WaveShelf {
    QMap<int, QList<float>> waves;
    QList<QPair<int, int>> asked; // (bank, number)

    static QList<float> sine()
    {
        // One cycle takes 1024 samples with a peak of 100, so the RMS is 100 / sqrt(2) = 70.71.
        QList<float> s;
        for (int i = 0; i < Transient::kSamples; ++i)
            s << float(100.0 * std::sin(i * 6.2831853 / 1024.0));
        return s;
    }
    static QList<float> square(float level = 100)
    {
        // Equal halves at plus and minus level make the RMS equal to the level.
        QList<float> s;
        for (int i = 0; i < Transient::kSamples; ++i)
            s << (i < Transient::kSamples / 2 ? level : -level);
        return s;
    }
    void attach(TransientModel& m)
    {
        // The callback captures this shelf by pointer, so the shelf must outlive the model's use
        // of it. A number not in waves returns an empty list, which the model takes as missing.
        m.getWaveform = [this](int bank, int n) {
            asked << qMakePair(bank, n);
            return waves.value(n);
        };
    }
};

// The column-0 texts of every table row below the heading.
inline QStringList rowNames(const TransientModel& m)
{
    QStringList names;
    for (int r = 1; r < m.rowCount(); ++r)
        names << m.cellText(r, 0);
    return names;
}

inline QString rowLine(const TransientModel& m, int row)
{
    QStringList cells;
    for (int c = 0; c < m.columnCount(); ++c)
        cells << m.cellText(row, c);
    return cells.join(',');
}

// The table row whose first cell reads `name`.
inline int rowNamed(const TransientModel& m, const QString& name)
{
    // Returns the first match: a step name that occurs in several segments finds the earliest one,
    // and Steady State finds the opening row. The result is a table row, not an index into mRows.
    for (int r = 1; r < m.rowCount(); ++r)
        if (m.cellText(r, 0) == name)
            return r;
    return -1;
}
