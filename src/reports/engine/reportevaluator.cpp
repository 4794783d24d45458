/*
 * Runs the parsed expressions and scripts of print forms. The Evaluator holds what outlives a run:
 * functions, variables, the script, parsed expressions and the error text. Each entry method
 * creates an Interpreter that walks the node tree: exec() takes statements, eval() expressions,
 * and both pass names to ref() and call(), which turn to the Evaluator's callbacks for fields,
 * properties and totals. Failure travels up as false, with the message in m_error. Local variables
 * live in the Interpreter, one frame for each running routine.
 */
#include "reports/engine/reportformat.h"
#include "reports/engine/reportscript.h"

#include <QRegularExpression>
#include <QtNumeric>

#include <cmath>

namespace reports {

namespace {

// The most steps a loop of a print form may take: a form never needs more, and a damaged one must not hang.
constexpr long maxLoopSteps = 1'000'000;

// Takes the bare name out of a Pascal heading: "function Trim(s: String): String" gives "Trim".
// Text without such a heading is returned trimmed as the name itself.
QString routineName(const QString& signature)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(?:function|procedure)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(signature);
    return m.hasMatch() ? m.captured(1) : signature.trimmed();
}

// Booleans count as whole numbers here, so places where a truth value must act differently test
// for Bool as well.
bool isIntegerValue(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
            return true;
        default:
            return false;
    }
}

bool isTextValue(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}

}  // namespace

// Short-lived walker for one evaluation. A nested evaluateText() makes another one with no frames,
// so the expression of a template variable does not see the locals of the routine that uses it.
struct Interpreter {
    Evaluator& ev;
    QList<QHash<QString, QVariant>> frames;  // locals of the running routines
    bool exiting = false;

    // Keeps the first message, which comes from the innermost failure, while the callers on the
    // way up just pass false on. The line is named from 2 on, so a one-line expression gets the
    // plain text.
    bool fail(const Node& n, const QString& what)
    {
        if (ev.m_error.isEmpty())
            ev.m_error = n.line > 1 ? QStringLiteral("строка %1: %2").arg(n.line).arg(what) : what;
        return false;
    }

    // Looks in the innermost frame only: a routine does not see the locals of its caller. The key
    // must be in upper case already. The pointer goes stale when the frame changes.
    QVariant* local(const QString& upper)
    {
        if (frames.isEmpty())
            return nullptr;
        auto it = frames.last().find(upper);
        return it == frames.last().end() ? nullptr : &*it;
    }

    // Resolves a name in a fixed order: local variable, variableValue callback, script value,
    // template variable, function, script routine, and last a dotted property or field. An earlier
    // source hides a later one of the same name, so changing the order changes what existing forms
    // print.
    bool ref(const Node& n, QVariant& out)
    {
        // A quoted field has one source only and does not fall back to variables of a similar
        // name.
        if (!n.field.isEmpty()) {
            if (ev.fieldValue && ev.fieldValue(n.name, n.field, out))
                return true;
            return fail(n, QStringLiteral("неизвестное поле %1.\"%2\"").arg(n.name, n.field));
        }
        const QString upper = n.name.toUpper();
        if (QVariant* v = local(upper)) {
            out = *v;
            return true;
        }
        if (ev.variableValue && ev.variableValue(n.name, out))
            return true;
        if (auto it = ev.m_values.constFind(upper); it != ev.m_values.constEnd()) {
            out = *it;
            return true;
        }
        if (auto it = ev.m_templateVariables.constFind(upper); it != ev.m_templateVariables.constEnd()) {
            // Template variables may refer to one another, and A = B with B = A would recurse
            // without end. The counter sits in the Evaluator because each level runs in a new
            // Interpreter.
            if (++ev.m_depth > 32) {
                --ev.m_depth;
                return fail(n, QStringLiteral("переменная %1 ссылается сама на себя").arg(n.name));
            }
            // An empty expression is not parsed; it counts as success with an empty value.
            const bool ok = it->isEmpty() ? (out = QVariant(), true) : ev.evaluateText(*it, out);
            --ev.m_depth;
            return ok;
        }
        // Pascal allows a call without parentheses, so the name is repeated as a call node. call()
        // looks at script routines first, so a routine with the function's name still wins.
        if (ev.function(n.name)) {
            Node call = n;
            call.kind = Node::Call;
            return this->call(call, out);
        }
        if (ev.m_script && ev.m_script->routines.contains(upper))
            return routine(ev.m_script->routines[upper], {}, n, out);
        const qsizetype dot = n.name.indexOf(u'.');
        if (dot > 0) {
            // Object.Property, then DataSet.FIELD without quotes.
            if (ev.getProperty && ev.getProperty(n.name.left(dot), n.name.mid(dot + 1), out))
                return true;
            if (ev.fieldValue && ev.fieldValue(n.name.left(dot), n.name.mid(dot + 1), out))
                return true;
        }
        return fail(n, QStringLiteral("неизвестное имя %1").arg(n.name));
    }

