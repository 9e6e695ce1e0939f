/*
 * Splits script text into the flat token list that the parser walks, and supplies the keyword
 * lookups, the message texts and the error builder used along the way. Lexer::tokenize makes one
 * pass with its place, line number and line start in local variables, so nothing carries over from
 * one call to the next. Words go through keywordOf, which tags keywords but keeps the spelling of
 * the script. A fault leaves through fail, which throws a ScriptError holding the place and a copy
 * of the faulty line. A finished list ends with a Newline and then an End token, and the parser
 * relies on both.
 */
#include "ScriptLexer.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace KivScript {

namespace {

// text is the spelling for messages, and lookups use a lower-case form of it. reserved tells
// whether the word is barred as a name.
struct KwEntry {
    const char* text;
    Kw kw;
    bool reserved;
};

// keywordOf rejects words of more than 8 letters before it looks here, so a longer keyword added
// to this table needs that limit raised too. Error, Explicit, Get and Property are the unreserved
// ones. Rem is absent because tokenize turns it into a comment before it could become a token.
const KwEntry kKeywords[] = {
    {"And", Kw::And, true},         {"ByRef", Kw::ByRef, true},     {"ByVal", Kw::ByVal, true},
    {"Call", Kw::Call, true},       {"Case", Kw::Case, true},       {"Class", Kw::Class, true},
    {"Const", Kw::Const, true},     {"Dim", Kw::Dim, true},         {"Do", Kw::Do, true},
    {"Each", Kw::Each, true},       {"Else", Kw::Else, true},       {"ElseIf", Kw::ElseIf, true},
    {"Empty", Kw::Empty, true},     {"End", Kw::End, true},         {"Eqv", Kw::Eqv, true},
    {"Erase", Kw::Erase, true},     {"Error", Kw::Error, false},    {"Exit", Kw::Exit, true},
    {"Explicit", Kw::Explicit, false}, {"False", Kw::False, true},  {"For", Kw::For, true},
    {"Function", Kw::Function, true}, {"Get", Kw::Get, false},      {"GoTo", Kw::GoTo, true},
    {"If", Kw::If, true},           {"Imp", Kw::Imp, true},         {"In", Kw::In, true},
    {"Is", Kw::Is, true},           {"Let", Kw::Let, true},         {"Loop", Kw::Loop, true},
    {"Me", Kw::Me, true},           {"Mod", Kw::Mod, true},         {"New", Kw::New, true},
    {"Next", Kw::Next, true},       {"Not", Kw::Not, true},         {"Nothing", Kw::Nothing, true},
    {"Null", Kw::Null, true},       {"On", Kw::On, true},           {"Option", Kw::Option, true},
    {"Or", Kw::Or, true},           {"Preserve", Kw::Preserve, true}, {"Private", Kw::Private, true},
    {"Property", Kw::Property, false}, {"Public", Kw::Public, true}, {"ReDim", Kw::ReDim, true},
    {"Resume", Kw::Resume, true},   {"Select", Kw::Select, true},   {"Set", Kw::Set, true},
    {"Step", Kw::Step, true},       {"Sub", Kw::Sub, true},         {"Then", Kw::Then, true},
    {"To", Kw::To, true},           {"True", Kw::True, true},       {"Until", Kw::Until, true},
    {"Wend", Kw::Wend, true},       {"While", Kw::While, true},     {"With", Kw::With, true},
    {"Xor", Kw::Xor, true},
};

// Kw::None has no row, so ordinary names end at nullptr. isReserved turns that into false, which
// lets the parser test a name token without asking first whether it is a keyword.
const KwEntry* entryOf(Kw kw)
{
    for (const auto& e : kKeywords)
        if (e.kw == kw)
            return &e;
    return nullptr;
}

// Letters are meant in the Unicode sense, so a name may start with an accented letter. An
// underscore may only follow, since a leading one is read as a line continuation or rejected.
bool isNameStart(QChar c) { return c.isLetter(); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == QChar(0xA0); }

// Being noreturn, this can end a branch of tokenize without a return or break after it. The text
// always comes from errorText, so number must be one listed there to get its own message.
[[noreturn]] void fail(QStringView src, long number, Pos pos)
{
    throw compileError(src, number, errorText(number), pos);
}

} // namespace

bool isReserved(Kw kw)
{
    const KwEntry* e = entryOf(kw);
    return e && e->reserved;
}

