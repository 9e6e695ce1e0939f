/*
 * Runs parsed script code by walking its syntax tree. runModule() first gives declared names their
 * slots and builds the fixed arrays, then executes the statements through execBlock(), exec() and
 * execInner(), which call eval() for expressions. A name is resolved on first use and the result
 * kept in its tree node; globals are shared by the modules, while locals are reached through the
 * current frame, which a procedure call replaces and restores. Exit statements travel up as Flow
 * results, errors and the time-out as exceptions. startClock() has to come before a run.
 */
#include "ScriptInterp.h"
#include "ScriptErrObject.h"
#include "ScriptLexer.h"

#include <cmath>

namespace KivScript {

namespace {

// Lets ScriptWaitScope, which has no engine at hand, find the interpreter whose clock it must
// stop.
thread_local Interp* tCurrent = nullptr;

// Each script call nests several C++ calls, so endless recursion would exhaust the native stack;
// at this depth callProcedure() raises an error that a script can handle.
constexpr int kMaxCallDepth = 200;

QString lower(const QString& s) { return s.toLower(); }

// Tells compare() whether an operand was written as a literal. A minus sign before a number still
// counts, so -5 is a number literal, but (5) in parentheses is not.
Literal literalOf(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Number: return Literal::Number;
    case ExprKind::String: return Literal::Text;
    case ExprKind::Unary:
        return e.op == Op::Neg && e.a->kind == ExprKind::Number ? Literal::Number : Literal::None;
    default: return Literal::None;
    }
}

// Collects the names a block declares: Dim, ReDim and Const, at any depth.
void collectDecls(const Block& b, std::vector<const Stmt*>& out)
{
    for (const auto& s : b) {
        switch (s->kind) {
        case StmtKind::Dim: case StmtKind::ReDim: case StmtKind::Const:
            out.push_back(s.get());
            break;
        case StmtKind::If:
            for (const auto& arm : s->arms)
                collectDecls(arm.body, out);
            collectDecls(s->elseBody, out);
            break;
        case StmtKind::Select:
            for (const auto& c : s->cases)
                collectDecls(c.body, out);
            break;
        case StmtKind::For: case StmtKind::ForEach: case StmtKind::Do: case StmtKind::While: case StmtKind::With:
            collectDecls(s->body, out);
            break;
        // Procedures end up here too: their bodies are not entered, so their declarations stay
        // their own and do not become globals.
        default:
            break;
        }
    }
}

} // namespace

Interp* currentInterp() { return tCurrent; }
void setCurrentInterp(Interp* in) { tCurrent = in; }

Interp::Interp()
    : mErr(new ScriptErrObject)
{
    frame = &mGlobalFrame;
}

Interp::~Interp()
{
    delete mErr;
}

// Adding a name again, in upper or lower case, swaps the object in its old slot. Nodes that
// already resolved the name hold that slot number and so reach the new object; a slot must
// therefore not be removed or moved.
void Interp::addObject(const QString& name, QObject* obj)
{
    const QString key = lower(name);
    auto it = objectIndex.constFind(key);
    if (it != objectIndex.constEnd()) {
        objects[size_t(*it)].second = obj;
        return;
    }
    objectIndex.insert(key, int(objects.size()));
    objects.emplace_back(name, obj);
}

// ---- time -------------------------------------------------------------------

void Interp::startClock(int timeoutMs)
{
    // Pauses of an earlier run are forgotten as well, so that each run gets its full time.
    mTimeoutMs = timeoutMs;
    mStart = std::chrono::steady_clock::now();
    mPaused = {};
    mPauseDepth = 0;
    mTicks = 0;
}

void Interp::pauseClock()
{
    if (mPauseDepth++ == 0)
        mPauseStart = std::chrono::steady_clock::now();
}

// Adds the pause to mPaused when the outermost one ends, and ignores a resume without a matching
// pause.
void Interp::resumeClock()
{
    if (mPauseDepth > 0 && --mPauseDepth == 0)
        mPaused += std::chrono::steady_clock::now() - mPauseStart;
}

void Interp::checkTime()
{
    if (mTimeoutMs <= 0 || mPauseDepth > 0)
        return;
    // With a limit of 10000, a run that started 13000 ms ago and paused for 4000 has used 9000 and
    // goes on.
    const auto used = std::chrono::steady_clock::now() - mStart - mPaused;
    if (used >= std::chrono::milliseconds(mTimeoutMs))
        throw TimeoutError();
}

// ---- Err ----------------------------------------------------------------------

void Interp::setErr(const RuntimeError& e)
{
    mErr->setNumber(int(e.number));
    mErr->setSource(e.source.isEmpty() ? kRuntimeSource : e.source);
    mErr->setDescription(e.description);
}

void Interp::clearErr()
{
    mErr->setNumber(0);
    mErr->setSource(QString());
    mErr->setDescription(QString());
}

// ---- preparing code -------------------------------------------------------------

int Interp::declareGlobal(const QString& name, Pos, bool isConst)
{
    const QString key = lower(name);
    auto it = globalIndex.constFind(key);
    // A name declared before keeps its slot and value, so code added later shares the variable.
    // isConst is not looked at in that case.
    if (it != globalIndex.constEnd())
        return *it;
    const int slot = int(globals.size());
    globals.emplace_back();
    globalConst.push_back(isConst);
    globalIndex.insert(key, slot);
    return slot;
}

