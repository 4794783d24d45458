/*
 * Describes the product card as a table of rows and carries out the edits made in it. The row
 * functions give titles, list entries and shown texts, while ProductCardEdit holds the product as
 * opened beside a working copy. An edit changes the working copy and then runs the common row
 * check, which receives the states before and after and the opened product; the outcome tells the
 * window how the edit ends. A product is loaded or newly made before editing, and result() gives
 * the one to store.
 */
#include "services/products/productcard.h"

#include "db/store/tdbhelper.h"
#include "model/fiscaltables.h"
#include "services/settings/localsettings.h"
#include "util/commonhelper.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

using C = ProductColumn;

QList<CardListEntry> flagEntries(const QString& no, const QString& yes)
{
    // The entry for false stands first, so its index is 0 and that of true is 1.
    return {{no, false}, {yes, true}};
}

bool below04(const QString& baseVer)
{
    // Compares the numbers VerToInt gives, as groupParameters does for the same version border.
    return TCommonHelper::VerToInt(baseVer) < TCommonHelper::VerToInt(u"0.4");
}

// Group separators of money as typed or shown: blanks of every kind.
QString withoutGrouping(QString text)
{
    text.remove(u' ');
    // The no-break space and the narrow no-break space. groupedMoney can put the first into a
    // shown amount, so a text taken from the card can be read back.
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    return text;
}

QString groupedMoney(const Currency& value, const QLocale& locale)
{
    QString text = value.toLocaleString(locale, 2);
    const qsizetype point = text.indexOf(locale.decimalPoint());
    // Without a decimal point the groups are counted from the end of the text.
    const qsizetype end = point < 0 ? text.size() : point;
    // Skips a minus sign, so "-123,00" does not get a separator right after it.
    const qsizetype begin = text.startsWith(u'-') ? 1 : 0;
    QString group = locale.groupSeparator();
    // A dot or comma as separator would not be removed by withoutGrouping when the shown amount is
    // edited, so a no-break space takes its place.
    if (group == u"."_s || group == u","_s || group.isEmpty())
        group = QString(QChar(0x00A0));
    // Going from right to left keeps the remaining positions valid: "1234567,50" gets separators
    // at 4 and then at 1, giving "1 234 567,50".
    for (qsizetype i = end - 3; i > begin; i -= 3)
        text.insert(i, group);
    return text;
}

}  // namespace