QString keywordText(Kw kw)
{
    const KwEntry* e = entryOf(kw);
    return e ? QString::fromLatin1(e->text) : QString();
}

Kw keywordOf(QStringView name)
{
    // The longest keyword has 8 letters; most names are compared without
    // building a string on the heap.
    static const std::unordered_map<std::u16string, Kw> table = [] {
        // Built once, on the first call, and only read afterwards. The initialisation of a local
        // static is synchronised by the language, so first calls from two threads do not build it
        // twice.
        std::unordered_map<std::u16string, Kw> t;
        for (const auto& e : kKeywords) {
            const QString k = QString::fromLatin1(e.text).toLower();
            t.emplace(std::u16string(reinterpret_cast<const char16_t*>(k.utf16()), size_t(k.size())), e.kw);
        }
        return t;
    }();
    // 8 is the length of "Function", "Explicit", "Preserve" and "Property". An empty name also
    // leaves here.
    if (name.size() > 8 || name.isEmpty())
        return Kw::None;
    std::u16string key(size_t(name.size()), u' ');
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Folds ASCII only: "A" is 65 and becomes 97, "a". Any other character above 127 settles
        // the matter, because the keywords are plain ASCII, so no locale rule can turn a foreign
        // letter into a keyword.
        char16_t c = name[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        else if (c > 127)
            return Kw::None;
        key[size_t(i)] = c;
    }
    auto it = table.find(key);
    return it == table.end() ? Kw::None : it->second;
}

QString sourceLine(QStringView source, int line)
{
    if (line < 1)
        return QString();
    int current = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < source.size() && current < line; ++i) {
        if (source[i] == u'\r' || source[i] == u'\n') {
            if (source[i] == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n')
                ++i;
            ++current;
            start = i + 1;
        }
    }
    // The text has fewer lines than asked for. A text that ends with a line end does have an empty
    // last line, which is returned as an empty string by the code below.
    if (current != line)
        return QString();
    qsizetype end = start;
    while (end < source.size() && source[end] != u'\r' && source[end] != u'\n')
        ++end;
    return source.mid(start, end - start).toString();
}

ScriptError compileError(QStringView source, long number, const QString& description, Pos pos)
{
    // Only builds the error; the caller throws it. The line is copied into it, so the error can
    // outlive the source view.
    ScriptError e;
    e.number = number;
    e.source = kCompileSource;
    e.description = description;
    e.line = pos.line;
    e.column = pos.column;
    e.lineText = sourceLine(source, pos.line);
    return e;
}