// Numbers the local variables: parameters first, then the result, then the declarations of the
// body. Function Add(a, b) with one Dim t gives a = 0, b = 1, add = 2, t = 3 and a localCount of
// 4. The calling methods rely on the parameters being first.
void Interp::prepareProcedure(const Procedure& p, bool optionExplicit)
{
    if (p.prepared)
        return;
    p.optionExplicit = optionExplicit;
    p.localIndex.clear();
    int n = 0;
    for (const auto& prm : p.params)
        p.localIndex.insert(lower(prm.name), n++);
    if (p.isFunction) {
        p.resultSlot = n;
        p.localIndex.insert(lower(p.name), n++);
    }
    std::vector<const Stmt*> decls;
    collectDecls(p.body, decls);
    for (const Stmt* s : decls) {
        auto add = [&](const QString& name, bool isConst) {
            const QString key = lower(name);
            // A second declaration of a name, such as a Dim of a parameter, shares the first one's
            // slot.
            if (p.localIndex.contains(key))
                return p.localIndex.value(key);
            p.localIndex.insert(key, n);
            if (isConst)
                p.constSlots.push_back(n);
            return n++;
        };
        for (const auto& v : s->vars) {
            v.slot = add(v.name, false);
            v.scope = Local;
            if (s->kind == StmtKind::Dim && v.isArray)
                p.fixedArrays.push_back(&v);
        }
        for (const auto& c : s->consts) {
            c.slot = add(c.name, true);
            c.scope = Local;
        }
    }
    p.localCount = n;
    p.prepared = true;
}

// Must run before the module's statements: it gives the declared names global slots, enters the
// procedures, so that code can call one that stands further down, and builds the fixed arrays. The
// procedure table holds plain pointers into the module, and a later procedure of the same name
// replaces the entry.
void Interp::prepareModule(Module& m)
{
    std::vector<const Stmt*> decls;
    collectDecls(m.body, decls);
    for (const Stmt* s : decls) {
        for (const auto& v : s->vars) {
            v.slot = declareGlobal(v.name, v.pos, false);
            v.scope = Global;
        }
        for (const auto& c : s->consts) {
            c.slot = declareGlobal(c.name, c.pos, true);
            c.scope = Global;
            // Needed besides the argument above, because declareGlobal() ignores it for a name
            // that already exists.
            globalConst[size_t(c.slot)] = true;
        }
    }
    for (const auto& s : m.body) {
        if (s->kind != StmtKind::Procedure)
            continue;
        const Procedure& p = *s->proc;
        // Ties the procedure to its own text, so that an error in it shows the right line even
        // when code added later calls it.
        p.codeIndex = currentCode;
        prepareProcedure(p, m.optionExplicit);
        procs.insert(lower(p.name), &p);
    }
    // Fixed arrays of the module exist before its code runs.
    std::vector<const DimVar*> fixed;
    for (const Stmt* s : decls)
        if (s->kind == StmtKind::Dim)
            for (const auto& v : s->vars)
                if (v.isArray)
                    fixed.push_back(&v);
    for (const DimVar* v : fixed) {
        Value& slot = globals[size_t(v->slot)];
        // An array left by earlier code is kept with its contents.
        if (slot.type == VType::Array)
            continue;
        // Dim a() has no size yet; it is not marked fixed, so ReDim can give it one.
        if (v->bounds.empty()) {
            slot = Value::array(std::make_shared<ScriptArray>());
            continue;
        }
        std::vector<std::int32_t> upper;
        for (const auto& b : v->bounds)
            upper.push_back(std::int32_t(b->number));
        slot = Value::array(ScriptArray::make(upper));
        slot.arr->fixed = true;
    }
}

// Unlike the module's arrays, these are built anew for each call, so nothing carries over from the
// last one.
void Interp::makeFixedArrays(Frame& f, const std::vector<const DimVar*>& vars)
{
    for (const DimVar* v : vars) {
        Value& slot = *f.refs[size_t(v->slot)];
        if (v->bounds.empty()) {
            slot = Value::array(std::make_shared<ScriptArray>());
            continue;
        }
        std::vector<std::int32_t> upper;
        for (const auto& b : v->bounds)
            upper.push_back(std::int32_t(b->number));
        slot = Value::array(ScriptArray::make(upper));
        slot.arr->fixed = true;
    }
}

void Interp::runModule(Module& m)
{
    prepareModule(m);
    frame = &mGlobalFrame;
    mGlobalFrame.optionExplicit = m.optionExplicit;
    mGlobalFrame.resumeNext = false;
    mGlobalFrame.with.clear();
    execBlock(m.body);
}

// ---- names ----------------------------------------------------------------------

