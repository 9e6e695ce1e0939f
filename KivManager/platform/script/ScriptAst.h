#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// The syntax tree of a script. Every node keeps the line and column (both
// from 1) of the text it was read from, so that errors point at it.
namespace KivScript {

struct Pos {
    int line = 0;
    int column = 0;
};

enum class Op : std::uint8_t {
    None,
    // binary, from the loosest to the tightest
    Imp, Eqv, Xor, Or, And,
    Eq, Ne, Lt, Gt, Le, Ge, Is,
    Concat,
    Add, Sub,
    Mod,
    IntDiv,
    Mul, Div,
    Pow,
    // unary
    Not, Neg, Plus,
};

enum class ExprKind : std::uint8_t {
    Number,   // text: the literal as written; number/isInteger: its value
    String,   // text: the value
    True, False, Empty, Null, Nothing,
    Name,     // text: the name
    Member,   // a.text; a == nullptr inside With: ".text"
    Call,     // a(args): a call or an index, with parentheses
    Unary,    // op a
    Binary,   // a op b
    Paren,    // (a): kept, because an argument in parentheses goes by value
    Missing,  // an argument left out: f(1, , 3)
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    ExprKind kind = ExprKind::Empty;
    Op op = Op::None;
    Pos pos;
    int depth = 1;           // height of the subtree
    QString text;
    double number = 0;
    bool isInteger = false;  // a whole-number literal that fits a Long
    ExprPtr a, b;
    std::vector<ExprPtr> args;

    // Filled by the interpreter when it prepares the code.
    mutable int slot = -1;
    mutable std::uint8_t scope = 0;
    mutable const void* cache = nullptr;
    mutable const void* owner = nullptr;
};

enum class StmtKind : std::uint8_t {
    OptionExplicit,
    Dim,        // vars; declScope says Dim, Public or Private
    ReDim,      // vars (with bounds); preserve
    Const,      // consts; declScope
    Erase,      // names
    Assign,     // target = value
    Set,        // Set target = value
    Call,       // target: the procedure or method; args; hasCall: "Call" was written
    If,         // arms (cond, body), elseBody; singleLine
    Select,     // value; cases
    For,        // name, value (start), to, step (may be null); body
    ForEach,    // name, value (group); body
    Do,         // doForm; cond (may be null); body
    While,      // cond; body
    With,       // value; body
    Exit,       // exitKind
    OnErrorResumeNext,
    OnErrorGoto0,
    Procedure,  // proc
};

enum class DeclScope : std::uint8_t { Dim, Public, Private };
enum class DoForm : std::uint8_t { Plain, WhileTop, UntilTop, WhileBottom, UntilBottom };
enum class ExitKind : std::uint8_t { Sub, Function, For, Do };

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct DimVar {
    QString name;
    Pos pos;
    bool isArray = false;          // written with parentheses
    std::vector<ExprPtr> bounds;   // upper bounds; empty for a dynamic array
    mutable int slot = -1;
    mutable std::uint8_t scope = 0;
};

struct ConstDef {
    QString name;
    Pos pos;
    ExprPtr value;
    mutable int slot = -1;
    mutable std::uint8_t scope = 0;
};

struct IfArm {
    ExprPtr cond;
    Block body;
};

struct CaseItem {
    enum Kind : std::uint8_t { Value, Range, Is } kind = Value;
    Op op = Op::Eq;   // for Is
    ExprPtr a, b;     // Range: a To b
};

struct CaseClause {
    Pos pos;
    bool isElse = false;
    std::vector<CaseItem> items;
    Block body;
};

struct Param {
    QString name;
    Pos pos;
    bool byVal = false;
};

struct Procedure {
    QString name;
    Pos pos;
    bool isFunction = false;
    DeclScope scope = DeclScope::Dim;  // Dim: written without Public/Private
    std::vector<Param> params;
    Block body;
    // Filled by the interpreter.
    mutable int localCount = 0;
    mutable int resultSlot = -1;
    mutable bool prepared = false;
    mutable bool optionExplicit = false;
    mutable int codeIndex = -1;
    mutable QHash<QString, int> localIndex;        // lower-case name -> slot
    mutable std::vector<int> constSlots;           // slots that hold constants
    mutable std::vector<const DimVar*> fixedArrays; // made when the procedure starts
};

struct Stmt {
    StmtKind kind = StmtKind::OptionExplicit;
    Pos pos;
    DeclScope declScope = DeclScope::Dim;
    bool preserve = false;
    bool hasCall = false;
    bool singleLine = false;
    DoForm doForm = DoForm::Plain;
    ExitKind exitKind = ExitKind::Sub;
    ExprPtr target, value, to, step, cond;
    std::vector<ExprPtr> args;
    std::vector<DimVar> vars;
    std::vector<ConstDef> consts;
    std::vector<IfArm> arms;
    Block elseBody;
    bool hasElse = false;
    std::vector<CaseClause> cases;
    Block body;
    std::shared_ptr<Procedure> proc;
};

struct Module {
    bool optionExplicit = false;
    Block body;
};

} // namespace KivScript
