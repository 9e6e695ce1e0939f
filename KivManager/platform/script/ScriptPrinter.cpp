/*
 * Turns a syntax tree into text in two forms, script source and a prefix outline. Each public
 * function creates a walker, runs its block over the module body at indent 0 and returns the text
 * gathered in out. In both walkers the expression methods only return strings, while stmt appends
 * finished lines through line, and block and stmt call each other to go one level deeper. The two
 * forms share the helpers for operators, scopes, exits and quoting, so a change to one of these
 * shows up in both outputs.
 */
#include "ScriptParser.h"

namespace KivScript {

namespace {

// Gives one spelling per operator, whatever its position: Sub and Neg both yield "-", Add and Plus
// both yield "+". Callers that must tell them apart have to do so themselves. None ends at the "?"
// after the switch.
const char* opText(Op op)
{
    switch (op) {
    case Op::Imp: return "Imp";
    case Op::Eqv: return "Eqv";
    case Op::Xor: return "Xor";
    case Op::Or: return "Or";
    case Op::And: return "And";
    case Op::Eq: return "=";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Gt: return ">";
    case Op::Le: return "<=";
    case Op::Ge: return ">=";
    case Op::Is: return "Is";
    case Op::Concat: return "&";
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mod: return "Mod";
    case Op::IntDiv: return "\\";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Pow: return "^";
    case Op::Not: return "Not";
    case Op::Neg: return "-";
    case Op::Plus: return "+";
    case Op::None: break;
    }
    return "?";
}

// Doubles each quote inside the text and wraps the result in quotes, so a"b becomes "a""b" and an
// empty string becomes "".
QString quoted(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

// Dim is the result for anything that is neither Public nor Private. Callers for which Dim means
// "no keyword written" test for it before calling.
const char* scopeText(DeclScope s)
{
    switch (s) {
    case DeclScope::Public: return "Public";
    case DeclScope::Private: return "Private";
    case DeclScope::Dim: break;
    }
    return "Dim";
}

// The "?" is reached only by a value outside the listed kinds; it keeps the function returning a
// valid string.
const char* exitText(ExitKind k)
{
    switch (k) {
    case ExitKind::Sub: return "Sub";
    case ExitKind::Function: return "Function";
    case ExitKind::For: return "For";
    case ExitKind::Do: return "Do";
    }
    return "?";
}

// ---- script text ----------------------------------------------------------

class SourcePrinter {
public:
    // Holds complete lines only. Expression text is built separately and arrives here through
    // line, so a half-built statement is never in it.
    QString out;

    // Builds the source form by recursion and adds no parentheses for precedence: only Paren nodes
    // print them. A tree made by hand with an Add under a Mul and no Paren between them would
    // print as a + b * c and be read back as a different tree.
    QString expr(const Expr& e)
    {
        switch (e.kind) {
        case ExprKind::Number: return e.text;
        case ExprKind::String: return quoted(e.text);
        case ExprKind::True: return QStringLiteral("True");
        case ExprKind::False: return QStringLiteral("False");
        case ExprKind::Empty: return QStringLiteral("Empty");
        case ExprKind::Null: return QStringLiteral("Null");
        case ExprKind::Nothing: return QStringLiteral("Nothing");
        case ExprKind::Name: return e.text;
        // A member without an object is the short form used inside With, so it prints as .Name
        // with nothing before the dot.
        case ExprKind::Member: return (e.a ? expr(*e.a) : QString()) + u'.' + e.text;
        // The parentheses are written even when there are no arguments, which keeps f() distinct
        // from the plain name f.
        case ExprKind::Call: return expr(*e.a) + u'(' + list(e.args) + u')';
        case ExprKind::Unary:
            // Not is a word and needs the space, or it would run into a following name; the signs
            // are set directly against their operand, as in -x.
            return e.op == Op::Not ? QStringLiteral("Not ") + expr(*e.a) : QLatin1String(opText(e.op)) + expr(*e.a);
        case ExprKind::Binary:
            return expr(*e.a) + u' ' + QLatin1String(opText(e.op)) + u' ' + expr(*e.b);
        case ExprKind::Paren: return u'(' + expr(*e.a) + u')';
        // An omitted argument prints as nothing, but list still writes its comma, so a missing
        // first argument followed by 2 gives f(, 2) and the positions survive.
        case ExprKind::Missing: return QString();
        }
        return QString();
    }

    // Puts the separator before every item except the first, so an empty list yields an empty
    // string and callers decide whether parentheses are still needed.
    QString list(const std::vector<ExprPtr>& xs)
    {
        QString s;
        for (size_t i = 0; i < xs.size(); ++i) {
            if (i)
                s += QStringLiteral(", ");
            s += expr(*xs[i]);
        }
        return s;
    }

    // The parentheses depend on isArray and not on the bounds: an array without bounds prints as
    // a(), one with bounds as a(3, 4), and a plain variable as its bare name.
    QString vars(const std::vector<DimVar>& vs)
    {
        QString s;
        for (size_t i = 0; i < vs.size(); ++i) {
            if (i)
                s += QStringLiteral(", ");
            s += vs[i].name;
            if (vs[i].isArray)
                s += u'(' + list(vs[i].bounds) + u')';
        }
        return s;
    }

    // A statement that fits on one line (inside a one-line If).
    QString simple(const Stmt& s)
    {
        // Kinds that need several lines give an empty string here. stmt handles those itself, but
        // lineList does not, so the body of a one-line If must hold only kinds that have a case in
        // this switch.
        switch (s.kind) {
        case StmtKind::OptionExplicit: return QStringLiteral("Option Explicit");
        case StmtKind::Dim: return QLatin1String(scopeText(s.declScope)) + u' ' + vars(s.vars);
        case StmtKind::ReDim:
            return QStringLiteral("ReDim ") + (s.preserve ? QStringLiteral("Preserve ") : QString()) + vars(s.vars);
        case StmtKind::Const: {
            // For a constant, the Dim scope means that no scope word was given, so the line starts
            // with Const; otherwise it reads, for example, Private Const A = 1.
            QString t = s.declScope == DeclScope::Dim ? QString() : QLatin1String(scopeText(s.declScope)) + u' ';
            t += QStringLiteral("Const ");
            for (size_t i = 0; i < s.consts.size(); ++i) {
                if (i)
                    t += QStringLiteral(", ");
                t += s.consts[i].name + QStringLiteral(" = ") + expr(*s.consts[i].value);
            }
            return t;
        }
        case StmtKind::Erase: return QStringLiteral("Erase ") + list(s.args);
        case StmtKind::Assign: return expr(*s.target) + QStringLiteral(" = ") + expr(*s.value);
        case StmtKind::Set: return QStringLiteral("Set ") + expr(*s.target) + QStringLiteral(" = ") + expr(*s.value);
        case StmtKind::Call: {
            // A target that is itself a call keeps an empty argument list,
            // or its own parentheses would be read as the statement's.
            const bool emptyList = s.args.empty() && s.target->kind == ExprKind::Call;
            // With the Call keyword the arguments must stand in parentheses: Call f when there are
            // none, Call f(1, 2) when there are some, and Call f(1)() when the target is itself a
            // call without further arguments.
            if (s.hasCall)
                return QStringLiteral("Call ") + expr(*s.target)
                    + (s.args.empty() && !emptyList ? QString() : u'(' + list(s.args) + u')');
            // Here the target f(1) with no arguments prints as f(1)(), while the name f with the
            // argument 1 prints as f 1.
            if (emptyList)
                return expr(*s.target) + QStringLiteral("()");
            // Without the keyword the arguments follow after a space and without parentheses; the
            // space is left out when there are none, so no line ends in a blank.
            return expr(*s.target) + (s.args.empty() ? QString() : u' ' + list(s.args));
        }
        case StmtKind::Exit: return QStringLiteral("Exit ") + QLatin1String(exitText(s.exitKind));
        case StmtKind::OnErrorResumeNext: return QStringLiteral("On Error Resume Next");
        case StmtKind::OnErrorGoto0: return QStringLiteral("On Error GoTo 0");
        case StmtKind::If:
            // Only the first arm is printed, since a one-line If has no ElseIf here. Its bodies go
            // through lineList and back into this method, so a one-line If may contain another.
            if (s.singleLine) {
                QString t = QStringLiteral("If ") + expr(*s.arms[0].cond) + QStringLiteral(" Then ") + lineList(s.arms[0].body);
                if (s.hasElse)
                    t += QStringLiteral(" Else ") + lineList(s.elseBody);
                return t;
            }
            // An If in block form cannot be put on one line and leaves with the empty string; stmt
            // writes it before it would get here.
            break;
        default:
            break;
        }
        return QString();
    }

    // Joins the statements with colons, as in a = 1: b = 2, because a line break would end the
    // one-line If.
    QString lineList(const Block& b)
    {
        QString t;
        for (size_t i = 0; i < b.size(); ++i) {
            if (i)
                t += QStringLiteral(": ");
            t += simple(*b[i]);
        }
        return t;
    }

    // Each level is four spaces, and the newline is added here, so callers pass text without one.
    void line(int indent, const QString& text)
    {
        out += QString(indent * 4, u' ') + text + u'\n';
    }

    // The statements of a block share one indent; the caller passes the deeper level, and nothing
    // has to be restored afterwards.
    void block(const Block& b, int indent)
    {
        for (const auto& s : b)
            stmt(*s, indent);
    }

    // Writes the opening line, the body one level deeper and the closing line for each block form,
    // and leaves everything else to simple.
    void stmt(const Stmt& s, int indent)
    {
        switch (s.kind) {
        case StmtKind::If:
            if (s.singleLine) {
                line(indent, simple(s));
                return;
            }
            // The first arm opens with If and later ones with ElseIf, all at the same indent, and
            // a single End If closes the whole chain.
            for (size_t i = 0; i < s.arms.size(); ++i) {
                line(indent, (i ? QStringLiteral("ElseIf ") : QStringLiteral("If ")) + expr(*s.arms[i].cond) + QStringLiteral(" Then"));
                block(s.arms[i].body, indent + 1);
            }
            if (s.hasElse) {
                line(indent, QStringLiteral("Else"));
                block(s.elseBody, indent + 1);
            }
            line(indent, QStringLiteral("End If"));
            return;
        case StmtKind::Select:
            line(indent, QStringLiteral("Select Case ") + expr(*s.value));
            for (const auto& c : s.cases) {
                if (c.isElse) {
                    // Case lines sit one level inside Select and their bodies two levels, so End
                    // Select lines up with Select Case.
                    line(indent + 1, QStringLiteral("Case Else"));
                } else {
                    QString t = QStringLiteral("Case ");
                    for (size_t i = 0; i < c.items.size(); ++i) {
                        if (i)
                            t += QStringLiteral(", ");
                        const auto& it = c.items[i];
                        // The three item forms print as Is > 5, 1 To 5 and a bare expression. One
                        // Case may mix them, separated by commas.
                        if (it.kind == CaseItem::Is)
                            t += QStringLiteral("Is ") + QLatin1String(opText(it.op)) + u' ' + expr(*it.a);
                        else if (it.kind == CaseItem::Range)
                            t += expr(*it.a) + QStringLiteral(" To ") + expr(*it.b);
                        else
                            t += expr(*it.a);
                    }
                    line(indent + 1, t);
                }
                block(c.body, indent + 2);
            }
            line(indent, QStringLiteral("End Select"));
            return;
        // step may be null, and then no Step part is written. An explicit Step 1 is kept, because
        // the tree holds an expression for it.
        case StmtKind::For:
            line(indent, QStringLiteral("For ") + expr(*s.target) + QStringLiteral(" = ") + expr(*s.value)
                             + QStringLiteral(" To ") + expr(*s.to)
                             + (s.step ? QStringLiteral(" Step ") + expr(*s.step) : QString()));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("Next"));
            return;
        case StmtKind::ForEach:
            line(indent, QStringLiteral("For Each ") + expr(*s.target) + QStringLiteral(" In ") + expr(*s.value));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("Next"));
            return;
        case StmtKind::Do: {
            // Both lines start in their plain form, and at most one of them receives the
            // condition. cond is read only for the four conditional forms, so a plain Do may leave
            // it null.
            QString top = QStringLiteral("Do");
            QString bottom = QStringLiteral("Loop");
            switch (s.doForm) {
            case DoForm::WhileTop: top += QStringLiteral(" While ") + expr(*s.cond); break;
            case DoForm::UntilTop: top += QStringLiteral(" Until ") + expr(*s.cond); break;
            case DoForm::WhileBottom: bottom += QStringLiteral(" While ") + expr(*s.cond); break;
            case DoForm::UntilBottom: bottom += QStringLiteral(" Until ") + expr(*s.cond); break;
            case DoForm::Plain: break;
            }
            line(indent, top);
            block(s.body, indent + 1);
            line(indent, bottom);
            return;
        }
        case StmtKind::While:
            line(indent, QStringLiteral("While ") + expr(*s.cond));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("Wend"));
            return;
        case StmtKind::With:
            line(indent, QStringLiteral("With ") + expr(*s.value));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("End With"));
            return;
        case StmtKind::Procedure: {
            const Procedure& p = *s.proc;
            // As with constants, the Dim scope stands for no scope word, so such a procedure
            // starts directly with Sub or Function.
            QString t = p.scope == DeclScope::Dim ? QString() : QLatin1String(scopeText(p.scope)) + u' ';
            t += p.isFunction ? QStringLiteral("Function ") : QStringLiteral("Sub ");
            t += p.name + u'(';
            for (size_t i = 0; i < p.params.size(); ++i) {
                if (i)
                    t += QStringLiteral(", ");
                // Only ByVal is spelled out. A parameter without it prints as its bare name, and
                // the outline shows the same parameter as ByRef.
                if (p.params[i].byVal)
                    t += QStringLiteral("ByVal ");
                t += p.params[i].name;
            }
            t += u')';
            line(indent, t);
            block(p.body, indent + 1);
            line(indent, p.isFunction ? QStringLiteral("End Function") : QStringLiteral("End Sub"));
            return;
        }
        // Catches all one-line kinds. A new block kind needs its own case above; without one,
        // simple would return an empty string and the statement would turn into a blank line.
        default:
            line(indent, simple(s));
            return;
        }
    }
};

