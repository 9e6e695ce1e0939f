/*
 * Answers the editor's CloseSequence event with a save prompt and reports through the cancel
 * pointer: 0 lets the close go on, -1 stops it.
 */
#include "SequenceBrowserStandIn.h"

#include "DialogService.h"
#include "OutputSeqEditor.h"
#include "PathHelpers.h"

MinimalSequenceBrowser::MinimalSequenceBrowser(OutputSeqEditor& editor, QObject* parent)
    : QObject(parent), mEditor(editor)
{
    connect(&editor, &OutputSeqEditor::CloseSequence, this, &MinimalSequenceBrowser::onCloseSequence);
}

int MinimalSequenceBrowser::PromptSave()
{
    QString folder, name;
    SplitPath(mEditor.model.mFileName, folder, name);
    // When the split yields no name, the prompt shows the whole mFileName.
    if (name.isEmpty())
        name = mEditor.model.mFileName;
    const int answer = MsgBox(QStringLiteral("Save changes to \"%1\"?").arg(StripExtension(name)),
                              vbYesNoCancel | vbQuestion, QStringLiteral("Save Changes"));
    if (answer == vbNo) {
        mEditor.HideSeq();
        mEditor.ClearAll();
    }
    return answer;
}

void MinimalSequenceBrowser::onCloseSequence(int* cancel)
{
    // A sequence without a file name is not asked about, and *cancel keeps the sender's value.
    if (!cancel || mEditor.model.mFileName.isEmpty())
        return;
    *cancel = PromptSave() == vbNo ? 0 : -1;
}
