#pragma once

#include "ControllerEngine.h"
#include "SetupEditing.h"

#include <QString>
#include <functional>

// The controls of a live session that no window shows: each press, entry
// or choice runs its exchange over the engine's link as the session
// window's key, field or list does, and the engine's state then shows what
// the controller holds (the front-panel keys, the setup values, the
// settings file). A failed action is reported once, with the message the
// window gives it; a press while another one runs is not taken.
class LinkControls : public SessionControls {
public:
    // A failure's message and number; without one the engine logs it
    // (ERR lit, Error announced).
    using Report = std::function<void(const QString& text, long number)>;
    explicit LinkControls(ControllerEngine& engine, Report report = {});

    void pressOutput(bool on) override;
    // On: the selected program (the manual-mode program P0 without a
    // selection) runs, with the output switched on in the same message
    // when the output request says "ON"; the key then goes up again.
    void pressExecute(bool on) override;
    void pressLock(bool on) override;
    // On triggers a transient; off resets it.
    void pressTransient(bool on) override;
    void pressCsc(bool on) override;
    // A number for a setup field: a text that is no number, or a number out
    // of the controller's limits, is refused and nothing is sent.
    void enterSetupText(int field, const QString& text) override;
    void chooseSetupItem(int list, int index) override;
    QString outputRequest() const override { return mOutputRequest; }
    void setOutputRequest(const QString& request) override { mOutputRequest = request; }
    // Reads the setup afresh into the settings file and shows it.
    void refreshSetup() override;
    void refreshShownPage() override { refreshSetup(); }
    void refreshStatus() override;

    // Shows the settings file's Setup row in the engine's setup values and
    // announces the whole setup (nothing when the file holds no such row).
    void ShowSetupRow();

private:
    void report(const QString& title, const KivError& e) const;
    void report(const QString& text, long number) const;
    // Runs one action unless another one runs; a failure is reported under
    // title.
    void run(const QString& title, const std::function<void()>& action);
    // The write-through's hooks: failures go to report().
    SetupEditing::Hooks hooks() const;
    ControllerEngine& mEngine;
    Report mReport;
    QString mOutputRequest;
    bool mBusy = false;
};
