#pragma once

// What the sequence browser does with the events of the editor it shows,
// until the browser itself exists: a changed sequence with a file is offered
// for saving ("Save Changes"); No drops the changes, Yes and Cancel keep the
// editor open.

#include <QObject>

class OutputSeqEditor;

class MinimalSequenceBrowser : public QObject {
    Q_OBJECT
public:
    explicit MinimalSequenceBrowser(OutputSeqEditor& editor, QObject* parent = nullptr);

    // Asks whether to save the editor's changes; returns Yes 6, No 7 or
    // Cancel 2. No hides and empties the editor.
    int PromptSave();

private:
    void onCloseSequence(int* cancel);

    OutputSeqEditor& mEditor;
};
