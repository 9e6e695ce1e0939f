/*
 * Builds the syntax tree of a script by recursive descent over a token list that is complete
 * before parsing begins. Blocks are read statement by statement until a closing keyword, which
 * stays the current token for the method that opened the block to check. Expressions go through
 * one method per precedence level, from Imp down to names and literals. These methods share one
 * token index, the depth counters, the marks that tell which Exit is allowed, and the place of the
 * last argument list in a chain. The first fault throws a ScriptError and ends the parse; there is
 * no recovery.
 */
#include "ScriptParser.h"
#include "ScriptLexer.h"

#include <algorithm>

namespace KivScript {

namespace {

// Names of the language that reach code compiled at run time; scripts may
// run only the code they carry.
bool isRefusedFunction(const QString& name)
{
    // Asked only for the first name of a chain, so a member such as "x.Execute" still parses as an
    // ordinary member. Letter case does not matter, as for all names.
    return name.compare(u"Execute", Qt::CaseInsensitive) == 0
        || name.compare(u"ExecuteGlobal", Qt::CaseInsensitive) == 0
        || name.compare(u"Eval", Qt::CaseInsensitive) == 0;
}

// One object reads one text once: the index starts at the first token and nothing resets it. It
// keeps only a view of the source, to quote lines in errors, so the text must outlive it.
class ParserImpl {
public:
    // The whole text is split here, so a lexical fault anywhere wins over a syntax fault: an
    // unterminated string on the last line is reported before a missing Then on the first.
    explicit ParserImpl(QStringView src)
        : mSrc(src)
        , mToks(Lexer::tokenize(src))
    {
    }

    Module parseModule()
    {
        Module m;
        skipNewlines();
        // The one place that accepts Option Explicit. Met later, Option is an error in
        // parseStatement. Blank lines and comments may come before it.
        if (cur().type == Tok::Name && cur().kw == Kw::Option) {
            Pos pos = cur().pos;
            advance();
            if (!(cur().type == Tok::Name && cur().kw == Kw::Explicit))
                error(Err::Syntax);
            advance();
            // Recorded twice: as a flag of the module and as a statement in its body.
            auto s = makeStmt(StmtKind::OptionExplicit, pos);
            m.optionExplicit = true;
            m.body.push_back(std::move(s));
            endInBlock();
        }
        parseBlockInto(m.body, Context::Module);
        // The block stopped at a closing keyword, but at module level nothing is open that it
        // could close.
        if (cur().type != Tok::End)
            strayStopper();
        return m;
    }

private:
    // Module allows procedures and Public or Private declarations. Procedure and Nested both
    // forbid them, which keeps procedures from nesting.
    enum class Context { Module, Procedure, Nested };

    QStringView mSrc;
    std::vector<Token> mToks;
    size_t mP = 0;
    // Depth of open blocks, counted by parseBlockInto and parseLineStatements. It limits how deep
    // the parser recurses through statements.
    int mNesting = 0;
    // Depth of the recursion through expressions, shared by the methods that can call themselves
    // again without passing parseExpr.
    int mExprDepth = 0;
    // These two and the loop counters below serve parseExit. Outside a procedure both are false,
    // so Exit Sub and Exit Function are errors there.
    bool mInSub = false;
    bool mInFunction = false;
    int mForDepth = 0;
    int mDoDepth = 0;
    int mLastParen = -1;  // token index of the "(" of the last call in a chain

    // Counts one level for as long as it lives and refuses the level after the limit. When tooDeep
    // throws out of the constructor, the destructor does not run and the counter stays raised,
    // which has no effect because the exception ends the whole parse.
    struct DepthGuard {
        int& depth;
        DepthGuard(ParserImpl& p, int& d, int limit)
            : depth(d)
        {
            if (++depth > limit)
                p.tooDeep();
        }
        ~DepthGuard() { --depth; }
    };

    // mP is valid from the start because the lexer delivers at least a Newline and an End, and
    // advance does not go past the last token. References into mToks stay valid too, as the list
    // does not change after construction.
    const Token& cur() const { return mToks[mP]; }
    // Looking past the end gives the End token.
    const Token& peek(size_t k = 1) const { return mToks[std::min(mP + k, mToks.size() - 1)]; }
    void advance()
    {
        // Stays on End, so loops must test for End themselves; advancing alone would not finish
        // them.
        if (mP + 1 < mToks.size())
            ++mP;
    }
    bool isKw(Kw kw) const { return cur().type == Tok::Name && cur().kw == kw; }
    bool acceptKw(Kw kw)
    {
        if (!isKw(kw))
            return false;
        advance();
        return true;
    }
    void expectKw(Kw kw, long number)
    {
        if (!acceptKw(kw))
            error(number);
    }
    void expect(Tok t, long number)
    {
        if (cur().type != t)
            error(number);
        advance();
    }
    // Takes colons as well as line ends, so empty statements between them vanish.
    void skipNewlines()
    {
        while (cur().type == Tok::Newline)
            advance();
    }

    // Blames the current token, which is the one found in place of the expected one. Callers that
    // have already moved on pass the place themselves.
    [[noreturn]] void error(long number) { error(number, cur().pos); }
    [[noreturn]] void error(long number, Pos pos) { throw compileError(mSrc, number, errorText(number), pos); }
    // For words of the language that this parser knows but does not offer. The message names the
    // word, so that it does not look like a typing mistake.
    [[noreturn]] void refuse(const QString& what, Pos pos)
    {
        throw compileError(mSrc, Err::Syntax, QStringLiteral("Syntax error: '%1' is not supported").arg(what), pos);
    }
    [[noreturn]] void tooDeep()
    {
        throw compileError(mSrc, Err::Syntax, QStringLiteral("Syntax error: nested too deeply"), cur().pos);
    }