    bool call(const Node& n, QVariant& out)
    {
        const QString upper = n.name.toUpper();
        // Handled before the arguments are evaluated, so that only the chosen branch runs: IIF(N =
        // 0, 0, 10 / N) does not divide by zero when N is 0.
        if (upper == u"IIF") {
            if (n.children.size() != 3)
                return fail(n, QStringLiteral("IIF ждет три аргумента"));
            QVariant c;
            if (!eval(*n.children[0], c))
                return false;
            return eval(*n.children[valueBool(c) ? 1 : 2], out);
        }
        // The callback receives the node itself, not argument values, so it can evaluate the
        // argument for each row it adds up. Without a callback these names are looked up like
        // other functions.
        if (ev.aggregateValue &&
            (upper == u"SUM" || upper == u"COUNT" || upper == u"AVG" || upper == u"MIN" || upper == u"MAX")) {
            if (ev.aggregateValue(n, out))
                return true;
            return fail(n, ev.m_error.isEmpty() ? QStringLiteral("%1 здесь не вычисляется").arg(n.name) : ev.m_error);
        }
        QVariantList args;
        for (const auto& a : n.children) {
            QVariant v;
            if (!eval(*a, v))
                return false;
            args.append(v);
        }
        // Script routines come before registered functions, so a form can replace a standard
        // function with its own.
        if (ev.m_script) {
            auto it = ev.m_script->routines.constFind(upper);
            if (it != ev.m_script->routines.constEnd())
                return routine(*it, args, n, out);
        }
        if (const ReportFunction* f = ev.function(n.name)) {
            // A function reports failure through m_error, so it must be empty before the call.
            // fail() then finds it set and leaves the function's own message unchanged.
            ev.m_error.clear();
            out = f->call(args, ev);
            if (!ev.m_error.isEmpty())
                return fail(n, ev.m_error);
            return true;
        }
        return fail(n, QStringLiteral("неизвестная функция %1").arg(n.name));
    }

    // Runs one routine in a new frame. The arguments are already evaluated and are stored as
    // copies, so assigning to a parameter does not reach the caller.
    bool routine(const Routine& r, const QVariantList& args, const Node& at, QVariant& out)
    {
        // Limits script recursion before it can exhaust the native stack, as every script call
        // nests several C++ calls.
        if (frames.size() > 64)
            return fail(at, QStringLiteral("слишком глубокая рекурсия в %1").arg(r.name));
        QHash<QString, QVariant> frame;
        // A missing argument becomes an empty value and surplus ones are ignored; neither is an
        // error.
        for (int i = 0; i < r.params.size(); ++i)
            frame.insert(r.params[i].toUpper(), args.value(i));
        // Present from the start, so that a function may read Result before setting it, and one
        // that leaves it unset returns an empty value.
        if (r.isFunction)
            frame.insert(QStringLiteral("RESULT"), QVariant());
        frames.append(frame);
        const bool ok = exec(*r.body);
        // Exit ends this routine only. Left set, the flag would also stop the statements of the
        // caller.
        exiting = false;
        // Must be read before the frame is removed.
        out = frames.last().value(QStringLiteral("RESULT"));
        frames.removeLast();
        return ok;
    }

