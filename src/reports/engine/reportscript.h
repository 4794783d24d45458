#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace reports {

// Expressions and scripts of print forms: a small Pascal-like language.
//   expressions: numbers, 'texts', <DataSet."FIELD">, <Variable>, <Page#>, calls, + - * / div mod,
//                comparisons, and or not xor, Object.Property
//   statements:  begin ... end, :=, if/then/else, while/do, for/to/downto/do, repeat/until, calls, exit
//   declarations: procedure, function (Result), var sections; the main block "begin ... end."

struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Node {
    enum Kind {
        Literal,  // value
        Ref,      // <...> or a bare name: name (dotted names kept whole), field for DS."F"
        Call,     // name(args)
        Unary,    // op, a
        Binary,   // op, a, b
        Member,   // a.name
        Block,    // children
        Assign,   // a (target), b (value)
        If,       // a cond, b then, c else
        While,    // a cond, b body
        Repeat,   // children body, a cond
        For,      // name, a from, b to, c body, down
        Exit,
    };
    Kind kind = Literal;
    QVariant value;
    QString name;
    QString field;
    QString op;
    bool down = false;
    NodePtr a, b, c;
    std::vector<NodePtr> children;
    int line = 0;
};

struct Routine {
    QString name;
    QStringList params;
    bool isFunction = false;
    NodePtr body;
};

// A parsed script: its routines by upper-case name and the main block (may be null).
struct Script {
    QHash<QString, Routine> routines;
    NodePtr main;
};

// Parses one expression. False with a message naming what is wrong.
bool parseExpression(const QString& text, NodePtr& out, QString& error);
// Parses a script. False with a message naming the line of the first unsupported or wrong construct.
bool parseScript(const QString& text, Script& out, QString& error);

// Splits a memo text into plain parts and [expressions]; brackets inside quotes or nested brackets stay in the
// expression. parts[i] is plain text when i is even and an expression when odd.
QStringList splitMemoText(const QString& text);

class Evaluator;

// A function templates can call. The signature and texts are what the designer shows.
struct ReportFunction {
    QString name;
    QString signature;
    QString category;
    QString description;
    std::function<QVariant(const QVariantList& args, Evaluator& ev)> call;
};

// Names a template can use: functions, variables and the objects a script may change.
class Evaluator {
public:
    Evaluator();

    // Registers a function; the name is taken from the signature ("function Name(...)" or "procedure Name").
    void addFunction(const QString& signature, const QString& category, const QString& description,
                     std::function<QVariant(const QVariantList&, Evaluator&)> call);
    const ReportFunction* function(const QString& name) const;
    QList<ReportFunction> functions() const;

    // Values of <DS."FIELD">: false when the data set or field is unknown.
    std::function<bool(const QString& dataSet, const QString& field, QVariant& value)> fieldValue;
    // Variables by name (case-insensitive), asked before the template's own variables.
    std::function<bool(const QString& name, QVariant& value)> variableValue;
    // Object.Property reads and writes from scripts; false when there is no such object.
    std::function<bool(const QString& object, const QString& property, QVariant& value)> getProperty;
    std::function<bool(const QString& object, const QString& property, const QVariant& value)> setProperty;
    // Aggregates (SUM, COUNT, ...): the engine answers them by the call node.
    std::function<bool(const Node& call, QVariant& value)> aggregateValue;

    // The template's own variables: name -> expression, evaluated when read.
    void setTemplateVariable(const QString& name, const QString& expression);
    void setValue(const QString& name, const QVariant& value);  // Set(...) and script globals

    void setScript(const Script* script) { m_script = script; }
    bool hasRoutine(const QString& name) const;
    // Runs a procedure of the script; false with error() when it fails.
    bool runRoutine(const QString& name, const QVariantList& args = {});
    bool runMain();

    // Evaluates an expression; false with error() when it fails.
    bool evaluate(const Node& node, QVariant& out);
    bool evaluateText(const QString& expression, QVariant& out);
    const QString& error() const { return m_error; }
    // A function reports its failure here; the call then fails with this text.
    void setError(const QString& error) { m_error = error; }

private:
    friend struct Interpreter;
    QHash<QString, ReportFunction> m_functions;
    QHash<QString, QString> m_templateVariables;  // upper-case name
    QHash<QString, QVariant> m_values;            // upper-case name
    QHash<QString, NodePtr> m_parsed;             // expression cache
    const Script* m_script = nullptr;
    QString m_error;
    int m_depth = 0;
};

}  // namespace reports