    StmtPtr makeStmt(StmtKind k, Pos pos)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->pos = pos;
        return s;
    }
    ExprPtr makeExpr(ExprKind k, Pos pos)
    {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->pos = pos;
        return e;
    }
    // Must run after the children are attached. It bounds the height of the tree, which the
    // recursion counters do not see: "a + b + c + d" is read in a loop, yet each operator puts the
    // tree so far one level lower. Code that walks the tree recursively depends on this limit.
    void fixDepth(Expr& e)
    {
        int d = 0;
        if (e.a)
            d = std::max(d, e.a->depth);
        if (e.b)
            d = std::max(d, e.b->depth);
        for (const auto& x : e.args)
            d = std::max(d, x->depth);
        e.depth = d + 1;
        if (e.depth > kMaxExprDepth)
            throw compileError(mSrc, Err::Syntax, QStringLiteral("Syntax error: nested too deeply"), e.pos);
    }
    // pos is the place of the operator, not of the left operand.
    ExprPtr binary(Op op, ExprPtr l, ExprPtr r, Pos pos)
    {
        auto e = makeExpr(ExprKind::Binary, pos);
        e->op = op;
        e->a = std::move(l);
        e->b = std::move(r);
        fixDepth(*e);
        return e;
    }
    ExprPtr unary(Op op, ExprPtr x, Pos pos)
    {
        auto e = makeExpr(ExprKind::Unary, pos);
        e->op = op;
        e->a = std::move(x);
        fixDepth(*e);
        return e;
    }

    // ---- statements ------------------------------------------------------

    static bool isStopper(const Token& t)
    {
        // Tells only that a block ends here. Whether the word fits the block is for the method
        // that opened it to check, since it knows which error to give.
        if (t.type != Tok::Name)
            return false;
        switch (t.kw) {
        case Kw::End: case Kw::Else: case Kw::ElseIf: case Kw::Case: case Kw::Loop: case Kw::Next: case Kw::Wend:
            return true;
        default:
            return false;
        }
    }

    // Called with a closing keyword as the current token. The cases need no break because error
    // does not return.
    [[noreturn]] void strayStopper()
    {
        switch (cur().kw) {
        case Kw::Loop: error(Err::LoopWithoutDo);
        case Kw::Next: error(Err::UnexpectedNext);
        default: error(Err::ExpectedStatement);
        }
    }

    // The token after a statement inside a block: a statement end or the
    // end of the text.
    void endInBlock()
    {
        if (cur().type == Tok::Newline)
            advance();
        else if (cur().type != Tok::End)
            error(Err::ExpectedEndOfStatement);
    }

    // Statements up to a closing keyword (left as the current token) or the
    // end of the text.
    void parseBlockInto(Block& block, Context ctx)
    {
        // Each nested block runs through here, so this one guard limits the nesting of the
        // compound statements.
        DepthGuard guard(*this, mNesting, kMaxNesting);
        for (;;) {
            skipNewlines();
            // The end of the text is no error at this point. The caller then finds its closing
            // word missing and can name it, "Expected 'Wend'" for instance.
            if (cur().type == Tok::End || isStopper(cur()))
                return;
            parseStatement(block, ctx);
            endInBlock();
        }
    }

    // Chooses by the first token, appends one statement to block or throws, and leaves the token
    // after it for the caller to check. t keeps referring to that first token after advance, while
    // cur() moves on.
    void parseStatement(Block& block, Context ctx)
    {
        const Token& t = cur();
        const Pos pos = t.pos;
        // ".Caption = x" inside a With.
        if (t.type == Tok::Dot) {
            block.push_back(parseAssignOrCall(false));
            return;
        }
        if (t.type != Tok::Name)
            error(Err::ExpectedStatement);
        switch (t.kw) {
        case Kw::None:
        case Kw::Error:
        case Kw::Explicit:
        case Kw::Get:
            block.push_back(parseAssignOrCall(false));
            return;
        case Kw::Property:
            // "Property" is refused only where it opens a property procedure. Otherwise it is a
            // plain name, as in "Property = 1".
            if (peek().type == Tok::Name && (peek().kw == Kw::Get || peek().kw == Kw::Let || peek().kw == Kw::Set))
                refuse(QStringLiteral("Property"), pos);
            block.push_back(parseAssignOrCall(false));
            return;
        // The word Let itself leaves no trace in the tree; it only makes the "=" mandatory.
        case Kw::Let:
            advance();
            block.push_back(parseAssignOrCall(true));
            return;
        // "Call Foo(a, b)" comes back from parseChain as a Call node, which is taken apart into
        // target Foo and two arguments. Unlike in the statement "Foo(a)", a single argument gets
        // no Paren node around it. With "Call a(1)(2)" only the last list is taken off, and the
        // target is a(1).
        case Kw::Call: {
            advance();
            auto s = makeStmt(StmtKind::Call, pos);
            s->hasCall = true;
            if (!(cur().type == Tok::Dot || (cur().type == Tok::Name && !isReserved(cur().kw))))
                error(Err::ExpectedIdentifier);
            mLastParen = -1;
            ExprPtr chain = parseChain();
            if (chain->kind == ExprKind::Call) {
                s->args = std::move(chain->args);
                s->target = std::move(chain->a);
            } else {
                s->target = std::move(chain);
            }
            block.push_back(std::move(s));
            return;
        }
        case Kw::Set: {
            advance();
            if (!(cur().type == Tok::Dot || (cur().type == Tok::Name && !isReserved(cur().kw))))
                error(Err::ExpectedIdentifier);
            auto s = makeStmt(StmtKind::Set, pos);
            // Read as a chain and not as an expression, because parseExpr would take the "=" that
            // follows for a comparison.
            s->target = parseChain();
            checkTarget(*s->target);
            expect(Tok::Eq, Err::ExpectedEquals);
            s->value = parseExpr();
            block.push_back(std::move(s));
            return;
        }
        case Kw::Dim:
            advance();
            block.push_back(parseDim(StmtKind::Dim, DeclScope::Dim, pos));
            return;
        case Kw::ReDim:
            advance();
            block.push_back(parseReDim(pos));
            return;
        case Kw::Const:
            advance();
            block.push_back(parseConst(DeclScope::Dim, pos));
            return;
        case Kw::Public:
        case Kw::Private: {
            if (ctx != Context::Module)
                error(Err::ExpectedStatement);
            // t is still the word Public or Private here. After advance the current token decides
            // which kind of declaration follows.
            const DeclScope scope = t.kw == Kw::Public ? DeclScope::Public : DeclScope::Private;
            advance();
            if (isKw(Kw::Sub) || isKw(Kw::Function)) {
                block.push_back(parseProcedure(scope, pos));
                return;
            }
            if (isKw(Kw::Const)) {
                advance();
                block.push_back(parseConst(scope, pos));
                return;
            }
            // Default is no keyword of the lexer, hence the comparison of the text. It is refused
            // only directly after Public or Private; Dim accepts it as a name.
            if (isKw(Kw::Property) || (cur().type == Tok::Name && cur().text.compare(u"Default", Qt::CaseInsensitive) == 0))
                refuse(isKw(Kw::Property) ? QStringLiteral("Property") : QStringLiteral("Default"), cur().pos);
            if (isKw(Kw::Class))
                refuse(QStringLiteral("Class"), cur().pos);
            block.push_back(parseDim(StmtKind::Dim, scope, pos));
            return;
        }
        // Written without Public or Private, a procedure carries the scope Dim, the same mark as a
        // plain variable declaration.
        case Kw::Sub:
        case Kw::Function:
            if (ctx != Context::Module)
                error(Err::ExpectedStatement);
            block.push_back(parseProcedure(DeclScope::Dim, pos));
            return;
        case Kw::If:
            block.push_back(parseIf());
            return;
        case Kw::Select:
            block.push_back(parseSelect());
            return;
        case Kw::For:
            block.push_back(parseFor());
            return;
        case Kw::Do:
            block.push_back(parseDo());
            return;
        // While does not count as a Do, so an Exit Do in its body is valid only when a Do encloses
        // it.
        case Kw::While: {
            advance();
            auto s = makeStmt(StmtKind::While, pos);
            s->cond = parseExpr();
            parseBlockInto(s->body, Context::Nested);
            expectKw(Kw::Wend, Err::ExpectedWend);
            block.push_back(std::move(s));
            return;
        }
        case Kw::With: {
            advance();
            auto s = makeStmt(StmtKind::With, pos);
            s->value = parseExpr();
            parseBlockInto(s->body, Context::Nested);
            expectEnd(Kw::With, Err::ExpectedWith);
            block.push_back(std::move(s));
            return;
        }
        case Kw::Exit:
            block.push_back(parseExit());
            return;
        case Kw::On:
            block.push_back(parseOnError());
            return;
        // Takes plain names only, at least one; each becomes a Name expression in args. An element
        // such as "a(1)" leaves its parenthesis behind, and the caller reports that.
        case Kw::Erase: {
            advance();
            auto s = makeStmt(StmtKind::Erase, pos);
            for (;;) {
                if (cur().type != Tok::Name || isReserved(cur().kw))
                    error(Err::ExpectedIdentifier);
                auto n = makeExpr(ExprKind::Name, cur().pos);
                n->text = cur().text;
                advance();
                s->args.push_back(std::move(n));
                if (cur().type != Tok::Comma)
                    break;
                advance();
            }
            block.push_back(std::move(s));
            return;
        }
        // refuse and error do not return, so these cases do not run into one another.
        case Kw::Class:
            refuse(QStringLiteral("Class"), pos);
        case Kw::GoTo:
            refuse(QStringLiteral("GoTo"), pos);
        case Kw::Option:
            error(Err::MustBeFirstStatement);
        default:
            error(Err::ExpectedStatement);
        }
    }

