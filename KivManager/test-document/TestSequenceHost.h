#pragma once

// What the test sequence document needs of the windows around it: the test
// sequence window's own controls (the step grid, the Preferences panel), the
// output sequence editor that holds a step's program, the sequence browser,
// the report window and the connected controller. The window implements it;
// every member has a harmless default, so the document works without any
// window (tests, the hidden engine of a test plan).

#include "ProgramCrc.h"

#include <QString>
#include <QStringList>
#include <optional>

class RichAppender;
struct TestSequenceInfo;

class TestSequenceHost {
public:
    virtual ~TestSequenceHost() = default;

    // ---- the Preferences panel as the user sees it ----------------------------
    // The text in the Program List box and the value of the Allow Edit box,
    // which change detection compares before they reach the header; no
    // value: the box shows the header's value.
    virtual std::optional<QString> programListBoxText() const { return std::nullopt; }
    virtual std::optional<int> allowEditBoxValue() const { return std::nullopt; }
    // Shows a header in the Objective box, the Program List and password
    // boxes, the Allow Edit box and the labels (after a load, New, Revert).
    virtual void showHeader(const TestSequenceInfo& /*info*/) {}
    // Shows the file path and last-updated lines of the Preferences panel.
    virtual void showFileLabels(const QString& /*pathLine*/, const QString& /*updatedLine*/) {}
    // The step grid is drawn again from the steps (it also keeps the step
    // output sequence files in line and each step's BaseStep).
    virtual void refreshStepRows() {}
    // Commits a pending cell or text edit into the records.
    virtual void endStepEdit() {}
    // The File commands follow the document's state.
    virtual void updateFileMenu() {}
    virtual QString caption() const { return mCaption; }
    virtual void setCaption(const QString& caption) { mCaption = caption; }
    // The window's Changed event (a sequence at `path` is no longer open, or
    // the document's state changed).
    virtual void changed(const QString& /*path*/, const QString& /*planName*/, int /*planStep*/, bool /*dirty*/,
                         bool /*invalid*/, bool /*opened*/)
    {
    }
    // The run state shown (0 idle).
    virtual void showRunState(int /*state*/) {}
    // Brings the window to the front, or hides it.
    virtual void activate() {}
    virtual void hideWindow() {}
    // The report template chosen again from a loaded header.
    virtual void updateTemplate(const QString& /*name*/) {}
    // The step a summary or comment block of the RTF export shows.
    virtual QString summarizePreferences() const { return QString(); }
    virtual QString summarizeComment(int /*step*/) const { return QString(); }
    // The window's composed text the export is written into; none: the
    // document composes in one of its own.
    virtual RichAppender* composedText() { return nullptr; }
    // The key of a step's type picture as the step grid shows it.
    virtual QString stepIconKey(int /*step*/) const { return QString(); }
    // The text of a step's Description cell; no value: the step's Desc.
    virtual std::optional<QString> stepDescriptionCell(int /*step*/) const { return std::nullopt; }

    // ---- the connected controller ---------------------------------------------
    // The resource name of the session the window is bound to.
    virtual QString resourceName() const { return QString(); }
    // What that controller adds to its program CRC.
    virtual CrcSessionFlags crcSessionFlags() const { return {}; }
    // The controller's present frequency and voltage limits as the settings
    // editor shows them: frequency min, max, voltage min, max.
    virtual QStringList sessionLimitTexts() const { return {}; }
    // The ranges the connected controller accepts for the limits (no value:
    // not known, nothing is marked).
    struct Range {
        double low = 0;
        double high = 0;
    };
    virtual std::optional<Range> frequencyRange() const { return std::nullopt; }
    virtual std::optional<Range> voltageRange() const { return std::nullopt; }
    // What the step checks read of the connected source and the Studio: the
    // highest waveform number, the forms it supports ("13"), the top of its
    // voltage range, its transformer ratio as the setup shows it ("." as
    // decimal sign) and whether the Studio offers transformer coupling. No
    // value: no source is connected, and no step is marked.
    struct StepCheckSource {
        int maxWaveforms = 0;
        QString supportedForms;
        float voltRangeHigh = 0;
        QString transformerRatio;
        bool transformerCoupling = false;
    };
    virtual std::optional<StepCheckSource> stepCheckSource() const { return std::nullopt; }

    // ---- the output sequence editor that holds a step ---------------------------
    // Its open mode (2: a test step), -1 when no editor is bound.
    virtual int editorMode() const { return -1; }
    virtual void setEditorMode(int /*mode*/) {}
    virtual bool editorDirty() const { return false; }
    // Presses the editor's "SAVEAS", which hands its edits back to the step.
    virtual void pressEditorSaveAs() {}
    // The editor's close request with mode -1 (it offers to save): false
    // when the user cancelled and the edits are still unsaved.
    virtual bool editorQueryUnload() { return true; }
    // Hides and empties the editor when it holds a step.
    virtual void closeOutputSequence() {}
    // Tells an editor in test-step mode that a sequence limit changed
    // ("Freq Lim Min", "Freq Lim Max", "Volt Lim Min", "Volt Lim Max").
    virtual void editorSetupChanged(const QString& /*name*/, const QString& /*value*/) {}

    // ---- the sequence browser ---------------------------------------------------
    virtual bool hasBrowser() const { return false; }
    // Drops every listed file whose path contains `text` (any letter case).
    virtual void fileListDeleteItem(const QString& /*text*/) {}
    virtual void refreshProgramRows() {}

    // ---- the report window --------------------------------------------------------
    // Its close request with mode -1: false when the user cancelled.
    virtual bool reportCloseRequest() { return true; }
    virtual void reportInit() {}
    // The report's own save prompt: false when its changes must not be dropped.
    virtual bool reportPromptSave() { return true; }

    // ---- runs ---------------------------------------------------------------------------
    // A close request during a run: brings the operator prompt forward when
    // one is shown, else stops the run.
    virtual void interruptRun() {}

private:
    QString mCaption;
};
