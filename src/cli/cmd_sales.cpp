// vestrola-cli sales list: the checks of a register read into the database for a period of days, each with its
// sale lines, as the sales journal window shows them.

#include "cli/cli.h"
#include "cli/productjson.h"

#include "db/store/tdbhelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Null is tested first, so an empty column becomes JSON null and not 0 or an empty string. The
// typed tests must stay ahead of fromVariant, which would otherwise choose the form of sums and
// dates itself.
QJsonValue jsonValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    // Sums leave as plain JSON numbers, so 12.50 is written as 12.5; the text output restores two
    // decimals through money().
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    // The pattern stops at whole seconds and carries no zone. The text output relies on the T as
    // separator and replaces it with a blank.
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate().toString(Qt::ISODate);
    return QJsonValue::fromVariant(v);
}

// One row with every column.
QJsonObject rowObject(const TSalesJournalRow& row)
{
    QJsonObject o;
    for (qsizetype i = 0; i < row.columns.size(); ++i) {
        const QString& name = row.columns[i];
        // The flag must become a real boolean: runList reads it with toBool(), which gives false
        // for a JSON number, so the cancelled mark would vanish. A null flag counts as 0 and comes
        // out as false, not null.
        if (name == u"CH_ANNULLED")
            o.insert(name, row.values[i].toInt() != 0);  // stored as 0/1
        else
            o.insert(name, jsonValue(row.values[i]));
    }
    return o;
}

// An option that was not given means today. On a bad date the result is empty and exitCode holds
// the code to return; on success exitCode is left untouched.
std::optional<QDate> dateOption(Invocation& inv, const QCommandLineOption& opt, int& exitCode)
{
    if (!inv.parser().isSet(opt))
        return QDate::currentDate();
    const QString text = inv.parser().value(opt);
    const QDate d = QDate::fromString(text, Qt::ISODate);
    // The length test refuses text that continues after the date: the first ten characters of
    // 2024-05-01T10:00 could pass as a date on their own.
    if (!d.isValid() || text.size() != 10) {
        exitCode = inv.usageError(u"Неверная дата: "_s + text + u" (ожидается ГГГГ-ММ-ДД)"_s);
        return std::nullopt;
    }
    return d;
}

QString money(const QJsonValue& v)
{
    // Fixed notation with two decimals, so 12.5 prints as 12.50; a JSON null reads as 0 and prints
    // as 0.00.
    return QString::number(v.toDouble(), 'f', 2);
}

