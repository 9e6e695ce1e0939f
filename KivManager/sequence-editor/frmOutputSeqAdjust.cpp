#include "frmOutputSeq.h"

#include "SeqAdjustPanel.h"

OutputSeqEditor::Helpers frmOutputSeq::withAdjustPanel(OutputSeqEditor::Helpers helpers, frmOutputSeq* window)
{
    if (!helpers.newAdjust)
        helpers.newAdjust = [window]() -> std::unique_ptr<SeqAdjust> {
            return std::make_unique<SeqAdjustPanel>(window->mEditor.get(), window);
        };
    return helpers;
}
