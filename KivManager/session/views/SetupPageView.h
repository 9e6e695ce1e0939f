#pragma once

#include "FieldEditing.h"
#include "ValueCheck.h"

struct QueryFlagFields;

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <span>
#include <vector>

struct AppliedReply;
struct SetupContext;
class QTableView;
class ControllerEngine;
class PageRefresh;
class ProgramsPage;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class SetupPage;

// The settings fields as the Programs page borrows them: the page shows a
// program in its own fields through these, so that each field keeps the
// text it shows as its accepted value and the engine's setup values follow.
class SettingsFields {
public:
    // Puts a text into field `index` without writing it anywhere.
    virtual void setFieldText(int index, const QString& text) = 0;
    // The fields were changed quietly: the engine's setup values take them.
    virtual void valuesShown() = 0;

protected:
    ~SettingsFields() = default;
};

// The Setup page of a session window and the one set of settings controls
// it shares with the Programs page: the text fields num 0..16, the check
// boxes ckb 0..6 and the lists cbo 0..8, each index on one of the two pages
// and all mirrored into the engine's setup values. The view binds every
// index to the engine (each window over an engine shows the same values)
// and edits each as the user changes it: a live session writes the value,
// reads it back, stores and announces it; a settings file stores it.
class SetupPageView : public QObject, public SettingsFields {
    Q_OBJECT
public:
    // What the window adds.
    struct Hooks {
        std::function<void()> transientOff;        // the TRANS key shows off (nothing sent)
        std::function<bool()> outputOn;            // the OUTPUT key shows on
        std::function<void()> switchOutputOff;     // the OUTPUT key switched off as a click would
        std::function<void()> updateStatus;        // the window's status exchange
        std::function<void()> refreshTransient;    // the transient view shows the program afresh
        std::function<void()> clearTransientWaves; // the transient view forgets its waveforms
        std::function<ValueCheck()> valueCheck;    // the ranges of the window's controller
        std::function<void()> redrawForForm;       // the phase grids follow the form list
        std::function<void(const AppliedReply&)> replyShown;  // the keys show a setup reply
        std::function<void()> dropSelectedProgram; // the selected program is dropped and shown afresh
    };
    // `bypass` is the window's flag that its controls change from code.
    SetupPageView(ControllerEngine& engine, QWidget* pageArea, bool& bypass, Hooks hooks);
    ~SetupPageView() override;

    SetupPage* page() const { return mPage; }
    // The settings read afresh from the controller into the settings file;
    // readSetup then shows them on the page.
    void refreshFromController(const PageRefresh& refresh, const std::function<void()>& readSetup);
    // Takes the Programs page's fields into the one set (each index lives
    // on one page), binds them to the engine's setup values (a window over
    // an engine another window shows takes the values shown there) and to
    // their editing.
    void bindControls(ProgramsPage* programs);
    // Every settings control enabled (a load; the load's later steps
    // disable some again) or disabled (a window that edits nothing).
    void enableControls(bool enable);
    // A window that edits nothing: every settings control, the Programs
    // page's transient-based choices and the grids take no edits (the grids'
    // text greyed).
    void lockControls(std::span<QTableView* const> grids);
    // The bank list takes the Waveforms page's bank and the transient RMS
    // box the state 0 or 1 (another state leaves it), nothing written.
    void showBankAndRms(int bank, int transRms);
    // The fields and labels that follow the controller's query flags.
    void showQueryFlagFields(const QueryFlagFields& f);
    // Reads table Setup of the engine's settings file into the page's
    // fields; `text` takes the settings as text. Without the table the page
    // shows without its settings frame and `text` stays. `show` (a page
    // shown anew) is called after the fields are filled when given.
    void readSetup(const SetupContext& ctx, QString& text, const std::function<void()>& show);
    const std::vector<QLineEdit*>& num() const { return mNum; }
    const std::vector<QCheckBox*>& ckb() const { return mCkb; }
    const std::vector<QComboBox*>& cbo() const { return mCbo; }

    void setFieldText(int index, const QString& text) override;
    void valuesShown() override;

    // The controls' handlers (the user's edits, and the window's own calls).
    void num_KeyPress(int index, NumEntry::Key key);
    void num_Change(int index);
    void num_LostFocus(int index);
    void ckb_Click(int index);
    void cbo_Click(int index);
    // The bank list takes the bank the Waveforms page shows and writes it to
    // the controller as its own change would.
    void switchBank(int index);
    // Shows the time- or cycle-based choice of a transient program for the
    // TSEG of its first segment.
    void ShowFieldPair(const QString& tseg);
    // "Time Based" (0) or "Cycle Based" (1) for the shown transient program
    // of a live session.
    void optTransBased_Click(int index);
    // Shows a combined setup reply in the controls, stores it and
    // announces each value; returns where the values after the list start.
    int ParseQueryResponse(const QString& queryList, const QString& reply);

signals:
    void FormChanged(int value);
    void ProgramChanged(int prog);

private:
    void bindEngineValues();
    void bindEditing();
    void showListValue(int index, const QString& value);
    void revertList(int index);
    // A value kept: the transient view and the program's watchers follow.
    void announceProgramChange(const QString& table, const QString& field);

    ControllerEngine& mEngine;
    bool& mBypassEvent;
    Hooks mHooks;
    SetupPage* mPage = nullptr;
    ProgramsPage* mPrograms = nullptr;
    std::vector<QLineEdit*> mNum;   // 0..16
    std::vector<QCheckBox*> mCkb;   // 0..6
    std::vector<QComboBox*> mCbo;   // 0..8
    std::array<NumEntry, 17> mNumEntry{};
};
