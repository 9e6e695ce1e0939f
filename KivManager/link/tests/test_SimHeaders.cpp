/*
 * Checks how a command text is matched to a numbered header, how a message is cut into commands,
 * and what an open simulator does with two special groups of headers. The lookup tests compare
 * findHeader with a table written out here, first row by row and then against a plain walk with
 * matchHeader. Header numbers start at 1, so number i is row i - 1, and 0 means that no header
 * matched. The last two tests open a simulator of their own and read the outcome back through
 * queries.
 */
#include "SimController.h"
#include "SimFixture.h"
#include "SimHeaders.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace SimHeaders;

using F = Family;

// The header table in its documented order, written out here so a changed
// or reordered entry in the program's own table shows.
const struct {
    // Position counts as much as text: a row's number is its index plus one, so a row inserted in
    // the middle shifts the later numbers, which TableMatchingRules also spells out as literals.
    const char* text;
    // Family::None marks a header that is recognized but has no action; sending one is answered
    // with a command error.
    Family family;
} kDocumentedTable[] = {
    {"*CLS", F::CommonStatus}, // 1
    {"*STB", F::CommonStatus}, // 2
    {"*SRE", F::CommonStatus}, // 3
    {"*ESE", F::CommonStatus}, // 4
    {"*ESR", F::CommonStatus}, // 5
    {"*RST", F::CommonStatus}, // 6
    {"*DCL", F::None}, // 7
    {"*WAI", F::CommonStatus}, // 8
    {"*TST", F::CommonStatus}, // 9
    {"*LLO", F::CommonStatus}, // 10
    {"*GTL", F::CommonStatus}, // 11
    {"*TRG", F::Programs}, // 12
    {"*OPC", F::CommonStatus}, // 13
    {"*IDN", F::SystemIdentity}, // 14
    {":STAT:OPER:COND", F::CommonStatus}, // 15
    {":STAT:OPER:ENAB", F::CommonStatus}, // 16
    {":STAT:OPER:EVEN", F::CommonStatus}, // 17
    {":STAT:QUES:COND", F::CommonStatus}, // 18
    {":STAT:QUES:ENAB", F::CommonStatus}, // 19
    {":STAT:QUES:EVEN", F::CommonStatus}, // 20
    {":SYST:BEEP", F::SystemIdentity}, // 21
    {":SYST:ERR", F::SystemIdentity}, // 22
    {":SYST:VERS", F::SystemIdentity}, // 23
    {":SYST:KLOCK", F::SetupField}, // 24
    {":SYST:SERIALNUM", F::SystemIdentity}, // 25
    {":CAL:VAL:XFMRRATIO", F::SetupField}, // 26
    {":CAL:VAL:AMPLIFIERS", F::SetupField}, // 27
    {":CAL:VAL:AVR", F::SetupField}, // 28
    {":CAL:VAL:CTLOC", F::SetupField}, // 29
    {":CAL:DATA", F::None}, // 30
    {":CAL:ZERO", F::Calibration}, // 31
    {":CAL:KFACTORS", F::Calibration}, // 32
    {":CAL:KFACTORS:ALL", F::Calibration}, // 33
    {":SENS:PATH", F::SetupField}, // 34
    {":SENS:CURR:RANG", F::Output}, // 35
    {":IMPED", F::Calibration}, // 36
    {":IMPED:STAT", F::SetupField}, // 37
    {":IMPED:CAL", F::Calibration}, // 38
    {":IMPED:RES", F::Calibration}, // 39
    {":IMPED:LIM:MIN", F::Calibration}, // 40
    {":IMPED:LIM:MAX", F::Calibration}, // 41
    {":VOLT:ALC", F::SetupField}, // 42
    {":VOLT:ALC:STATE", F::None}, // 43
    {":RAMP", F::SetupField}, // 44
    {":XFMRRATIO", F::SetupField}, // 45
    {":AVR", F::None}, // 46
    {":CTLOC", F::None}, // 47
    {":AMPLIFIERS", F::None}, // 48
    {":RANG", F::SetupField}, // 49
    {":FREQ:SPAN", F::SetupField}, // 50
    {":IPROT:STAT", F::SetupField}, // 51
    {":IPROT:TRIP", F::Output}, // 52
    {":IPROT:CLE", F::Output}, // 53
    {":VPROT:STAT", F::SetupField}, // 54
    {":VPROT:TRIP", F::Output}, // 55
    {":VPROT:CLE", F::Output}, // 56
    {":TRANS:AUTO", F::SetupField}, // 57
    {":SYST:STAT", F::SetupField}, // 58
    {":VOLT:INIT", F::SetupField}, // 59
    {":VOLT:LIM:MIN", F::SetupField}, // 60
    {":VOLT:LIM:MAX", F::SetupField}, // 61
    {":VOLT:LIM:RANG", F::SystemIdentity}, // 62
    {":FREQ:LIM:MIN", F::SetupField}, // 63
    {":FREQ:LIM:MAX", F::SetupField}, // 64
    {":FREQ:LIM:RANG", F::SystemIdentity}, // 65
    {":VOLT", F::Output}, // 66
    {":FREQ", F::Output}, // 67
    {":CURR:LIM", F::Output}, // 68
    {":CURR:PROT:LEV", F::Output}, // 69
    {":CURR:PROT:TOUT", F::Output}, // 70
    {":PHAS", F::Output}, // 71
    {":WAVEFORM", F::Output}, // 72
    {":FORM", F::Output}, // 73
    {":COUPL", F::Output}, // 74
    {":OUTP", F::Output}, // 75
    {":OUTP:STAT", F::Output}, // 76
    {":PROG:EXEC", F::Programs}, // 77
    {":PROG:NAME", F::Programs}, // 78
    {":PROG:CRC", F::Programs}, // 79
    {":PROG:DEL", F::Programs}, // 80
    {":PROG:SEL:DEL", F::Programs}, // 81
    {":PROG:DEL:ALL", F::Programs}, // 82
    {":PROG:COPY", F::None}, // 83
    {":PROG:DEF", F::Programs}, // 84
    {":PROG:SEL:DEF", F::Programs}, // 85
    {":PROG:CAT", F::Programs}, // 86
    {":PROG:WFBANK", F::Waveforms}, // 87
    {":PROG:WFCRC", F::Waveforms}, // 88
    {":PROG:WFRMS", F::Waveforms}, // 89
    {":PROG:EXEC:TRANS", F::Programs}, // 90
    {":PROG:EXEC:TRANS:RESET", F::CommonStatus}, // 91
};