    // The closing pair is two tokens. A missing End and a wrong word after it give different
    // errors: "End If" for a With reports the error passed in number.
    void expectEnd(Kw what, long number)
    {
        if (!isKw(Kw::End))
            error(Err::ExpectedEnd);
        advance();
        expectKw(what, number);
    }

    // What may stand left of "=": a name, a member, or an argument list after one of these or
    // after another list, as in "a(1)(2) = x". Whether the name can really be written to is not
    // known while parsing.
    void checkTarget(const Expr& e)
    {
        if (e.kind == ExprKind::Name || e.kind == ExprKind::Member)
            return;
        if (e.kind == ExprKind::Call && e.a && (e.a->kind == ExprKind::Name || e.a->kind == ExprKind::Member || e.a->kind == ExprKind::Call))
            return;
        error(Err::ExpectedStatement, e.pos);
    }

    bool atStatementEnd() const
    {
        // Else counts because of the one-line If: in "If a Then Foo Else Bar", Foo is a call
        // without arguments.
        return cur().type == Tok::Newline || cur().type == Tok::End || isKw(Kw::Else);
    }

    // A statement that starts with a name shows what it is only after its first chain. An "="
    // makes it an assignment; anything else makes it a call with or without arguments.
    StmtPtr parseAssignOrCall(bool afterLet)
    {
        const Pos pos = cur().pos;
        if (cur().type == Tok::Name && isRefusedFunction(cur().text))
            refuse(cur().text, pos);
        mLastParen = -1;
        ExprPtr chain = parseChain();
        // Copied because parsing the arguments below goes through parseChain again and overwrites
        // the member.
        const int lastParen = mLastParen;
        // Only the first "=" assigns. In "a = b = c" the value is the comparison "b = c", since
        // parseExpr reads the second one as an operator.
        if (cur().type == Tok::Eq) {
            checkTarget(*chain);
            advance();
            auto s = makeStmt(StmtKind::Assign, pos);
            s->target = std::move(chain);
            s->value = parseExpr();
            return s;
        }
        if (afterLet)
            error(Err::ExpectedEquals);
        auto s = makeStmt(StmtKind::Call, pos);
        if (atStatementEnd()) {
            // A Call node means the last link was an argument list, so lastParen is a valid index
            // here. "Foo()" has an empty list and becomes a call without arguments.
            if (chain->kind == ExprKind::Call) {
                // "Foo(x)" as a statement: the parentheses belong to the
                // argument, which then goes by value.
                if (chain->args.size() > 1)
                    error(Err::ParenthesesOnSubCall, mToks[size_t(lastParen)].pos);
                if (chain->args.size() == 1) {
                    if (chain->args[0]->kind == ExprKind::Missing)
                        error(Err::ExpectedExpression, chain->args[0]->pos);
                    auto p = makeExpr(ExprKind::Paren, mToks[size_t(lastParen)].pos);
                    p->a = std::move(chain->args[0]);
                    fixDepth(*p);
                    s->args.push_back(std::move(p));
                }
                s->target = std::move(chain->a);
            } else {
                s->target = std::move(chain);
            }
            return s;
        }
        // parseChain took "(a)" for the argument list of Foo, but more follows. The index goes
        // back to the parenthesis and the loop below reads "(a) + 1" anew as the first argument;
        // what was parsed of the list is dropped. A chain that ends in a member, as in "Foo(a).Bar
        // x", is not rewound.
        if (chain->kind == ExprKind::Call && lastParen >= 0) {
            // "Foo (a) + 1, b": the arguments start at the parenthesis.
            mP = size_t(lastParen);
            s->target = std::move(chain->a);
        } else {
            s->target = std::move(chain);
        }
        for (;;) {
            // A comma where an argument should start leaves a gap: "Foo a, , c" gives a, Missing,
            // c. The comma itself is used up further down.
            if (cur().type == Tok::Comma) {
                s->args.push_back(makeExpr(ExprKind::Missing, cur().pos));
            } else {
                s->args.push_back(parseExpr());
            }
            if (cur().type != Tok::Comma)
                break;
            advance();
            // A comma at the very end stands for one more omitted argument, so "Foo a," has two.
            if (atStatementEnd())
                s->args.push_back(makeExpr(ExprKind::Missing, cur().pos));
            if (atStatementEnd())
                break;
        }
        if (!atStatementEnd())
            error(Err::ExpectedEndOfStatement);
        return s;
    }

