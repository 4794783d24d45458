/*
 * Checks and runs one operation on many products of a base: setting one parameter or deleting. A
 * field change goes through a single refusal function that yields either a message or the value in
 * the column's type, and only that typed value reaches the database layer. The scope then picks
 * the call: a list of identities for selected rows, or the whole base with a flag for marked
 * products only. Messages of the checks are passed on as they are, while database errors are
 * wrapped by operationFailed().
 */
#include "services/products/grouphandling.h"

#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"
#include "model/fiscaltables.h"
#include "model/taxrules.h"
#include "services/products/productrules.h"
#include "util/commonhelper.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// The refusal of a change, empty when it may run (the value in the column's type then goes to `typed`).
QString fieldChangeRefusal(const GroupFieldChange& change, QVariant& typed);

}  // namespace

GroupScope groupScopeFromInt(int value)
{
    return value == 1 ? GroupScope::Marked : value == 2 ? GroupScope::Selected : GroupScope::All;
}

GroupScope preselectedGroupScope(int selectedRows, int markedProducts)
{
    // Selected rows win over marked products: 2 selected and 50 marked give Selected.
    if (selectedRows > 0)
        return GroupScope::Selected;
    return markedProducts > 0 ? GroupScope::Marked : GroupScope::All;
}

QList<ProductColumn> groupParameterColumns(QStringView baseVer)
{
    using C = ProductColumn;
    // With needsEnabled false a column is offered whenever FieldUsed accepts it, whatever the base
    // version; with true, FieldEnabled must also accept it for that version.
    struct Entry {
        C column;
        bool needsEnabled;
    };
    // The order of this table is the order of the returned list.
    static constexpr Entry entries[] = {
        {C::Barcode, false},         {C::Name, false},         {C::Price, false},       {C::Section, false},
        {C::TypeCode, false},        {C::Undivided, false},    {C::TaxSystem, false},   {C::TaxCode, false},
        {C::Agent, false},           {C::Marking, true},       {C::ExcizeValue, false}, {C::CustomsDeclaration, false},
        {C::CountryOfOrigin, false}, {C::UnitOfMeasure, true}, {C::PartsCount, true},   {C::PartPrice, true},
        {C::Blocked, true},          {C::Alc, true},           {C::Dmdk, true},
    };
    QList<ProductColumn> columns;
    for (const Entry& e : entries) {
        const QString name = productColumnName(e.column);
        if (FieldUsed(name) && (!e.needsEnabled || FieldEnabled(name, baseVer)))
            columns.append(e.column);
    }
    return columns;
}

Result<QVariant> checkGroupFieldChange(const GroupFieldChange& change)
{
    QVariant typed;
    // An empty text means no refusal, and only then has `typed` been filled.
    if (const QString refusal = fieldChangeRefusal(change, typed); !refusal.isEmpty())
        return Failure(refusal);
    return typed;
}

