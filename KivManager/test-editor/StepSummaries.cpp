/*
 * Holds one builder factory for the whole program, which setFactory replaces and make calls.
 */
#include "StepSummaries.h"

namespace {
std::function<std::unique_ptr<StepSummaryBuilder>()>& factory()
{
    // Made on first use, so registering works even during static initialisation.
    static std::function<std::unique_ptr<StepSummaryBuilder>()> f;
    return f;
}
} // namespace

namespace StepSummaryBuilders {

void setFactory(std::function<std::unique_ptr<StepSummaryBuilder>()> f)
{
    factory() = std::move(f);
}

std::unique_ptr<StepSummaryBuilder> make()
{
    return factory() ? factory()() : nullptr;
}

} // namespace StepSummaryBuilders