QString errorText(long number)
{
    // Numbers of run-time and compile errors share this switch, which is why "Out of memory"
    // stands here twice under different numbers. A number without a case gets the general text at
    // the end.
    switch (number) {
    case Err::InvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case Err::Overflow: return QStringLiteral("Overflow");
    case Err::OutOfMemory: return QStringLiteral("Out of memory");
    case Err::SubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case Err::ArrayLocked: return QStringLiteral("This array is fixed or temporarily locked");
    case Err::DivisionByZero: return QStringLiteral("Division by zero");
    case Err::TypeMismatch: return QStringLiteral("Type mismatch");
    case Err::OutOfStack: return QStringLiteral("Out of stack space");
    case Err::SubNotDefined: return QStringLiteral("Sub or Function not defined");
    case Err::ObjectNotSet: return QStringLiteral("Object variable not set");
    case Err::ForNotInitialized: return QStringLiteral("For loop not initialized");
    case Err::InvalidNull: return QStringLiteral("Invalid use of Null");
    case Err::ObjectRequired: return QStringLiteral("Object required");
    case Err::NotCollection: return QStringLiteral("Object not a collection");
    case Err::NoSuchMember: return QStringLiteral("Object doesn't support this property or method");
    case Err::WrongArgCount: return QStringLiteral("Wrong number of arguments or invalid property assignment");
    case Err::Undefined: return QStringLiteral("Variable is undefined");
    case Err::IllegalAssignment: return QStringLiteral("Illegal assignment");
    case Err::CompileOutOfMemory: return QStringLiteral("Out of memory");
    case Err::Syntax: return QStringLiteral("Syntax error");
    case Err::ExpectedColon: return QStringLiteral("Expected ':'");
    case Err::ExpectedLParen: return QStringLiteral("Expected '('");
    case Err::ExpectedRParen: return QStringLiteral("Expected ')'");
    case Err::ExpectedIdentifier: return QStringLiteral("Expected identifier");
    case Err::ExpectedEquals: return QStringLiteral("Expected '='");
    case Err::ExpectedIf: return QStringLiteral("Expected 'If'");
    case Err::ExpectedTo: return QStringLiteral("Expected 'To'");
    case Err::ExpectedEnd: return QStringLiteral("Expected 'End'");
    case Err::ExpectedFunction: return QStringLiteral("Expected 'Function'");
    case Err::ExpectedSub: return QStringLiteral("Expected 'Sub'");
    case Err::ExpectedThen: return QStringLiteral("Expected 'Then'");
    case Err::ExpectedWend: return QStringLiteral("Expected 'Wend'");
    case Err::ExpectedLoop: return QStringLiteral("Expected 'Loop'");
    case Err::ExpectedNext: return QStringLiteral("Expected 'Next'");
    case Err::ExpectedCase: return QStringLiteral("Expected 'Case'");
    case Err::ExpectedSelect: return QStringLiteral("Expected 'Select'");
    case Err::ExpectedExpression: return QStringLiteral("Expected expression");
    case Err::ExpectedStatement: return QStringLiteral("Expected statement");
    case Err::ExpectedEndOfStatement: return QStringLiteral("Expected end of statement");
    case Err::ExpectedInteger: return QStringLiteral("Expected integer constant");
    case Err::ExpectedWhileUntil: return QStringLiteral("Expected 'While' or 'Until'");
    case Err::ExpectedWith: return QStringLiteral("Expected 'With'");
    case Err::InvalidNumber: return QStringLiteral("Invalid number");
    case Err::InvalidCharacter: return QStringLiteral("Invalid character");
    case Err::UnterminatedString: return QStringLiteral("Unterminated string constant");
    case Err::LoopWithoutDo: return QStringLiteral("'Loop' without 'Do'");
    case Err::InvalidExit: return QStringLiteral("Invalid 'exit' statement");
    case Err::InvalidForVariable: return QStringLiteral("Invalid 'for' loop control variable");
    case Err::NameRedefined: return QStringLiteral("Name redefined");
    case Err::MustBeFirstStatement: return QStringLiteral("Must be first statement on the line");
    case Err::ParenthesesOnSubCall: return QStringLiteral("Cannot use parentheses when calling a Sub");
    case Err::ExpectedLiteral: return QStringLiteral("Expected literal constant");
    case Err::ExpectedIn: return QStringLiteral("Expected 'In'");
    case Err::UnexpectedNext: return QStringLiteral("Unexpected 'Next'");
    default: return QStringLiteral("Unknown runtime error");
    }
}

