/*
 * Turns script text and single expressions into node trees, and memo text into plain and
 * expression parts. The parser is recursive descent with one token of lookahead: m_tok is the
 * token being looked at, m_pos stands right behind it, and a parsing method that succeeds leaves
 * m_tok on the first token it did not use. Operator precedence is the call chain expression,
 * simple, term, factor, primary. The first error stays in `error` and travels up as false or a
 * null node, so callers stop at once. Memo splitting works on raw characters without the parser.
 */
#include "reports/engine/reportscript.h"

#include <QSet>

namespace reports {

namespace {

// For a string, text keeps the quotes and character codes as written, while value holds the
// decoded characters. End is one past the last character of the token.
struct Token {
    enum Type { End, Ident, Number, String, Op } type = End;
    QString text;  // identifiers keep their case; operators as written
    QVariant value;
    qsizetype start = 0, end = 0;
    int line = 1;
};

// Words that cannot be used as a name. TRUE, FALSE, NIL, NULL and refused words such as CASE are
// absent, because primary() and statement() test for them themselves. The entries are upper case,
// so callers convert the text before the lookup.
const QSet<QString>& keywords()
{
    static const QSet<QString> k = {
        QStringLiteral("BEGIN"), QStringLiteral("END"),    QStringLiteral("IF"),        QStringLiteral("THEN"),
        QStringLiteral("ELSE"),  QStringLiteral("WHILE"),  QStringLiteral("DO"),        QStringLiteral("FOR"),
        QStringLiteral("TO"),    QStringLiteral("DOWNTO"), QStringLiteral("REPEAT"),    QStringLiteral("UNTIL"),
        QStringLiteral("VAR"),   QStringLiteral("CONST"),  QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"),
        QStringLiteral("DIV"),   QStringLiteral("MOD"),    QStringLiteral("AND"),       QStringLiteral("OR"),
        QStringLiteral("NOT"),   QStringLiteral("XOR"),    QStringLiteral("EXIT"),
    };
    return k;
}

class Parser {
public:
    // Reads the first token at once, since the parsing methods expect m_tok to be filled.
    explicit Parser(const QString& text) : m_text(text) { advance(); }

    QString error;

    bool failed() const { return !error.isEmpty(); }

    // Keeps the first message, because later ones on the way up are only its consequences. The
    // false result lets a bool method write `return fail(...)`; a method that returns a node adds
    // `, nullptr`.
    bool fail(const QString& what)
    {
        if (error.isEmpty())
            error = QStringLiteral("строка %1: %2").arg(m_tok.line).arg(what);
        return false;
    }

    bool atEnd() const { return m_tok.type == Token::End; }
    // Case does not matter, so BEGIN and begin are the same word. A quoted 'begin' is a String
    // token and does not match.
    bool isKeyword(const char* word) const
    {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char* op) const { return m_tok.type == Token::Op && m_tok.text == QLatin1String(op); }

    bool expectOp(const char* op)
    {
        if (!isOp(op))
            return fail(QStringLiteral("ожидается «%1» вместо «%2»").arg(QLatin1String(op), describe()));
        advance();
        return true;
    }
    bool expectKeyword(const char* word)
    {
        if (!isKeyword(word))
            return fail(QStringLiteral("ожидается «%1» вместо «%2»").arg(QLatin1String(word), describe()));
        advance();
        return true;
    }
    QString describe() const { return m_tok.type == Token::End ? QStringLiteral("конец текста") : m_tok.text; }

    // Stamps the node with the line of the current token, so call it before advance(). A binary
    // node thus carries the line of its operator.
    NodePtr make(Node::Kind kind) const
    {
        auto n = std::make_shared<Node>();
        n->kind = kind;
        n->line = m_tok.line;
        return n;
    }

    // ---- expressions -------------------------------------------------------------------------------------