void Interp::resolve(const Expr& e)
{
    // The order of the lookups is the order of precedence: a local hides a global, and either
    // hides a procedure, a host object or a built-in of that name, so after Dim Len the name is a
    // variable. Scope and slot, or a pointer in cache, stay in the node; the scope tells which
    // type cache points to.
    const QString key = lower(e.text);
    if (frame->proc) {
        auto it = frame->proc->localIndex.constFind(key);
        if (it != frame->proc->localIndex.constEnd()) {
            e.slot = *it;
            e.scope = Local;
            return;
        }
    }
    if (auto it = globalIndex.constFind(key); it != globalIndex.constEnd()) {
        e.slot = *it;
        e.scope = Global;
        return;
    }
    if (auto it = procs.constFind(key); it != procs.constEnd()) {
        e.cache = *it;
        e.scope = Proc;
        return;
    }
    if (auto it = objectIndex.constFind(key); it != objectIndex.constEnd()) {
        e.slot = *it;
        e.scope = Object;
        return;
    }
    if (key == u"err") {
        e.scope = Object;
        // Not an index into objects but the mark by which callTarget() knows the Err object.
        e.slot = -2;
        return;
    }
    if (const Builtin* b = findBuiltin(key)) {
        e.cache = b;
        e.scope = BuiltinFn;
        return;
    }
    if (const Value* c = findConstant(key)) {
        e.cache = c;
        e.scope = Constant;
        return;
    }
    // Not known (yet): looked up again each time, so that a later
    // declaration or object is found.
    e.scope = Undefined;
}

// Returns where the variable is stored, or null if the name is something else, or unknown with
// create false. Under Option Explicit an undeclared name raises an error whatever create says.
// Without it, n = 1 inside a procedure makes a variable in the frame that ends with the call,
// while at module level it makes a global.
Value* Interp::varRef(const Expr& e, bool create)
{
    if (e.scope == Unresolved || e.scope == Undefined || e.scope == Implicit)
        resolve(e);
    switch (e.scope) {
    case Local: return frame->refs[size_t(e.slot)];
    case Global: return &globals[size_t(e.slot)];
    case Undefined: break;
    default: return nullptr;
    }
    // A name without a declaration.
    const QString key = lower(e.text);
    if (frame->proc) {
        auto it = frame->implicit.find(key);
        if (it != frame->implicit.end())
            return it->second.get();
    } else if (auto it = globalIndex.constFind(key); it != globalIndex.constEnd()) {
        return &globals[size_t(*it)];
    }
    const bool explicitOnly = frame->proc ? frame->proc->optionExplicit : frame->optionExplicit;
    if (explicitOnly)
        raise(Err::Undefined, e.text);
    if (!create)
        return nullptr;
    if (frame->proc) {
        auto& slot = frame->implicit[key];
        slot = std::make_unique<Value>();
        return slot.get();
    }
    const int g = declareGlobal(e.text, e.pos, false);
    return &globals[size_t(g)];
}

// ---- expressions ----------------------------------------------------------------

bool Interp::cond(const Expr& e)
{
    const Value v = eval(e);
    if (v.type == VType::Boolean)
        return v.b;
    // Null counts as false, so an If goes to its Else, and a Do Until keeps looping.
    if (v.type == VType::Null)
        return false;
    return toBool(v);
}

// A leading dot refers to the innermost With of the current frame; a called procedure does not see
// its caller's With.
QObject* Interp::withObject(Pos)
{
    if (frame->with.empty())
        raise(Err::ObjectRequired);
    return toObject(frame->with.back());
}

Value Interp::eval(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Number:
        if (e.isInteger)
            return Value::whole(e.number);
        return Value::dbl(e.number);
    case ExprKind::String: return Value::string(e.text);
    case ExprKind::True: return Value::boolean(true);
    case ExprKind::False: return Value::boolean(false);
    case ExprKind::Empty: return Value();
    case ExprKind::Null: return Value::null();
    case ExprKind::Nothing: return Value::nothing();
    case ExprKind::Missing: return Value();
    // Only the value comes back, so a variable put in parentheses is not passed to a procedure by
    // reference.
    case ExprKind::Paren: return eval(*e.a);
    case ExprKind::Unary: {
        const Value v = eval(*e.a);
        switch (e.op) {
        case Op::Neg: return negate(v);
        case Op::Not: return logicNot(v);
        default:
            if (!v.isNumeric() && v.type != VType::String && v.type != VType::Null)
                raise(Err::TypeMismatch);
            return v;
        }
    }
    case ExprKind::Binary: return evalBinary(e);
    case ExprKind::Name: {
        if (e.scope == Local)
            return *frame->refs[size_t(e.slot)];
        if (e.scope == Global)
            return globals[size_t(e.slot)];
        // A function named without parentheses is called here, but inside that function its name
        // reads the result so far.
        return callTarget(e, {}, false);
    }
    case ExprKind::Member: return evalMember(e);
    case ExprKind::Call: return evalCall(e);
    }
    return Value();
}