    // Starts at the first name; the caller has used up Dim, Public or Private.
    StmtPtr parseDim(StmtKind kind, DeclScope scope, Pos pos)
    {
        auto s = makeStmt(kind, pos);
        s->declScope = scope;
        for (;;) {
            if (cur().type != Tok::Name || isReserved(cur().kw))
                error(Err::ExpectedIdentifier);
            DimVar v;
            v.name = cur().text;
            v.pos = cur().pos;
            advance();
            if (cur().type == Tok::LParen) {
                advance();
                v.isArray = true;
                // "Dim a()" ends up with isArray set and no bounds, which is how it differs from
                // both "Dim a" and "Dim a(3)".
                if (cur().type != Tok::RParen) {
                    for (;;) {
                        // Bounds are integer literals only, not expressions: "Dim a(n)" and "Dim
                        // a(2.0)" are both errors. ReDim is the statement for computed sizes.
                        if (cur().type != Tok::Number || !cur().isInteger)
                            error(Err::ExpectedInteger);
                        auto n = makeExpr(ExprKind::Number, cur().pos);
                        n->text = cur().text;
                        n->number = cur().number;
                        n->isInteger = true;
                        advance();
                        v.bounds.push_back(std::move(n));
                        if (cur().type != Tok::Comma)
                            break;
                        advance();
                    }
                }
                expect(Tok::RParen, Err::ExpectedRParen);
            }
            s->vars.push_back(std::move(v));
            if (cur().type != Tok::Comma)
                break;
            advance();
        }
        return s;
    }

    StmtPtr parseReDim(Pos pos)
    {
        auto s = makeStmt(StmtKind::ReDim, pos);
        // Preserve stands once and holds for all arrays of the statement.
        s->preserve = acceptKw(Kw::Preserve);
        for (;;) {
            if (cur().type != Tok::Name || isReserved(cur().kw))
                error(Err::ExpectedIdentifier);
            DimVar v;
            v.name = cur().text;
            v.pos = cur().pos;
            v.isArray = true;
            advance();
            expect(Tok::LParen, Err::ExpectedLParen);
            // Unlike in Dim, a bound is any expression and at least one is needed: for "ReDim a()"
            // parseExpr meets the ")" and reports an expected expression.
            for (;;) {
                v.bounds.push_back(parseExpr());
                if (cur().type != Tok::Comma)
                    break;
                advance();
            }
            expect(Tok::RParen, Err::ExpectedRParen);
            s->vars.push_back(std::move(v));
            if (cur().type != Tok::Comma)
                break;
            advance();
        }
        return s;
    }

    // Several constants may share one statement, as in "Const a = 1, b = 2". Each needs its own
    // value.
    StmtPtr parseConst(DeclScope scope, Pos pos)
    {
        auto s = makeStmt(StmtKind::Const, pos);
        s->declScope = scope;
        for (;;) {
            if (cur().type != Tok::Name || isReserved(cur().kw))
                error(Err::ExpectedIdentifier);
            ConstDef c;
            c.name = cur().text;
            c.pos = cur().pos;
            advance();
            expect(Tok::Eq, Err::ExpectedEquals);
            c.value = parseConstValue();
            s->consts.push_back(std::move(c));
            if (cur().type != Tok::Comma)
                break;
            advance();
        }
        return s;
    }

    // A constant's value: a literal, with signs before a number, or a
    // literal in parentheses.
    ExprPtr parseConstValue()
    {
        // Calls itself for signs and parentheses without passing parseExpr, so it needs a guard of
        // its own.
        DepthGuard guard(*this, mExprDepth, kMaxExprDepth);
        const Pos pos = cur().pos;
        if (cur().type == Tok::Minus || cur().type == Tok::Plus) {
            const Op op = cur().type == Tok::Minus ? Op::Neg : Op::Plus;
            advance();
            auto x = parseConstValue();
            // A sign may stand before a number or before another sign. So "-5", "- -5" and "(-5)"
            // are accepted, while "-(5)" and a sign before a string are not.
            if (x->kind != ExprKind::Number && !(x->kind == ExprKind::Unary))
                error(Err::ExpectedLiteral, x->pos);
            return unary(op, std::move(x), pos);
        }
        if (cur().type == Tok::LParen) {
            advance();
            auto p = makeExpr(ExprKind::Paren, pos);
            p->a = parseConstValue();
            expect(Tok::RParen, Err::ExpectedRParen);
            fixDepth(*p);
            return p;
        }
        // Just the literal kinds reach parsePrimary, which then uses up one token. A name would
        // start a chain there, so another constant cannot be used as a value.
        switch (cur().type) {
        case Tok::Number:
        case Tok::String:
            return parsePrimary();
        case Tok::Name:
            switch (cur().kw) {
            case Kw::True: case Kw::False: case Kw::Empty: case Kw::Null: case Kw::Nothing:
                return parsePrimary();
            default:
                break;
            }
            break;
        default:
            break;
        }
        error(Err::ExpectedLiteral);
    }

