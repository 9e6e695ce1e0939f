#pragma once

#include <QString>

class PageLink;

// The commands that change one field of a program on the controller: a
// stored program (1 to 99) is redefined with :PROG:NAME and :PROG:DEF, the
// manual-mode program P0 with a source command (or a definition followed by
// :PROG:EXEC), its changes read back together with the status.

// What decides the form of the command.
struct ProgDefTarget {
    QString model;
    float firmwareRev = 0;
    bool hasSegments = false;  // the shown program has segments
};

enum class ProgDefForm {
    OldSegments,  // small family below firmware 4.2 with a transient program
    Stored,       // programs 1 to 99
    Manual        // program 0: one message with the read-back and status
};

struct ProgDefCommand {
    ProgDefForm form = ProgDefForm::Stored;
    QString text;     // the one message written
    QString queries;  // P0: the read-back queries of the extra list
};

// The message for a field (a key, or "SEG,n,key" for a segment field) and
// its value, with the extra control set ("header,value;...") written before
// a P0 change. A value reaches the command only as a number or as DIRECT or
// XFMR: anything else raises KivError -123 (source "ProgDefField") before
// anything is written.
ProgDefCommand BuildProgDefCommand(int prog, const QString& field, const QString& value, const QString& extra,
                                   const ProgDefTarget& target);

// Writes the message; for P0 also reads its one reply and returns it (the
// list replies, then "*STB?", ":STAT:OPER:COND?" and "*OPC?"). Errors of the
// link reach the caller.
QString SendProgDefCommand(PageLink& link, const ProgDefCommand& command);

// True for a text that may stand as a value in a controller command: a
// number with "." as decimal sign, or one of the tokens DIRECT and XFMR.
bool IsCommandValue(const QString& value);