    bool binary(const Node& n, QVariant& out)
    {
        QVariant a, b;
        if (!eval(*n.a, a))
            return false;
        const QString& op = n.op;
        // Short-circuit for truth values.
        if ((op == u"and" || op == u"or") && a.typeId() == QMetaType::Bool) {
            // True when the left side already decides: false for "and", true for "or". The right
            // side is then not evaluated, so it may hold something that would fail.
            if ((op == u"and") != a.toBool()) {
                out = a.toBool();
                return true;
            }
            if (!eval(*n.b, b))
                return false;
            out = valueBool(b);
            return true;
        }
        if (!eval(*n.b, b))
            return false;
        // Plus joins texts as soon as one side is text, unless isNumberValue() accepts both sides.
        if (op == u"+" && (isTextValue(a) || isTextValue(b)) && !(isNumberValue(a) && isNumberValue(b))) {
            out = valueText(a) + valueText(b);
            return true;
        }
        if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=") {
            int c = 0;
            bool na = false, nb = false;
            const double da = valueNumber(a, &na), db = valueNumber(b, &nb);
            // Two texts are compared as text even if both look like numbers, so "10" is less than
            // "9". Numeric comparison needs at least one side that is not text.
            if (isTextValue(a) && isTextValue(b))
                c = QString::compare(a.toString(), b.toString());
            else if (na && nb)
                c = da < db ? -1 : da > db ? 1 : 0;
            else
                c = QString::compare(valueText(a), valueText(b));
            out = op == u"="    ? c == 0
                  : op == u"<>" ? c != 0
                  : op == u"<"  ? c < 0
                  : op == u">"  ? c > 0
                  : op == u"<=" ? c <= 0
                                : c >= 0;
            return true;
        }
        if (op == u"and" || op == u"or" || op == u"xor") {
            // Whole numbers are combined bit by bit: 6 and 3 gives 2, 6 xor 3 gives 5. Other
            // values are reduced to truth values first.
            if (isIntegerValue(a) && isIntegerValue(b) && a.typeId() != QMetaType::Bool) {
                const qint64 x = a.toLongLong(), y = b.toLongLong();
                out = op == u"and" ? (x & y) : op == u"or" ? (x | y) : (x ^ y);
            } else {
                const bool x = valueBool(a), y = valueBool(b);
                out = op == u"and" ? (x && y) : op == u"or" ? (x || y) : (x != y);
            }
            return true;
        }
        bool oka = false, okb = false;
        const double x = valueNumber(a, &oka), y = valueNumber(b, &okb);
        if (!oka || !okb)
            return fail(n, QStringLiteral("«%1» не число").arg(valueText(oka ? b : a)));
        // Both sides must be whole for a whole result: 2 * 3 stays 6, while 2 * 1.5 is a
        // floating-point 3. On overflow the same operation is done in floating point, trading
        // exact digits for range.
        const bool ints = isIntegerValue(a) && isIntegerValue(b);
        qint64 whole = 0;  // whole numbers stay whole unless the result leaves their range
        if (op == u"+")
            out = ints && !qAddOverflow(a.toLongLong(), b.toLongLong(), &whole) ? QVariant(whole) : QVariant(x + y);
        else if (op == u"-")
            out = ints && !qSubOverflow(a.toLongLong(), b.toLongLong(), &whole) ? QVariant(whole) : QVariant(x - y);
        else if (op == u"*")
            out = ints && !qMulOverflow(a.toLongLong(), b.toLongLong(), &whole) ? QVariant(whole) : QVariant(x * y);
        else if (op == u"/") {
            if (y == 0)
                return fail(n, QStringLiteral("деление на ноль"));
            // Division gives a floating-point value even when it comes out even, as in Pascal; div
            // is the whole-number form.
            out = x / y;
        } else if (op == u"div" || op == u"mod") {
            const qint64 xi = wholeNumber(x), yi = wholeNumber(y);
            // Tested after the conversion, because a fractional divisor that turns into 0 would
            // otherwise crash the integer division below.
            if (yi == 0)
                return fail(n, QStringLiteral("деление на ноль"));
            // Every division by -1 takes this way, so its quotient is a floating-point value,
            // unlike that of other divisors. Elsewhere C++ cuts towards zero: -7 div 2 is -3 and
            // -7 mod 2 is -1.
            if (yi == -1)  // the one quotient that leaves the range: the smallest number by -1
                out = op == u"div" ? QVariant(-double(xi)) : QVariant(qint64(0));
            else
                out = op == u"div" ? xi / yi : xi % yi;
        } else {
            return fail(n, QStringLiteral("неизвестная операция %1").arg(op));
        }
        return true;
    }

    bool eval(const Node& n, QVariant& out)
    {
        switch (n.kind) {
            case Node::Literal:
                out = n.value;
                return true;
            case Node::Ref:
                return ref(n, out);
            case Node::Call:
                return call(n, out);
            case Node::Unary: {
                QVariant a;
                if (!eval(*n.a, a))
                    return false;
                // As with "and", whole numbers are inverted bit by bit, so not 0 is -1, while
                // truth values are negated.
                if (n.op == u"not")
                    out = isIntegerValue(a) && a.typeId() != QMetaType::Bool ? QVariant(~a.toLongLong())
                                                                             : QVariant(!valueBool(a));
                else if (n.op == u"-")
                    out = isIntegerValue(a) ? QVariant(-a.toLongLong()) : QVariant(-valueNumber(a));
                else
                    out = a;
                return true;
            }
            case Node::Binary:
                return binary(n, out);
            default:
                return fail(n, QStringLiteral("оператор вместо выражения"));
        }
    }

    // Stores into an existing local first, then into an object's property when the name has a dot.
    // A dotted name that no callback accepts is an error and does not create a variable. A plain
    // name goes to the running routine's frame or, with none running, to the Evaluator's values.
    bool assign(const Node& target, const QVariant& value)
    {
        const QString upper = target.name.toUpper();
        if (QVariant* v = local(upper)) {
            *v = value;
            return true;
        }
        const qsizetype dot = target.name.indexOf(u'.');
        if (dot > 0 && ev.setProperty && ev.setProperty(target.name.left(dot), target.name.mid(dot + 1), value))
            return true;
        if (dot > 0)
            return fail(target, QStringLiteral("нет объекта %1").arg(target.name.left(dot)));
        if (!frames.isEmpty()) {
            // A variable first set inside a routine stays local to it.
            frames.last().insert(upper, value);
            return true;
        }
        ev.m_values.insert(upper, value);
        return true;
    }

    // Returns false on an error only. Exit is a success that sets the flag, and the enclosing
    // blocks and loops check it to unwind.
    bool exec(const Node& n)
    {
        if (exiting)
            return true;
        switch (n.kind) {
            case Node::Block:
                for (const auto& s : n.children) {
                    if (!exec(*s))
                        return false;
                    if (exiting)
                        break;
                }
                return true;
            case Node::Assign: {
                QVariant v;
                // The value is computed first, so a failing expression leaves the target as it
                // was.
                return eval(*n.b, v) && assign(*n.a, v);
            }
            case Node::If: {
                QVariant c;
                if (!eval(*n.a, c))
                    return false;
                const NodePtr& branch = valueBool(c) ? n.b : n.c;
                // A missing branch counts as done.
                return !branch || exec(*branch);
            }
            case Node::While:
            case Node::Repeat: {
                // Both loops share the step limit. While tests before the body and may not run it
                // at all; Repeat runs the body first and ends once the condition is true.
                for (long guard = 0;; ++guard) {
                    if (guard > maxLoopSteps)
                        return fail(n, QStringLiteral("бесконечный цикл"));
                    QVariant c;
                    if (n.kind == Node::While) {
                        if (!eval(*n.a, c))
                            return false;
                        if (!valueBool(c))
                            return true;
                        if (!exec(*n.b))
                            return false;
                    } else {
                        for (const auto& s : n.children)
                            if (!exec(*s))
                                return false;
                        if (!eval(*n.a, c))
                            return false;
                        if (valueBool(c))
                            return true;
                    }
                    if (exiting)
                        return true;
                }
            }
            case Node::For: {
                QVariant from, to;
                // The limits are evaluated once, before the first pass, so changes the body makes
                // to them do not alter the number of passes.
                if (!eval(*n.a, from) || !eval(*n.b, to))
                    return false;
                // A made-up target node lets assign() store the loop variable by the usual rules.
                // The counting itself uses i, so a body that changes the variable does not disturb
                // the loop.
                Node var;
                var.kind = Node::Ref;
                var.name = n.name;
                var.line = n.line;
                const qint64 a = wholeNumber(valueNumber(from)), b = wholeNumber(valueNumber(to));
                // From 3 to 1 without "down" the body does not run and the variable is not set.
                for (qint64 i = a, count = 0; n.down ? i >= b : i <= b; ++count) {
                    if (count > maxLoopSteps)
                        return fail(n, QStringLiteral("слишком длинный цикл"));
                    if (!assign(var, i) || !exec(*n.c))
                        return false;
                    if (exiting || i == b)  // never stepped past the last value (the range's end included)
                        return true;
                    n.down ? --i : ++i;
                }
                return true;
            }
            case Node::Exit:
                exiting = true;
                return true;
            case Node::Ref:
            case Node::Call: {
                QVariant ignored;
                // A call used as a statement: the result is dropped, and ref() covers procedures
                // written without parentheses.
                return n.kind == Node::Call ? call(n, ignored) : ref(n, ignored);
            }
            default:
                return fail(n, QStringLiteral("выражение вместо оператора"));
        }
    }
};

