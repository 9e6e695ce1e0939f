// What EXECUTE writes for the staged changes, worked out without a window.
#include "StudioExecute.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
using S = StudioStaging;

ExecutePanel panel()
{
    ExecutePanel p;
    p.frequency = "60";
    p.form = 3;
    p.volts = {"120.000000", "120.000000", "120.000000"};
    p.waveforms = {"1", "1", "1"};
    p.phases = {"0", "120", "240"};
    p.span = "500";
    p.engineSpan = "100";
    return p;
}

struct Outcome {
    ExecutePlan plan;
    QStringList asked;
};

Outcome execute(StudioStaging& s, const ExecutePanel& p, bool answer = true, const QString& adjust = QString())
{
    Outcome r;
    r.plan = PlanExecute(
        s, p,
        [&](const QString& label) {
            r.asked << label;
            return answer;
        },
        [&] { return adjust; });
    return r;
}
} // namespace

TEST(StudioExecute, FormAndVoltsGoInOneDefinitionBehindTheOutputSwitchOff)
{
    StudioStaging s;
    s.setPending(S::Form, true);
    s.setPending(S::Volt1, true);
    ExecutePanel p = panel();
    p.outputOn = true;
    const Outcome r = execute(s, p);
    EXPECT_EQ(r.asked, QStringList{"Form"});
    EXPECT_EQ(r.plan.fields, QStringLiteral("FORM,3,VOLT1"));
    EXPECT_EQ(r.plan.value, QStringLiteral("120.000000"));
    EXPECT_EQ(r.plan.progDefCommands, QStringLiteral(":OUTP,0"));
    EXPECT_TRUE(r.plan.controlSet.isEmpty());
    EXPECT_FALSE(s.any());
}

TEST(StudioExecute, TheOutputQuestionIsAskedOnceAndNeverWithTheOutputOff)
{
    StudioStaging s;
    s.setPending(S::Form, true);
    s.setPending(S::Coupling, true);
    ExecutePanel p = panel();
    p.outputOn = true;
    EXPECT_EQ(execute(s, p).asked, QStringList{"Form"});

    StudioStaging off;
    off.setPending(S::Form, true);
    off.setPending(S::Coupling, true);
    p.outputOn = false;
    const Outcome r = execute(off, p);
    EXPECT_TRUE(r.asked.isEmpty());
    EXPECT_EQ(r.plan.fields + "," + r.plan.value, QStringLiteral("FORM,3,COUPL,DIRECT"));
    EXPECT_TRUE(r.plan.progDefCommands.isEmpty());

    // No: nothing is written.
    StudioStaging no;
    no.setPending(S::Form, true);
    p.outputOn = true;
    const Outcome stop = execute(no, p, false);
    EXPECT_TRUE(stop.plan.stopped);
    EXPECT_TRUE(stop.plan.fields.isEmpty());
    EXPECT_TRUE(stop.plan.controlSet.isEmpty());
}

TEST(StudioExecute, SingleItemsAndControlSets)
{
    struct Case {
        std::vector<int> flags;
        const char* fields;
        const char* value;
        const char* progDefCommands;
        const char* controlSet;
        const char* asked;
    };
    const Case cases[] = {
        {{S::Freq}, "FREQ", "60", "", "", ""},
        {{S::ProgZoOhms, S::ProgZoState}, "", "", "", ":IMPED,5.000;:IMPED:STAT,1", ""},
        {{S::ProtTimeout}, "CURR:PROT:TOUT", "25", "", "", ""},
        // A grey phase angle is not sent; its flag is cleared all the same.
        {{S::ProtState, S::Phas1 + 2}, "", "", "", ":IPROT:STAT,1", ""},
        // The present span is below the new frequency: the span goes ahead of it.
        {{S::Freq, S::Span}, "FREQ", "60", ":OUTP,0;:FREQ:SPAN,500", "", "Frequency Span"},
        // A limit above the slider's range goes out as its upper end.
        {{S::CurrLimit}, "CURR:LIM", "30", "", "", ""},
    };
    for (const Case& c : cases) {
        StudioStaging s;
        for (int f : c.flags)
            s.setPending(f, true);
        ExecutePanel p = panel();
        p.smallFamily = true;
        p.outputOn = true;  // a KIV-5 keeps its output for impedance changes
        p.impedance = "5.000";
        p.impedanceState = true;
        p.protTimeout = "2.5";
        p.protState = true;
        p.phaseGrey[2] = true;
        p.engineSpan = "50";
        p.currentLimit = "45";
        p.currentLimitMax = 30;
        const Outcome r = execute(s, p);
        EXPECT_EQ(r.asked.join('|'), QString::fromLatin1(c.asked)) << c.fields;
        EXPECT_EQ(r.plan.fields, QString::fromLatin1(c.fields));
        EXPECT_EQ(r.plan.value, QString::fromLatin1(c.value));
        EXPECT_EQ(r.plan.progDefCommands, QString::fromLatin1(c.progDefCommands)) << c.fields;
        EXPECT_EQ(r.plan.controlSet, QString::fromLatin1(c.controlSet)) << c.fields;
        EXPECT_FALSE(s.any()) << c.fields;
    }
}

