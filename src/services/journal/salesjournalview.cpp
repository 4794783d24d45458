/*
 * Turns raw journal rows into what the grids show. The two column tables name the row fields; such
 * a name goes with a row to journalCheckText() or journalSaleText(), which format the fields they
 * know and fall through to plain() for the rest. CH_DATE and CH_TIME are names of columns alone:
 * both texts are cut from the one row value CH_DATE_TIME. The search functions keep no state, so
 * the caller holds the find field, the text and the history and passes them in.
 */
#include "services/journal/salesjournalview.h"

#include "model/fiscaltables.h"
#include "reports/engine/reportformat.h"
#include "util/currency.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

// The defaults give a visible, left-aligned column without a hint of its own. checkBox cannot be
// set here and stays false; a column that needs it is changed after the list is built.
JournalColumn col(const char16_t* field, const char16_t* title, bool shown = true, Qt::Alignment align = Qt::AlignLeft,
                  const char16_t* hint = u"")
{
    JournalColumn c;
    c.field = QString::fromUtf16(field);
    c.title = QString::fromUtf16(title);
    c.hint = QString::fromUtf16(hint);
    c.shownByDefault = shown;
    c.alignment = align;
    return c;
}

// Currency is a type of its own inside the variant, so it is recognised by its metatype and
// unwrapped here; other values are left to reports::valueNumber().
double number(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    return reports::valueNumber(v);
}

// An invalid variant gives an empty cell instead of a zero amount. Validity is the whole test: a
// variant that is valid but null still goes on to number().
QString money(const QVariant& v)
{
    return v.isValid() ? reports::formatFloat(u",0.00"_s, number(v)) : QString();
}

// Unlike money(), this leaves the cell empty for a null value too. Currency is turned into a
// double first, so that valueText() gets an ordinary number.
QString plain(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<Currency>())
        return reports::valueText(v.value<Currency>().toDouble());
    return reports::valueText(v);
}

// Guards the three CH_CORR_ cells in journalCheckText(): for check types other than 4 and 5 they
// stay blank, whatever the row holds.
bool isCorrection(const TSalesJournalRow& check)
{
    const int type = check.value(u"CH_CHECK_TYPE").toInt();
    return type == 4 || type == 5;
}

}  // namespace

const QList<JournalColumn>& journalCheckColumns()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The lambda lets the list be changed before it becomes const.
    static const QList<JournalColumn> columns = [] {
        const auto R = Qt::AlignRight, C = Qt::AlignHCenter;
        QList<JournalColumn> c = {
            col(u"SH_SHIFT_NUM", u"Смена №", true, R),
            col(u"CH_CHECK_NUM", u"Чек №", true, R),
            col(u"CH_DATE", u"Дата", true, C),
            col(u"CH_TIME", u"Время", true, C),
            col(u"CH_CHECK_TYPE", u"Тип чека"),
            col(u"CH_TAX_SYSTEM", u"СНО"),
            col(u"CH_TOTAL_SUM", u"Сумма чека", true, R),
            col(u"SH_FN_NUM", u"ФН №", false),
            col(u"CH_FD_NUM", u"ФД №", false),
            col(u"CH_FISCAL_SIGN", u"Подпись", false),
            col(u"CH_ADD_PROPS", u"Доп. реквизит чека", false),
            col(u"CH_SEND_CHECK_TO", u"Телефон покупателя", false),
            col(u"CH_BUYER_NAME", u"Покупатель", false),
            col(u"CH_BUYER_INN", u"ИНН покупателя", false),
            col(u"CH_CORR_TYPE", u"Тип коррекции", false),
            col(u"CH_CORR_CAUSE_DOC_DATE", u"Дата совершения корр. расчета", false),
            col(u"CH_CORR_CAUSE_DOC_NUM", u"Номер предписания", false),
            col(u"CH_CASH_SUM", u"Наличными", false, R),
            col(u"CH_ECASH_SUM", u"Безналичными", false, R),
            col(u"CH_PREPAY_SUM", u"Предоплатой", false, R),
            col(u"CH_CREDIT_SUM", u"Постоплатой", false, R),
            col(u"CH_CONSID_SUM", u"Встр. предоставлением", false, R),
            col(u"CH_ANNULLED", u"Аннулирован", false, C),
        };
        // Relies on CH_ANNULLED being the last entry above. A column added after it would get the
        // check box instead, so new columns belong before it.
        c.last().checkBox = true;
        return c;
    }();
    return columns;
}

