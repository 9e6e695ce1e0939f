#pragma once

#include "ScriptAst.h"
#include "ScriptError.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace KivScript {

enum class Tok : std::uint8_t {
    End,        // end of the text
    Newline,    // end of a statement: a line end or ":"
    Name,       // a name or a keyword (kw says which)
    Number,
    String,
    LParen, RParen, Comma, Dot,
    Eq, Ne, Lt, Gt, Le, Ge,
    Plus, Minus, Star, Slash, Backslash, Caret, Amp,
};

enum class Kw : std::uint8_t {
    None,
    And, ByRef, ByVal, Call, Case, Class, Const, Dim, Do, Each, Else, ElseIf, Empty, End, Eqv, Erase,
    Error, Exit, Explicit, False, For, Function, Get, GoTo, If, Imp, In, Is, Let, Loop, Me, Mod, New,
    Next, Not, Nothing, Null, On, Option, Or, Preserve, Private, Property, Public, ReDim, Resume,
    Select, Set, Step, Sub, Then, To, True, Until, Wend, While, With, Xor,
};

struct Token {
    Tok type = Tok::End;
    Kw kw = Kw::None;
    bool colon = false;        // Newline written as ":"
    bool spaceBefore = false;  // white space right before the token
    Pos pos;
    QString text;              // name (as written), string value, number text
    double number = 0;
    bool isInteger = false;
};

// Keywords that can never be a name of a variable or procedure. The others
// in Kw (Error, Explicit, Get, Property, ...) are words only where the
// grammar expects them.
bool isReserved(Kw kw);
// The keyword as a script writes it ("ElseIf").
QString keywordText(Kw kw);
Kw keywordOf(QStringView name);

// Splits a whole script into tokens. Comments and line continuations are
// gone; each run of line ends and ":" leaves Newline tokens. A fault throws
// a ScriptError with the place filled in.
class Lexer {
public:
    static std::vector<Token> tokenize(QStringView source);
};

// The text of a line of the source (from 1), without its line end.
QString sourceLine(QStringView source, int line);
// A compilation error at a place of the source.
ScriptError compileError(QStringView source, long number, const QString& description, Pos pos);
// The language's own text of an error number ("Expected end of statement").
QString errorText(long number);

} // namespace KivScript