// ---- outline ----------------------------------------------------------------

class TreeDumper {
public:
    QString out;

    // Every compound expression gets its own parentheses with the operator first, so grouping is
    // visible without knowing precedence: a - b - c, grouped from the left, gives (- (- a b) c).
    QString expr(const Expr& e)
    {
        switch (e.kind) {
        case ExprKind::Number: return e.text;
        case ExprKind::String: return quoted(e.text);
        case ExprKind::True: return QStringLiteral("True");
        case ExprKind::False: return QStringLiteral("False");
        case ExprKind::Empty: return QStringLiteral("Empty");
        case ExprKind::Null: return QStringLiteral("Null");
        case ExprKind::Nothing: return QStringLiteral("Nothing");
        case ExprKind::Name: return e.text;
        case ExprKind::Member:
            // The marker <with> stands in for the absent object, so .Name gives (. <with> Name)
            // and cannot be taken for a member of a named object.
            return QStringLiteral("(. ") + (e.a ? expr(*e.a) : QStringLiteral("<with>")) + u' ' + e.text + u')';
        case ExprKind::Call: {
            // The callee comes first and the arguments after it, so f(1, 2) gives (call f 1 2).
            QString t = QStringLiteral("(call ") + expr(*e.a);
            for (const auto& x : e.args)
                t += u' ' + expr(*x);
            return t + u')';
        }
        case ExprKind::Unary:
            // Only Neg needs its own word, as opText would give the same "-" as subtraction; Not
            // and Plus use their normal spelling.
            return u'(' + (e.op == Op::Neg ? QStringLiteral("neg") : QLatin1String(opText(e.op))) + u' ' + expr(*e.a) + u')';
        case ExprKind::Binary:
            return u'(' + QLatin1String(opText(e.op)) + u' ' + expr(*e.a) + u' ' + expr(*e.b) + u')';
        // Source parentheses stay visible, so (a) and a produce different outlines even though
        // they group the same way.
        case ExprKind::Paren: return QStringLiteral("(paren ") + expr(*e.a) + u')';
        // An omitted argument needs a visible mark here because there are no commas to show its
        // place: f(, 2) gives (call f _ 2).
        case ExprKind::Missing: return QStringLiteral("_");
        }
        return QString();
    }