// Evaluates both operands before it applies the operator, And and Or included: in i <= 5 And a(i)
// > 0 the element is read even when i is 6.
Value Interp::evalBinary(const Expr& e)
{
    if (e.op == Op::Is) {
        const Value a = eval(*e.a);
        const Value b = eval(*e.b);
        return Value::boolean(sameObject(a, b));
    }
    const Value a = eval(*e.a);
    const Value b = eval(*e.b);
    switch (e.op) {
    case Op::Add:
        // Two common cases are done here without add(). An Integer sum that leaves 16 bits becomes
        // a Long: 32767 + 1 gives 32768.
        if (a.type == VType::Integer && b.type == VType::Integer) {
            const int z = a.i + b.i;
            return z >= -32768 && z <= 32767 ? Value::integer(std::int16_t(z)) : Value::lng(z);
        }
        if (a.type == VType::Double && b.type == VType::Double) {
            const double z = a.d + b.d;
            if (!std::isfinite(z))
                raise(Err::Overflow);
            return Value::dbl(z);
        }
        return add(a, b);
    case Op::Sub: return subtract(a, b);
    case Op::Mul: return multiply(a, b);
    case Op::Div: return divide(a, b);
    case Op::IntDiv: return intDivide(a, b);
    case Op::Mod: return modulo(a, b);
    case Op::Pow: return power(a, b);
    case Op::Concat: return concat(a, b);
    case Op::And: return logicAnd(a, b);
    case Op::Or: return logicOr(a, b);
    case Op::Xor: return logicXor(a, b);
    case Op::Eqv: return logicEqv(a, b);
    case Op::Imp: return logicImp(a, b);
    default: break;
    }
    const int c = compare(a, b, literalOf(*e.a), literalOf(*e.b));
    // 2 stands for a comparison without an answer; the result is then Null, which cond() takes as
    // false.
    if (c == 2)
        return Value::null();
    switch (e.op) {
    case Op::Eq: return Value::boolean(c == 0);
    case Op::Ne: return Value::boolean(c != 0);
    case Op::Lt: return Value::boolean(c < 0);
    case Op::Gt: return Value::boolean(c > 0);
    case Op::Le: return Value::boolean(c <= 0);
    case Op::Ge: return Value::boolean(c >= 0);
    default: break;
    }
    raise(Err::Syntax);
}

// Fills the three lists of out in step, one entry per argument. A plain variable also gets its
// address in refs, so that the callee can write to it, and for that reason an undeclared one is
// created here.
void Interp::evalArgs(const std::vector<ExprPtr>& exprs, Args& out)
{
    out.values.reserve(exprs.size());
    out.refs.reserve(exprs.size());
    out.missing.reserve(exprs.size());
    for (const auto& x : exprs) {
        Value* ref = nullptr;
        if (x->kind == ExprKind::Name) {
            if (x->scope == Unresolved || x->scope == Undefined)
                resolve(*x);
            if (x->scope == Local || x->scope == Global || x->scope == Undefined || x->scope == Implicit)
                ref = varRef(*x, true);
        }
        if (ref) {
            out.values.push_back(*ref);
        } else {
            out.values.push_back(eval(*x));
        }
        out.refs.push_back(ref);
        out.missing.push_back(x->kind == ExprKind::Missing);
    }
}

std::vector<std::int32_t> Interp::indices(const std::vector<ExprPtr>& args)
{
    std::vector<std::int32_t> idx;
    idx.reserve(args.size());
    for (const auto& a : args)
        idx.push_back(toLong(eval(*a)));
    return idx;
}

Value Interp::index(const Value& v, const std::vector<ExprPtr>& args, const QString& name)
{
    if (v.type != VType::Array) {
        if (args.empty())
            return v;
        raise(Err::TypeMismatch, name);
    }
    if (args.empty())
        return v;
    const auto idx = indices(args);
    return v.arr->items[v.arr->offset(idx)];
}

// A parameter that is not ByVal, given a plain variable, is bound to the caller's variable: for
// Sub Inc(n), Inc x puts the address of x in refs[0], and n = n + 1 changes x. Other arguments,
// such as x + 1, are evaluated into the storage of the new frame.
Value Interp::callProcedure(const Procedure& p, const std::vector<ExprPtr>& args)
{
    if (args.size() != p.params.size())
        raise(Err::WrongArgCount, p.name);
    if (mDepth >= kMaxCallDepth)
        raise(Err::OutOfStack);
    Frame f;
    f.proc = &p;
    f.storage.resize(size_t(p.localCount));
    f.refs.resize(size_t(p.localCount));
    // refs points into storage, so storage must not be resized after this.
    for (int i = 0; i < p.localCount; ++i)
        f.refs[size_t(i)] = &f.storage[size_t(i)];
    for (size_t i = 0; i < args.size(); ++i) {
        const Expr& a = *args[i];
        if (!p.params[i].byVal && a.kind == ExprKind::Name) {
            if (a.scope == Unresolved || a.scope == Undefined)
                resolve(a);
            // A global constant is passed by value, or the procedure could change it.
            const bool isConst = (a.scope == Global && globalConst[size_t(a.slot)]);
            if (!isConst && (a.scope == Local || a.scope == Global || a.scope == Undefined || a.scope == Implicit)) {
                if (Value* r = varRef(a, true)) {
                    f.refs[i] = r;
                    continue;
                }
            }
        }
        f.storage[i] = eval(a);
    }
    makeFixedArrays(f, p.fixedArrays);
    Frame* saved = frame;
    // Not earlier: the arguments had to be evaluated in the caller's frame.
    frame = &f;
    ++mDepth;
    // A destructor does this so that an error leaving the body also puts the caller's frame and
    // the depth back; exec() reads frame when it catches the error.
    struct Restore {
        Interp& in;
        Frame* saved;
        ~Restore()
        {
            in.frame = saved;
            --in.mDepth;
        }
    } restore {*this, saved};
    // The Flow is dropped, which is how Exit Sub and Exit Function end: they leave the blocks and
    // stop here.
    execBlock(p.body);
    if (p.resultSlot >= 0)
        return std::move(f.storage[size_t(p.resultSlot)]);
    return Value();
}