// Checks all arguments before the database is opened, so a typing error costs no connection. The
// journal is then turned into one JSON array, and both output forms are produced from it.
int runList(Invocation& inv)
{
    const QCommandLineOption from(QStringList{u"from"_s}, u"Начало периода, ГГГГ-ММ-ДД (по умолчанию сегодня)."_s,
                                  u"date"_s);
    const QCommandLineOption to(QStringList{u"to"_s}, u"Конец периода, ГГГГ-ММ-ДД (по умолчанию сегодня)."_s,
                                u"date"_s);
    const QCommandLineOption code(QStringList{u"code"_s}, u"Только чеки с товаром этого кода."_s, u"code"_s);
    const QCommandLineOption name(QStringList{u"name"_s},
                                  u"Только чеки с товаром, в наименовании которого есть "
                                  u"этот текст."_s,
                                  u"text"_s);
    // Options and the positional argument have to be declared before pre.parse(), which works on
    // what the parser knows by then.
    inv.parser().addOptions({from, to, code, name});
    inv.parser().addPositionalArgument(u"kkt"_s, u"Номер ККТ в справочнике касс."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Чеки журнала продаж ККТ за период (целые дни), с позициями чеков; аннулированные чеки отмечены."_s,
                   1, u"Нужен номер ККТ."_s))
        return pre.exitCode();
    const auto kktArgument = pre.positiveId(0, u"Неверный номер ККТ: "_s);
    if (!kktArgument)
        return pre.exitCode();
    const int kktId = *kktArgument;
    // The query has room for one search kind and one text, so the two filters cannot be combined.
    if (inv.parser().isSet(code) && inv.parser().isSet(name))
        return inv.usageError(u"Укажите только одно из --code и --name."_s);
    int exitCode = ExitOk;
    const auto begin = dateOption(inv, from, exitCode);
    if (!begin)
        return exitCode;
    const auto end = dateOption(inv, to, exitCode);
    if (!end)
        return exitCode;

    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    // Two layers to test: the Result tells whether the read worked, the optional inside it whether
    // such a register exists. Each gets its own message.
    const Result<std::optional<TQuarKKT>> kkt = db->GetKkt(kktId);
    if (!kkt)
        return inv.fail(forTerminal(operationFailed(kkt.error())));
    if (!*kkt)
        return inv.fail(u"ККТ %1 не найдена в справочнике касс"_s.arg(kktId));

    TSalesJournalQuery query;
    query.kktId = kktId;
    query.begin = *begin;
    query.end = *end;
    if (inv.parser().isSet(code)) {
        query.search = TSalesSearch::ByCode;
        query.text = inv.parser().value(code);
    } else if (inv.parser().isSet(name)) {
        query.search = TSalesSearch::ByName;
        query.text = inv.parser().value(name);
    }
    QList<TSalesJournalCheck> journal;
    if (Result<> read = db->GetSalesJournal(query, journal); !read)
        return inv.fail(forTerminal(operationFailed(read.error())));
    QJsonArray checks;
    // Lines are nested under their check as SALES; a check without lines still gets an empty
    // array.
    for (const TSalesJournalCheck& c : std::as_const(journal)) {
        QJsonObject check = rowObject(c.check);
        QJsonArray sales;
        for (const TSalesJournalRow& line : c.sales)
            sales.append(rowObject(line));
        check.insert(u"SALES"_s, sales);
        checks.append(check);
    }

    if (inv.json()) {
        inv.out() << QString::fromUtf8(QJsonDocument(checks).toJson(QJsonDocument::Indented));
        inv.out().flush();
        return ExitOk;
    }
    // Columns are looked up by name, and a missing or null one falls back to 0 or empty text
    // instead of stopping the listing.
    for (const QJsonValue& value : std::as_const(checks)) {
        const QJsonObject c = value.toObject();
        inv.out() << u"Смена "_s << c.value(u"SH_SHIFT_NUM"_s).toInt() << u", чек "_s
                  << c.value(u"CH_CHECK_NUM"_s).toInt() << u", ФД "_s << c.value(u"CH_FD_NUM"_s).toInt() << u", "_s
                  << c.value(u"CH_DATE_TIME"_s).toString().replace(u'T', u' ') << u", тип "_s
                  << c.value(u"CH_CHECK_TYPE"_s).toInt() << u", сумма "_s << money(c.value(u"CH_TOTAL_SUM"_s))
                  << (c.value(u"CH_ANNULLED"_s).toBool() ? u"  [аннулирован]"_s : QString()) << u'\n';
        for (const QJsonValue& line : c.value(u"SALES"_s).toArray()) {
            const QJsonObject s = line.toObject();
            // Quantity uses up to ten significant digits without trailing zeros: 2 prints as 2 and
            // 1.5 as 1.5, while price and sum keep two decimals.
            inv.out() << u"    "_s << s.value(u"SL_PROD_CODE"_s).toInt() << u'\t'
                      << s.value(u"SL_PROD_NAME"_s).toString() << u'\t' << money(s.value(u"SL_PRICE"_s)) << u" x "_s
                      << QString::number(s.value(u"SL_QTY"_s).toDouble(), 'g', 10) << u" = "_s
                      << money(s.value(u"SL_SUM"_s)) << u'\n';
        }
    }
    inv.out() << u"Чеков: "_s << checks.size() << Qt::endl;
    return ExitOk;
}

}  // namespace

void addSalesCommands(QList<Command>& commands)
{
    commands.append({{u"sales"_s, u"list"_s}, u"чеки журнала продаж ККТ за период"_s, runList});
}

}  // namespace cli