    // Each item brings its own leading space, so the result can be appended straight to a keyword
    // and an empty list adds nothing.
    QString exprs(const std::vector<ExprPtr>& xs)
    {
        QString t;
        for (const auto& x : xs)
            t += u' ' + expr(*x);
        return t;
    }

    void line(int indent, const QString& text) { out += QString(indent * 2, u' ') + text + u'\n'; }

    void block(const Block& b, int indent)
    {
        for (const auto& s : b)
            stmt(*s, indent);
    }

    QString vars(const std::vector<DimVar>& vs)
    {
        QString t;
        for (const auto& v : vs) {
            t += u' ' + v.name;
            // Trimming removes the leading space that exprs puts before the first bound, giving
            // a(3 4) and not a( 3 4).
            if (v.isArray)
                t += u'(' + exprs(v.bounds).trimmed() + u')';
        }
        return t;
    }

    // Has a case for each kind of its own and no shared fallback, so a new statement kind must be
    // added here as well as in the source printer, or it adds no line to the outline.
    void stmt(const Stmt& s, int indent)
    {
        switch (s.kind) {
        case StmtKind::OptionExplicit: line(indent, QStringLiteral("OptionExplicit")); return;
        case StmtKind::Dim: line(indent, QLatin1String(scopeText(s.declScope)) + vars(s.vars)); return;
        case StmtKind::ReDim: line(indent, QStringLiteral("ReDim") + (s.preserve ? QStringLiteral(" Preserve") : QString()) + vars(s.vars)); return;
        case StmtKind::Const: {
            // The scope is always written, Dim included, so a constant without a scope word is
            // still distinguishable: Const Dim A=1.
            QString t = QStringLiteral("Const ") + QLatin1String(scopeText(s.declScope));
            for (const auto& c : s.consts)
                t += u' ' + c.name + u'=' + expr(*c.value);
            line(indent, t);
            return;
        }
        case StmtKind::Erase: line(indent, QStringLiteral("Erase") + exprs(s.args)); return;
        case StmtKind::Assign: line(indent, QStringLiteral("Assign ") + expr(*s.target) + u' ' + expr(*s.value)); return;
        case StmtKind::Set: line(indent, QStringLiteral("Set ") + expr(*s.target) + u' ' + expr(*s.value)); return;
        case StmtKind::Call:
            // The label tells whether the keyword was present: Call f(1) gives CallStmt f 1, while
            // f 1 gives Call f 1.
            line(indent, (s.hasCall ? QStringLiteral("CallStmt ") : QStringLiteral("Call ")) + expr(*s.target) + exprs(s.args));
            return;
        case StmtKind::If:
            for (size_t i = 0; i < s.arms.size(); ++i) {
                // If1 marks the one-line form. Apart from that mark both forms look alike, with
                // bodies on indented lines and an EndIf, so a comparison shows the layout
                // difference in one word.
                line(indent, (i ? QStringLiteral("ElseIf ") : (s.singleLine ? QStringLiteral("If1 ") : QStringLiteral("If "))) + expr(*s.arms[i].cond));
                block(s.arms[i].body, indent + 1);
            }
            if (s.hasElse) {
                line(indent, QStringLiteral("Else"));
                block(s.elseBody, indent + 1);
            }
            line(indent, QStringLiteral("EndIf"));
            return;
        case StmtKind::Select:
            line(indent, QStringLiteral("Select ") + expr(*s.value));
            for (const auto& c : s.cases) {
                // Items carry their own leading space, and ranges and Is tests are bracketed, so
                // Case 1 To 5, Is > 9 gives Case (To 1 5) (Is > 9).
                QString t = QStringLiteral("Case");
                if (c.isElse)
                    t += QStringLiteral(" Else");
                for (const auto& it : c.items) {
                    if (it.kind == CaseItem::Is)
                        t += QStringLiteral(" (Is ") + QLatin1String(opText(it.op)) + u' ' + expr(*it.a) + u')';
                    else if (it.kind == CaseItem::Range)
                        t += QStringLiteral(" (To ") + expr(*it.a) + u' ' + expr(*it.b) + u')';
                    else
                        t += u' ' + expr(*it.a);
                }
                line(indent + 1, t);
                block(c.body, indent + 2);
            }
            line(indent, QStringLiteral("EndSelect"));
            return;
        case StmtKind::For:
            line(indent, QStringLiteral("For ") + expr(*s.target) + u' ' + expr(*s.value) + u' ' + expr(*s.to)
                             + (s.step ? u' ' + expr(*s.step) : QString()));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("Next"));
            return;
        case StmtKind::ForEach:
            line(indent, QStringLiteral("ForEach ") + expr(*s.target) + u' ' + expr(*s.value));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("Next"));
            return;
        case StmtKind::Do: {
            // Both tables are indexed by the numeric value of doForm, so their entries must follow
            // the order in which DoForm declares its values. Reordering or extending that enum
            // means changing both tables in step.
            static const char* forms[] = {"Do", "DoWhile", "DoUntil", "Do", "Do"};
            static const char* ends[] = {"Loop", "Loop", "Loop", "LoopWhile", "LoopUntil"};
            const int f = int(s.doForm);
            // These flags choose which line shows the condition. For the plain form both are false
            // and cond is not dereferenced.
            const bool top = s.doForm == DoForm::WhileTop || s.doForm == DoForm::UntilTop;
            const bool bottom = s.doForm == DoForm::WhileBottom || s.doForm == DoForm::UntilBottom;
            line(indent, QLatin1String(forms[f]) + (top ? u' ' + expr(*s.cond) : QString()));
            block(s.body, indent + 1);
            line(indent, QLatin1String(ends[f]) + (bottom ? u' ' + expr(*s.cond) : QString()));
            return;
        }
        case StmtKind::While:
            line(indent, QStringLiteral("While ") + expr(*s.cond));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("Wend"));
            return;
        case StmtKind::With:
            line(indent, QStringLiteral("With ") + expr(*s.value));
            block(s.body, indent + 1);
            line(indent, QStringLiteral("EndWith"));
            return;
        case StmtKind::Exit: line(indent, QStringLiteral("Exit ") + QLatin1String(exitText(s.exitKind))); return;
        case StmtKind::OnErrorResumeNext: line(indent, QStringLiteral("OnErrorResumeNext")); return;
        case StmtKind::OnErrorGoto0: line(indent, QStringLiteral("OnErrorGoto0")); return;
        case StmtKind::Procedure: {
            const Procedure& p = *s.proc;
            QString t = (p.isFunction ? QStringLiteral("Function ") : QStringLiteral("Sub ")) + QLatin1String(scopeText(p.scope)) + u' ' + p.name;
            // Spells out the passing mode for each parameter, unlike the source form, which leaves
            // ByRef unsaid.
            for (const auto& prm : p.params)
                t += (prm.byVal ? QStringLiteral(" ByVal ") : QStringLiteral(" ByRef ")) + prm.name;
            line(indent, t);
            block(p.body, indent + 1);
            line(indent, p.isFunction ? QStringLiteral("EndFunction") : QStringLiteral("EndSub"));
            return;
        }
        }
    }
};

} // namespace

// Each printed line ends in a newline, so the text does too; a module without statements gives an
// empty string.
QString printSource(const Module& module)
{
    SourcePrinter p;
    p.block(module.body, 0);
    return p.out;
}

QString dumpTree(const Module& module)
{
    TreeDumper d;
    d.block(module.body, 0);
    return d.out;
}

} // namespace KivScript
