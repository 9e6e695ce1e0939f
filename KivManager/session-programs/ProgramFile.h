#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "ValueCheck.h"

class Database;

// The program file (".prg"): line 1 the program's "Program" row as
// name,value pairs over the table's columns in order; one line per
// "Segment" row after it, in SEG order, in the same form. Every line ends
// with CR LF; an empty value leaves nothing between its commas.
namespace ProgramFile {

// The file's text for a program of the cache; throws KivError when the
// program has no row.
QByteArray exportText(Database& db, int program);
// Writes the file, replacing it only when the whole file was written.
void exportFile(Database& db, int program, const QString& path);

// One parsed line: its pairs in order.
using Pairs = QList<QPair<QString, QString>>;

struct Parsed {
    Pairs program;
    QList<Pairs> segments;
    int droppedSegments = 0;   // segment lines beyond the limit
};

// Reads and checks a whole file before anything is stored: every line is
// name,value pairs (a value may be empty); a value is a number or one of
// the words a program holds (DIRECT, XFMR, ON, OFF, LAST), never a
// separator or a control character; blank lines are skipped; segment
// lines beyond maxSegments are dropped and counted. Every number must pass
// `check` for its key (a frequency within the controller's limits, a form
// it has, ...) and a coupling must be DIRECT or XFMR. Throws KivError
// (-123, "Import Program") naming the line and the field at fault.
Parsed parse(const QByteArray& text, int maxSegments, const ValueCheck& check = ValueCheck());

// Replaces the program's rows in the cache by the parsed ones, in one
// transaction: program number `program`, segments numbered 1, 2, ... in
// file order. A column of the cache's tables that the file lacks takes its
// default (PHAS1 "0", CURR:PROT:LEV the current limit, CURR:PROT:TOUT and
// AUTORMS "1"; a segment column stays empty); any other missing program
// column refuses the import with 'Field "X" missing from program file.'.
// On any failure the cache keeps the program as it was.
void store(Database& db, int program, const Parsed& parsed);

} // namespace ProgramFile
