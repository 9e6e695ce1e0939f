#pragma once

#include <QString>
#include <QStringList>

// The control map of the session window's settings controls: the text
// fields num(0..16), the check boxes ckb(0..6) and the lists cbo(0..8). Each
// index has one meaning: the Setup page's fields, and the program and
// segment fields of the Programs page.
enum class ControlKind { Num, Ckb, Cbo };

struct SetupControl {
    ControlKind kind;
    int index;
    const char* label;   // label (or check box text) on the page; "" none
    const char* unit;    // unit label beside a text field; "" none
    const char* table;   // "Setup", "Program" or "Segment"
    const char* field;
    const char* format;  // display format of a text field; "" the general form
    const char* header;  // controller header of a Setup control; "" none
    const char* items;   // design-time items of a list, "|"-separated
};

constexpr int kNumCount = 17;
constexpr int kCkbCount = 7;
constexpr int kCboCount = 9;

// Every control of the three arrays, in map order.
const QList<SetupControl>& SetupControlMap();
// The entry of a control; nullptr for an index outside the map.
const SetupControl* FindSetupControl(ControlKind kind, int index);
// The Setup-page control that shows a Setup field; nullptr when none does.
const SetupControl* FindSetupField(const QString& field);
// The design-time items of a list.
QStringList SetupItems(const SetupControl& c);

// The text a field shows for a stored number: the number in the field's
// display format with "." as decimal sign; a text that is no number stays as
// it is.
QString SetupDisplayText(const QString& stored, const char* format);

// The setup headers whose replies a combined query applies to the controls
// and to table Setup (":OUTP" only switches the output button).
enum class ReplyShow { Text, State, Index, SpanText, Output };
struct QueryHeader {
    const char* header;
    ControlKind kind;
    int index;
    ReplyShow show;
    const char* field;  // Setup field; "" for ":OUTP"
};
const QList<QueryHeader>& QueryHeaderMap();
// The entry of a header (a query item with every "?" removed); nullptr when
// the header is not applied.
const QueryHeader* FindQueryHeader(const QString& header);

// A key's value in a "key,value,key,value" list as the pages look keys up:
// the key as a whole name first (so "FSEG" is not found inside "WFSEG1");
// when no key has that whole name, the first occurrence anywhere (so the
// per-phase "CURR:LIM1" answers for "CURR:LIM"). Empty when missing.
QString PageListValue(const QString& list, const QString& key);