    NodePtr expression()
    {
        // Comparisons bind weakest, as in Pascal: `a > 1 and b < 2` is read as (a > (1 and b)) <
        // 2, so a script has to put comparisons joined by `and` in brackets.
        NodePtr left = simple();
        while (left && m_tok.type == Token::Op &&
               (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">="))) {
            auto n = make(Node::Binary);
            n->op = m_tok.text;
            advance();
            n->a = left;
            n->b = simple();
            if (!n->b)
                return nullptr;
            left = n;
        }
        return left;
    }

    NodePtr simple()
    {
        NodePtr left = term();
        while (left && (isOp("+") || isOp("-") || isKeyword("or") || isKeyword("xor"))) {
            auto n = make(Node::Binary);
            // Lower case makes OR and or the same operator for whoever evaluates the node.
            n->op = m_tok.text.toLower();
            advance();
            n->a = left;
            n->b = term();
            if (!n->b)
                return nullptr;
            // The finished node becomes the left operand of the next one, so chains group from the
            // left: 10 - 4 - 3 is (10 - 4) - 3 = 3, not 9.
            left = n;
        }
        return left;
    }

    NodePtr term()
    {
        // `and` sits on the level of multiplication and `or` on that of addition: `a or b and c`
        // is a or (b and c), just as 2 + 3 * 4 is 2 + (3 * 4).
        NodePtr left = factor();
        while (left && (isOp("*") || isOp("/") || isKeyword("div") || isKeyword("mod") || isKeyword("and"))) {
            auto n = make(Node::Binary);
            n->op = m_tok.text.toLower();
            advance();
            n->a = left;
            n->b = factor();
            if (!n->b)
                return nullptr;
            left = n;
        }
        return left;
    }

    NodePtr factor()
    {
        // A sign or `not` binds tighter than the binary operators: `not a = b` is (not a) = b. The
        // method calls itself for the operand, so a row such as `not -x` works too.
        if (isKeyword("not") || isOp("-") || isOp("+")) {
            auto n = make(Node::Unary);
            n->op = m_tok.text.toLower();
            advance();
            n->a = factor();
            return n->a ? n : nullptr;
        }
        return primary();
    }

    NodePtr primary()
    {
        if (m_tok.type == Token::Number || m_tok.type == Token::String) {
            auto n = make(Node::Literal);
            n->value = m_tok.value;
            advance();
            return n;
        }
        if (isOp("(")) {
            advance();
            NodePtr e = expression();
            if (!e || !expectOp(")"))
                return nullptr;
            return e;
        }
        // Where an operand is expected, "<" opens a reference; after an operand, expression() has
        // already taken it as a comparison. That is how `a < <B>` is told apart.
        if (isOp("<"))
            return angleReference();
        if (m_tok.type == Token::Ident && !keywords().contains(m_tok.text.toUpper())) {
            const QString upper = m_tok.text.toUpper();
            if (upper == u"TRUE" || upper == u"FALSE") {
                auto n = make(Node::Literal);
                n->value = upper == u"TRUE";
                advance();
                return n;
            }
            if (upper == u"NIL" || upper == u"NULL") {
                // The literal's value is not set here, and that is how nil is represented.
                auto n = make(Node::Literal);
                advance();
                return n;
            }
            return designator();
        }
        fail(QStringLiteral("неожиданное «%1»").arg(describe()));
        return nullptr;
    }