// Serves ScriptEngine::run(). The values become the first slots of the frame, which are the
// parameters, so what the procedure assigns to them does not reach the host's variables.
Value Interp::callByName(const QString& name, std::vector<Value> args)
{
    auto it = procs.constFind(lower(name));
    if (it == procs.constEnd())
        raise(Err::SubNotDefined, name);
    const Procedure& p = **it;
    if (args.size() != p.params.size())
        raise(Err::WrongArgCount, p.name);
    // Values go in as the arguments of a call from outside the code.
    std::vector<ExprPtr> none;
    Frame f;
    f.proc = &p;
    f.storage = std::move(args);
    f.storage.resize(size_t(p.localCount));
    f.refs.resize(size_t(p.localCount));
    for (int i = 0; i < p.localCount; ++i)
        f.refs[size_t(i)] = &f.storage[size_t(i)];
    makeFixedArrays(f, p.fixedArrays);
    Frame* saved = frame;
    frame = &f;
    ++mDepth;
    struct Restore {
        Interp& in;
        Frame* saved;
        ~Restore()
        {
            in.frame = saved;
            --in.mDepth;
        }
    } restore {*this, saved};
    execBlock(p.body);
    if (p.resultSlot >= 0)
        return std::move(f.storage[size_t(p.resultSlot)]);
    return Value();
}

Value Interp::callBuiltin(const Builtin& b, const std::vector<ExprPtr>& exprs, const QString& name)
{
    if (int(exprs.size()) < b.minArgs || int(exprs.size()) > b.maxArgs)
        raise(Err::WrongArgCount, name);
    Args args;
    evalArgs(exprs, args);
    return b.fn(*this, args);
}

// A name used as a value or called: a variable, a procedure, a built-in
// function or constant, or an object.
Value Interp::callTarget(const Expr& e, const std::vector<ExprPtr>& args, bool asStatement, bool isCall)
{
    if (e.scope == Unresolved || e.scope == Undefined)
        resolve(e);
    switch (e.scope) {
    case Local:
        // Inside a function its own name is the result variable; with parentheses or as a
        // statement it is a recursive call, as in Fact = n * Fact(n - 1).
        if (frame->proc && e.slot == frame->proc->resultSlot && (isCall || asStatement))
            return callProcedure(*frame->proc, args);
        [[fallthrough]];
    case Global: {
        const Value& v = e.scope == Local ? *frame->refs[size_t(e.slot)] : globals[size_t(e.slot)];
        if (asStatement)
            raise(Err::TypeMismatch, e.text);
        return index(v, args, e.text);
    }
    case Proc: return callProcedure(*static_cast<const Procedure*>(e.cache), args);
    case BuiltinFn: return callBuiltin(*static_cast<const Builtin*>(e.cache), args, e.text);
    case Constant:
        if (!args.empty() || asStatement)
            raise(Err::TypeMismatch, e.text);
        return *static_cast<const Value*>(e.cache);
    case Object: {
        if (!args.empty() || asStatement)
            raise(Err::TypeMismatch, e.text);
        if (e.slot == -2)
            return Value::object(mErr);
        return Value::object(objects[size_t(e.slot)].second.data());
    }
    default:
        break;
    }
    // Without a declaration.
    if (!args.empty() || asStatement)
        raise(Err::SubNotDefined, e.text);
    // This only reads, so no variable is made: the value is Empty, or an error is raised under
    // Option Explicit.
    if (Value* v = varRef(e, false))
        return *v;
    return Value();
}

Value Interp::evalMember(const Expr& e)
{
    QObject* obj = e.a ? toObject(eval(*e.a)) : withObject(e.pos);
    Args none;
    const Value v = hostGet(*this, obj, e.text, none, &e);
    tick();
    return v;
}

// a(1) may be an array element or a call, which the syntax does not tell; the kind of name and the
// value it holds now decide.
Value Interp::evalCall(const Expr& e)
{
    const Expr& callee = *e.a;
    switch (callee.kind) {
    case ExprKind::Name:
        if (callee.scope == Local || callee.scope == Global) {
            if (!(frame->proc && callee.scope == Local && callee.slot == frame->proc->resultSlot)) {
                const Value& v = callee.scope == Local ? *frame->refs[size_t(callee.slot)] : globals[size_t(callee.slot)];
                if (v.type == VType::Array && !e.args.empty()) {
                    const auto idx = indices(e.args);
                    // Looked up again because an index expression can call a function that resizes
                    // or replaces the array.
                    const Value& again = callee.scope == Local ? *frame->refs[size_t(callee.slot)] : globals[size_t(callee.slot)];
                    if (again.type != VType::Array)
                        raise(Err::TypeMismatch, callee.text);
                    return again.arr->items[again.arr->offset(idx)];
                }
            }
        }
        return callTarget(callee, e.args, false, true);
    case ExprKind::Member: {
        QObject* obj = callee.a ? toObject(eval(*callee.a)) : withObject(callee.pos);
        Args args;
        evalArgs(e.args, args);
        const Value v = hostGet(*this, obj, callee.text, args, &callee);
        tick();
        return v;
    }
    default: {
        // For example f(1)(2): the result of f(1) is evaluated and then indexed.
        const Value v = eval(callee);
        return index(v, e.args, QString());
    }
    }
}

