/*
 * Supplies the starting values of new headers, steps and waveforms, and the save question and
 * version count used when a document is saved.
 */
#include "TestDocument.h"

#include "DialogService.h"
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

int promptSave(const QString& fileName, const QString& title, const std::function<void()>& save,
               const std::function<bool()>& changed)
{
    const int answer =
        MsgBox(QStringLiteral("Save changes to \"%1\"?").arg(fileName), vbYesNoCancel | vbQuestion, title);
    if (answer == vbYes) {
        save();
        // A save that leaves the document changed is reported as Cancel.
        return changed() ? vbCancel : 0;
    }
    return answer == vbNo ? vbNo : vbCancel;
}

QString nextVersion(const QString& version)
{
    // The first group is greedy, so the split is at the last dot: "2.0.4" gives "2.0" and 4, then
    // "2.0.5". Leading zeros are lost, so "1.09" becomes "1.10". At most nine digits match, which
    // keeps the number far inside its 64-bit type.
    static const QRegularExpression dotted(QStringLiteral("^(.*)\\.([0-9]{1,9})$"));
    const auto m = dotted.match(version);
    if (!m.hasMatch())
        return version;
    return m.captured(1) + u'.' + QString::number(m.captured(2).toLongLong() + 1);
}

} // namespace TestDocument
