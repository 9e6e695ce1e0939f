// The engine's state without a window or a controller: the setup values,
// the front-panel keys, what a controller can do by model and firmware, and
// the keys an engine asks its window to press, and the program rows it
// removes from its settings file.
#include "ControllerCapabilities.h"
#include "ControllerEngine.h"
#include "FrontPanelState.h"
#include "KivError.h"
#include "ProgramRecords.h"
#include "SetupValues.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

// The three spies count signals, so each setter is judged by how many announcements it causes as
// well as by the value read back. They have to exist before the first set, because a spy records
// nothing emitted earlier.
TEST(EngineSetupValues, EachValueIsKeptOnceAndAnnouncedOnlyWhenItChanges)
{
    SetupValues v;
    QSignalSpy texts(&v, &SetupValues::textChanged);
    QSignalSpy checks(&v, &SetupValues::checkedChanged);
    QSignalSpy lists(&v, &SetupValues::listChanged);

    v.setText(7, "45.00");
    // Same field, same text: the second call must stay silent, which is why the spy holds one
    // entry and not two. The signal's first argument is the field number, here 7.
    v.setText(7, "45.00");
    EXPECT_EQ(v.text(7), "45.00");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0][0].toInt(), 7);

    v.setChecked(0, true);
    v.setChecked(0, true);
    EXPECT_TRUE(v.checked(0));
    EXPECT_EQ(checks.size(), 1);

    // Filling a list with a choice is one announcement, and moving the choice is another, hence
    // two below. Indexes count from zero: 1 is "500" and 2 is "1000".
    v.setItems(2, {"100", "500", "1000"}, 1);
    EXPECT_EQ(v.currentText(2), "500");
    v.setCurrent(2, 2);
    EXPECT_EQ(v.current(2), 2);
    EXPECT_EQ(lists.size(), 2);
    // A choice beyond the items is no choice.
    v.setCurrent(2, 3);
    // With three items the valid choices are 0 to 2, so 3 is turned into -1 and the text becomes
    // empty; the earlier choice of 2 is not kept.
    EXPECT_EQ(v.current(2), -1);
    EXPECT_EQ(v.currentText(2), "");

    // Numbers out of range read as nothing and store nothing.
    struct Case { const char* name; std::function<void()> set; };
    // The lambdas hold v by reference and do nothing while the table is built. They run in the
    // loop further down, after the signal count has been taken.
    const Case outOfRange[] = {
        {"field -1", [&] { v.setText(-1, "x"); }},
        {"field 17", [&] { v.setText(SetupValues::FieldCount, "x"); }},
        {"switch 7", [&] { v.setChecked(SetupValues::SwitchCount, true); }},
        {"list 9", [&] { v.setItems(SetupValues::ListCount, {"a"}, 0); }},
    };
    // One sum is enough for the three spies: their counts can only grow here, so an unwanted
    // signal from one cannot be hidden by another.
    const qsizetype before = texts.size() + checks.size() + lists.size();
    for (const Case& c : outOfRange)
        c.set();
    EXPECT_EQ(texts.size() + checks.size() + lists.size(), before);
    // The getters take the same bad numbers and must answer with an empty value instead of reading
    // past their storage.
    EXPECT_EQ(v.text(-1), "");
    EXPECT_EQ(v.text(SetupValues::FieldCount), "");
    EXPECT_FALSE(v.checked(SetupValues::SwitchCount));
    EXPECT_TRUE(v.items(SetupValues::ListCount).isEmpty());

    v.clear();
    EXPECT_EQ(v.text(7), "");
    EXPECT_FALSE(v.checked(0));
    EXPECT_TRUE(v.items(2).isEmpty());
}

// The pending output has a signal of its own: setting it must not add to the key changes. Three
// key calls, one of them a repeat, give two changes, and two pending calls give one.
TEST(EngineFrontPanel, KeysAndThePendingOutputAreAnnouncedOnChange)
{
    FrontPanelState p;
    QSignalSpy changed(&p, &FrontPanelState::changed);
    QSignalSpy pending(&p, &FrontPanelState::outputPendingChanged);
    p.setValue(FrontPanelState::Output, true);
    p.setValue(FrontPanelState::Output, true);
    p.setValue(FrontPanelState::Lock, true);
    p.setOutputPending(true);
    p.setOutputPending(true);
    EXPECT_TRUE(p.output());
    EXPECT_TRUE(p.locked());
    EXPECT_FALSE(p.transient());
    EXPECT_TRUE(p.outputPending());
    ASSERT_EQ(changed.size(), 2);
    // The order of the entries matters as well as their number: Output was set before Lock, and
    // the key travels as the signal's first argument.
    EXPECT_EQ(changed[0][0].value<FrontPanelState::Key>(), FrontPanelState::Output);
    EXPECT_EQ(changed[1][0].value<FrontPanelState::Key>(), FrontPanelState::Lock);
    EXPECT_EQ(pending.size(), 1);
}