// Every header of the table is found at its own place: no earlier header
// takes it, with and without parameters and in its query form.
TEST(SimHeaders, EveryTableRowIsFoundAtItsPlace)
{
    // This has to stop the test on a mismatch, because the loop below indexes the local table up
    // to count() and would read past its end if the program's table were longer.
    ASSERT_EQ(count(), int(std::size(kDocumentedTable)));
    for (int i = 1; i <= count(); ++i) {
        const QString h = QString::fromLatin1(kDocumentedTable[i - 1].text);
        EXPECT_EQ(header(i), h) << i;
        EXPECT_EQ(family(i), kDocumentedTable[i - 1].family) << h.toStdString();
        EXPECT_EQ(findHeader(h), i) << h.toStdString();
        EXPECT_EQ(findHeader(h + " 1"), i) << h.toStdString();
        EXPECT_EQ(findHeader(h + " A:B"), i) << h.toStdString(); // a blank ends the header
    }
}

// The lookup gives what walking the table in order with matchHeader gives,
// for commands built around every header: long forms, suffixes, extra
// keywords, blanks before ":", text before the first ":".
TEST(SimHeaders, LookupAgreesWithTheTableWalk)
{
    // The reference result: the first row that matches wins, so the order of the table decides
    // between headers that could both match.
    auto walked = [](const QString& c) {
        // The row must be bound by reference, since its number comes from its address within the
        // array. "*STB" sits at index 1 and gives 2; a copied row would make the subtraction
        // meaningless.
        for (const auto& row : kDocumentedTable)
            if (matchHeader(c, QString::fromLatin1(row.text)))
                return int(&row - kDocumentedTable) + 1;
        return 0;
    };
    // Twelve suffixes, four prefixes and four forms make 192 commands for each header, or 17472
    // for the 91 rows.
    const QStringList suffixes = {"", "1", "?", "ENT", " 5", "1 5:6", ":", ":X", ":ALL", ":MIN 3", " :ALC", "A:B:C:D:E"};
    const QStringList prefixes = {"", "X", " ", "*"};
    int matched = 0;
    for (const auto& row : kDocumentedTable) {
        const QString h = QString::fromLatin1(row.text);
        // Besides the header itself, the forms are one with its last character cut off, one with
        // longer keywords and one with blanks before the colons. ":VOLT:ALC" gives ":VOLT:AL",
        // "XY:VOLTXY:ALC" and " :VOLT :ALC". A header without a colon, such as "*IDN", stays
        // unchanged in the last two.
        const QStringList forms = {h, h.left(h.size() - 1), QString(h).replace(":", "XY:"),
                                   QString(h).replace(":", " :")};
        for (const QString& form : forms)
            for (const QString& pre : prefixes)
                for (const QString& suf : suffixes) {
                    const QString c = pre + form + suf;
                    const int expected = walked(c);
                    matched += expected != 0;
                    EXPECT_EQ(findHeader(c), expected) << c.toStdString();
                }
    }
    EXPECT_GT(matched, 91 * 3); // the cases reach the headers, not only misses
}

