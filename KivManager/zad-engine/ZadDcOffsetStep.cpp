// Step 3, DC Offset: 0 V at 150 Hz without load; per phase four multimeter
// DC readings, averaged, drawn on the ZAD window's graph and judged against
// the model's "Volt DC Offset" of the form.

#include "ZadEngine.h"

#include <QImage>
#include <algorithm>

namespace {
const QString CrLf = QStringLiteral("\r\n");
} // namespace

void ZadEngine::StepDcOffset()
{
    KivInit();
    SetKivFreq(150);
    LoadOff(0);
    ForEachForm(SupportedForms(), false, [this](int form) {
        SetTabStops(400, 2100, 3);
        WriteSubTestHeading(QStringLiteral("Form %1").arg(form) + CrLf, 3);
        SetKivOutput(false);
        SetKivFormVolts(short(form), 0);
        ReportKivConfig();
        LoadOff(short(form));
        Load().setDcOffset(true);
        ReportLoadConfig();
        SetKivOutput(true);
        DcOffsetReadings(form);
    });
    SetKivOutput(false);
}

void ZadEngine::DcOffsetReadings(int form)
{
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("HP Form %1 DC Offset Voltage Measurement Results:").arg(form) + CrLf, 1);
    SetTabStops(800, 2100, 3);
    WriteText(PhaseHeadings(form), 1);
    WriteText(CrLf, 1);
    WaitSeconds(QStringLiteral("Stabilize HP filter..."), 10);

    ZadPhaseGraph& graph = Graph();
    // The samples of the phase under way; a Cancel leaves the rest as they
    // are, and the phase is judged from them (the step then ends Cancelled).
    std::vector<float> sample(4, 0.0f);
    QString prefix;
    WriteResultsHeader();
    for (int p = 1; p <= form && !mCancelRequest; ++p) {
        const QString name = PhaseName(form, p, Form2Phases::AandB);
        Load().setHpPhase(p - 1);
        ShowStepStatus(QStringLiteral("HP Meter DC Volts ") + name);
        Hp().setFunction(0);
        mShowHpStatus = false;
        mConsole.setStatusText(QStringLiteral("HP taking samples..."));
        for (int i = 0; i < 4 && !mCancelRequest; ++i) {
            mConsole.setProgress(100 / 4 * i);
            sample[size_t(i)] = float(HpReading(0));
        }
        mConsole.setProgress(0);
        mConsole.setStatusText(QString());

        graph.setSampleAxisMaximum(3);
        graph.setPlot(p, sample);
        const float average =
            float((double(sample[0]) + double(sample[1]) + double(sample[2]) + double(sample[3])) / 4);
        graph.setCursor(p, double(average));

        SetTabStops(800, 2100, 1);
        SetTextColor(graph.plotColour(p), 1);
        WriteText(prefix + SingleShown(average), 1);
        prefix = QStringLiteral("\t");
        SetTextColor(qRgb(0, 0, 0), 1);

        const float limit = ModelNumber(FormField(form, QStringLiteral("Volt DC Offset")));
        CheckLimit(name + QStringLiteral(" Volts DC"), -limit, average, limit);
    }
    std::fill(sample.begin(), sample.end(), 0.0f);
    for (int q = 1; q <= 3; ++q) {
        const bool shown = q <= form;
        graph.setPlotVisible(q, shown);
        graph.setCursorVisible(q, shown);
        if (!shown)
            graph.setPlot(q, sample);
    }
    WriteText(CrLf, 1);
    WriteGraph(graph.picture(), 1);
    WriteText(CrLf, 1);
    WriteText(CrLf, 3);
}
