/*
 * Turns scanned texts given on the command line into JSON, one object per line on the output. Each
 * text first goes through the layout correction, then through ParseMarkCode, and the resulting
 * TMarkParams is written out field by field. The JSON is built by hand so that the field order is
 * fixed and MRC stays an exact decimal. addMarkCommands puts the handler into the command table,
 * and the handler returns the exit code.
 */
#include "cli/cli.h"

#include "util/commonhelper.h"
#include "util/markcode.h"

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// A JSON string literal. Control characters and unpaired surrogates are written as \uXXXX, so every line stays
// one line of valid UTF-8.
QString jsonString(QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate is judged by its direct neighbour. In high, high, low the first unit has no
        // partner and is escaped, while the other two form a pair and are copied as they stand.
        const bool pairedHigh = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const bool pairedLow = c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate();
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.isSurrogate() && !pairedHigh && !pairedLow)) {
            const char16_t u = c.unicode();
            out += u"\\u"_s;
            out += QChar(hex[(u >> 12) & 0xF]);
            out += QChar(hex[(u >> 8) & 0xF]);
            out += QChar(hex[(u >> 4) & 0xF]);
            out += QChar(hex[u & 0xF]);
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

// One JSON object with the fields of TMarkParams in their order; MRC as an exact decimal number.
QString markParamsJson(const TMarkParams& p)
{
    QString json;
    // The value is appended as it is, so callers must pass finished JSON: text goes through
    // jsonString first, numbers and booleans do not. The first call finds json empty and opens the
    // object, later calls put a comma.
    const auto field = [&json](QStringView name, const QString& value) {
        json += json.isEmpty() ? u'{' : u',';
        json += jsonString(name);
        json += u':';
        json += value;
    };
    field(u"MarkCode", jsonString(p.MarkCode));
    field(u"MarkType", QString::number(p.MarkType));
    field(u"MarkSubType", QString::number(p.MarkSubType));
    field(u"GTIN", jsonString(p.GTIN));
    field(u"SerialNumber", jsonString(p.SerialNumber));
    field(u"PricePerUnit", jsonString(p.PricePerUnit));
    field(u"ControlCode", jsonString(p.ControlCode));
    field(u"AI01", jsonString(p.AI01));
    field(u"AI17", jsonString(p.AI17));
    field(u"AI21", jsonString(p.AI21));
    field(u"AI91", jsonString(p.AI91));
    field(u"AI92", jsonString(p.AI92));
    field(u"AI93", jsonString(p.AI93));
    field(u"AI240", jsonString(p.AI240));
    field(u"AI7003", jsonString(p.AI7003));
    field(u"AI8005", jsonString(p.AI8005));
    field(u"MRC", p.MRC.toShortString());  // "150", "0.03": decimal text of the fixed-point value
    field(u"IdentCode", jsonString(p.IdentCode));
    field(u"AISeparatorIsPresent", p.AISeparatorIsPresent ? u"true"_s : u"false"_s);
    json += u'}';
    return json;
}

int runMark(Invocation& inv)
{
    inv.parser().addPositionalArgument(
        u"text"_s, u"Отсканированный текст; тексты после -- берутся как есть, даже если начинаются с \"-\"."_s,
        u"ТЕКСТ..."_s);
    // A value returned by parse is an exit code and ends the command here; without one the
    // arguments are ready to be read.
    if (const auto exitCode =
            inv.parse(u"Разбор кодов маркировки: раскладка клавиатуры исправляется, код классифицируется; для каждого "
                      u"текста выводится одна строка JSON с полями результата."_s))
        return *exitCode;
    const QStringList texts = inv.arguments();
    if (texts.isEmpty())
        return inv.usageError(u"Не задан текст кода."_s);
    // Results are written in the order of the arguments, so a caller can match lines to texts by
    // position. The stream is flushed once, after the last line.
    for (const QString& text : texts)
        inv.out() << markParamsJson(ParseMarkCode(TCommonHelper::CorrectMarkLayout(text))) << u'\n';
    inv.out().flush();
    return ExitOk;
}

}  // namespace

void addMarkCommands(QList<Command>& commands)
{
    commands.append({{u"mark"_s}, u"разобрать код маркировки (JSON по строке на текст)"_s, &runMark});
}

}  // namespace cli