    // Starts at Sub or Function and ends after the closing pair. The parameter list may be left
    // out altogether.
    StmtPtr parseProcedure(DeclScope scope, Pos pos)
    {
        const bool isFunction = isKw(Kw::Function);
        advance();
        if (cur().type != Tok::Name || isReserved(cur().kw))
            error(Err::ExpectedIdentifier);
        auto proc = std::make_shared<Procedure>();
        proc->name = cur().text;
        proc->pos = cur().pos;
        proc->isFunction = isFunction;
        proc->scope = scope;
        advance();
        if (cur().type == Tok::LParen) {
            advance();
            if (cur().type != Tok::RParen) {
                for (;;) {
                    Param prm;
                    // Only ByVal is recorded. ByRef is read and dropped, as it means the same as
                    // giving no word.
                    if (acceptKw(Kw::ByVal))
                        prm.byVal = true;
                    else
                        acceptKw(Kw::ByRef);
                    if (cur().type != Tok::Name || isReserved(cur().kw))
                        error(Err::ExpectedIdentifier);
                    prm.name = cur().text;
                    prm.pos = cur().pos;
                    advance();
                    // "a()" is accepted as a parameter, but the parentheses leave no mark in the
                    // tree.
                    if (cur().type == Tok::LParen) {
                        advance();
                        expect(Tok::RParen, Err::ExpectedRParen);
                    }
                    // Names are the same regardless of letter case, so "Sub F(a, A)" is refused at
                    // the second parameter.
                    for (const auto& other : proc->params)
                        if (other.name.compare(prm.name, Qt::CaseInsensitive) == 0)
                            error(Err::NameRedefined, prm.pos);
                    proc->params.push_back(std::move(prm));
                    if (cur().type != Tok::Comma)
                        break;
                    advance();
                }
            }
            expect(Tok::RParen, Err::ExpectedRParen);
        }
        if (cur().type != Tok::Newline)
            error(Err::ExpectedEndOfStatement);
        // Set and later cleared rather than saved and restored, which is enough because procedures
        // cannot nest. The body must be parsed in between, since parseExit reads these marks.
        mInSub = !isFunction;
        mInFunction = isFunction;
        mForDepth = mDoDepth = 0;
        parseBlockInto(proc->body, Context::Procedure);
        mInSub = mInFunction = false;
        // Two different faults: the text ran out before the procedure was closed, or a word such
        // as Next turned up that closes nothing in it.
        if (!isKw(Kw::End)) {
            if (cur().type == Tok::End)
                error(Err::ExpectedEnd);
            strayStopper();
        }
        advance();
        expectKw(isFunction ? Kw::Function : Kw::Sub, isFunction ? Err::ExpectedFunction : Err::ExpectedSub);
        auto s = makeStmt(StmtKind::Procedure, pos);
        s->proc = std::move(proc);
        return s;
    }

    // Statements of a one-line If, up to the line end or "Else".
    void parseLineStatements(Block& block)
    {
        // Nested one-line Ifs recurse through here and not through parseBlockInto, hence a
        // separate guard on the same counter.
        DepthGuard guard(*this, mNesting, kMaxNesting);
        for (;;) {
            if (cur().type == Tok::Name) {
                // Statements that span lines, and words that close them, are refused within the
                // line. Without this check parseStatement would read a For here on into the
                // following lines.
                switch (cur().kw) {
                case Kw::For: case Kw::Do: case Kw::While: case Kw::Select: case Kw::With: case Kw::Sub:
                case Kw::Function: case Kw::End: case Kw::Loop: case Kw::Next: case Kw::Wend: case Kw::Case:
                case Kw::ElseIf: case Kw::Public: case Kw::Private: case Kw::Option:
                    error(Err::ExpectedStatement);
                default:
                    break;
                }
            }
            // An Else belongs to the nearest If: in "If a Then If b Then c Else d" the inner call
            // takes "Else d". A second Else would be left for the outer one.
            if (cur().type == Tok::Name && cur().kw == Kw::If)
                block.push_back(parseIf(true));
            else
                parseStatement(block, Context::Nested);
            if (cur().type == Tok::Newline && cur().colon) {
                advance();
                // A colon may also end the body, as in "If a Then b: Else c" or at the end of the
                // line. This relies on the lexer keeping a Newline after a colon.
                if (cur().type == Tok::Newline || cur().type == Tok::End || isKw(Kw::Else))
                    return;
                continue;
            }
            // The line end is not used up. It closes the whole If statement, and endInBlock of the
            // surrounding block expects to find it.
            if (cur().type == Tok::Newline || cur().type == Tok::End || isKw(Kw::Else))
                return;
            error(Err::ExpectedEndOfStatement);
        }
    }

    StmtPtr parseIf(bool nestedOnLine = false)
    {
        const Pos pos = cur().pos;
        advance();
        auto s = makeStmt(StmtKind::If, pos);
        IfArm arm;
        arm.cond = parseExpr();
        expectKw(Kw::Then, Err::ExpectedThen);
        // What follows Then decides the form: anything but a statement end makes it a one-line If,
        // which has no End If.
        if (cur().type != Tok::Newline && cur().type != Tok::End) {
            // One line: If c Then a: b Else c: d
            s->singleLine = true;
            // "If a Then Else b" is allowed and leaves the first arm empty. After Else, by
            // contrast, a statement is required.
            if (!isKw(Kw::Else))
                parseLineStatements(arm.body);
            s->arms.push_back(std::move(arm));
            if (acceptKw(Kw::Else)) {
                s->hasElse = true;
                if (cur().type == Tok::Newline || cur().type == Tok::End)
                    error(Err::ExpectedStatement);
                parseLineStatements(s->elseBody);
            } else if (s->arms.back().body.empty()) {
                error(Err::ExpectedStatement);
            }
            return s;
        }
        // An If inside a one-line If must be one-line too, since a block could not end within the
        // line.
        if (nestedOnLine)
            error(Err::ExpectedStatement);
        parseBlockInto(arm.body, Context::Nested);
        s->arms.push_back(std::move(arm));
        // Each ElseIf adds an arm, in the order written. Else leaves the loop, so another Else or
        // ElseIf after it is answered with an expected End.
        for (;;) {
            if (isKw(Kw::ElseIf)) {
                advance();
                IfArm more;
                more.cond = parseExpr();
                expectKw(Kw::Then, Err::ExpectedThen);
                parseBlockInto(more.body, Context::Nested);
                s->arms.push_back(std::move(more));
                continue;
            }
            if (isKw(Kw::Else)) {
                advance();
                s->hasElse = true;
                parseBlockInto(s->elseBody, Context::Nested);
                if (isKw(Kw::Else) || isKw(Kw::ElseIf))
                    error(Err::ExpectedEnd);
            }
            break;
        }
        if (!isKw(Kw::End))
            error(Err::ExpectedEnd);
        advance();
        expectKw(Kw::If, Err::ExpectedIf);
        return s;
    }

