#include "TestDocument.h"

#include "RichText.h"

#include <QRegularExpression>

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

QString nextVersion(const QString& version)
{
    static const QRegularExpression dotted(QStringLiteral("^(.*)\\.([0-9]{1,9})$"));
    const auto m = dotted.match(version);
    if (!m.hasMatch())
        return version;
    return m.captured(1) + u'.' + QString::number(m.captured(2).toLongLong() + 1);
}

} // namespace TestDocument