// Fixed cases for the rules that are easy to break. Longer keywords and a channel digit are
// accepted, as in ":VOLTAGE" and ":VOLT1", while lower case or a missing first colon finds
// nothing. A short header must not take a longer one: ":PROG:EXEC:TRANS" gives 90 although
// ":PROG:EXEC" stands earlier at 77. Colons among the parameters do not disturb ":PROG:DEF", yet
// the same parameters after ":PROG:DEFINE" find no header.
TEST(SimHeaders, TableMatchingRules)
{
    struct Case {
        const char* command;
        int header;
    } cases[] = {
        {"*IDN", 14},
        {":STATUS:OPERATION:CONDITION", 15},
        {":VOLT1 120", 66},
        {":VOLTAGE 120", 66},
        {":PHAS2 90", 71},
        {":VOLT:LIM:MIN 100", 60},
        {":VOLT:ALC:STATE ON", 43},
        {":OUTP ON", 75},
        {":OUTPUT:STATE ON", 76},
        {":PROG:EXEC", 77},
        {":PROG:EXEC:TRANS", 90},
        {":PROG:EXEC:TRANS:RESET", 91},
        {":PROG:DEL:ALL", 82},
        {":PROG:DEF FREQ,60,CURR:LIM,10", 84},
        {":PROG:DEFINE FREQ,60,CURR:LIM,10", 0},
        {":FREQUENCY 60", 67},
        {":CURR:PROT:LEV 20", 69},
        {":volt 5", 0},
        {"VOLT 5", 0},
        {"", 0},
        {":", 0},
        {":FOO 1", 0},
        {":CAL:KFACTORS:ALL", 33},
        {":SENS:CURR:RANGE", 35},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findHeader(QString::fromLatin1(c.command)), c.header) << c.command;
}

TEST(SimHeaders, NextCommandSplitsAndTrims)
{
    // nextCommand takes the command and its semicolon out of the string it is given, so repeated
    // calls on the same variable step through the message. The blanks on both sides of the
    // semicolon are dropped.
    QString m = "*CLS ; *RST";
    EXPECT_EQ(nextCommand(m), "*CLS");
    EXPECT_EQ(nextCommand(m), "*RST");
    EXPECT_TRUE(m.isEmpty());

    m = "*CLS;";
    EXPECT_EQ(nextCommand(m), "*CLS");
    EXPECT_TRUE(m.isEmpty());

    // An empty command does not mean the end of the message: here "*CLS" is still waiting, so a
    // loop has to test the remaining text and not the returned one.
    m = ";*CLS";
    EXPECT_EQ(nextCommand(m), "");
    EXPECT_EQ(m, "*CLS");

    m = QString("\t:VOLT 5\r\n");
    EXPECT_EQ(nextCommand(m), "\t:VOLT 5"); // TAB is kept, CR LF trimmed away
}

// The seven table headers without an action give the command error.
TEST(SimHeaders, HeadersWithoutActionGiveTheCommandError)
{
    auto sim = SimFixture::open();
    int seen = 0;
    // The headers are picked by the program's own family(), not by the local table, so a header
    // that loses or gains its action changes the count checked at the end.
    for (int i = 1; i <= count(); ++i) {
        if (family(i) != Family::None)
            continue;
        ++seen;
        const QString h = header(i).toString();
        sim->send(h);
        // One simulator serves the whole loop, so this query must also remove the error it
        // reports; otherwise the next header would meet the entry of the one before. The first
        // round expects "*DCL" after the semicolon.
        EXPECT_EQ(SimFixture::ask(*sim, ":SYST:ERR?"), "-100, \"Command error\";" + h) << h.toStdString();
    }
    // Without this count the test would pass even if no header had been tried.
    EXPECT_EQ(seen, 7);
}

// "PROG:DEL:ALL" (as the factory reset writes it, without a leading ":")
// leaves the manual program and program 1 as its copy, program 0
// executing, the kFactors and the impedance calibration at their defaults.
TEST(SimHeaders, TheFactoryResetDeletesTheProgramsAndTheCalibration)
{
    auto sim = SimFixture::open();
    sim->send(QStringLiteral("PROG:DEL:ALL"));
    // The missing first colon is accepted here, whereas "VOLT 5" finds no header in
    // TableMatchingRules.
    EXPECT_EQ(SimFixture::ask(*sim, ":SYST:ERR?"), "0, \"No error\"");
    const QString catalog = SimFixture::ask(*sim, ":PROG:CAT?");
    EXPECT_EQ(catalog, QStringLiteral("1")); // the stored programs
    // Program 0 is the one executing although the catalog above does not list it.
    EXPECT_EQ(SimFixture::ask(*sim, ":PROG:EXEC?"), "0");
    // Program 1 is there to be executed.
    sim->send(QStringLiteral(":PROG:NAME 1;:PROG EXEC"));
    EXPECT_EQ(SimFixture::ask(*sim, ":PROG:EXEC?"), "1");
    EXPECT_EQ(SimFixture::ask(*sim, ":SYST:ERR?"), "0, \"No error\"");
    const QString cal = SimFixture::ask(*sim, ":IMPED:CAL?");
    // Only the first five values of the reply are compared; what follows them is left open.
    EXPECT_TRUE(cal.startsWith(QStringLiteral("0.0000,0.0000,0.0000,1.5000,0.0000"))) << cal.toStdString();
    // Each factor must be the default 1.0000 or NaN. An empty reply fails too, because splitting
    // it yields one empty string.
    for (const QString& k : SimFixture::ask(*sim, ":CAL:KFACTORS?").split(u','))
        EXPECT_TRUE(k == QLatin1String("1.0000") || k == QLatin1String("NaN")) << k.toStdString();
}
