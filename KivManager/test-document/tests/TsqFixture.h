/*
 * Supplies ready-made program and segment rows, and a host that stands in for the program's
 * windows. A test sets the host's public fields to choose what the document is told, runs the
 * document, and then looks at calls to see which actions it asked for and in what order. Plain
 * queries leave no entry there. A few actions also change the fields, so later queries see their
 * effect.
 */
#pragma once

// Small fixtures for the test sequence tests: program rows, the shared test
// steps and a recording host.

#include "Database.h"
#include "StepProgramTables.h"
#include "TestDocument.h"
#include "TestSequenceHost.h"
#include "TestSteps.h"

#include <QMap>
#include <QStringList>

namespace TsqFixture {

// A program row's values by column, as an output sequence file stores them.
inline QMap<QString, QVariant> programRow(int key = 1)
{
    // Program and CRC are numbers and the other values are texts, even those that look numeric. No
    // segments are claimed, so a test that adds segment rows has to change that value too.
    return {{"Program", key},        {"FORM", "1"},           {"FREQ", "60.0"},      {"COUPL", "DIRECT"},
            {"XFMRRATIO", "1.0"},    {"CURR:LIM", "10.0"},    {"CURR:PROT:LEV", "10.0"},
            {"CURR:PROT:TOUT", "1"}, {"VOLT1", "120.0"},      {"VOLT2", "120.0"},    {"VOLT3", "120.0"},
            {"WAVEFORM1", "1"},      {"WAVEFORM2", "1"},      {"WAVEFORM3", "1"},    {"PHAS1", "0"},
            {"PHAS2", "240"},        {"PHAS3", "120"},        {"EVENTS", "1"},       {"AUTORMS", "1"},
            {"Comments", " "},       {"CRC", -1},             {"Event Type", "0"},   {"Number of Segments", "0"},
            {"Event Mode", "0"},     {"Event Count", "1"},    {"Event Time", "0"},   {"Cycle Reset Time", "0"}};
}

inline QMap<QString, QVariant> segmentRow(int key, int seg)
{
    // Rows with the same key differ only in SEG, so a test can build a list of segments by
    // counting seg up.
    return {{"Program", key}, {"SEG", seg},     {"FSEG", "50"},   {"VSEG1", "100"}, {"VSEG2", "100"},
            {"VSEG3", "100"}, {"WFSEG1", "1"},  {"WFSEG2", "1"},  {"WFSEG3", "1"},  {"TSEG", "0.5"},
            {"FLAGS", "0"}};
}

inline void addRow(Database& db, const QString& table, const QMap<QString, QVariant>& row)
{
    // The map's keys and values come in the same order, so each value meets its own column.
    db.appendRows(table, row.keys(), {row.values()});
}

using TestSteps::plainStep;
using TestSteps::sine;
using TestSteps::steadyState;
using TestSteps::waveform;

// A host whose Preferences boxes, editor and controller tests can set, and
// which records what the document asks of it.
class RecordingHost : public TestSequenceHost {
public:
    // Left empty, the box counts as absent and a save writes the program list from the document's
    // own info.
    std::optional<QString> listBox;
    std::optional<int> allowBox;
    // Raises a standard exception, not a KivError. During a save it comes up while the Info row is
    // being built, is wrapped in a KivError there, and makes SaveTestSequence return false.
    bool throwOnListBox = false;
    // Matches no editor by default. A save presses the editor's Save As only when this is 2 and
    // dirty is set.
    int mode = -1;
    bool dirty = false;
    QString resource = "/data/Simulate/KIV-7.mdb";
    CrcSessionFlags flags;
    // Minimum and maximum frequency, then minimum and maximum voltage, with the same numbers as
    // the Info row in TsqCraft.
    QStringList limits{"45", "65", "0", "300"};
    std::optional<Range> freqRange;
    std::optional<Range> voltRange;
    bool browser = true;
    bool reportAllowsClose = true;
    // One text per request, in the order received, with the argument after a space where there is
    // one.
    QStringList calls;

    std::optional<QString> programListBoxText() const override
    {
        if (throwOnListBox)
            throw std::runtime_error("box gone");
        return listBox;
    }
    std::optional<int> allowEditBoxValue() const override { return allowBox; }
    QString resourceName() const override { return resource; }
    CrcSessionFlags crcSessionFlags() const override { return flags; }
    QStringList sessionLimitTexts() const override { return limits; }
    std::optional<Range> frequencyRange() const override { return freqRange; }
    std::optional<Range> voltageRange() const override { return voltRange; }
    int editorMode() const override { return mode; }
    void setEditorMode(int m) override
    {
        calls << QString("setEditorMode %1").arg(m);
        // Stored as well as recorded, so that editorMode() answers with the new mode from here on.
        mode = m;
    }
    bool editorDirty() const override { return dirty; }
    void pressEditorSaveAs() override
    {
        calls << "pressEditorSaveAs";
        // Acts as if the editor had saved, so a second save does not press the button again.
        dirty = false;
    }
    void closeOutputSequence() override { calls << "closeOutputSequence"; }
    bool hasBrowser() const override { return browser; }
    void fileListDeleteItem(const QString& text) override { calls << "fileListDeleteItem " + text; }
    void refreshProgramRows() override { calls << "refreshProgramRows"; }
    void refreshStepRows() override { calls << "refreshStepRows"; }
    void updateFileMenu() override { calls << "updateFileMenu"; }
    void showRunState(int s) override { calls << QString("showRunState %1").arg(s); }
    bool reportCloseRequest() override
    {
        // Recorded before the answer is given, so a refused request shows up in calls too.
        calls << "reportCloseRequest";
        return reportAllowsClose;
    }
    void reportInit() override { calls << "reportInit"; }
    void hideWindow() override { calls << "hideWindow"; }
    void activate() override { calls << "activate"; }
    void endStepEdit() override { calls << "endStepEdit"; }
};

} // namespace TsqFixture