void registerStandardFunctions(Evaluator& ev);

Evaluator::Evaluator()
{
    registerStandardFunctions(*this);
}

// The name is taken from the signature, so the two cannot differ. It is stored in upper case for
// lookup without regard to case, and adding a function under an existing name replaces the earlier
// one.
void Evaluator::addFunction(const QString& signature, const QString& category, const QString& description,
                            std::function<QVariant(const QVariantList&, Evaluator&)> call)
{
    ReportFunction f;
    f.name = routineName(signature);
    f.signature = signature;
    f.category = category;
    f.description = description;
    f.call = std::move(call);
    m_functions.insert(f.name.toUpper(), f);
}

// Returns null for an unknown name. The pointer leads into the function table, so it should not be
// kept across addFunction().
const ReportFunction* Evaluator::function(const QString& name) const
{
    auto it = m_functions.constFind(name.toUpper());
    return it == m_functions.constEnd() ? nullptr : &*it;
}

QList<ReportFunction> Evaluator::functions() const
{
    return m_functions.values();
}

// Stores the expression as text; ref() evaluates it at each use, so the result follows the current
// row. setValue() stores a finished value instead, and that one is found first.
void Evaluator::setTemplateVariable(const QString& name, const QString& expression)
{
    m_templateVariables.insert(name.toUpper(), expression);
}

