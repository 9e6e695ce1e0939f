#include "frmOutputSeq.h"

#include "SeqAdjustPanel.h"
#include "SeqHelperWindows.h"
#include "SeqMinimalParts.h"
#include "SeqTransientFactory.h"

OutputSeqEditor::Helpers frmOutputSeq::withAdjustPanel(OutputSeqEditor::Helpers helpers, frmOutputSeq* window)
{
    if (!helpers.newAdjust)
        helpers.newAdjust = [window]() -> std::unique_ptr<SeqAdjust> {
            return std::make_unique<SeqAdjustPanel>(window->mEditor.get(), window);
        };
    if (!helpers.newWaves)
        helpers.newWaves = [] { return std::make_unique<SeqWavesWindow>(); };
    if (!helpers.newTransient)
        helpers.newTransient = [window]() -> std::unique_ptr<SeqTransient> {
            if (auto view = SeqParts::makeTransient(window->mEditor.get()))
                return view;
            return std::make_unique<MinimalTransientView>();
        };
    return helpers;
}