// Builds the rows in card order, the same columns in the same order for any version; the version
// changes only the title and entries of Undivided. Whether a row is visible is decided apart by
// cardRowShown. Row positions are also what the settings store as the selected index, so moving a
// row changes the meaning of stored values.
QList<CardRow> cardRows(const QString& baseVer)
{
    QList<CardListEntry> subjects;
    for (const TFFDSubjectType& t : TFFDSubjectTypeCollection::shared())
        subjects.append({u"("_s + QString::number(t.Code()) + u") "_s + t.Name(), t.Code()});
    QList<CardListEntry> systems;
    // The card uses the short names of the tax systems; the set-parameter window uses the full
    // ones.
    for (const TFFDSnoType& s : TFFDSnoTypeCollection::shared())
        systems.append({s.ShortName(), s.Code()});
    QList<CardListEntry> taxes;
    for (const TFFDTaxType& t : TFFDTaxTypeCollection::shared())
        taxes.append({t.Name(), t.Code()});
    QList<CardListEntry> measures;
    for (const TFFDQtyMeasure& m : TFFDQtyMeasureCollection::shared())
        measures.append({m.Name(), m.Code()});
    const bool old = below04(baseVer);
    const QList<CardListEntry> noYes = flagEntries(u"Нет"_s, u"Да"_s);

    QList<CardRow> rows;
    rows.append({C::Code, u"Код товара"_s, {}, CardRowKind::Integer, {}, 0, false, u"Сгенерировать новый код"_s});
    rows.append({C::Barcode, u"Штрих-код"_s, {}, CardRowKind::Text, {}, 0, false, u"Сгенерировать новый штрих-код"_s});
    rows.append({C::Name, u"Наименование"_s, {}, CardRowKind::Text, {}, 0, false, {}});
    rows.append({C::Price, u"Цена товара"_s, {}, CardRowKind::Money, {}, 0, false, {}});
    rows.append({C::Section, u"Отдел"_s, {}, CardRowKind::Integer, {}, 0, false, {}});
    rows.append({C::TypeCode, u"Признак предмета расчета"_s, {}, CardRowKind::List, subjects, 15, true, {}});
    // Before 0.4 this is a plain yes/no field, later a choice between goods by weight and by
    // piece; false and true are stored either way.
    rows.append({C::Undivided,
                 old ? u"Штучный"_s : u"Тип товара"_s,
                 {},
                 CardRowKind::List,
                 old ? noYes : flagEntries(u"Весовой (дробный)"_s, u"Штучный"_s),
                 0,
                 false,
                 {}});
    rows.append({C::TaxSystem, u"Система налогообложения"_s, {}, CardRowKind::List, systems, 0, false, {}});
    rows.append({C::TaxCode, u"Налоговая ставка"_s, {}, CardRowKind::List, taxes, 12, false, {}});
    rows.append({C::Agent,
                 u"Номер агента"_s,
                 u"Номер платежного агента из списка запрограммированных в ККТ"_s,
                 CardRowKind::Integer,
                 {},
                 0,
                 false,
                 {}});
    rows.append({C::Marking, u"Маркированный"_s, {}, CardRowKind::List, noYes, 0, false, {}});
    rows.append({C::ExcizeValue,
                 u"Сумма акциза"_s,
                 u"Сумма акциза, включенная в стоимость предмета расчета"_s,
                 CardRowKind::Money,
                 {},
                 0,
                 false,
                 {}});
    rows.append({C::CustomsDeclaration,
                 u"Рег. номер таможенной декларации"_s,
                 u"Регистрационный номер таможенной декларации (до 32 символов)"_s,
                 CardRowKind::Text,
                 {},
                 0,
                 false,
                 {}});
    rows.append({C::CountryOfOrigin, u"Код страны происхождения"_s, {}, CardRowKind::Text, {}, 0, false, {}});
    rows.append({C::UnitOfMeasure, u"Мера количества"_s, {}, CardRowKind::List, measures, 15, true, {}});
    rows.append({C::PartsCount,
                 u"Количество частей"_s,
                 u"Количество частей в маркированном товаре"_s,
                 CardRowKind::Integer,
                 {},
                 0,
                 false,
                 {}});
    rows.append({C::PartPrice,
                 u"Цена одной части"_s,
                 u"Цена за одну часть маркированного товара"_s,
                 CardRowKind::Money,
                 {},
                 0,
                 false,
                 {}});
    rows.append({C::Alc,
                 u"Алкоголь ФСМ"_s,
                 u"Признак алкогольной продукции, маркированной\r\nфедеральными специальными марками (ФСМ)"_s,
                 CardRowKind::List,
                 noYes,
                 0,
                 false,
                 {}});
    rows.append({C::Dmdk,
                 u"Изделие из ДМДК"_s,
                 u"Является маркированной ювелирной продукцией, информация\r\nо розничной продаже которой "
                 u"подлежит передаче в ГИИС ДМДК"_s,
                 CardRowKind::List,
                 noYes,
                 0,
                 false,
                 {}});
    rows.append({C::Blocked,
                 u"Заблокирован"_s,
                 u"Признак блокировки товара для продажи"_s,
                 CardRowKind::List,
                 noYes,
                 0,
                 false,
                 {}});
    return rows;
}

bool cardRowShown(ProductColumn column, const QString& baseVer)
{
    const QString name = productColumnName(column);
    // Both tests must pass, for every row; the set-parameter window is less strict and asks some
    // columns only for FieldUsed.
    return FieldUsed(name) && FieldEnabled(name, baseVer);
}

int cardRowIndex(ProductColumn column)
{
    // Built once with an empty version, which is enough because only the column order is read, and
    // that does not depend on the version.
    static const QList<CardRow> rows = cardRows(QString());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].column == column)
            return int(i);
    }
    return -1;
}

