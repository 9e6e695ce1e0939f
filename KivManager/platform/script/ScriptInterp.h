#pragma once

// The interpreter behind ScriptEngine: runs syntax trees. Internal to the
// script library.

#include "ScriptAst.h"
#include "ScriptValue.h"

#include <QHash>
#include <QPointer>
#include <chrono>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class ScriptErrObject;

namespace KivScript {

class Interp;

// The arguments of a call: their values and, for arguments that are
// variables, where they live (so that out-arguments reach them).
struct Args {
    std::vector<Value> values;
    std::vector<Value*> refs;
    std::vector<bool> missing;
    std::size_t size() const { return values.size(); }
    Value& operator[](std::size_t i) { return values[i]; }
};

struct Builtin {
    const char* name;
    int minArgs;
    int maxArgs;
    Value (*fn)(Interp&, Args&);
};

// The built-in function of a lower-case name, or nullptr.
const Builtin* findBuiltin(const QString& lowerName);
// The built-in constant of a lower-case name, or nullptr.
const Value* findConstant(const QString& lowerName);

// Host objects: a member read or called with arguments, and a member
// written. Errors: 438 naming a missing member, a KivError's own number,
// source and description.
// site: the member's place in the code, where the lookup is kept.
Value hostGet(Interp& in, QObject* obj, const QString& member, Args& args, const Expr* site = nullptr);
void hostSet(Interp& in, QObject* obj, const QString& member, Args& args, const Value& value,
             const Expr* site = nullptr);

// The run ended by its time-out: no On Error catches it.
struct TimeoutError {
    bool placed = false;
    int line = 0;
    int column = 0;
    int code = -1;
};

enum class Flow : std::uint8_t { Normal, ExitFor, ExitDo, ExitProc };

struct Frame {
    const Procedure* proc = nullptr;  // nullptr: module code
    std::vector<Value> storage;
    std::vector<Value*> refs;
    std::unordered_map<QString, std::unique_ptr<Value>> implicit;  // names met without a declaration
    std::vector<Value> with;
    bool resumeNext = false;
    bool optionExplicit = false;
};

class Interp {
public:
    Interp();
    ~Interp();

    // ---- code and names
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<QString> codeTexts;  // the text of each piece of code, for error lines
    int currentCode = -1;
    QString codeOf(int code) const { return code >= 0 && code < int(codeTexts.size()) ? codeTexts[size_t(code)] : QString(); }
    std::deque<Value> globals;
    std::vector<bool> globalConst;
    QHash<QString, int> globalIndex;
    QHash<QString, const Procedure*> procs;
    std::vector<std::pair<QString, QPointer<QObject>>> objects;
    QHash<QString, int> objectIndex;

    // Runs a module: declares its names and procedures, then runs its code.
    void runModule(Module& m);
    // Calls a procedure of the code with values (by value).
    Value callByName(const QString& name, std::vector<Value> args);
    void addObject(const QString& name, QObject* obj);

    // ---- time
    void startClock(int timeoutMs);
    void pauseClock();
    void resumeClock();
    void checkTime();
    int timeoutMs() const { return mTimeoutMs; }

    // ---- errors: the Err object
    ScriptErrObject* err() const { return mErr; }
    void setErr(const RuntimeError& e);
    void clearErr();

    // ---- evaluation
    Value eval(const Expr& e);
    Flow exec(const Stmt& s);
    Flow execBlock(const Block& b);

    Frame* frame = nullptr;

    // Rnd's sequence
    std::uint32_t rndSeed = 0x50000;
    double lastRnd = 0;

private:
    Frame mGlobalFrame;
    int mDepth = 0;
    unsigned mTicks = 0;
    int mTimeoutMs = 0;
    std::chrono::steady_clock::time_point mStart;
    std::chrono::steady_clock::duration mPaused {};
    std::chrono::steady_clock::time_point mPauseStart;
    int mPauseDepth = 0;
    ScriptErrObject* mErr = nullptr;

    void tick()
    {
        if (mTimeoutMs > 0 && (++mTicks & 1023u) == 0)
            checkTime();
    }

    enum Scope : std::uint8_t { Unresolved, Local, Global, Object, BuiltinFn, Constant, Proc, Implicit, Undefined };

    void prepareModule(Module& m);
    void prepareProcedure(const Procedure& p, bool optionExplicit);
    int declareGlobal(const QString& name, Pos pos, bool isConst);
    void resolve(const Expr& e);
    Value* varRef(const Expr& name, bool create);
    Value callProcedure(const Procedure& p, const std::vector<ExprPtr>& args);
    Value callBuiltin(const Builtin& b, const std::vector<ExprPtr>& args, const QString& name);
    void evalArgs(const std::vector<ExprPtr>& exprs, Args& out);
    Value evalCall(const Expr& e);
    Value evalMember(const Expr& e);
    Value evalBinary(const Expr& e);
    Value callTarget(const Expr& target, const std::vector<ExprPtr>& args, bool asStatement, bool isCall = false);
    QObject* withObject(Pos pos);
    Value index(const Value& arrayValue, const std::vector<ExprPtr>& args, const QString& name);
    void assign(const Expr& target, const Value& value, bool isSet);
    void makeFixedArrays(Frame& f, const std::vector<const DimVar*>& vars);
    Flow execFor(const Stmt& s);
    Flow execForEach(const Stmt& s);
    Flow execDo(const Stmt& s);
    Flow execSelect(const Stmt& s);
    Flow execInner(const Stmt& s);
    void redim(const Stmt& s);
    bool cond(const Expr& e);
    std::vector<std::int32_t> indices(const std::vector<ExprPtr>& args);
};

// The interpreter of the engine that runs on this thread, if any (for the
// wait scope and built-ins that need it).
Interp* currentInterp();
void setCurrentInterp(Interp* in);

} // namespace KivScript