// Each round of the main loop looks at one character and must either move i forward or throw, or
// the loop would not end. The order of the branches matters: "&h" is tried before the plain "&",
// and a number starting with "." before the Dot token.
std::vector<Token> Lexer::tokenize(QStringView src)
{
    std::vector<Token> out;
    // A guess of one token per three characters to save reallocations; the list still grows when
    // it falls short.
    out.reserve(size_t(src.size() / 3 + 4));
    const qsizetype n = src.size();
    qsizetype i = 0;
    int line = 1;
    qsizetype lineStart = 0;
    // Set by blanks and handed to the next token as spaceBefore by push, which clears it again.
    // The parser needs it to tell "Foo.Bar" from "Foo .Bar".
    bool space = false;
    // Columns count from 1: with a line starting at index 10, index 14 is column 5. It uses the
    // current line, so a token must be pushed before skipLineEnd moves on.
    auto pos = [&](qsizetype at) { return Pos {line, int(at - lineStart) + 1}; };
    auto atStatementStart = [&] { return out.empty() || out.back().type == Tok::Newline; };
    auto push = [&](Tok type, qsizetype at) -> Token& {
        Token& t = out.emplace_back();
        t.type = type;
        t.pos = pos(at);
        t.spaceBefore = space;
        space = false;
        return t;
    };
    // A line end after ":" still gets its own token. The body of a one-line If looks at the token
    // after the colon to see whether the line is over; without this one it would run on into the
    // next line.
    auto newline = [&](qsizetype at) {
        // One Newline token per statement end; several line ends in a row
        // keep only the first.
        if (out.empty() || out.back().type != Tok::Newline || out.back().colon)
            push(Tok::Newline, at);
    };
    auto skipLineEnd = [&] {
        // i at "\r" or "\n": step over one line end.
        if (src[i] == u'\r' && i + 1 < n && src[i + 1] == u'\n')
            ++i;
        ++i;
        ++line;
        lineStart = i;
    };

    while (i < n) {
        const QChar c = src[i];
        if (isBlank(c)) {
            ++i;
            space = true;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            newline(i);
            skipLineEnd();
            // When newline added no token, space may still be set from blanks on an otherwise
            // empty line, and it must not count for the first token of the next one.
            space = false;
            continue;
        }
        // Stops before the line end, so the next round still makes the Newline that closes a
        // statement written in front of the comment.
        if (c == u'\'') {
            while (i < n && src[i] != u'\r' && src[i] != u'\n')
                ++i;
            continue;
        }
        // Pushed without the check in newline, so "::" gives two tokens. The parser skips such
        // runs between statements.
        if (c == u':') {
            Token& t = push(Tok::Newline, i);
            t.colon = true;
            ++i;
            continue;
        }
        // Underscores inside or at the end of a name never get here, as the name branch takes
        // them. One without a blank before it falls through to the invalid character at the end of
        // the loop.
        if (c == u'_' && space) {
            // A line continuation: "_" after a blank, then only blanks up
            // to the line end.
            qsizetype j = i + 1;
            while (j < n && isBlank(src[j]))
                ++j;
            if (j < n && (src[j] == u'\r' || src[j] == u'\n')) {
                // No Newline is pushed, so the statement goes on, but the line number still rises.
                // space stays true so that the next token counts as set apart from the one before
                // the break.
                i = j;
                skipLineEnd();
                space = true;
                continue;
            }
            fail(src, Err::InvalidCharacter, pos(i));
        }
        if (isNameStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(src[j]))
                ++j;
            QStringView word = src.mid(i, j - i);
            // Names may have up to 255 characters; the error points at the first one.
            if (j - i > 255)
                fail(src, Err::Syntax, pos(i));
            Kw kw = keywordOf(word);
            // Only at the start of a statement, which includes the place after ":", so "x.Rem"
            // stays a member name. Like the quote comment, it leaves the line end for the next
            // round.
            if (word.compare(u"rem", Qt::CaseInsensitive) == 0 && atStatementStart()
                && (j == n || !isNameChar(src[j]))) {
                i = j;
                while (i < n && src[i] != u'\r' && src[i] != u'\n')
                    ++i;
                continue;
            }
            // The tag is set for reserved words after a dot as well. The parser takes any Name
            // token there, so "x.End" is a member called End.
            Token& t = push(Tok::Name, i);
            t.kw = kw;
            t.text = word.toString();
            i = j;
            continue;
        }
        // Directly after a name or ")" a dot means a member, so "a.5" gives Name, Dot, Number.
        // With a blank, "Foo .5" passes the number 0.5 to Foo.
        const bool afterOperand = !out.empty() && !space
            && (out.back().type == Tok::Name || out.back().type == Tok::RParen);
        if (c.isDigit() || (c == u'.' && i + 1 < n && src[i + 1].isDigit() && !afterOperand)) {
            qsizetype j = i;
            while (j < n && src[j].isDigit())
                ++j;
            if (j < n && src[j] == u'.') {
                ++j;
                while (j < n && src[j].isDigit())
                    ++j;
            }
            // An "e" right after the digits must begin an exponent: "2E3" is 2000, while "2E" and
            // "2E+" are errors rather than the number 2 followed by a name.
            if (j < n && (src[j] == u'e' || src[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (src[k] == u'+' || src[k] == u'-'))
                    ++k;
                if (k < n && src[k].isDigit()) {
                    while (k < n && src[k].isDigit())
                        ++k;
                    j = k;
                } else {
                    fail(src, Err::InvalidNumber, pos(i));
                }
            }
            QString text = src.mid(i, j - i).toString();
            bool ok = false;
            double v = text.toDouble(&ok);
            // Also catches a number too large for a double, such as "1e999".
            if (!ok || !std::isfinite(v))
                fail(src, Err::InvalidNumber, pos(i));
            Token& t = push(Tok::Number, i);
            t.text = text;
            t.number = v;
            // Judged by the spelling and not only by the value: "1000" is an integer, "1e3" and
            // "1000.0" are not, and "2147483648" is past the limit. Bounds in Dim accept only
            // integer tokens. Signs are separate tokens, so v is never negative.
            t.isInteger = !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E')
                && v <= 2147483647.0;
            i = j;
            continue;
        }
        // Takes precedence over concatenation: "a&hb" has a hex literal in it, while "a & hb"
        // joins two values.
        if (c == u'&' && i + 1 < n && (src[i + 1] == u'h' || src[i + 1] == u'H' || src[i + 1] == u'o' || src[i + 1] == u'O')) {
            const bool hex = src[i + 1] == u'h' || src[i + 1] == u'H';
            qsizetype j = i + 2;
            quint64 v = 0;
            int digits = 0;
            while (j < n) {
                const QChar d = src[j];
                int dv = -1;
                if (d.isDigit() && d.unicode() < 128)
                    dv = d.unicode() - '0';
                else if (hex && d.unicode() < 128 && std::isxdigit(d.unicode()))
                    dv = std::tolower(d.unicode()) - 'a' + 10;
                // Stops at the first character that is no digit of the base. The "8" in "&O18"
                // ends the digits and is then refused below as a name character directly after the
                // literal.
                if (dv < 0 || dv >= (hex ? 16 : 8))
                    break;
                v = v * (hex ? 16 : 8) + quint64(dv);
                // Checked after each digit, so v is at most 32 bits wide before the next
                // multiplication and cannot overflow its 64 bits, however long the literal is.
                if (v > 0xFFFFFFFFull)
                    fail(src, Err::InvalidNumber, pos(i));
                ++digits;
                ++j;
            }
            if (digits == 0)
                fail(src, Err::InvalidNumber, pos(i));
            // A closing "&" is part of the literal and changes nothing in its value. It is used up
            // here, so a concatenation right after the digits needs a blank before its "&".
            if (j < n && src[j] == u'&')
                ++j;
            if (j < n && isNameChar(src[j]))
                fail(src, Err::InvalidNumber, pos(i));
            Token& t = push(Tok::Number, i);
            t.text = src.mid(i, j - i).toString();
            // Up to four hex digits make an Integer, up to eight a Long:
            // &HFFFF is -1.
            if (v <= 0xFFFF && (hex ? digits <= 4 : v <= 0xFFFF))
                t.number = double(std::int16_t(std::uint16_t(v)));
            else
                t.number = double(std::int32_t(std::uint32_t(v)));
            t.isInteger = true;
            i = j;
            continue;
        }
        if (c == u'"') {
            QString value;
            qsizetype j = i + 1;
            for (;;) {
                // A string ends on its own line; a continuation mark inside it is ordinary text.
                // The error points at the opening quote, not at the place where the line ran out.
                if (j >= n || src[j] == u'\r' || src[j] == u'\n')
                    fail(src, Err::UnterminatedString, pos(i));
                if (src[j] == u'"') {
                    // Two quotes stand for one: the script text "a""b" gives the value a"b.
                    if (j + 1 < n && src[j + 1] == u'"') {
                        value += u'"';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += src[j];
                ++j;
            }
            Token& t = push(Tok::String, i);
            t.text = value;
            i = j;
            continue;
        }
        Tok type = Tok::End;
        qsizetype len = 1;
        // A null character at the end of the text, which matches none of the second characters
        // below.
        const QChar next = i + 1 < n ? src[i + 1] : QChar();
        switch (c.unicode()) {
        case '(': type = Tok::LParen; break;
        case ')': type = Tok::RParen; break;
        case ',': type = Tok::Comma; break;
        case '.': type = Tok::Dot; break;
        case '=': type = Tok::Eq; break;
        case '+': type = Tok::Plus; break;
        case '-': type = Tok::Minus; break;
        case '*': type = Tok::Star; break;
        case '/': type = Tok::Slash; break;
        case '\\': type = Tok::Backslash; break;
        case '^': type = Tok::Caret; break;
        case '&': type = Tok::Amp; break;
        case '<':
            if (next == u'>') { type = Tok::Ne; len = 2; }
            else if (next == u'=') { type = Tok::Le; len = 2; }
            else type = Tok::Lt;
            break;
        // "><" means the same as "<>". The two characters must touch, since a blank between them
        // gives two separate tokens.
        case '>':
            if (next == u'=') { type = Tok::Ge; len = 2; }
            else if (next == u'<') { type = Tok::Ne; len = 2; }
            else type = Tok::Gt;
            break;
        default:
            fail(src, Err::InvalidCharacter, pos(i));
        }
        push(type, i);
        i += len;
    }
    // Closes a last statement that has no line end of its own, so the parser can ask for a Newline
    // there as anywhere else. An empty text also yields these two tokens.
    newline(n);
    push(Tok::End, n);
    return out;
}

} // namespace KivScript