    // <DataSet."FIELD">, <Variable.Name>, <Page#>: read as written up to the closing bracket.
    NodePtr angleReference()
    {
        auto n = make(Node::Ref);
        // The name is scanned from the source characters right behind "<", because it may hold
        // spaces or signs that advance() would split into several tokens.
        qsizetype i = m_tok.end;
        QString inner;
        bool quoted = false;
        for (; i < m_text.size(); ++i) {
            const QChar ch = m_text[i];
            // Between double quotes a ">" belongs to the field name: <Orders."A>B"> has the field
            // A>B.
            if (ch == u'"')
                quoted = !quoted;
            else if (ch == u'>' && !quoted)
                break;
            else if (ch == u'\n' && !quoted)
                break;
            inner += ch;
        }
        if (i >= m_text.size() || m_text[i] != u'>') {
            fail(QStringLiteral("нет закрывающей «>» после «<%1»").arg(inner));
            return nullptr;
        }
        // Tokenizing resumes behind the closing bracket. Without this move the inside of the
        // reference would be read a second time as tokens.
        m_pos = i + 1;
        advance();
        inner = inner.trimmed();
        // For Orders."SUM" the mark is found at q = 6 and the size is 12, so name is Orders and
        // field is mid(8, 3) = SUM. Without a quoted field the whole text is the name.
        const qsizetype q = inner.indexOf(QStringLiteral(".\""));
        if (q > 0 && inner.endsWith(u'"')) {
            n->name = inner.left(q).trimmed();
            n->field = inner.mid(q + 2, inner.size() - q - 3);
        } else {
            n->name = inner;
        }
        if (n->name.isEmpty()) {
            fail(QStringLiteral("пустая ссылка «<>»"));
            return nullptr;
        }
        return n;
    }

    // Name[.Name | ."FIELD"]... [(args)]
    NodePtr designator()
    {
        // The node stays a Ref until an opening bracket shows a call: `Total` gives a Ref,
        // `Total()` a Call with no children.
        auto n = make(Node::Ref);
        n->name = m_tok.text;
        advance();
        while (isOp(".")) {
            advance();
            // A quoted field ends the designator; a dot or bracket behind it is left to the
            // caller.
            if (m_tok.type == Token::String) {
                n->field = m_tok.value.toString();
                advance();
                return n;
            }
            if (m_tok.type != Token::Ident)
                return fail(QStringLiteral("ожидается имя после «.»")), nullptr;
            // Dotted parts are joined into one name, so `Memo1.Font.Size` is a single Ref and not
            // a chain of nodes.
            n->name += u'.' + m_tok.text;
            advance();
        }
        if (isOp("(")) {
            n->kind = Node::Call;
            advance();
            if (!isOp(")")) {
                for (;;) {
                    NodePtr arg = expression();
                    if (!arg)
                        return nullptr;
                    n->children.push_back(arg);
                    if (isOp(","))
                        advance();
                    else
                        break;
                }
            }
            if (!expectOp(")"))
                return nullptr;
        }
        return n;
    }

    // ---- statements -------------------------------------------------------------------------------------