const QList<JournalColumn>& journalSaleColumns()
{
    static const QList<JournalColumn> columns = [] {
        const auto R = Qt::AlignRight;
        return QList<JournalColumn>{
            col(u"SL_PROD_CODE", u"Код"),
            col(u"SL_PROD_NAME", u"Наименование товара"),
            col(u"SL_PROD_TYPE_CODE", u"Признак", true, Qt::AlignLeft, u"Признак предмета расчета"),
            col(u"SL_MEASURE_UNIT", u"Мера", true, Qt::AlignLeft, u"Мера количества предмета расчета"),
            col(u"SL_PRICE", u"Цена", true, R),
            col(u"SL_QTY", u"Кол-во", true, R),
            col(u"SL_SECTION", u"Отдел", false),
            col(u"SL_TAX_CODE", u"Налоговая ставка", false),
            col(u"SL_TAX_SUM", u"Сумма налога", false, R),
            col(u"SL_SUM", u"Сумма", true, R),
            col(u"SL_PAYMENT_FORM_CODE", u"Способ расчета", false),
            col(u"SL_EXCISE_AMOUNT", u"Сумма акциза", false, R),
            col(u"SL_CUSTOM_DECL", u"Декларация", false, Qt::AlignLeft, u"Регистрационный номер таможенной декларации"),
            col(u"SL_COUNTRY_OF_ORIGIN", u"Код страны", false, Qt::AlignLeft, u"Код страны происхождения товара"),
            col(u"SL_UIN_DMDK", u"УИН ДМДК", false, Qt::AlignLeft, u"УИН ювелирного изделия из ДМДК"),
            col(u"SL_IA_VALUE", u"Реквизит", false, Qt::AlignLeft, u"Значение отраслевого реквизита (Тег 1265)"),
            col(u"SL_MCINFO_GOODS_ID", u"ИД товара в КМ", false, Qt::AlignLeft,
                u"Идентификатор маркированного товара,\r\nсодержащийся в коде марки (Тег 2101)"),
            col(u"SL_MCINFO_PART_NUM", u"Числитель ", false, Qt::AlignLeft, u"Числитель дроби маркированного товара"),
            col(u"SL_MCINFO_PART_DENOM", u"Знаменатель", false, Qt::AlignLeft,
                u"Знаменатель дроби маркированного товара"),
        };
    }();
    return columns;
}

// A value that is absent or not a number converts to 0 and so counts as not annulled.
bool journalCheckAnnulled(const TSalesJournalRow& check)
{
    return check.value(u"CH_ANNULLED").toInt() != 0;
}

QString journalCheckText(const TSalesJournalRow& check, const QString& field)
{
    // One timestamp serves both the date and the time column; when it is not valid, both cells are
    // empty.
    const QDateTime when = check.value(u"CH_DATE_TIME").toDateTime();
    if (field == u"CH_DATE")
        return when.isValid() ? when.toString(u"dd.MM.yyyy"_s) : QString();
    if (field == u"CH_TIME")
        return when.isValid() ? when.toString(u"HH:mm"_s) : QString();
    if (field == u"CH_CHECK_TYPE")
        return TFFDCheckTypeCollection::GetTypeName(check.value(u"CH_CHECK_TYPE").toInt());
    if (field == u"CH_TAX_SYSTEM")
        return TFFDSnoTypeCollection::GetSNOShortName(check.value(u"CH_TAX_SYSTEM").toInt());
    if (field == u"CH_TOTAL_SUM" || field == u"CH_CASH_SUM" || field == u"CH_ECASH_SUM" || field == u"CH_PREPAY_SUM" ||
        field == u"CH_CREDIT_SUM" || field == u"CH_CONSID_SUM")
        return money(check.value(field));
    // The column is drawn as a check box, so it has no text; journalCheckAnnulled() gives the
    // state.
    if (field == u"CH_ANNULLED")
        return {};
    if (field == u"CH_CORR_TYPE") {
        // Without this test an ordinary check whose value is 0 or absent would read as a
        // correction of the first kind, because toInt() gives 0 for both.
        if (!isCorrection(check))
            return {};
        const QVariant v = check.value(field);
        const int t = v.toInt();
        // Values other than 0 and 1 are shown as stored: 2 appears as the number itself.
        return t == 0 ? u"Самостоятельная операция"_s : t == 1 ? u"Операция по предписанию"_s : plain(v);
    }
    if (field == u"CH_CORR_CAUSE_DOC_DATE") {
        if (!isCorrection(check))
            return {};
        const QVariant v = check.value(field);
        const QDateTime d = v.toDateTime();
        // 30.12.1899 is day zero of OLE dates, so a date stored as 0 counts as not set. The
        // comparison is strict: that day gives an empty cell, and 31.12.1899 is the first one
        // shown.
        return d.isValid() && d.date() > QDate(1899, 12, 30) ? d.toString(u"dd.MM.yyyy"_s) : QString();
    }
    if (field == u"CH_CORR_CAUSE_DOC_NUM")
        return isCorrection(check) ? plain(check.value(field)) : QString();
    return plain(check.value(field));
}