int cardEntryIndex(const CardRow& row, const TProduct& product)
{
    const QVariant value = productValue(product, row.column);
    for (qsizetype i = 0; i < row.entries.size(); ++i) {
        const QVariant& v = row.entries[i].value;
        // The type of the entry decides the comparison: flags as booleans, codes as integers. The
        // first match wins.
        if (v.typeId() == QMetaType::Bool ? v.toBool() == value.toBool() : v.toInt() == value.toInt())
            return int(i);
    }
    return -1;
}

QString cardValueText(const CardRow& row, const TProduct& product, const QLocale& locale)
{
    const QVariant value = productValue(product, row.column);
    switch (row.kind) {
        case CardRowKind::Money:
            return groupedMoney(value.value<Currency>(), locale);
        case CardRowKind::List: {
            const int i = cardEntryIndex(row, product);
            // A stored code without an entry is shown as its raw value, so it stays visible
            // instead of turning blank.
            return i < 0 ? value.toString() : row.entries[i].text;
        }
        case CardRowKind::Integer:
            return QString::number(value.toLongLong());
        // Text leaves the switch and is returned unchanged below.
        case CardRowKind::Text:
            break;
    }
    return value.toString();
}

int cardSelectedIndex(const LocalSettings& settings)
{
    const int index = settings.readInteger(LocalSettings::ProdPropForm, u"SelectedIndex"_s, cardRowIndex(C::Name));
    // The card has 20 rows, so 0..19 is accepted; a stored 20 or -1 falls back to the row of the
    // name, index 2.
    return index >= 0 && index < int(cardRows(QString()).size()) ? index : cardRowIndex(C::Name);
}

void setCardSelectedIndex(LocalSettings& settings, int index)
{
    // Stored as given; the range is checked when it is read.
    settings.writeInteger(LocalSettings::ProdPropForm, u"SelectedIndex"_s, index);
}

// Both copies start equal: m_product stays as the reference for checks and identity, m_row takes
// the edits. The marked flag gets a field of its own, which result() puts back into the product.
ProductCardEdit::ProductCardEdit(const TProduct& product, Context context, ProductLookup lookup,
                                 std::function<Result<int>(int)> uniqueCode)
    : m_product(product),
      m_row(product),
      m_context(std::move(context)),
      m_lookup(std::move(lookup)),
      m_uniqueCode(std::move(uniqueCode)),
      m_marked(product.Marked)
{}

void ProductCardEdit::setMarked(bool marked)
{
    m_marked = marked;
    m_changed = true;
}

// The common end of the edits to row values. m_row must already hold the new value when this runs,
// and `beforeEdit` the row as it was. The card counts as changed whatever the check answers,
// whereas an edit turned away before this call leaves m_changed alone.
CardOutcome ProductCardEdit::finish(ProductColumn current, const TProduct& beforeEdit)
{
    const CardCheck check =
        checkCardRow(current, beforeEdit, m_row, m_product, m_lookup, CardContext{m_context.uniqueBarCode});
    m_changed = true;
    return {check.ending, check.message};
}

CardOutcome ProductCardEdit::typeText(ProductColumn column, const QString& text)
{
    // Copied before anything is written, since the check compares the row before and after.
    const TProduct before = m_row;
    const bool money = productColumnInfo(column).kind == ProductColumnKind::Money;
    // Blanks are removed only from money, where they separate groups: "1 500,00" is read as
    // "1500,00", while a name keeps its blanks.
    const TypedValue typed = acceptTypedText(column, money ? withoutGrouping(text) : text, ProductForm::Card);
    if (!typed.value)
        return {CardEnding::Undo, typed.message};
    if (!setProductValue(m_row, column, *typed.value))
        return {CardEnding::Undo, u"Некорректное значение поля \""_s + productFieldName(column) + u'"'};
    return finish(column, before);
}

