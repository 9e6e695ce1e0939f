#include "SimHeaders.h"

#include "SimNum.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    {u":PROG:DEL:ALL", F::Programs},              // 82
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

namespace {

// The table as a tree of keywords, so a command is looked up in a number of
// steps that does not grow with the table: at each level the command's
// keyword is tried against the keywords of that level by hash, once per
// keyword length that occurs there (a table keyword may be the short form of
// the command's keyword).
struct Node {
    std::unordered_map<std::u16string_view, int> children; // keyword -> node
    std::vector<qsizetype> lengths;                         // keyword lengths, ascending
    int header = 0;                                          // table number ending here, or 0
};

struct Tree {
    std::vector<Node> nodes; // nodes[0]: the root of the ":" headers
    Node common;             // the "*" headers, matched at the start of the command

    static void add(Node& node, std::u16string_view keyword)
    {
        const qsizetype n = qsizetype(keyword.size());
        if (std::find(node.lengths.begin(), node.lengths.end(), n) == node.lengths.end()) {
            node.lengths.push_back(n);
            std::sort(node.lengths.begin(), node.lengths.end());
        }
    }

    Tree()
    {
        nodes.emplace_back();
        for (int i = 1; i <= count(); ++i) {
            const std::u16string_view h(kTable[i - 1].text);
            if (h.empty() || h.front() != u':') {
                add(common, h);
                common.children.emplace(h, i);
                continue;
            }
            int node = 0;
            std::size_t pos = 1;
            for (;;) {
                const std::size_t end = std::min(h.find(u':', pos), h.size());
                const std::u16string_view keyword = h.substr(pos, end - pos);
                auto it = nodes[node].children.find(keyword);
                if (it == nodes[node].children.end()) {
                    add(nodes[node], keyword);
                    nodes.emplace_back();
                    it = nodes[node].children.emplace(keyword, int(nodes.size()) - 1).first;
                }
                node = it->second;
                if (end >= h.size())
                    break;
                pos = end + 1;
            }
            if (nodes[node].header == 0)
                nodes[node].header = i;
        }
    }
};

const Tree& tree()
{
    static const Tree t;
    return t;
}

std::u16string_view view(QStringView s)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

// After the last keyword of a header (taking `length` characters of the
// command's `segment`), the command may go on with a blank, or with anything
// that holds no further ":".
bool endsHeader(QStringView segment, qsizetype length, bool lastSegment)
{
    return lastSegment || (length < segment.size() && segment[length] == u' ');
}

// Walks the command's keywords (`segments`: its text between ":"s, the
// text before the first ":" left out; `total` of them in the whole command,
// of which `count` are kept) from `level` on, below `node`; `best` keeps the
// lowest table number found.
void walk(const Tree& t, const Node& n, const QStringView* segments, int count, int total, int level, int& best)
{
    const QStringView segment = segments[level];
    for (qsizetype length : n.lengths) {
        if (length > segment.size())
            break;
        const auto it = n.children.find(view(segment.left(length)));
        if (it == n.children.end())
            continue;
        const Node& child = t.nodes[std::size_t(it->second)];
        if (child.header && (best == 0 || child.header < best) && endsHeader(segment, length, level + 1 == total))
            best = child.header;
        if (level + 1 < count && !child.children.empty())
            walk(t, child, segments, count, total, level + 1, best);
    }
}

} // namespace

int findHeader(QStringView command)
{
    const Tree& t = tree();
    const qsizetype first = command.indexOf(u':');
    // The "*" headers come first in the table; one takes the command when
    // nothing but a blank or text without ":" follows it.
    for (qsizetype length : t.common.lengths) {
        if (length > command.size())
            break;
        const auto it = t.common.children.find(view(command.left(length)));
        if (it != t.common.children.end() && endsHeader(command, length, first < 0))
            return it->second;
    }
    if (first < 0)
        return 0; // the other headers need a ":"
    // The headers are at most four keywords deep; the keywords beyond those
    // take part only by their number.
    constexpr int kKept = 5;
    QStringView segments[kKept];
    int count = 0;
    int total = 0;
    qsizetype pos = first + 1;
    for (;;) {
        const qsizetype end = command.indexOf(u':', pos);
        if (count < kKept)
            segments[count++] = end < 0 ? command.mid(pos) : command.mid(pos, end - pos);
        ++total;
        if (end < 0)
            break;
        pos = end + 1;
    }
    int best = 0;
    walk(t, t.nodes.front(), segments, count, total, 0, best);
    return best;
}

} // namespace SimHeaders
