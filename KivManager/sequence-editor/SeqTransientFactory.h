#pragma once

// Where the output sequence editor gets its transient view ("Details"): the
// transient view's library installs a maker; without one the editor has a
// view that shows nothing.

#include <functional>
#include <memory>

class OutputSeqEditor;
class SeqTransient;

namespace SeqParts {

using TransientFactory = std::function<std::unique_ptr<SeqTransient>(OutputSeqEditor*)>;

void setTransientFactory(TransientFactory f);
// A view for `editor`, or nullptr when no maker is installed (or it made none).
std::unique_ptr<SeqTransient> makeTransient(OutputSeqEditor* editor);

} // namespace SeqParts