    NodePtr statement()
    {
        if (isKeyword("begin"))
            return compound();
        if (isKeyword("if")) {
            // Condition in a, the `then` branch in b, the `else` branch in c, which is not set
            // when there is no `else`.
            auto n = make(Node::If);
            advance();
            n->a = expression();
            if (!n->a || !expectKeyword("then"))
                return nullptr;
            // The nested statement() sees a following `else` before this one does, so in `if a
            // then if b then x else y` the `else` belongs to the inner if.
            n->b = statement();
            if (failed())
                return nullptr;
            if (isKeyword("else")) {
                advance();
                n->c = statement();
                if (failed())
                    return nullptr;
            }
            return n;
        }
        if (isKeyword("while")) {
            auto n = make(Node::While);
            advance();
            n->a = expression();
            if (!n->a || !expectKeyword("do"))
                return nullptr;
            n->b = statement();
            return failed() ? nullptr : n;
        }
        if (isKeyword("repeat")) {
            auto n = make(Node::Repeat);
            advance();
            if (!statementList(n->children, "until"))
                return nullptr;
            // statementList() stops on `until` without using it; step over it to reach the
            // condition.
            advance();
            n->a = expression();
            return n->a ? n : nullptr;
        }
        if (isKeyword("for")) {
            auto n = make(Node::For);
            advance();
            if (m_tok.type != Token::Ident)
                return fail(QStringLiteral("ожидается имя переменной цикла")), nullptr;
            // The node holds the loop variable in name, the start in a, the limit in b and the
            // body in c. ":=" has to follow the first identifier directly, so a dotted name is
            // refused as a loop variable.
            n->name = m_tok.text;
            advance();
            if (!expectOp(":="))
                return nullptr;
            n->a = expression();
            if (!n->a)
                return nullptr;
            if (isKeyword("downto"))
                n->down = true;
            else if (!isKeyword("to"))
                return fail(QStringLiteral("ожидается «to» или «downto»")), nullptr;
            advance();
            n->b = expression();
            if (!n->b || !expectKeyword("do"))
                return nullptr;
            n->c = statement();
            return failed() ? nullptr : n;
        }
        if (isKeyword("exit")) {
            auto n = make(Node::Exit);
            advance();
            return n;
        }
        // Tested before the branch for names: these words are not in keywords(), so `case` would
        // otherwise be parsed as the name of a variable or procedure.
        static const QSet<QString> unsupported = {
            QStringLiteral("CASE"),  QStringLiteral("TRY"),   QStringLiteral("WITH"),      QStringLiteral("RAISE"),
            QStringLiteral("GOTO"),  QStringLiteral("TYPE"),  QStringLiteral("USES"),      QStringLiteral("ASM"),
            QStringLiteral("LABEL"), QStringLiteral("CLASS"), QStringLiteral("INHERITED"),
        };
        if (m_tok.type == Token::Ident && unsupported.contains(m_tok.text.toUpper())) {
            fail(QStringLiteral("неподдерживаемая конструкция «%1»").arg(m_tok.text));
            return nullptr;
        }
        if (m_tok.type == Token::Ident && !keywords().contains(m_tok.text.toUpper())) {
            NodePtr target = designator();
            if (!target)
                return nullptr;
            if (isOp(":=")) {
                auto n = make(Node::Assign);
                advance();
                // Plain and dotted names can be assigned. `F(x) := 1` is refused because the
                // target is a Call, `Orders."SUM" := 1` because it has a field.
                if (target->kind != Node::Ref || !target->field.isEmpty())
                    return fail(QStringLiteral("этому нельзя присвоить значение")), nullptr;
                n->a = target;
                n->b = expression();
                return n->b ? n : nullptr;
            }
            // A procedure named without brackets arrives here as a Ref and not as a Call, so code
            // that runs statements has to expect both kinds.
            return target;  // a call
        }
        // A null node means failure, so an empty statement needs a node of its own. The token is
        // left in place: in `if a then else b` the `else` still has to be seen by the if.
        if (isOp(";") || isKeyword("end") || isKeyword("until") || isKeyword("else"))
            return make(Node::Block);  // empty statement
        fail(QStringLiteral("неподдерживаемая конструкция «%1»").arg(describe()));
        return nullptr;
    }

    // Statements separated by ";" up to the keyword `until` (not consumed).
    bool statementList(std::vector<NodePtr>& out, const char* until)
    {
        for (;;) {
            // Testing at the top allows an empty list and makes the last separator optional: `a; b
            // end` and `a; b; end` both finish here.
            if (isKeyword(until))
                return true;
            // Names the missing closing word; statement() would otherwise just complain about the
            // end of the text.
            if (atEnd())
                return fail(QStringLiteral("нет «%1»").arg(QLatin1String(until)));
            NodePtr s = statement();
            if (!s)
                return false;
            out.push_back(s);
            if (isOp(";")) {
                advance();
                continue;
            }
            if (!isKeyword(until))
                return fail(QStringLiteral("ожидается «;» вместо «%1»").arg(describe()));
        }
    }

    NodePtr compound()
    {
        auto n = make(Node::Block);
        if (!expectKeyword("begin") || !statementList(n->children, "end"))
            return nullptr;
        // Steps over `end`, so the caller finds what follows the block, such as ";" or the final
        // ".".
        advance();
        return n;
    }