// On the large family an impedance or span change with the output on asks
// first, and the control set switches the output off ahead of the change;
// with the output off nothing is asked and nothing switched.
TEST(StudioExecute, AControlSetWithTheOutputOnSwitchesItOffFirst)
{
    struct Case {
        int flag;
        bool outputOn;
        const char* controlSet;
        const char* asked;
    };
    const Case cases[] = {
        {S::ProgZoOhms, true, ":OUTP,0;:IMPED,5.000", "ProgZo Ohms"},
        {S::ProgZoState, true, ":OUTP,0;:IMPED:STAT,1", "ProgZo State"},
        {S::Span, true, ":OUTP,0;:FREQ:SPAN,500", "Frequency Span"},
        {S::ProgZoOhms, false, ":IMPED,5.000", ""},
    };
    for (const Case& c : cases) {
        StudioStaging s;
        s.setPending(c.flag, true);
        ExecutePanel p = panel();
        p.smallFamily = false;
        p.outputOn = c.outputOn;
        p.impedance = "5.000";
        p.impedanceState = true;
        const Outcome r = execute(s, p);
        EXPECT_EQ(r.asked.join('|'), QString::fromLatin1(c.asked)) << c.controlSet;
        EXPECT_TRUE(r.plan.fields.isEmpty()) << c.controlSet;
        EXPECT_EQ(r.plan.controlSet, QString::fromLatin1(c.controlSet));
    }
}

TEST(StudioExecute, TimeOutTenthsSpanWithinTheFrequencyAndAdjustLimits)
{
    StudioStaging s;
    s.setPending(S::ProtTimeout, true);
    ExecutePanel p = panel();
    p.protTimeout = "0.3";
    EXPECT_EQ(execute(s, p).plan.value, QStringLiteral("3"));

    // A span staged while the frequency lies within the present one goes in
    // the control set only.
    StudioStaging span;
    span.setPending(S::Volt1, true);
    span.setPending(S::Span, true);
    p.engineSpan = "100";
    const Outcome r = execute(span, p);
    EXPECT_TRUE(r.plan.progDefCommands.isEmpty());
    EXPECT_EQ(r.plan.controlSet, QStringLiteral(":FREQ:SPAN,500"));

    // Only the adjust panel's limits: one control set.
    StudioStaging none;
    const Outcome limits = execute(none, p, true, ":VOLT:LIM:MAX,250.00");
    EXPECT_TRUE(limits.plan.fields.isEmpty());
    EXPECT_EQ(limits.plan.controlSet, QStringLiteral(":VOLT:LIM:MAX,250.00"));
    // With program fields they ride with the definition.
    StudioStaging both;
    both.setPending(S::Freq, true);
    const Outcome withFields = execute(both, p, true, ":VOLT:LIM:MAX,250.00");
    EXPECT_EQ(withFields.plan.progDefCommands, QStringLiteral(":VOLT:LIM:MAX,250.00"));
    EXPECT_TRUE(withFields.plan.controlSet.isEmpty());
}
