#pragma once

#include <QString>

// The error of a script: what went wrong and where. Line and column count
// from 1 (a tab is one column); both are 0 when the error has no place in
// the code (a procedure that does not exist, a time-out before any code).
struct ScriptError {
    long number = 0;
    QString source;       // "Script compilation error", "Script runtime error", or a host's source
    QString description;
    QString lineText;     // the text of the offending line
    int line = 0;
    int column = 0;

    bool isError() const { return number != 0 || !description.isEmpty(); }
};

namespace KivScript {

inline const QString kCompileSource = QStringLiteral("Script compilation error");
inline const QString kRuntimeSource = QStringLiteral("Script runtime error");

// The error numbers of the language.
namespace Err {
constexpr long InvalidCall = 5;
constexpr long Overflow = 6;
constexpr long OutOfMemory = 7;
constexpr long SubscriptOutOfRange = 9;
constexpr long ArrayLocked = 10;
constexpr long DivisionByZero = 11;
constexpr long TypeMismatch = 13;
constexpr long OutOfStack = 28;
constexpr long SubNotDefined = 35;
constexpr long ObjectNotSet = 91;
constexpr long ForNotInitialized = 92;
constexpr long InvalidNull = 94;
constexpr long ObjectRequired = 424;
constexpr long NotCollection = 451;
constexpr long NoSuchMember = 438;
constexpr long WrongArgCount = 450;
constexpr long Undefined = 500;
constexpr long IllegalAssignment = 501;
constexpr long TimeOut = 1;  // the engine's own: the run was ended

constexpr long CompileOutOfMemory = 1001;
constexpr long Syntax = 1002;
constexpr long ExpectedColon = 1003;
constexpr long ExpectedLParen = 1005;
constexpr long ExpectedRParen = 1006;
constexpr long ExpectedIdentifier = 1010;
constexpr long ExpectedEquals = 1011;
constexpr long ExpectedIf = 1012;
constexpr long ExpectedTo = 1013;
constexpr long ExpectedEnd = 1014;
constexpr long ExpectedFunction = 1015;
constexpr long ExpectedSub = 1016;
constexpr long ExpectedThen = 1017;
constexpr long ExpectedWend = 1018;
constexpr long ExpectedLoop = 1019;
constexpr long ExpectedNext = 1020;
constexpr long ExpectedCase = 1021;
constexpr long ExpectedSelect = 1022;
constexpr long ExpectedExpression = 1023;
constexpr long ExpectedStatement = 1024;
constexpr long ExpectedEndOfStatement = 1025;
constexpr long ExpectedInteger = 1026;
constexpr long ExpectedWhileUntil = 1027;
constexpr long ExpectedWith = 1029;
constexpr long InvalidNumber = 1031;
constexpr long InvalidCharacter = 1032;
constexpr long UnterminatedString = 1033;
constexpr long LoopWithoutDo = 1038;
constexpr long InvalidExit = 1039;
constexpr long InvalidForVariable = 1040;
constexpr long NameRedefined = 1041;
constexpr long MustBeFirstStatement = 1042;
constexpr long ParenthesesOnSubCall = 1044;
constexpr long ExpectedLiteral = 1045;
constexpr long ExpectedIn = 1046;
constexpr long UnexpectedNext = 1055;
} // namespace Err

} // namespace KivScript
