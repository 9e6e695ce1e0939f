/*
 * Fills in the factories for an editor's helper windows, keeping those the caller already set. The
 * defaults that need the editor ask for it when they run, so they can be handed to an editor that
 * is still being constructed.
 */
#include "frmOutputSeq.h"

#include "SeqAdjustPanel.h"
#include "SeqHelperWindows.h"
#include "SeqMinimalParts.h"
#include "SeqTransientFactory.h"

OutputSeqEditor::Helpers frmOutputSeq::withAdjustPanel(OutputSeqEditor::Helpers helpers,
                                                       std::function<OutputSeqEditor*()> editor, QWidget* window)
{
    if (!helpers.newAdjust)
        helpers.newAdjust = [editor, window]() -> std::unique_ptr<SeqAdjust> {
            return std::make_unique<SeqAdjustPanel>(editor(), window);
        };
    if (!helpers.newWaves)
        helpers.newWaves = [] { return std::make_unique<SeqWavesWindow>(); };
    if (!helpers.newTransient)
        helpers.newTransient = [editor]() -> std::unique_ptr<SeqTransient> {
            // A null result from makeTransient leads to the minimal view, so the factory itself
            // does not return null.
            if (auto view = SeqParts::makeTransient(editor()))
                return view;
            return std::make_unique<MinimalTransientView>();
        };
    return helpers;
}

std::unique_ptr<OutputSeqEditor> frmOutputSeq::newEditor()
{
    // The helpers are made after the editor (when it is bound), so they
    // find it through this slot.
    auto made = std::make_shared<OutputSeqEditor*>(nullptr);
    // The slot is null until the constructor returns.
    auto editor = std::make_unique<OutputSeqEditor>(withAdjustPanel({}, [made] { return *made; }, nullptr));
    *made = editor.get();
    return editor;
}