    StmtPtr parseSelect()
    {
        const Pos pos = cur().pos;
        advance();
        expectKw(Kw::Case, Err::ExpectedCase);
        auto s = makeStmt(StmtKind::Select, pos);
        s->value = parseExpr();
        if (cur().type != Tok::Newline)
            error(Err::ExpectedEndOfStatement);
        // Only blank lines and comments may come before the first Case. Any other statement there
        // ends up below as an expected Case.
        skipNewlines();
        bool sawElse = false;
        while (isKw(Kw::Case)) {
            // Case Else must be the last clause.
            if (sawElse)
                error(Err::ExpectedEnd);
            CaseClause cc;
            cc.pos = cur().pos;
            advance();
            if (acceptKw(Kw::Else)) {
                cc.isElse = true;
                sawElse = true;
            } else {
                // One clause may mix the three forms: "Case 1, 3 To 5, Is > 9" gives a single
                // value, a Range with a = 3 and b = 5, and an Is with the operator Gt.
                for (;;) {
                    CaseItem item;
                    if (acceptKw(Kw::Is)) {
                        item.kind = CaseItem::Is;
                        switch (cur().type) {
                        case Tok::Eq: item.op = Op::Eq; break;
                        case Tok::Ne: item.op = Op::Ne; break;
                        case Tok::Lt: item.op = Op::Lt; break;
                        case Tok::Gt: item.op = Op::Gt; break;
                        case Tok::Le: item.op = Op::Le; break;
                        case Tok::Ge: item.op = Op::Ge; break;
                        default: error(Err::Syntax);
                        }
                        advance();
                        // The same level as the right side of a comparison in parseCompare, so a
                        // further "=" or "<" is not drawn into the operand.
                        item.a = parseConcatLevel();
                    } else {
                        item.a = parseExpr();
                        if (acceptKw(Kw::To)) {
                            item.kind = CaseItem::Range;
                            item.b = parseExpr();
                        }
                    }
                    cc.items.push_back(std::move(item));
                    if (cur().type != Tok::Comma)
                        break;
                    advance();
                }
            }
            // No statement end is demanded after the values, so the first statement may follow on
            // the same line with or without a colon.
            parseBlockInto(cc.body, Context::Nested);
            s->cases.push_back(std::move(cc));
        }
        if (!isKw(Kw::End))
            error(s->cases.empty() ? Err::ExpectedCase : Err::ExpectedEnd);
        advance();
        expectKw(Kw::Select, Err::ExpectedSelect);
        return s;
    }

    // The loop variable is a bare name, not a member or an array element.
    ExprPtr parseLoopVariable()
    {
        if (cur().type != Tok::Name || isReserved(cur().kw))
            error(Err::InvalidForVariable);
        auto n = makeExpr(ExprKind::Name, cur().pos);
        n->text = cur().text;
        advance();
        return n;
    }

    StmtPtr parseFor()
    {
        const Pos pos = cur().pos;
        advance();
        StmtPtr s;
        if (acceptKw(Kw::Each)) {
            s = makeStmt(StmtKind::ForEach, pos);
            s->target = parseLoopVariable();
            expectKw(Kw::In, Err::ExpectedIn);
            s->value = parseExpr();
        } else {
            s = makeStmt(StmtKind::For, pos);
            s->target = parseLoopVariable();
            expect(Tok::Eq, Err::ExpectedEquals);
            s->value = parseExpr();
            expectKw(Kw::To, Err::ExpectedTo);
            s->to = parseExpr();
            if (acceptKw(Kw::Step))
                s->step = parseExpr();
        }
        if (cur().type != Tok::Newline)
            error(Err::ExpectedEndOfStatement);
        // Raised only around the body, so an Exit For is valid there and not after Next. It is a
        // counter because loops nest.
        ++mForDepth;
        parseBlockInto(s->body, Context::Nested);
        --mForDepth;
        expectKw(Kw::Next, Err::ExpectedNext);
        // The name after Next is optional, but when given it must be that of this loop, regardless
        // of letter case. This catches crossed loops such as "Next i" closing the loop over j.
        if (cur().type == Tok::Name && !isReserved(cur().kw)) {
            if (cur().text.compare(s->target->text, Qt::CaseInsensitive) != 0)
                error(Err::InvalidForVariable);
            advance();
        }
        return s;
    }

    StmtPtr parseDo()
    {
        const Pos pos = cur().pos;
        advance();
        auto s = makeStmt(StmtKind::Do, pos);
        // The condition may stand at the top, at the bottom or nowhere, and doForm records which.
        // Without one, doForm is Plain and cond stays unset.
        if (isKw(Kw::While) || isKw(Kw::Until)) {
            s->doForm = isKw(Kw::While) ? DoForm::WhileTop : DoForm::UntilTop;
            advance();
            s->cond = parseExpr();
        }
        if (cur().type != Tok::Newline)
            error(Err::ExpectedEndOfStatement);
        ++mDoDepth;
        parseBlockInto(s->body, Context::Nested);
        --mDoDepth;
        expectKw(Kw::Loop, Err::ExpectedLoop);
        if (isKw(Kw::While) || isKw(Kw::Until)) {
            // The loop already has a condition at its top, so one after Loop is surplus.
            if (s->doForm != DoForm::Plain)
                error(Err::ExpectedEndOfStatement);
            s->doForm = isKw(Kw::While) ? DoForm::WhileBottom : DoForm::UntilBottom;
            advance();
            s->cond = parseExpr();
        }
        return s;
    }

    // Checks against the open constructs, not the innermost one: Exit For inside a Do is valid as
    // long as a For encloses both. A misplaced Exit is reported at the word Exit, an unknown word
    // after it at that word.
    StmtPtr parseExit()
    {
        const Pos pos = cur().pos;
        advance();
        auto s = makeStmt(StmtKind::Exit, pos);
        if (isKw(Kw::Sub)) {
            s->exitKind = ExitKind::Sub;
            if (!mInSub)
                error(Err::InvalidExit, pos);
        } else if (isKw(Kw::Function)) {
            s->exitKind = ExitKind::Function;
            if (!mInFunction)
                error(Err::InvalidExit, pos);
        } else if (isKw(Kw::For)) {
            s->exitKind = ExitKind::For;
            if (mForDepth == 0)
                error(Err::InvalidExit, pos);
        } else if (isKw(Kw::Do)) {
            s->exitKind = ExitKind::Do;
            if (mDoDepth == 0)
                error(Err::InvalidExit, pos);
        } else if (isKw(Kw::Property)) {
            refuse(QStringLiteral("Property"), cur().pos);
        } else {
            error(Err::Syntax);
        }
        advance();
        return s;
    }