    // var a, b: Integer; c: String = 'x';
    bool varSection(QStringList* names)
    {
        // Entered on the word `var`. `names` may be null; the declarations are then checked for
        // syntax and no names are collected.
        advance();
        // The section has no closing word. It ends at the first token that cannot be a variable
        // name, such as `begin` or `procedure`.
        while (m_tok.type == Token::Ident && !keywords().contains(m_tok.text.toUpper())) {
            for (;;) {
                if (m_tok.type != Token::Ident)
                    return fail(QStringLiteral("ожидается имя переменной"));
                if (names)
                    names->append(m_tok.text);
                advance();
                if (!isOp(","))
                    break;
                advance();
            }
            if (!expectOp(":") || !skipType())
                return false;
            if (isOp("=")) {
                advance();
                if (!expression())
                    return false;
            }
            if (!expectOp(";"))
                return false;
        }
        return true;
    }

    // A type is a single identifier and is not kept. A longer form such as `array[1..3] of
    // Integer` fails in the caller, which finds "[" where it expects another sign.
    bool skipType()
    {
        if (m_tok.type != Token::Ident)
            return fail(QStringLiteral("ожидается тип"));
        advance();
        return true;
    }

    // Entered on `procedure` or `function`. Reads the header, the local var sections, the body and
    // the closing ";", and adds the routine to the script after the whole of it has parsed.
    bool routine(Script& script)
    {
        Routine r;
        r.isFunction = isKeyword("function");
        advance();
        if (m_tok.type != Token::Ident)
            return fail(QStringLiteral("ожидается имя процедуры"));
        r.name = m_tok.text;
        advance();
        if (isOp("(")) {
            advance();
            while (!isOp(")")) {
                if (isKeyword("var") || isKeyword("const"))
                    advance();
                // Names that share one type are collected in order: `(a, b: Integer; c: String)`
                // gives the parameters a, b, c. The outer loop takes the next group after ";".
                for (;;) {
                    if (m_tok.type != Token::Ident)
                        return fail(QStringLiteral("ожидается имя параметра"));
                    r.params.append(m_tok.text);
                    advance();
                    if (!isOp(","))
                        break;
                    advance();
                }
                if (!expectOp(":") || !skipType())
                    return false;
                if (isOp(";"))
                    advance();
                else if (!isOp(")"))
                    return fail(QStringLiteral("ожидается «)»"));
            }
            advance();
        }
        if (r.isFunction && (!expectOp(":") || !skipType()))
            return false;
        if (!expectOp(";"))
            return false;
        while (isKeyword("var"))
            if (!varSection(nullptr))
                return false;
        r.body = compound();
        if (!r.body || !expectOp(";"))
            return false;
        // The key is upper case because names in scripts ignore case; a lookup has to convert its
        // name the same way. The routine itself keeps the spelling of the script.
        script.routines.insert(r.name.toUpper(), r);
        return true;
    }

    bool script(Script& out)
    {
        // Routines and var sections may come in any order, and the main block ends the script. A
        // text that runs out without a main block is valid too and leaves out.main untouched.
        while (!atEnd()) {
            if (isKeyword("procedure") || isKeyword("function")) {
                if (!routine(out))
                    return false;
            } else if (isKeyword("var")) {
                if (!varSection(nullptr))
                    return false;
            } else if (isKeyword("begin")) {
                out.main = compound();
                if (!out.main)
                    return false;
                if (!isOp("."))
                    return fail(QStringLiteral("ожидается «.» после главного блока"));
                return true;  // text after "end." is ignored
            } else {
                return fail(QStringLiteral("неподдерживаемая конструкция «%1»").arg(describe()));
            }
        }
        return true;
    }

private:
    void advance()
    {
        // Blanks and comments go first, so that the line and start recorded below are those of the
        // token itself.
        skipSpace();
        m_tok = {};
        m_tok.line = m_line;
        m_tok.start = m_pos;
        if (m_pos >= m_text.size()) {
            m_tok.type = Token::End;
            m_tok.end = m_pos;
            return;
        }
        const QChar ch = m_text[m_pos];
        if (ch.isLetter() || ch == u'_') {
            qsizetype e = m_pos;
            // "#" is accepted after the first character, which makes Page# one identifier. At the
            // start of a token it introduces a character code instead.
            while (e < m_text.size() && (m_text[e].isLetterOrNumber() || m_text[e] == u'_' || m_text[e] == u'#'))
                ++e;
            m_tok.type = Token::Ident;
            m_tok.text = m_text.mid(m_pos, e - m_pos);
            m_pos = e;
        } else if (ch.isDigit() || (ch == u'$' && m_pos + 1 < m_text.size() && isHex(m_text[m_pos + 1]))) {
            number();
        } else if (ch == u'\'' || ch == u'#' || ch == u'"') {
            string();
        } else {
            static const char* twoChar[] = {":=", "<>", "<=", ">="};
            m_tok.type = Token::Op;
            m_tok.text = ch;
            // A single character is the default and a two-character operator replaces it: `a<=b`
            // gives "<=" and `a<b` gives "<". Characters unknown to the grammar become operators
            // as well and are refused by the parsing method that meets them.
            for (const char* op : twoChar)
                if (m_text.mid(m_pos, 2) == QLatin1String(op))
                    m_tok.text = QLatin1String(op);
            m_pos += m_tok.text.size();
        }
        m_tok.end = m_pos;
    }