TEST(EngineCapabilities, ByModelFirmwareAndAssembly)
{
    struct Case {
        const char* model;
        float firmware;
        const char* assembly;
        bool small, large, extended, keyLock, kFactorsAll, progZo;
        int transRms;
    };
    // The two KIV-74 rows share model and assembly and differ in firmware alone, so the step of
    // transRms from 2 at 2.70 to 1 at 5.20 is due to the firmware. The unknown model belongs to
    // neither family and gets the same 3 as the older firmware rows.
    const Case cases[] = {
        {"KIV-7", 4.40f, "M5160-2", true, false, true, true, true, true, 2},
        {"KIV-5", 4.10f, "M5160-1", true, false, false, false, false, false, 3},
        {"KIV-74", 2.70f, "M5161-4", false, true, true, true, true, true, 2},
        {"KIV-74", 5.20f, "M5161-4", false, true, true, true, true, true, 1},
        {"KIV-54", 2.36f, "M5161-1", false, true, false, false, false, false, 3},
        {"XYZ", 2.0f, "", false, false, false, false, false, false, 3},
    };
    for (const Case& c : cases) {
        const auto k = ControllerCapabilities::of(c.model, c.firmware, c.assembly);
        // The name tells the rows apart in a failure message, since a model can occur twice;
        // to_string prints six decimals, as in "KIV-74 2.700000".
        const std::string name = std::string(c.model) + " " + std::to_string(c.firmware);
        EXPECT_EQ(k.smallFamily, c.small) << name;
        EXPECT_EQ(k.largeFamily, c.large) << name;
        EXPECT_EQ(k.extendedQuery, c.extended) << name;
        EXPECT_EQ(k.keyLock, c.keyLock) << name;
        EXPECT_EQ(k.kFactorsAll, c.kFactorsAll) << name;
        EXPECT_EQ(k.progZo, c.progZo) << name;
        EXPECT_EQ(k.transRmsMode, c.transRms) << name;
    }
    // The engine's capabilities follow its identity.
    ControllerEngine e;
    EXPECT_FALSE(e.capabilities().smallFamily);
    // The identity is changed in place and nothing is told about it, so capabilities() has to
    // reflect the new model and firmware on the next call.
    e.identity().mModel = "KIV-7";
    e.identity().mFirmwareRev = 4.4f;
    EXPECT_TRUE(e.capabilities().smallFamily);
    EXPECT_TRUE(e.capabilities().extendedQuery);
}

TEST(EngineCapabilities, WhatOldFirmwareAndTheModelCodesLeaveOut)
{
    struct Case {
        const char* model;
        float firmware;
        const char* assembly;
        bool transientReset, waveformBanks, impedanceUnsure, modReported, amplifiersQuery;
        int perBank, maxSegments;
    };
    // The first two rows differ in firmware alone and set a boundary: between 2.36 and 2.40
    // transientReset turns on and impedanceUnsure turns off. The KIV-7 and KIV5T rows share
    // firmware and assembly, so their different amplifiersQuery comes from the model code. An
    // unknown model has room for 0 segments.
    const Case cases[] = {
        {"KIV-74", 2.36f, "M5161-4", false, false, true, false, false, 16, 100},
        {"KIV-74", 2.40f, "M5161-4", true, false, false, false, false, 16, 100},
        {"KIV-54", 2.51f, "M5161-1", true, true, false, true, true, 16, 100},
        {"KIV-7", 4.14f, "M5160-2", true, false, false, true, true, 22, 50},
        {"KIV5T", 4.14f, "M5160-2", true, false, false, true, false, 22, 50},
        {"XYZ", 2.0f, "", true, false, false, true, false, 16, 0},
    };
    for (const Case& c : cases) {
        const auto k = ControllerCapabilities::of(c.model, c.firmware, c.assembly);
        // Both tuples must list the fields in the same order. Most are bools, so two swapped
        // entries would still compile and compare the wrong features.
        EXPECT_EQ(std::tuple(k.transientReset, k.waveformBanks, k.impedanceQueryUnsure, k.modReported,
                             k.amplifiersQuery, k.waveformsPerBank, k.maxSegments),
                  std::tuple(c.transientReset, c.waveformBanks, c.impedanceUnsure, c.modReported, c.amplifiersQuery,
                             c.perBank, c.maxSegments))
            << c.model << " " << c.firmware;
    }
    // The model alone: the family, never a firmware feature.
    const auto kiv7 = ControllerCapabilities::ofModel("KIV-7");
    EXPECT_TRUE(kiv7.smallFamily);
    // The same model has the extended query at firmware 4.40 in the test above; without a firmware
    // it must read as absent.
    EXPECT_FALSE(kiv7.extendedQuery);
    EXPECT_TRUE(ControllerCapabilities::ofModel("KIV5T").kiv5t);
}

