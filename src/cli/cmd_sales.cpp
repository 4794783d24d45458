// vestrola-cli sales list: the checks of a register read into the database for a period of days, each with its
// sale lines, as the sales journal window shows them.

#include "cli/cli.h"
#include "cli/productjson.h"

#include "db/fbstatement.h"
#include "db/fbtransaction.h"
#include "db/tdbhelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace cli {

namespace {

const QString checksSql =
    u"SELECT * FROM CHECKS LEFT OUTER JOIN SHIFTS ON SH_ID=CH_SHIFT_ID "
    u"WHERE SH_KKT_ID=:SH_KKT_ID AND (CH_DATE_TIME >=:BEGIN_DATE_TIME AND "
    u"CH_DATE_TIME <=:END_DATE_TIME) ORDER BY CH_DATE_TIME"_s;

QString narrowedChecksSql(bool byCode)
{
    return u" SELECT * FROM (   SELECT DISTINCT(CH_ID) AS CHECK_ID FROM CHECKS   LEFT OUTER JOIN SALES ON "
           u"SL_CH_ID=CH_ID "_s +
           (byCode ? u"  WHERE SL_PROD_CODE=:SL_PROD_CODE "_s
                   : u"  WHERE UPPER(SL_PROD_NAME) CONTAINING :SL_PROD_NAME "_s) +
           u") "_s + u"LEFT OUTER JOIN CHECKS ON CH_ID=CHECK_ID "_s +
           u"LEFT OUTER JOIN SHIFTS ON SH_ID=CH_SHIFT_ID "_s +
           u"WHERE SH_KKT_ID=:SH_KKT_ID AND (CH_DATE_TIME >=:BEGIN_DATE_TIME AND CH_DATE_TIME <=:END_DATE_TIME) "_s +
           u"ORDER BY CH_DATE_TIME"_s;
}

const QString salesSql = u"SELECT * FROM SALES WHERE SL_CH_ID=:CH_ID ORDER BY SL_ID"_s;

QJsonValue jsonValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s);
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate().toString(Qt::ISODate);
    return QJsonValue::fromVariant(v);
}

// One row with every column; the helper column of the narrowed query is left out.
QJsonObject rowObject(const FbStatement& st)
{
    QJsonObject o;
    for (int i = 0; i < st.columnCount(); ++i) {
        const QString name = st.columnName(i);
        if (name == u"CHECK_ID")
            continue;
        if (name == u"CH_ANNULLED")
            o.insert(name, st.value(i).toInt() != 0);  // stored as 0/1
        else
            o.insert(name, jsonValue(st.value(i)));
    }
    return o;
}

std::optional<QDate> dateOption(Invocation& inv, const QCommandLineOption& opt, int& exitCode)
{
    if (!inv.parser().isSet(opt))
        return QDate::currentDate();
    const QString text = inv.parser().value(opt);
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid() || text.size() != 10) {
        exitCode = inv.usageError(u"Неверная дата: "_s + text + u" (ожидается ГГГГ-ММ-ДД)"_s);
        return std::nullopt;
    }
    return d;
}

QString money(const QJsonValue& v)
{
    return QString::number(v.toDouble(), 'f', 2);
}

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
    db->setErrorMessage({});
    if (!db->GetKkt(kktId)) {
        if (!db->ErrorMessage().isEmpty())
            return inv.fail(forTerminal(u"Не удается выполнить операцию\r\n\r\n"_s + db->ErrorMessage()));
        return inv.fail(u"ККТ %1 не найдена в справочнике касс"_s.arg(kktId));
    }

    const bool byCode = inv.parser().isSet(code);
    const bool byName = inv.parser().isSet(name);
    QJsonArray checks;
    const bool done = db->runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, byCode || byName ? narrowedChecksSql(byCode) : checksSql);
        st.bind(u"SH_KKT_ID", kktId);
        st.bind(u"BEGIN_DATE_TIME", TDateTime::fromDateTime(*begin, QTime(0, 0, 0, 0)));
        st.bind(u"END_DATE_TIME", TDateTime::fromDateTime(*end, QTime(23, 59, 59, 999)));
        if (byCode) {
            bool isNumber = false;
            const int value = inv.parser().value(code).trimmed().toInt(&isNumber);
            st.bind(u"SL_PROD_CODE", isNumber ? value : -1);
        } else if (byName) {
            st.bind(u"SL_PROD_NAME", inv.parser().value(name).toUpper());
        }
        st.execute();
        while (st.fetch())
            checks.append(rowObject(st));
        st.close();
        FbStatement lines(tra, salesSql);
        for (qsizetype i = 0; i < checks.size(); ++i) {
            QJsonObject check = checks[i].toObject();
            lines.bind(u"CH_ID", check.value(u"CH_ID"_s).toInt());
            lines.execute();
            QJsonArray sales;
            while (lines.fetch())
                sales.append(rowObject(lines));
            lines.close();
            check.insert(u"SALES"_s, sales);
            checks[i] = check;
        }
    });
    if (!done)
        return inv.fail(forTerminal(u"Не удается выполнить операцию\r\n\r\n"_s + db->ErrorMessage()));

    if (inv.json()) {
        inv.out() << QString::fromUtf8(QJsonDocument(checks).toJson(QJsonDocument::Indented));
        inv.out().flush();
        return ExitOk;
    }
    for (const QJsonValue& value : std::as_const(checks)) {
        const QJsonObject c = value.toObject();
        inv.out() << u"Смена "_s << c.value(u"SH_SHIFT_NUM"_s).toInt() << u", чек "_s
                  << c.value(u"CH_CHECK_NUM"_s).toInt() << u", ФД "_s << c.value(u"CH_FD_NUM"_s).toInt() << u", "_s
                  << c.value(u"CH_DATE_TIME"_s).toString().replace(u'T', u' ') << u", тип "_s
                  << c.value(u"CH_CHECK_TYPE"_s).toInt() << u", сумма "_s << money(c.value(u"CH_TOTAL_SUM"_s))
                  << (c.value(u"CH_ANNULLED"_s).toBool() ? u"  [аннулирован]"_s : QString()) << u'\n';
        for (const QJsonValue& line : c.value(u"SALES"_s).toArray()) {
            const QJsonObject s = line.toObject();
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