void Evaluator::setValue(const QString& name, const QVariant& value)
{
    m_values.insert(name.toUpper(), value);
}

bool Evaluator::hasRoutine(const QString& name) const
{
    return m_script && m_script->routines.contains(name.toUpper());
}

// Starts a script routine from outside, with no enclosing frame. A function's result is dropped;
// failure leaves its reason in m_error.
bool Evaluator::runRoutine(const QString& name, const QVariantList& args)
{
    m_error.clear();
    if (!hasRoutine(name)) {
        m_error = QStringLiteral("нет процедуры %1").arg(name);
        return false;
    }
    Interpreter in{*this, {}, false};
    Node at;
    at.name = name;
    QVariant ignored;
    return in.routine(m_script->routines[name.toUpper()], args, at, ignored);
}

bool Evaluator::runMain()
{
    m_error.clear();
    // A form without a script, or with one that has no main block, is a success.
    if (!m_script || !m_script->main)
        return true;
    Interpreter in{*this, {}, false};
    // Runs without a frame, so variables the main block sets go into m_values and remain for later
    // expressions.
    return in.exec(*m_script->main);
}

bool Evaluator::evaluate(const Node& node, QVariant& out)
{
    m_error.clear();
    Interpreter in{*this, {}, false};
    return in.eval(node, out);
}

// Parses an expression once and keeps the tree under its exact text, since a form evaluates the
// same text for many rows. Text that fails to parse is not kept. Unlike evaluate(), this leaves
// m_error uncleared at the start, as ref() calls it in the middle of an evaluation, so success is
// told by the return value.
bool Evaluator::evaluateText(const QString& expression, QVariant& out)
{
    auto it = m_parsed.constFind(expression);
    NodePtr node;
    if (it == m_parsed.constEnd()) {
        QString error;
        if (!parseExpression(expression, node, error)) {
            m_error = error;
            return false;
        }
        m_parsed.insert(expression, node);
    } else {
        // A copy of the pointer, not the iterator, is used from here on: nested expressions may
        // insert into m_parsed while this tree is being walked.
        node = *it;
    }
    Interpreter in{*this, {}, false};
    return in.eval(*node, out);
}

}  // namespace reports
