#include "SimHeaders.h"

#include "SimNum.h"

namespace SimHeaders {
namespace {

struct Entry {
    const char16_t* text;
    Family family;
};

using F = Family;
// The order is the priority: the first header that matches wins.
constexpr Entry kTable[91] = {
    {u"*CLS", F::CommonStatus},                   // 1
    {u"*STB", F::CommonStatus},                   // 2
    {u"*SRE", F::CommonStatus},                   // 3
    {u"*ESE", F::CommonStatus},                   // 4
    {u"*ESR", F::CommonStatus},                   // 5
    {u"*RST", F::CommonStatus},                   // 6
    {u"*DCL", F::None},                           // 7
    {u"*WAI", F::CommonStatus},                   // 8
    {u"*TST", F::CommonStatus},                   // 9
    {u"*LLO", F::CommonStatus},                   // 10
    {u"*GTL", F::CommonStatus},                   // 11
    {u"*TRG", F::Programs},                       // 12
    {u"*OPC", F::CommonStatus},                   // 13
    {u"*IDN", F::SystemIdentity},                 // 14
    {u":STAT:OPER:COND", F::CommonStatus},        // 15
    {u":STAT:OPER:ENAB", F::CommonStatus},        // 16
    {u":STAT:OPER:EVEN", F::CommonStatus},        // 17
    {u":STAT:QUES:COND", F::CommonStatus},        // 18
    {u":STAT:QUES:ENAB", F::CommonStatus},        // 19
    {u":STAT:QUES:EVEN", F::CommonStatus},        // 20
    {u":SYST:BEEP", F::SystemIdentity},           // 21
    {u":SYST:ERR", F::SystemIdentity},            // 22
    {u":SYST:VERS", F::SystemIdentity},           // 23
    {u":SYST:KLOCK", F::SetupField},              // 24
    {u":SYST:SERIALNUM", F::SystemIdentity},      // 25
    {u":CAL:VAL:XFMRRATIO", F::SetupField},       // 26
    {u":CAL:VAL:AMPLIFIERS", F::SetupField},      // 27
    {u":CAL:VAL:AVR", F::SetupField},             // 28
    {u":CAL:VAL:CTLOC", F::SetupField},           // 29
    {u":CAL:DATA", F::None},                      // 30
    {u":CAL:ZERO", F::Calibration},               // 31
    {u":CAL:KFACTORS", F::Calibration},           // 32
    {u":CAL:KFACTORS:ALL", F::Calibration},       // 33
    {u":SENS:PATH", F::SetupField},               // 34
    {u":SENS:CURR:RANG", F::Output},              // 35
    {u":IMPED", F::Calibration},                  // 36
    {u":IMPED:STAT", F::SetupField},              // 37
    {u":IMPED:CAL", F::Calibration},              // 38
    {u":IMPED:RES", F::Calibration},              // 39
    {u":IMPED:LIM:MIN", F::Calibration},          // 40
    {u":IMPED:LIM:MAX", F::Calibration},          // 41
    {u":VOLT:ALC", F::SetupField},                // 42
    {u":VOLT:ALC:STATE", F::None},                // 43
    {u":RAMP", F::SetupField},                    // 44
    {u":XFMRRATIO", F::SetupField},               // 45
    {u":AVR", F::None},                           // 46
    {u":CTLOC", F::None},                         // 47
    {u":AMPLIFIERS", F::None},                    // 48
    {u":RANG", F::SetupField},                    // 49
    {u":FREQ:SPAN", F::SetupField},               // 50
    {u":IPROT:STAT", F::SetupField},              // 51
    {u":IPROT:TRIP", F::Output},                  // 52
    {u":IPROT:CLE", F::Output},                   // 53
    {u":VPROT:STAT", F::SetupField},              // 54
    {u":VPROT:TRIP", F::Output},                  // 55
    {u":VPROT:CLE", F::Output},                   // 56
    {u":TRANS:AUTO", F::SetupField},              // 57
    {u":SYST:STAT", F::SetupField},               // 58
    {u":VOLT:INIT", F::SetupField},               // 59
    {u":VOLT:LIM:MIN", F::SetupField},            // 60
    {u":VOLT:LIM:MAX", F::SetupField},            // 61
    {u":VOLT:LIM:RANG", F::SystemIdentity},       // 62
    {u":FREQ:LIM:MIN", F::SetupField},            // 63
    {u":FREQ:LIM:MAX", F::SetupField},            // 64
    {u":FREQ:LIM:RANG", F::SystemIdentity},       // 65
    {u":VOLT", F::Output},                        // 66
    {u":FREQ", F::Output},                        // 67
    {u":CURR:LIM", F::Output},                    // 68
    {u":CURR:PROT:LEV", F::Output},               // 69
    {u":CURR:PROT:TOUT", F::Output},              // 70
    {u":PHAS", F::Output},                        // 71
    {u":WAVEFORM", F::Output},                    // 72
    {u":FORM", F::Output},                        // 73
    {u":COUPL", F::Output},                       // 74
    {u":OUTP", F::Output},                        // 75
    {u":OUTP:STAT", F::Output},                   // 76
    {u":PROG:EXEC", F::Programs},                 // 77
    {u":PROG:NAME", F::Programs},                 // 78
    {u":PROG:CRC", F::Programs},                  // 79
    {u":PROG:DEL", F::Programs},                  // 80
    {u":PROG:SEL:DEL", F::Programs},              // 81
    {u":PROG:DEL:ALL", F::None},                  // 82
    {u":PROG:COPY", F::None},                     // 83
    {u":PROG:DEF", F::Programs},                  // 84
    {u":PROG:SEL:DEF", F::Programs},              // 85
    {u":PROG:CAT", F::Programs},                  // 86
    {u":PROG:WFBANK", F::Waveforms},              // 87
    {u":PROG:WFCRC", F::Waveforms},               // 88
    {u":PROG:WFRMS", F::Waveforms},               // 89
    {u":PROG:EXEC:TRANS", F::Programs},           // 90
    {u":PROG:EXEC:TRANS:RESET", F::CommonStatus}, // 91
};

} // namespace

QStringView header(int number)
{
    if (number < 1 || number > count())
        return {};
    return QStringView(kTable[number - 1].text);
}

Family family(int number)
{
    if (number < 1 || number > count())
        return Family::None;
    return kTable[number - 1].family;
}

QString nextCommand(QString& message)
{
    const qsizetype p = message.indexOf(u';');
    QString command;
    if (p >= 0) {
        command = SimNum::scrubControlChars(message.left(p));
        message.remove(0, p + 1);
    } else {
        command = SimNum::scrubControlChars(message);
        message.clear();
    }
    return command;
}

bool matchHeader(QStringView c, QStringView h)
{
    qsizetype j = 0;
    for (QChar ch : h) {
        if (ch == u':') {
            const qsizetype p = c.indexOf(u':', j);
            if (p < 0)
                return false;
            j = p;
        } else if (j >= c.size() || c[j] != ch) {
            return false;
        }
        ++j;
    }
    if (j < c.size() && c[j] == u' ')
        return true;
    return j >= c.size() || c.indexOf(u':', j) < 0;
}

int findHeader(QStringView command)
{
    for (int i = 1; i <= count(); ++i)
        if (matchHeader(command, header(i)))
            return i;
    return 0;
}

} // namespace SimHeaders