CardOutcome ProductCardEdit::chooseValue(ProductColumn column, const QVariant& value)
{
    const TProduct before = m_row;
    QVariant chosen = value;
    QString taxMessage;
    if (column == C::TaxCode) {
        // The tax rule sees both the chosen code and the current one and answers with the code to
        // use, which may come with a message. It runs before the conversion, so the row receives
        // the code of the answer and not the raw choice.
        const TaxChoice choice = chooseTaxCode(value.toInt(), m_row.TaxCode, m_context.baseVer, m_context.today);
        chosen = choice.code;
        taxMessage = choice.message;
    }
    const std::optional<QVariant> typed = productColumnValue(column, chosen);
    if (!typed || !setProductValue(m_row, column, *typed))
        return {CardEnding::Undo, u"Некорректное значение поля \""_s + productFieldName(column) + u'"'};
    const CardOutcome outcome = finish(column, before);
    // The row check has already run by now; a message of the tax rule takes precedence over its
    // outcome.
    if (!taxMessage.isEmpty())
        return {CardEnding::Undo, taxMessage};
    return outcome;
}

CardOutcome ProductCardEdit::commit(ProductColumn current)
{
    // The row is passed as its own earlier state: nothing new is entered, and the current field is
    // only checked once more.
    return finish(current, m_row);
}

CardOutcome ProductCardEdit::generateCode()
{
    const Result<int> code = m_uniqueCode ? m_uniqueCode(m_row.BaseID) : Result<int>(0);
    if (!code || *code <= 0)
        return {CardEnding::Undo, operationFailed(code.error())};
    // Taken only after a code was obtained, so a failed generation leaves the row untouched.
    const TProduct before = m_row;
    m_row.Code = *code;
    return finish(C::Code, before);
}

QString ProductCardEdit::generatedBarcodeText() const
{
    // Worked out from the working copy, so it follows a code that was just typed or generated.
    return generatedBarcode(m_context.bcPref, m_row.Code);
}

bool ProductCardEdit::barcodeQuestionNeeded() const
{
    // Only a barcode that is filled and differs from the generated one would be lost by replacing
    // it; otherwise there is nothing to ask.
    return !m_row.Barcode.isEmpty() && m_row.Barcode != generatedBarcodeText();
}

CardOutcome ProductCardEdit::setBarcode(const QString& barcode)
{
    const TProduct before = m_row;
    // The text goes in without acceptTypedText, so the row check in finish() is the only one it
    // meets here.
    m_row.Barcode = barcode;
    return finish(C::Barcode, before);
}

TProduct ProductCardEdit::result() const
{
    TProduct p = m_row;
    // The identity comes from the product as opened, so no edit of the row can move it to another
    // base or record.
    p.BaseID = m_product.BaseID;
    p.ID = m_product.ID;
    p.Marked = m_marked;
    return p;
}

// With an identity the stored product is fetched; without one a new product is made with a free
// code of the base. The new one is not written here: saveCardProduct does that.
Result<TProduct> loadCardProduct(TDBHelper& db, int baseId, std::optional<int> productId)
{
    if (baseId <= 0)
        return Failure(u"Не выбрана база товаров"_s);
    if (productId) {
        const Result<std::optional<TProduct>> p = db.GetProductByID(*productId);
        // Two different failures: the query itself went wrong, or it ran and found no such
        // product.
        if (!p)
            return Failure(operationFailed(p.error()));
        if (!*p)
            return Failure(operationFailed(u"Товар не найден"_s));
        // Keeps the card of one base from opening a product of another by its identity.
        if ((*p)->BaseID != baseId)
            return Failure(operationFailed(u"Товар не принадлежит базе товаров"_s));
        return **p;
    }
    const Result<int> code = db.GetUniqueProductCode(baseId);
    if (!code)
        return Failure(operationFailed(code.error()));
    return newProduct(baseId, *code);
}

Result<> saveCardProduct(TDBHelper& db, TProduct& product)
{
    // ID 0 means insert, any other ID updates the record that has it.
    const Result<> stored = product.ID == 0 ? db.InsertProduct(&product) : db.UpdateProduct(&product);
    if (!stored)
        return Failure(operationFailed(stored.error()));
    return {};
}

}  // namespace services
