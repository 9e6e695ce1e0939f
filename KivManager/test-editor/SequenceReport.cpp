/*
 * Keeps the registered report factory in a function-local static, created on first use and empty
 * until set.
 */
#include "SequenceReport.h"

namespace {

SequenceReportFactory& factory()
{
    static SequenceReportFactory f;
    return f;
}

} // namespace

void SetSequenceReportFactory(SequenceReportFactory f)
{
    factory() = std::move(f);
}

const SequenceReportFactory& GetSequenceReportFactory()
{
    return factory();
}
