/*
 * Keeps one maker for the whole process in a function-local static, which is constructed on first
 * use, whatever the initialisation order.
 */
#include "SeqTransientFactory.h"

#include "SequenceServices.h"

namespace {
SeqParts::TransientFactory& factory()
{
    static SeqParts::TransientFactory f;
    return f;
}
} // namespace

namespace SeqParts {

void setTransientFactory(TransientFactory f) { factory() = std::move(f); }

std::unique_ptr<SeqTransient> makeTransient(OutputSeqEditor* editor)
{
    return factory() ? factory()(editor) : nullptr;
}

} // namespace SeqParts
