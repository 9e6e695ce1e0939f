// The control set a Control step sends, from its text and the item table of
// a source that has every optional item.
#include "ControlSteps.h"
#include "KivError.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

QList<ControlItem> fullSource()
{
    ControlSource s;
    s.progZo = s.frequencySpan = s.currentProtect = s.voltageProtect = s.masterSlave = true;
    return ControlItemTable::forSource(s);
}

QString build(const QString& items, const QList<ControlItem>& table = fullSource())
{
    return ControlSteps::BuildControlSet(items, table, 0.0f, 1.0f);
}

QString repeated(const QString& item, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << item;
    return parts.join(u';');
}

TEST(ControlSteps, TheItemsBecomeTheControlSetInTheirOrder)
{
    const QString beep = QStringLiteral(":SYST:BEEP");
    struct Case {
        QString items, set;
    } cases[] = {
        {QStringLiteral("Output Enable,Off,Beep,3,Frequency Span,600"),
         QStringLiteral(":OUTP,0;:SYST:BEEP;:SYST:BEEP;:SYST:BEEP;:FREQ:SPAN,600")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("Beep,1"), beep},
        {QStringLiteral("Beep,0"), beep},
        {QStringLiteral("Beep,"), beep},
        {QStringLiteral("Beep,4"), repeated(beep, 4)},
        // A count from a file is held to what the editor lets a user type.
        {QStringLiteral("Beep,100000000"), repeated(beep, ControlSteps::kMaxBeeps)},
        // A name the table lacks is left out; the pair still counts.
        {QStringLiteral("Volume,11,CSC,On"), QStringLiteral(":VOLT:ALC,1")},
        {QStringLiteral("Local Lockout,On,Keyboard Lock,Off"), QStringLiteral("*LLO;:SYST:KLOCK,0")},
        {QStringLiteral("Transition Time,0.5,ProgZo Ohms,0.25"), QStringLiteral(":RAMP,0.5;:IMPED,0.25")},
        // Only the first 15 pairs are read.
        {repeated(QStringLiteral("CSC,On"), 15).replace(u';', u',') + QStringLiteral(",Output Enable,On"),
         repeated(QStringLiteral(":VOLT:ALC,1"), 15)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build(c.items), c.set) << c.items.toStdString();
    // An item the source does not have is left out.
    EXPECT_EQ(build(QStringLiteral("ProgZo State,On,CSC,Off"), ControlItemTable::forSource({})),
              QStringLiteral(":VOLT:ALC,0"));
}

TEST(ControlSteps, AValueOutsideItsItemsRulesFailsTheStepWithItsReason)
{
    struct Case {
        QString items, text;
    } cases[] = {
        {QStringLiteral("Frequency Span,20"), QStringLiteral("\"20\" is not a choice of Frequency Span.")},
        {QStringLiteral("Output Enable,Off,ProgZo Ohms,1.5"), QStringLiteral("ProgZo Ohms out of range.")},
        {QStringLiteral("ProgZo Ohms,-0.1"), QStringLiteral("ProgZo Ohms out of range.")},
        // A typed value that would add commands of its own.
        {QStringLiteral("Transition Time,1;*RST"), QStringLiteral("Transition Time needs a number, not \"1;*RST\".")},
        {QStringLiteral("Beep,3;*RST"), QStringLiteral("Beep needs a number, not \"3;*RST\".")},
        {QStringLiteral("ProgZo Ohms,0.5;*RST"), QStringLiteral("ProgZo Ohms needs a number, not \"0.5;*RST\".")},
        {QStringLiteral("Transition Time,"), QStringLiteral("Transition Time needs a number, not \"\".")},
    };
    for (const Case& c : cases) {
        try {
            const QString set = build(c.items);
            ADD_FAILURE() << c.items.toStdString() << " gave " << set.toStdString();
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.description(), c.text) << c.items.toStdString();
        }
    }
}

TEST(ControlSteps, ProgZoOhmsReadsTheLocalesDecimalSign)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    EXPECT_EQ(build(QStringLiteral("ProgZo Ohms,0.5")), QStringLiteral(":IMPED,0.5"));
    EXPECT_EQ(build(QStringLiteral("Transition Time,0.5")), QStringLiteral(":RAMP,0.5"));
}

} // namespace