namespace {
// A window's controls that record each press and show what the controller
// then holds, or refuse (a controller that did not switch).
struct RecordingControls : SessionControls {
    // Held by reference, so the engine must outlive the controls; the test declares the engine
    // first for that reason.
    ControllerEngine& engine;
    QStringList pressed;
    bool refuse = false;
    explicit RecordingControls(ControllerEngine& e) : engine(e) {}
    void pressOutput(bool on) override
    {
        // The press is logged before the refusal is looked at, so a refused key still shows in the
        // list. Setting the front panel plays the part of the controller's answer, from which
        // SetOutput takes its result.
        pressed << QStringLiteral("OUTPUT %1").arg(on);
        if (!refuse)
            engine.frontPanel().setValue(FrontPanelState::Output, on);
    }
    // Unlike the output key, these presses are logged and leave the engine's state alone. A test
    // that needs the new state must set it itself.
    void pressExecute(bool on) override { pressed << QStringLiteral("EXECUTE %1").arg(on); }
    void pressLock(bool on) override { pressed << QStringLiteral("LOCK %1").arg(on); }
    void pressTransient(bool on) override { pressed << QStringLiteral("TRANS %1").arg(on); }
    void pressCsc(bool on) override { pressed << QStringLiteral("CSC %1").arg(on); }
    void enterSetupText(int field, const QString& text) override { pressed << QStringLiteral("num %1 %2").arg(field).arg(text); }
    void chooseSetupItem(int list, int index) override { pressed << QStringLiteral("cbo %1 %2").arg(list).arg(index); }
    QString request;
    QString outputRequest() const override { return request; }
    // The request is stored but not logged, so it is checked by reading it back and has no entry
    // in the pressed list.
    void setOutputRequest(const QString& r) override { request = r; }
    void refreshSetup() override { pressed << "refresh setup"; }
    void refreshShownPage() override { pressed << "refresh page"; }
    void refreshStatus() override { pressed << "refresh status"; }
};
} // namespace

TEST(EngineControls, AKeyIsPressedOnlyForAChangeAndTheOutcomeIsWhatTheControllerHolds)
{
    ControllerEngine e;
    // Without a window nothing is pressed and nothing changes.
    EXPECT_FALSE(e.SetOutput(true));
    RecordingControls controls(e);
    e.setControls(&controls);
    // A key already in the wanted state counts as success, so the result is true although nothing
    // was pressed.
    EXPECT_TRUE(e.SetOutput(false));   // already off: no press
    EXPECT_TRUE(controls.pressed.isEmpty());
    EXPECT_TRUE(e.SetOutput(true));
    controls.refuse = true;
    // The press goes out, but the panel still shows the output on, so the result is false. This is
    // the "OUTPUT 0" in the final list.
    EXPECT_FALSE(e.SetOutput(false));
    EXPECT_TRUE(e.frontPanel().output());
    e.SetCsc(true);
    // The recorder does not switch CSC by itself, so the switch is set by hand; the second
    // SetCsc(true) then finds nothing to change and leaves a single "CSC 1".
    e.setup().setChecked(0, true);
    e.SetCsc(true);
    e.SetTransient(false);   // not running: no press
    e.SetSetupText(11, "2.5");
    e.SetSetupText(SetupValues::FieldCount, "9");   // no such field
    e.setup().setItems(2, {"100", "500"}, 0);
    e.ChooseSetupItem(2, 1);
    // A missing list item throws, whereas a missing setup field above is passed over without a
    // press.
    EXPECT_THROW(e.ChooseSetupItem(2, 2), KivError);   // no such item: nothing chosen
    e.SetOutputRequest("ON");
    EXPECT_EQ(e.OutputRequest(), "ON");
    e.RefreshSetup();
    e.RefreshShownPage();
    e.RefreshStatus();
    // Comparing the whole list in order also proves what was not pressed: no second CSC, no TRANS,
    // no entry for the missing field or item.
    EXPECT_EQ(controls.pressed, QStringList({"OUTPUT 1", "OUTPUT 0", "CSC 1", "num 11 2.5", "cbo 2 1", "refresh setup",
                                             "refresh page", "refresh status"}));
}