    // Knows two forms, "On Error Resume Next" and "On Error GoTo 0". A jump to anything else is
    // refused.
    StmtPtr parseOnError()
    {
        const Pos pos = cur().pos;
        advance();
        expectKw(Kw::Error, Err::Syntax);
        if (acceptKw(Kw::Resume)) {
            expectKw(Kw::Next, Err::Syntax);
            return makeStmt(StmtKind::OnErrorResumeNext, pos);
        }
        if (isKw(Kw::GoTo)) {
            const Pos gotoPos = cur().pos;
            advance();
            // Compares the spelling, not the value, so "&H0" does not pass for 0.
            if (cur().type == Tok::Number && cur().text == QLatin1String("0")) {
                advance();
                return makeStmt(StmtKind::OnErrorGoto0, pos);
            }
            refuse(QStringLiteral("GoTo"), gotoPos);
        }
        error(Err::Syntax);
    }

    // ---- expressions -----------------------------------------------------

    ExprPtr parseExpr()
    {
        // Nested parentheses and argument lists come back through here, so this counts how deep
        // expressions are nested.
        DepthGuard guard(*this, mExprDepth, kMaxExprDepth);
        return parseImp();
    }

    template <typename Next>
    ExprPtr parseLeft(Next next, std::initializer_list<std::pair<Kw, Op>> ops)
    {
        // Reads operators of one level in a loop, which makes them group from the left: "a Or b Or
        // c" becomes (a Or b) Or c. next is the method of the next tighter level.
        ExprPtr l = (this->*next)();
        for (;;) {
            Op op = Op::None;
            for (const auto& [kw, o] : ops)
                if (isKw(kw))
                    op = o;
            if (op == Op::None)
                return l;
            const Pos pos = cur().pos;
            advance();
            // C++ leaves open in which order these arguments are evaluated. It makes no
            // difference, because parsing the right operand does not touch l.
            l = binary(op, std::move(l), (this->*next)(), pos);
        }
    }

    // The levels run from the weakest to the strongest binding, each calling the one after it:
    // Imp, Eqv, Xor, Or, And, Not, comparisons, "&", "+" and "-", Mod, "\", "*" and "/", signs,
    // "^". A new operator belongs at the level that matches its binding.
    ExprPtr parseImp() { return parseLeft(&ParserImpl::parseEqv, {{Kw::Imp, Op::Imp}}); }
    ExprPtr parseEqv() { return parseLeft(&ParserImpl::parseXor, {{Kw::Eqv, Op::Eqv}}); }
    ExprPtr parseXor() { return parseLeft(&ParserImpl::parseOr, {{Kw::Xor, Op::Xor}}); }
    ExprPtr parseOr() { return parseLeft(&ParserImpl::parseAnd, {{Kw::Or, Op::Or}}); }
    ExprPtr parseAnd() { return parseLeft(&ParserImpl::parseNot, {{Kw::And, Op::And}}); }

    ExprPtr parseNot()
    {
        // Binds weaker than a comparison, so "Not a = b" is Not (a = b). For the same reason "a =
        // Not b" is an error: the right side of "=" is read at a tighter level, where Not cannot
        // start an expression.
        if (isKw(Kw::Not)) {
            DepthGuard guard(*this, mExprDepth, kMaxExprDepth);
            const Pos pos = cur().pos;
            advance();
            return unary(Op::Not, parseNot(), pos);
        }
        return parseCompare();
    }

    // Comparisons and Is share one level and group from the left: within an expression "a = b = c"
    // compares the result of "a = b" with c.
    ExprPtr parseCompare()
    {
        ExprPtr l = parseConcatLevel();
        for (;;) {
            Op op = Op::None;
            switch (cur().type) {
            case Tok::Eq: op = Op::Eq; break;
            case Tok::Ne: op = Op::Ne; break;
            case Tok::Lt: op = Op::Lt; break;
            case Tok::Gt: op = Op::Gt; break;
            case Tok::Le: op = Op::Le; break;
            case Tok::Ge: op = Op::Ge; break;
            case Tok::Name:
                if (cur().kw == Kw::Is)
                    op = Op::Is;
                break;
            default:
                break;
            }
            if (op == Op::None)
                return l;
            const Pos pos = cur().pos;
            advance();
            l = binary(op, std::move(l), parseConcatLevel(), pos);
        }
    }

    template <typename Next>
    ExprPtr parseLeftTok(Next next, std::initializer_list<std::pair<Tok, Op>> ops)
    {
        // The same loop as parseLeft, for operators that are token kinds of their own instead of
        // keywords.
        ExprPtr l = (this->*next)();
        for (;;) {
            Op op = Op::None;
            for (const auto& [t, o] : ops)
                if (cur().type == t)
                    op = o;
            if (op == Op::None)
                return l;
            const Pos pos = cur().pos;
            advance();
            l = binary(op, std::move(l), (this->*next)(), pos);
        }
    }

    // "&" binds weaker than "+": in 1 + 2 & "a" the sum is made first.
    ExprPtr parseConcatLevel() { return parseLeftTok(&ParserImpl::parseAdd, {{Tok::Amp, Op::Concat}}); }
    ExprPtr parseAdd() { return parseLeftTok(&ParserImpl::parseMod, {{Tok::Plus, Op::Add}, {Tok::Minus, Op::Sub}}); }
    ExprPtr parseMod() { return parseLeft(&ParserImpl::parseIntDiv, {{Kw::Mod, Op::Mod}}); }
    ExprPtr parseIntDiv() { return parseLeftTok(&ParserImpl::parseMul, {{Tok::Backslash, Op::IntDiv}}); }
    ExprPtr parseMul() { return parseLeftTok(&ParserImpl::parseUnary, {{Tok::Star, Op::Mul}, {Tok::Slash, Op::Div}}); }

    ExprPtr parseUnary()
    {
        // A sign binds weaker than "^" but stronger than "*": "-2 ^ 2" is -(2 ^ 2), and "-a * b"
        // is (-a) * b.
        if (cur().type == Tok::Minus || cur().type == Tok::Plus) {
            DepthGuard guard(*this, mExprDepth, kMaxExprDepth);
            const Op op = cur().type == Tok::Minus ? Op::Neg : Op::Plus;
            const Pos pos = cur().pos;
            advance();
            return unary(op, parseUnary(), pos);
        }
        return parsePow();
    }