QString journalSaleText(const TSalesJournalRow& sale, const QString& field)
{
    // Converted up front for the branches that look up a name by code. For a text field the result
    // is usually 0 and goes unused, as plain() reads the row again.
    const int code = sale.value(field).toInt();
    // The code stays visible before its name: 1 gives "(1) " followed by the subject name.
    if (field == u"SL_PROD_TYPE_CODE")
        return u"(%1) "_s.arg(code) + TFFDSubjectTypeCollection::GetSubjectName(code);
    if (field == u"SL_MEASURE_UNIT")
        return TFFDQtyMeasureCollection::GetItemName(code);
    if (field == u"SL_PRICE" || field == u"SL_SUM" || field == u"SL_EXCISE_AMOUNT")
        return money(sale.value(field));
    // The pattern has optional decimals, up to three, so a whole quantity such as 2 needs no zeros
    // after it.
    if (field == u"SL_QTY")
        return reports::formatFloat(u"0.###"_s, number(sale.value(field)));
    if (field == u"SL_TAX_CODE")
        return TFFDTaxTypeCollection::GetTaxName(code);
    if (field == u"SL_TAX_SUM") {
        // The sum depends on a second field of the row: with tax code 5 or 6 the cell shows zero
        // even if SL_TAX_SUM holds an amount. For other codes the stored sum is formatted, without
        // the thousands separator that money() asks for.
        const int tax = sale.value(u"SL_TAX_CODE").toInt();
        return reports::formatFloat(u"0.00"_s, tax == 5 || tax == 6 ? 0.0 : number(sale.value(field)));
    }
    if (field == u"SL_PAYMENT_FORM_CODE")
        return TFFDPaymentFormTypeCollection::Get_ShortName(code);
    return plain(sale.value(field));
}

TSalesJournalQuery journalQuery(int kktId, const QDate& begin, const QDate& end, bool narrowed, int findField,
                                const QString& findText)
{
    TSalesJournalQuery q;
    q.kktId = kktId;
    q.begin = begin;
    q.end = end;
    // When the list is not narrowed, findField and findText are ignored and the query keeps its
    // default search and text. A findField other than FindByName means a search by code.
    if (narrowed) {
        q.search = findField == FindByName ? TSalesSearch::ByName : TSalesSearch::ByCode;
        q.text = findText;
    }
    return q;
}

QString journalSearchStatus(bool narrowed, int findField, const QString& findText)
{
    if (!narrowed)
        return {};
    // Picks the wording by the same test as journalQuery(), so the panel and the query agree on
    // the kind of search. Code 123 gives: Поиск по коду товара: "123".
    return (findField == FindByName ? u"Поиск по наименованию товара:"_s : u"Поиск по коду товара:"_s) + u" \""_s +
           findText + u'"';
}

void addJournalSearchHistory(QStringList& history, const QString& text)
{
    // The comparison is case-sensitive, so two spellings that differ in case are two entries. The
    // list is not shortened here.
    if (!text.isEmpty() && !history.contains(text))
        history.prepend(text);
}

}  // namespace services
