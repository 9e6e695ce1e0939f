#include "TestDocument.h"

#include "RichText.h"

namespace TestDocument {

TestSequenceInfo newSequenceInfo(const QString& limits)
{
    TestSequenceInfo info;
    info.Desc = BlankRtf();
    info.Limits = limits;
    return info;
}

TestStepRecord freshStep()
{
    TestStepRecord step;
    step.NumberOfSegments = QStringLiteral("0");
    return step;
}

StepWaveformRecord freshWaveform()
{
    StepWaveformRecord w;
    w.Values = QList<float>(kWaveformSamples, 0.0f);
    return w;
}

} // namespace TestDocument