TEST(EngineProgramDelete, OnlyAnEditableSessionRemovesTheSelectedProgramsRowsAndSaysSo)
{
    struct Case {
        const char* name;
        int selected;
        bool editable;
        int open;          // 0 no file, 1 read and write, 2 read only
        bool removed;
        bool announced;
    };
    // Program 0 is a real selection and -1 means none. The last row separates the two outcomes: a
    // read-only file keeps its rows and the call returns false, yet the signal is still sent.
    const Case cases[] = {
        {"ProgramThree", 3, true, 1, true, true},
        {"TheManualProgram", 0, true, 1, true, true},
        {"NoneSelected", -1, true, 1, false, false},
        {"AViewOfAFile", 3, false, 1, false, false},
        {"NoFileOpen", 3, true, 0, false, false},
        {"AFileThatRefusesTheChange", 3, true, 2, false, true},
    };
    const QString p0 = QStringLiteral("Program,0,FORM,3,FREQ,60,COUPL,DIRECT,XFMRRATIO,1,CURR:LIM,10,VOLT1,120,"
                                      "VOLT2,120,VOLT3,120,WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,1,PHAS2,120,PHAS3,240,"
                                      "EVENTS,1");
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("settings.db"));
        {
            Database db = Database::create(path);
            for (int p : {0, 3, 5}) {
                // replace() changes the string it is called on, so each program works on a copy of
                // the template. For p = 5 the record begins "Program,5,FORM,3".
                StoreProgramRecord(db, qint16(p), QString(p0).replace(QStringLiteral("Program,0"),
                                                                      QStringLiteral("Program,%1").arg(p)));
                StoreSegmentRecords(db, qint16(p), QStringLiteral("Program,%1,SEG,1,FSEG,60,TSEG,1,LAST").arg(p));
            }
        }
        ControllerEngine engine;
        engine.session().editable = c.editable;
        engine.programs().selected = c.selected;
        if (c.open)
            engine.database() = Database::open(path, c.open == 2 ? Database::ReadOnly : Database::ReadWrite);
        QSignalSpy deleted(&engine, &ControllerEngine::ProgramDeleted);

        EXPECT_EQ(engine.DeleteSelectedProgram(true), c.removed) << c.name;

        // This must be an ASSERT: the lines below index the first signal, which would not exist if
        // the count were 0.
        ASSERT_EQ(deleted.size(), c.announced ? 1 : 0) << c.name;
        if (c.announced) {
            EXPECT_EQ(deleted[0][0].toInt(), c.selected) << c.name;
            // The true given to DeleteSelectedProgram comes back as the second argument, also when
            // the file refused the change.
            EXPECT_TRUE(deleted[0][1].toBool()) << c.name;
        }
        // The engine's connection is closed first, so the counts below come from the file through
        // a fresh connection.
        engine.database().close();
        Database check = Database::open(path, Database::ReadOnly);
        for (int p : {0, 3, 5}) {
            // Programs 0 and 5 are there to catch a delete that reaches too far. For ProgramThree
            // the counts must be 1, 0 and 1, in both tables.
            const bool gone = c.removed && p == c.selected;
            EXPECT_EQ(check.countRows(Query(ProgramTables::Program).where(QStringLiteral("Program"), p)), gone ? 0 : 1)
                << c.name << " program " << p;
            EXPECT_EQ(check.countRows(Query(ProgramTables::Segment).where(QStringLiteral("Program"), p)), gone ? 0 : 1)
                << c.name << " segments of " << p;
        }
    }
}