    static bool isHex(QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); }

    void number()
    {
        qsizetype e = m_pos;
        // `$FF` gives 255. advance() has checked that at least one hex digit follows the sign.
        if (m_text[e] == u'$') {
            ++e;
            while (e < m_text.size() && isHex(m_text[e]))
                ++e;
            m_tok.value = m_text.mid(m_pos + 1, e - m_pos - 1).toLongLong(nullptr, 16);
        } else {
            bool real = false;
            while (e < m_text.size() && m_text[e].isDigit())
                ++e;
            // The dot belongs to the number just when a digit follows: 10.25 is one token, while
            // `10.` is the number 10 and an operator.
            if (e + 1 < m_text.size() && m_text[e] == u'.' && m_text[e + 1].isDigit()) {
                real = true;
                ++e;
                while (e < m_text.size() && m_text[e].isDigit())
                    ++e;
            }
            if (e < m_text.size() && (m_text[e] == u'e' || m_text[e] == u'E')) {
                // k looks ahead while e stays, so an incomplete exponent is not swallowed: 2e-3 is
                // one real number, but `2e+` is the number 2 followed by the name e and a plus.
                qsizetype k = e + 1;
                if (k < m_text.size() && (m_text[k] == u'+' || m_text[k] == u'-'))
                    ++k;
                if (k < m_text.size() && m_text[k].isDigit()) {
                    real = true;
                    e = k;
                    while (e < m_text.size() && m_text[e].isDigit())
                        ++e;
                }
            }
            const QString digits = m_text.mid(m_pos, e - m_pos);
            bool ok = false;
            // Whole numbers stay 64-bit integers. One too large for that becomes a double, as does
            // any number with a fraction or exponent, so 1e3 is real.
            const qint64 i = digits.toLongLong(&ok);
            if (real || !ok)
                m_tok.value = digits.toDouble();
            else
                m_tok.value = i;
        }
        m_tok.type = Token::Number;
        m_tok.text = m_text.mid(m_pos, e - m_pos);
        m_pos = e;
    }