// ---- statements -----------------------------------------------------------------

Flow Interp::execBlock(const Block& b)
{
    for (const auto& s : b) {
        const Flow f = exec(*s);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

// Runs one statement and decides what becomes of an error in it. On Error Resume Next belongs to
// the frame: if a called procedure has not set it but the caller has, the error leaves the
// procedure and the caller goes on after the call. A time-out is passed on in either mode, so a
// script cannot swallow it.
Flow Interp::exec(const Stmt& s)
{
    tick();
    try {
        return execInner(s);
    } catch (RuntimeError& e) {
        // The innermost statement catches first and sets the place; enclosing ones see placed and
        // leave it. The bare throw below passes on this same object.
        if (!e.placed) {
            e.placed = true;
            e.line = s.pos.line;
            e.column = s.pos.column;
            e.code = frame->proc ? frame->proc->codeIndex : currentCode;
        }
        if (frame->resumeNext) {
            setErr(e);
            return Flow::Normal;
        }
        throw;
    } catch (TimeoutError& t) {
        if (!t.placed) {
            t.placed = true;
            t.line = s.pos.line;
            t.column = s.pos.column;
            t.code = frame->proc ? frame->proc->codeIndex : currentCode;
        }
        throw;
    }
}

// Plain assignment refuses objects, and Set refuses everything else. The caller has evaluated the
// value before anything of the target is looked at.
void Interp::assign(const Expr& target, const Value& value, bool isSet)
{
    if (isSet) {
        if (value.type != VType::Object)
            raise(Err::ObjectRequired);
    } else if (value.type == VType::Object) {
        raise(Err::NoSuchMember, QStringLiteral("default member"));
    }
    switch (target.kind) {
    case ExprKind::Name: {
        if (target.scope == Unresolved || target.scope == Undefined)
            resolve(target);
        if ((target.scope == Global && globalConst[size_t(target.slot)])
            || (target.scope == Local && frame->proc
                && std::find(frame->proc->constSlots.begin(), frame->proc->constSlots.end(), target.slot)
                    != frame->proc->constSlots.end())
            || target.scope == Constant || target.scope == Proc || target.scope == BuiltinFn || target.scope == Object)
            raise(Err::IllegalAssignment, target.text);
        Value* v = varRef(target, true);
        if (!v)
            raise(Err::IllegalAssignment, target.text);
        if (v->type == VType::Array && v->arr && v->arr->fixed)
            raise(Err::ArrayLocked, target.text);
        *v = value;
        return;
    }
    case ExprKind::Member: {
        QObject* obj = target.a ? toObject(eval(*target.a)) : withObject(target.pos);
        Args none;
        hostSet(*this, obj, target.text, none, value, &target);
        return;
    }
    case ExprKind::Call: {
        const Expr& callee = *target.a;
        if (callee.kind == ExprKind::Name) {
            if (callee.scope == Unresolved || callee.scope == Undefined)
                resolve(callee);
            if (callee.scope == Local && frame->proc && callee.slot == frame->proc->resultSlot && false)
                break;
            Value* v = (callee.scope == Local || callee.scope == Global || callee.scope == Undefined) ? varRef(callee, false) : nullptr;
            if (!v || v->type != VType::Array)
                raise(Err::TypeMismatch, callee.text);
            const auto idx = indices(target.args);
            if (v->type != VType::Array)
                raise(Err::TypeMismatch, callee.text);
            const std::size_t off = v->arr->offset(idx);
            // After b = a the two can share one array, so b gets its own before the write. The
            // offset stays right, as the shape is the same.
            makeUnique(*v);
            v->arr->items[off] = value;
            return;
        }
        if (callee.kind == ExprKind::Member) {
            QObject* obj = callee.a ? toObject(eval(*callee.a)) : withObject(callee.pos);
            Args args;
            evalArgs(target.args, args);
            hostSet(*this, obj, callee.text, args, value, &callee);
            return;
        }
        break;
    }
    default:
        break;
    }
    raise(Err::IllegalAssignment);
}

// Builds the new array first and stores it last, so an error in between leaves the variable's old
// one in place.
void Interp::redim(const Stmt& s)
{
    for (const auto& v : s.vars) {
        Expr name;
        name.kind = ExprKind::Name;
        name.text = v.name;
        name.pos = v.pos;
        if (v.scope == Local || v.scope == Global) {
            name.scope = v.scope;
            name.slot = v.slot;
        }
        Value* slot = varRef(name, true);
        if (!slot)
            raise(Err::IllegalAssignment, v.name);
        if (slot->type == VType::Array && slot->arr && (slot->arr->fixed || slot->arr->locks > 0))
            raise(Err::ArrayLocked, v.name);
        std::vector<std::int32_t> upper;
        for (const auto& b : v.bounds)
            upper.push_back(toLong(eval(*b)));
        auto fresh = ScriptArray::make(upper);
        if (s.preserve && slot->type == VType::Array && slot->arr && !slot->arr->upper.empty()) {
            const ScriptArray& old = *slot->arr;
            if (old.upper.size() != upper.size())
                raise(Err::SubscriptOutOfRange, v.name);
            for (size_t k = 0; k + 1 < upper.size(); ++k)
                if (old.upper[k] != upper[k])
                    raise(Err::SubscriptOutOfRange, v.name);
            // Only the last dimension changes: copy the common part.
            const std::size_t lastOld = std::size_t(old.upper.back() + 1);
            const std::size_t lastNew = std::size_t(upper.back() + 1);
            const std::size_t rows = lastOld ? old.items.size() / lastOld : 0;
            // From a(1, 2) to a(1, 3): lastOld is 3, lastNew 4, rows 6 / 3 = 2, and the old a(1,
            // 2) moves from 1 * 3 + 2 = 5 to 1 * 4 + 2 = 6. When the array shrinks, the elements
            // beyond the new bound are dropped.
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t c = 0; c < std::min(lastOld, lastNew); ++c)
                    fresh->items[r * lastNew + c] = old.items[r * lastOld + c];
        }
        *slot = Value::array(std::move(fresh));
    }
}

// Evaluates start, end and step once, so changing them in the body has no effect, while changing
// the loop variable has. For i = 1 To 4 Step 2 runs with 1 and 3 and leaves i at 5.
Flow Interp::execFor(const Stmt& s)
{
    Value* var = varRef(*s.target, true);
    if (!var)
        raise(Err::InvalidForVariable);
    const Value start = eval(*s.value);
    const Value end = eval(*s.to);
    const Value step = s.step ? eval(*s.step) : Value::integer(1);
    if (!start.isNumeric() && start.type != VType::String)
        raise(Err::TypeMismatch);
    // The sign fixes the direction for the whole loop; a step of 0 counts as upward.
    const bool up = toDouble(step) >= 0;
    *var = start;
    if (var->type == VType::String)
        *var = Value::dbl(toDouble(start));
    for (;;) {
        // Fetched anew in each round instead of keeping the address over the body, which can
        // create variables.
        var = varRef(*s.target, true);
        const int c = compare(*var, end);
        if (c == 2 || (up ? c > 0 : c < 0))
            break;
        const Flow f = execBlock(s.body);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        var = varRef(*s.target, true);
        *var = add(*var, step);
        // An empty body runs no statement, so the loop itself has to tick for the time-out to end
        // it.
        tick();
    }
    return Flow::Normal;
}

// Walks the items in storage order, a two-dimensional array row by row. arr keeps the array alive
// even if the body assigns something else to its variable.
Flow Interp::execForEach(const Stmt& s)
{
    const Value group = eval(*s.value);
    if (group.type != VType::Array)
        raise(Err::NotCollection);
    std::shared_ptr<ScriptArray> arr = group.arr;
    // While locks is above 0, ReDim and Erase refuse the array, so its size holds during the loop.
    // It is a count because loops over one array can nest.
    struct Lock {
        ScriptArray& a;
        explicit Lock(ScriptArray& x) : a(x) { ++a.locks; }
        ~Lock() { --a.locks; }
    } lock(*arr);
    for (std::size_t i = 0; i < arr->items.size(); ++i) {
        Value* var = varRef(*s.target, true);
        if (!var)
            raise(Err::InvalidForVariable);
        *var = arr->items[i];
        const Flow f = execBlock(s.body);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        tick();
    }
    return Flow::Normal;
}

// Tests the condition at the top or the bottom according to doForm; without a condition the loop
// runs until an Exit or an error ends it. Exit Do stops here, while Exit For or Exit Sub passes to
// the caller.
Flow Interp::execDo(const Stmt& s)
{
    for (;;) {
        if (s.doForm == DoForm::WhileTop && !cond(*s.cond))
            break;
        if (s.doForm == DoForm::UntilTop && cond(*s.cond))
            break;
        const Flow f = execBlock(s.body);
        if (f == Flow::ExitDo)
            break;
        if (f != Flow::Normal)
            return f;
        if (s.doForm == DoForm::WhileBottom && !cond(*s.cond))
            break;
        if (s.doForm == DoForm::UntilBottom && cond(*s.cond))
            break;
        tick();
    }
    return Flow::Normal;
}

// Evaluates the tested value once and takes the first case that fits; without one nothing runs. A
// comparison result of 2 matches no item, which is why the tests below name the values -1, 0 and 1
// or rule out 2.
Flow Interp::execSelect(const Stmt& s)
{
    const Value v = eval(*s.value);
    const Literal lv = literalOf(*s.value);
    for (const auto& c : s.cases) {
        bool hit = c.isElse;
        for (const auto& item : c.items) {
            const Value a = eval(*item.a);
            const int r = compare(v, a, lv, literalOf(*item.a));
            if (item.kind == CaseItem::Value) {
                hit = r == 0;
            } else if (item.kind == CaseItem::Range) {
                const Value b = eval(*item.b);
                const int r2 = compare(v, b, lv, literalOf(*item.b));
                // Case 1 To 5 with 3: r is 1 and r2 is -1, so it fits; with 6, r2 is 1 and it does
                // not.
                hit = r != 2 && r2 != 2 && r >= 0 && r2 <= 0;
            } else {
                switch (item.op) {
                case Op::Eq: hit = r == 0; break;
                case Op::Ne: hit = r != 0 && r != 2; break;
                case Op::Lt: hit = r == -1; break;
                case Op::Gt: hit = r == 1; break;
                case Op::Le: hit = r == -1 || r == 0; break;
                case Op::Ge: hit = r == 1 || r == 0; break;
                default: break;
                }
            }
            if (hit)
                break;
        }
        if (hit)
            return execBlock(c.body);
    }
    return Flow::Normal;
}

Flow Interp::execInner(const Stmt& s)
{
    switch (s.kind) {
    case StmtKind::OptionExplicit:
    case StmtKind::Procedure:
    case StmtKind::Dim:
        return Flow::Normal;
    case StmtKind::Const:
        for (const auto& c : s.consts) {
            // Stored directly, because assign() refuses constants.
            Value* v = c.scope == Local ? frame->refs[size_t(c.slot)] : &globals[size_t(c.slot)];
            *v = eval(*c.value);
        }
        return Flow::Normal;
    case StmtKind::ReDim:
        redim(s);
        return Flow::Normal;
    case StmtKind::Erase:
        for (const auto& a : s.args) {
            Value* v = varRef(*a, false);
            if (!v || v->type != VType::Array)
                raise(Err::TypeMismatch, a->text);
            if (v->arr->locks > 0)
                raise(Err::ArrayLocked, a->text);
            // A fixed array keeps its size and gets empty elements; another one loses its
            // dimensions and needs a ReDim before use.
            if (v->arr->fixed) {
                makeUnique(*v);
                for (auto& item : v->arr->items)
                    item = Value();
            } else {
                *v = Value::array(std::make_shared<ScriptArray>());
            }
        }
        return Flow::Normal;
    case StmtKind::Assign: {
        // A shortcut for locals that are already resolved. It must let through nothing that
        // assign() would refuse: objects, procedures with constants and fixed arrays take the long
        // way.
        if (s.target->kind == ExprKind::Name && s.target->scope == Local) {
            Value v = eval(*s.value);
            if (v.type != VType::Object && !(frame->proc && !frame->proc->constSlots.empty())) {
                Value& dst = *frame->refs[size_t(s.target->slot)];
                if (!(dst.type == VType::Array && dst.arr && dst.arr->fixed)) {
                    dst = std::move(v);
                    return Flow::Normal;
                }
            }
            assign(*s.target, v, false);
            return Flow::Normal;
        }
        const Value v = eval(*s.value);
        assign(*s.target, v, false);
        return Flow::Normal;
    }
    case StmtKind::Set: {
        const Value v = eval(*s.value);
        assign(*s.target, v, true);
        return Flow::Normal;
    }
    case StmtKind::Call: {
        const Expr& t = *s.target;
        switch (t.kind) {
        case ExprKind::Name:
            callTarget(t, s.args, true);
            break;
        case ExprKind::Member: {
            QObject* obj = t.a ? toObject(eval(*t.a)) : withObject(t.pos);
            Args args;
            evalArgs(s.args, args);
            hostGet(*this, obj, t.text, args, &t);
            break;
        }
        default:
            raise(Err::TypeMismatch);
        }
        return Flow::Normal;
    }
    case StmtKind::If:
        for (const auto& arm : s.arms)
            if (cond(*arm.cond))
                return execBlock(arm.body);
        return execBlock(s.elseBody);
    case StmtKind::Select: return execSelect(s);
    case StmtKind::For: return execFor(s);
    case StmtKind::ForEach: return execForEach(s);
    case StmtKind::Do: return execDo(s);
    case StmtKind::While:
        while (cond(*s.cond)) {
            const Flow f = execBlock(s.body);
            if (f != Flow::Normal)
                return f;
            tick();
        }
        return Flow::Normal;
    case StmtKind::With: {
        Value obj = eval(*s.value);
        // Called for its check alone: a value that is no object raises its error here and not at
        // the first dot.
        toObject(obj);
        frame->with.push_back(std::move(obj));
        // Pops after an error or an Exit as well, so that a later leading dot does not meet this
        // object.
        struct Pop {
            Frame* f;
            ~Pop() { f->with.pop_back(); }
        } pop {frame};
        return execBlock(s.body);
    }
    case StmtKind::Exit:
        switch (s.exitKind) {
        case ExitKind::For: return Flow::ExitFor;
        case ExitKind::Do: return Flow::ExitDo;
        default: return Flow::ExitProc;
        }
    case StmtKind::OnErrorResumeNext:
        // Holds for this frame alone, so in a procedure it ends with the call; clearErr() drops an
        // error from before.
        frame->resumeNext = true;
        clearErr();
        return Flow::Normal;
    case StmtKind::OnErrorGoto0:
        frame->resumeNext = false;
        clearErr();
        return Flow::Normal;
    }
    return Flow::Normal;
}

} // namespace KivScript
