#pragma once

#include "ScriptAst.h"
#include "ScriptError.h"

#include <QString>
#include <QStringView>

namespace KivScript {

// Limits that keep hostile text from exhausting the program: the size of a
// script, and how deep statements and expressions may nest (deeper input is
// a syntax error, never a stack overflow).
constexpr qsizetype kMaxSourceChars = 4 * 1024 * 1024;
constexpr int kMaxNesting = 64;    // blocks inside blocks
constexpr int kMaxExprDepth = 200; // height of an expression tree

// Reads a whole script into a syntax tree. A fault throws a ScriptError
// (source "Script compilation error") with the line, column and text of the
// offending place.
class Parser {
public:
    static Module parse(QStringView source);
};

// The tree written back as script text, in one canonical layout: keywords
// in their usual case, one statement per line, blocks indented. Reading the
// text again gives the same tree.
QString printSource(const Module& module);
// The tree as a compact outline for tests and comparisons: one statement a
// line, expressions in prefix form ("(+ a (* b c))"). Places are left out.
QString dumpTree(const Module& module);

} // namespace KivScript