    // 'text', 'it''s', #13#10 and their concatenations; "text" is read the same way.
    void string()
    {
        QString value;
        const qsizetype start = m_pos;
        // Each round takes one piece, and pieces join when nothing stands between them: 'a'#13'b'
        // gives a, the character with code 13, and b.
        while (m_pos < m_text.size()) {
            const QChar q = m_text[m_pos];
            if (q == u'\'' || q == u'"') {
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size())
                        break;
                    if (m_text[m_pos] == q) {
                        // A doubled quote stands for one quote character and does not end the
                        // text: 'it''s' gives it's.
                        if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == q) {
                            value += q;
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        break;
                    }
                    // Line breaks inside a literal do not pass through skipSpace(), so they are
                    // counted here to keep later error lines right.
                    if (m_text[m_pos] == u'\n')
                        ++m_line;
                    value += m_text[m_pos++];
                }
            } else if (q == u'#') {
                qsizetype e = m_pos + 1;
                while (e < m_text.size() && m_text[e].isDigit())
                    ++e;
                value += QChar(char16_t(m_text.mid(m_pos + 1, e - m_pos - 1).toUInt()));
                m_pos = e;
            } else {
                break;
            }
            if (q == u'"')
                break;  // "FIELD" names stand alone
        }
        m_tok.type = Token::String;
        m_tok.value = value;
        m_tok.text = m_text.mid(start, m_pos - start);
    }

    void skipSpace()
    {
        // Loops because blanks and comments can follow one another in any order.
        while (m_pos < m_text.size()) {
            const QChar ch = m_text[m_pos];
            if (ch == u'\n') {
                ++m_line;
                ++m_pos;
            } else if (ch.isSpace()) {
                ++m_pos;
            } else if (ch == u'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'/') {
                // Stops on the line break without taking it, so that the next round counts the
                // line.
                while (m_pos < m_text.size() && m_text[m_pos] != u'\n')
                    ++m_pos;
            } else if (ch == u'{') {
                skipUntil(QStringLiteral("}"));
            } else if (ch == u'(' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'*') {
                skipUntil(QStringLiteral("*)"));
            } else {
                break;
            }
        }
    }

    void skipUntil(const QString& close)
    {
        // A comment with no closing mark runs to the end of the text. The position moves one
        // character at a time so that line breaks inside the comment are counted.
        const qsizetype e = m_text.indexOf(close, m_pos);
        const qsizetype stop = e < 0 ? m_text.size() : e + close.size();
        for (; m_pos < stop; ++m_pos)
            if (m_text[m_pos] == u'\n')
                ++m_line;
    }

    // A reference, not a copy: the text has to outlive the parser.
    const QString& m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    Token m_tok;
};

}  // namespace

bool parseExpression(const QString& text, NodePtr& out, QString& error)
{
    Parser p(text);
    out = p.expression();
    // The expression has to use up the whole text: `1 2` parses the 1 and then fails on the 2. The
    // output node is null after a failure.
    if (out && !p.atEnd())
        p.fail(QStringLiteral("лишний текст «%1»").arg(p.describe()));
    if (p.failed()) {
        error = p.error;
        out.reset();
        return false;
    }
    return true;
}

bool parseScript(const QString& text, Script& out, QString& error)
{
    Parser p(text);
    // Emptied before parsing, but after a failure it can still hold routines read ahead of the
    // error, so use it only when the result is true.
    out = {};
    if (!p.script(out) || p.failed()) {
        error = p.error;
        return false;
    }
    return true;
}

// Parts alternate, starting and ending with plain text: even indexes are plain, odd ones are
// expressions without their outer brackets. `Sum: [a + b] pcs` gives "Sum: ", "a + b", " pcs";
// `[a][b]` gives five parts, three of them empty, and an empty text gives one empty part.
QStringList splitMemoText(const QString& text)
{
    QStringList parts;
    QString plain, expr;
    int depth = 0;
    QChar quote;
    for (const QChar ch : text) {
        if (depth == 0) {
            if (ch == u'[') {
                depth = 1;
                expr.clear();
            } else {
                plain += ch;
            }
            continue;
        }
        // Brackets inside a quoted literal do not count, so [Pos(']', s)] is one expression.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            expr += ch;
            continue;
        }
        if (ch == u'\'' || ch == u'"') {
            quote = ch;
        } else if (ch == u'[') {
            // The decrement is part of the test, so an inner bracket also lowers the depth but
            // falls through and stays in the expression: [A[1]] gives A[1].
            ++depth;
        } else if (ch == u']' && --depth == 0) {
            parts << plain << expr;
            plain.clear();
            continue;
        }
        expr += ch;
    }
    if (depth > 0)
        plain += u'[' + expr;  // an unclosed bracket is plain text
    parts << plain;
    return parts;
}

}  // namespace reports