    ExprPtr parsePow()
    {
        // Groups from the left, so "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2, which is 64.
        ExprPtr l = parsePrimary();
        while (cur().type == Tok::Caret) {
            const Pos pos = cur().pos;
            advance();
            l = binary(Op::Pow, std::move(l), parsePowOperand(), pos);
        }
        return l;
    }

    ExprPtr parsePowOperand()
    {
        // Allows a sign directly after "^", as in "2 ^ -1". The sign covers just the next operand:
        // "2 ^ -3 ^ 2" is (2 ^ -3) ^ 2.
        if (cur().type == Tok::Minus || cur().type == Tok::Plus) {
            DepthGuard guard(*this, mExprDepth, kMaxExprDepth);
            const Op op = cur().type == Tok::Minus ? Op::Neg : Op::Plus;
            const Pos pos = cur().pos;
            advance();
            return unary(op, parsePowOperand(), pos);
        }
        return parsePrimary();
    }

    ExprPtr parsePrimary()
    {
        // t refers into the token list, which does not change, so it stays valid after advance;
        // only cur() moves.
        const Token& t = cur();
        const Pos pos = t.pos;
        switch (t.type) {
        case Tok::Number: {
            auto e = makeExpr(ExprKind::Number, pos);
            e->text = t.text;
            e->number = t.number;
            e->isInteger = t.isInteger;
            advance();
            return e;
        }
        case Tok::String: {
            auto e = makeExpr(ExprKind::String, pos);
            e->text = t.text;
            advance();
            return e;
        }
        case Tok::LParen: {
            DepthGuard guard(*this, mExprDepth, kMaxExprDepth);
            advance();
            // The parentheses are kept as a node and not dropped, so the tree still shows the
            // difference between "x" and "(x)".
            auto e = makeExpr(ExprKind::Paren, pos);
            e->a = parseExpr();
            expect(Tok::RParen, Err::ExpectedRParen);
            fixDepth(*e);
            return e;
        }
        case Tok::Dot:
            return parseChain();
        case Tok::Name:
            switch (t.kw) {
            case Kw::True: advance(); return makeExpr(ExprKind::True, pos);
            case Kw::False: advance(); return makeExpr(ExprKind::False, pos);
            case Kw::Empty: advance(); return makeExpr(ExprKind::Empty, pos);
            case Kw::Null: advance(); return makeExpr(ExprKind::Null, pos);
            case Kw::Nothing: advance(); return makeExpr(ExprKind::Nothing, pos);
            case Kw::New: refuse(QStringLiteral("New"), pos);
            case Kw::Me: refuse(QStringLiteral("Me"), pos);
            default:
                break;
            }
            // The unreserved keywords Error, Explicit, Get and Property pass this test and are
            // read as names.
            if (isReserved(t.kw))
                error(Err::ExpectedExpression);
            if (isRefusedFunction(t.text))
                refuse(t.text, pos);
            return parseChain();
        default:
            error(Err::ExpectedExpression);
        }
    }

    // A name or ".name" (inside With) followed by members and argument
    // lists: TM.RtfProgress.SelText, UI.Button(1).Caption.
    ExprPtr parseChain()
    {
        ExprPtr e;
        if (cur().type == Tok::Dot) {
            // With a leading dot the member has no object: a stays empty, which marks it as
            // belonging to the surrounding With. Whether there is such a With is not checked here.
            e = makeExpr(ExprKind::Member, cur().pos);
            advance();
            // The name must touch the dot, but may be any word, reserved ones included.
            if (cur().type != Tok::Name || cur().spaceBefore)
                error(Err::ExpectedIdentifier);
            e->text = cur().text;
            advance();
        } else {
            if (cur().type != Tok::Name || isReserved(cur().kw))
                error(Err::ExpectedIdentifier);
            if (isRefusedFunction(cur().text))
                refuse(cur().text, cur().pos);
            e = makeExpr(ExprKind::Name, cur().pos);
            e->text = cur().text;
            advance();
        }
        mLastParen = -1;
        for (;;) {
            // A dot after a blank does not continue the chain. Inside a With, "Foo .Bar" calls Foo
            // with the member Bar as its argument, whereas "Foo.Bar" is a member of Foo.
            if (cur().type == Tok::Dot && !cur().spaceBefore) {
                const Pos pos = cur().pos;
                advance();
                if (cur().type != Tok::Name || cur().spaceBefore)
                    error(Err::ExpectedIdentifier);
                auto m = makeExpr(ExprKind::Member, pos);
                m->text = cur().text;
                m->a = std::move(e);
                advance();
                fixDepth(*m);
                e = std::move(m);
                mLastParen = -1;
                continue;
            }
            // A parenthesis is joined even after a blank, so "Foo (a) + 1" is first read as a call
            // Foo(a). parseAssignOrCall undoes that where it begins a statement.
            if (cur().type == Tok::LParen) {
                DepthGuard guard(*this, mExprDepth, kMaxExprDepth);
                const int at = int(mP);
                const Pos pos = cur().pos;
                advance();
                auto c = makeExpr(ExprKind::Call, pos);
                c->a = std::move(e);
                if (cur().type != Tok::RParen) {
                    for (;;) {
                        // Omitted arguments become Missing nodes: "f(a,)" has two arguments and
                        // "f(,)" two missing ones, while "f()" skips this loop and has none.
                        if (cur().type == Tok::Comma || cur().type == Tok::RParen)
                            c->args.push_back(makeExpr(ExprKind::Missing, cur().pos));
                        else
                            c->args.push_back(parseExpr());
                        if (cur().type != Tok::Comma)
                            break;
                        advance();
                    }
                }
                expect(Tok::RParen, Err::ExpectedRParen);
                fixDepth(*c);
                e = std::move(c);
                // Set only after the arguments are parsed, because chains inside them change the
                // same member.
                mLastParen = at;
                continue;
            }
            return e;
        }
    }
};

} // namespace

Module Parser::parse(QStringView source)
{
    // Checked before the lexer runs, so an oversized text costs no token list. A text of exactly
    // the limit is accepted. No single place is at fault, so the error names the start.
    if (source.size() > kMaxSourceChars)
        throw compileError(source, Err::CompileOutOfMemory, errorText(Err::CompileOutOfMemory), Pos {1, 1});
    ParserImpl p(source);
    return p.parseModule();
}

} // namespace KivScript