namespace {

// Goes from the general to the particular: a field is chosen, the window offers it, the value
// keeps its limits. Cases that return {} themselves store the trimmed text in `typed`; those that
// break share the conversion result at the end. A new case must do one or the other, or the change
// would run with an empty value.
QString fieldChangeRefusal(const GroupFieldChange& change, QVariant& typed)
{
    if (change.field.isEmpty())
        return u"Не выбран параметр"_s;
    const std::optional<ProductColumn> column = productColumnFromName(change.field);
    if (!column || !groupParameterColumns(change.baseVer).contains(*column)) {
        // A field of the base's version that the window does not offer (the code, the mark) is not absent.
        if (column && FieldUsed(change.field) && FieldEnabled(change.field, change.baseVer))
            return u"Параметр "_s + change.field + u" нельзя установить групповой обработкой"_s;
        return u"Параметр "_s + change.field + u" не используется в версии базы товаров \""_s + change.baseVer +
               u"\""_s;
    }

    // The editors' own limits, with the texts of the product table and card.
    const std::optional<QVariant> value = productColumnValue(*column, change.value);
    // `value` is empty when the input could not be converted. That is not refused at once, so that
    // each numeric case can answer with the message of its own column; such a case must test
    // `value` before reading it.
    switch (*column) {
        case ProductColumn::Barcode: {
            const QString barcode = change.value.toString().trimmed();
            // An empty barcode is allowed and clears the field; digits and length are judged after
            // trimming.
            if (!barcode.isEmpty() && !TCommonHelper::StrIsOnlyDigits(barcode))
                return u"Штрих-код должен быть числовым"_s;
            if (barcode.size() > productTextLimit(ProductColumn::Barcode))
                return u"Штрих-код должен быть размером не более 18 символов"_s;
            // One barcode written to several products could not stay unique, so with the setting
            // on only clearing passes.
            if (!barcode.isEmpty() && change.uniqueBarCode)
                return operationFailed(u"В настройке программы включена\r\nуникальность штрих-кода"_s);
            typed = barcode;
            return {};
        }
        case ProductColumn::Name: {
            const QString name = change.value.toString().trimmed();
            if (name.size() > productTextLimit(ProductColumn::Name))
                return u"Наименование должно быть размером не более 250 символов"_s;
            typed = name;
            return {};
        }
        case ProductColumn::Price:
            // A price equal to Currency() passes; only values below it are refused.
            if (!value || value->value<Currency>() < Currency())
                return u"Некорректное значение цены"_s;
            break;
        case ProductColumn::ExcizeValue:
            if (!value || value->value<Currency>() < Currency())
                return u"Некорректное значение суммы акциза"_s;
            break;
        case ProductColumn::PartPrice:
            if (!value || value->value<Currency>() < Currency())
                return u"Некорректное значение цены одной части"_s;
            break;
        case ProductColumn::Section:
            if (!value || value->toInt() < 1 || value->toInt() > 16)
                return u"Номер отдела должен быть в диапазоне 1..16"_s;
            break;
        case ProductColumn::Agent:
            if (!value || value->toInt() < 0 || value->toInt() > 20)
                return u"Номер агента должен быть в диапазоне 0..20"_s;
            break;
        case ProductColumn::PartsCount:
            if (!value || value->toInt() < 0 || value->toInt() > 999'999'999)
                return u"Некорректное значение количества частей"_s;
            break;
        case ProductColumn::TypeCode:
        case ProductColumn::TaxSystem:
        case ProductColumn::UnitOfMeasure:
        case ProductColumn::TaxCode: {
            // A value that does not read is refused as a code of none of the list's entries.
            const QString refusal = listCodeRefusal(*column, value ? value->toInt() : std::numeric_limits<int>::min());
            if (!refusal.isEmpty())
                return refusal;
            // The tax code has to pass two rules: it must be in the list, then be allowed for the
            // base version on the given date. Reading `value` here relies on listCodeRefusal
            // having refused the number used for an unreadable value.
            if (*column == ProductColumn::TaxCode) {
                const QString taxRefusal = taxCodeRefusal(value->toInt(), change.baseVer,
                                                          change.today.isValid() ? change.today : QDate::currentDate());
                if (!taxRefusal.isEmpty())
                    return taxRefusal;
            }
            break;
        }
        case ProductColumn::CustomsDeclaration:
            // Unlike the barcode and the name, this text is measured untrimmed, so blanks at its
            // ends count towards the 32.
            if (change.value.toString().size() > 32)
                return u"Рег. номер таможенной декларации должен быть размером не более 32 символов"_s;
            break;
        // The code stays text although it must be a number, so "036" keeps its leading zero. An
        // empty text passes and clears the field.
        case ProductColumn::CountryOfOrigin: {
            const QString country = change.value.toString().trimmed();
            if (country.size() > 3)
                return u"Код страны происхождения должен быть размером не более 3 символов"_s;
            if (!country.isEmpty() && !TCommonHelper::IsInteger(country))
                return u"Код страны происхождения должен быть цифровым"_s;
            typed = country;
            return {};
        }
        // The yes/no columns (Undivided, Marking, Blocked, Alc, Dmdk) have no limits of their own
        // and depend on the conversion alone.
        default:
            break;
    }
    // Catches unreadable input of the cases that did not test `value` themselves, such as the
    // flags and the customs declaration.
    if (!value)
        return u"Некорректное значение параметра "_s + change.field;
    typed = *value;
    return {};
}

}  // namespace

Result<int> applyGroupFieldChange(TDBHelper& db, const GroupFieldChange& change)
{
    // Checked again here even if the window has already done so, so no unchecked value is written.
    const Result<QVariant> typed = checkGroupFieldChange(change);
    if (!typed)
        return failureOf(typed);
    // The name is known to resolve, because the check above refuses a field that is no column.
    const ProductColumn column = *productColumnFromName(change.field);
    const Result<int> changed =
        change.scope == GroupScope::Selected
            ? productgroups::UpdateFieldValueForIds(db, change.baseId, column, *typed, change.ids)
            : productgroups::UpdateFieldValueOfBase(db, change.baseId, column, *typed,
                                                    change.scope == GroupScope::Marked);
    if (!changed)
        return Failure(operationFailed(changed.error()));
    return changed;
}

Result<int> applyGroupDelete(TDBHelper& db, int baseId, GroupScope scope, const QList<int>& ids)
{
    // The identities are passed on as given; groupScopeRefusal can tell beforehand whether a scope
    // has any products.
    const Result<int> deleted = scope == GroupScope::Selected
                                    ? productgroups::DeleteProductsByIds(db, baseId, ids)
                                    : productgroups::DeleteProductsOfBase(db, baseId, scope == GroupScope::Marked);
    if (!deleted)
        return Failure(operationFailed(deleted.error()));
    return deleted;
}

}  // namespace services
