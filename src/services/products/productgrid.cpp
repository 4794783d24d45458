/*
 * Supplies the product table with its columns, cell texts, filter and search logic, cell edits and
 * message texts, while the drawing and the asking are left to the caller. One static column list
 * is the base for visibility and the setup entries. Cell texts and filter highlights share the
 * same money format, because a price or code is highlighted only when the two strings are equal.
 * An edited cell is converted, passed through the shared row rules and written only over the row
 * the operator saw. Apart from lists built once, no state is kept between calls.
 */
#include "services/products/productgrid.h"

#include "db/store/tdbhelper.h"
#include "model/fiscaltables.h"
#include "services/settings/localsettings.h"
#include "util/commonhelper.h"
#include "util/markcode.h"

#include <QHash>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace services {

namespace {

ProductGridColumn col(ProductColumn field, QString title, QString hint, bool shown, GridEditor editor,
                      GridFormat format = GridFormat::Plain, bool right = false)
{
    return {field, std::move(title), std::move(hint), shown, editor, format, right};
}

bool versionAtLeast(const QString& ver, QStringView than)
{
    return TCommonHelper::VerToInt(ver) >= TCommonHelper::VerToInt(than);
}

}  // namespace

const QList<ProductGridColumn>& productGridColumns()
{
    using C = ProductColumn;
    using E = GridEditor;
    using F = GridFormat;
    // Built on the first call and shared afterwards, so references and indexes into it stay valid.
    // The position in this list is the index that productGridColumnOf() returns, for example 2 for
    // Code. The row number column has no field and therefore cannot be made with col().
    static const QList<ProductGridColumn> columns = {
        {std::nullopt, u"№"_s, u"Порядковый номер"_s, true, E::None, F::Plain, true},
        col(C::Marked, u".."_s, u"Отметка"_s, true, E::None, F::Flag),
        col(C::Code, u"Код"_s, u"Код товара (число до 9 цифр)"_s, true, E::Text, F::Plain, true),
        col(C::Barcode, u"Штрих-код"_s, u"Штрих-код товара (число до 18 цифр)"_s, true, E::Text),
        col(C::Name, u"Наименование товара"_s, u"Наименование товара"_s, true, E::Text),
        col(C::Price, u"Цена"_s, u"Цена товара"_s, true, E::Text, F::MoneyGrouped, true),
        col(C::Section, u"Отдел"_s, u"Отдел товара (1 - 16)"_s, true, E::Text, F::Plain, true),
        col(C::TypeCode, u"ППР"_s, u"Признак предмета расчета"_s, true, E::List),
        col(C::Undivided, u"ШТ"_s, u"Штучный/Весовой (дробный) "_s, true, E::Check, F::Flag, true),
        col(C::TaxSystem, u"СНО"_s, u"Система налогообложения"_s, false, E::List),
        col(C::TaxCode, u"Налог"_s, u"Налоговая ставка"_s, false, E::List),
        col(C::Agent, u"Агент"_s, u"Номер агента (0 - 20)"_s, false, E::Text, F::Plain, true),
        col(C::Marking, u"Маркированный"_s, u"Признак маркированного товара"_s, true, E::Check, F::Flag),
        col(C::ExcizeValue, u"Сумма акциза"_s, {}, false, E::Text, F::Money, true),
        col(C::CustomsDeclaration, u"Рег. номер таможенной декларации"_s, {}, false, E::Text),
        col(C::CountryOfOrigin, u"Код страны происхождения"_s, {}, false, E::Text),
        col(C::UnitOfMeasure, u"Мера количества"_s, {}, false, E::List),
        col(C::PartsCount, u"Количество частей"_s, {}, false, E::Text, F::Plain, true),
        col(C::PartPrice, u"Цена одной части"_s, {}, false, E::Text, F::MoneyGrouped, true),
        col(C::Alc, u"Алкоголь ФСМ"_s,
            u"Признак алкогольной продукции, маркированной\r\nфедеральными специальными марками (ФСМ)"_s, false,
            E::Check, F::Flag),
        col(C::Dmdk, u"ДМДК"_s, u"Изделие из ДМДК"_s, false, E::Check, F::Flag),
        col(C::Blocked, u"Заблокирован"_s, u"Признак блокировки товара для продажи"_s, false, E::Check, F::Flag),
    };
    return columns;
}

int productGridColumnOf(ProductColumn field)
{
    const QList<ProductGridColumn>& columns = productGridColumns();
    // An empty field never equals a column, so the row number at index 0 is never returned.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field == field)
            return i;
    return -1;
}

UndividedForm undividedForm(const QString& baseVer)
{
    // Version 0.4 itself already takes the newer form.
    if (versionAtLeast(baseVer, u"0.4"))
        return {true, u"Тип товара"_s, {}};
    return {false, u"ШТ"_s, u"Штучный"_s};
}

bool productGridColumnShown(const LocalSettings& local, ProductColumn field, const QString& baseVer)
{
    const int index = productGridColumnOf(field);
    if (index < 0)
        return false;
    const QString name = productColumnName(field);
    // The operator's stored choice wins over shownAtFirst, but neither can bring up a column that
    // the base version lacks or the program does not use. TaxSystem, for instance, stays hidden
    // until a stored choice turns it on.
    const bool stored = local.productColumnVisible(name).value_or(productGridColumns()[index].shownAtFirst);
    return stored && FieldEnabled(name, baseVer) && FieldUsed(name);
}

QList<GridSetupEntry> productGridSetup(const LocalSettings& local, const QString& baseVer)
{
    QList<GridSetupEntry> columns;
    for (const ProductGridColumn& c : productGridColumns()) {
        if (!c.field)
            continue;
        const QString name = productColumnName(*c.field);
        // Such a column is left out of the setup altogether instead of being listed as hidden,
        // since switching it on would have no effect.
        if (!FieldUsed(name) || !FieldEnabled(name, baseVer))
            continue;
        // The table title of the mark column is just "..", which would say nothing in a setup
        // list, so it gets a readable name here.
        columns.append({name, *c.field == ProductColumn::Marked ? u"Отметка"_s : c.title,
                        productGridColumnShown(local, *c.field, baseVer)});
    }
    return gridSetupEntries(columns, local);
}

bool productGridFlagColumn(ProductColumn field)
{
    // Marked is not among these although its column has the Flag format: it has no cell editor,
    // and toggleProductMark() switches it.
    switch (field) {
        case ProductColumn::Undivided:
        case ProductColumn::Marking:
        case ProductColumn::Blocked:
        case ProductColumn::Alc:
        case ProductColumn::Dmdk:
            return true;
        default:
            return false;
    }
}

QList<GridListItem> productGridList(ProductColumn field)
{
    QList<GridListItem> items;
    switch (field) {
        case ProductColumn::TypeCode:
            // The code is put before the name, so an entry with code 1 starts with "(1) ". The
            // other lists show the text alone.
            for (const TFFDSubjectType& t : TFFDSubjectTypeCollection::shared())
                items.append({u"("_s + QString::number(t.Code()) + u") "_s + t.Name(), t.Code()});
            break;
        case ProductColumn::TaxSystem:
            for (const TFFDSnoType& t : TFFDSnoTypeCollection::shared())
                items.append({t.ShortName(), t.Code()});
            break;
        case ProductColumn::TaxCode:
            for (const TFFDTaxType& t : TFFDTaxTypeCollection::shared())
                items.append({t.Name(), t.Code()});
            break;
        case ProductColumn::UnitOfMeasure:
            for (const TFFDQtyMeasure& t : TFFDQtyMeasureCollection::shared())
                items.append({t.Name(), t.Code()});
            break;
        // The values 0 and 1 stand for the false and true of the flag. Unlike the other lists,
        // this one does not come from a shared collection.
        case ProductColumn::Undivided:
            items = {{u"Весовой (дробный)"_s, 0}, {u"Штучный"_s, 1}};
            break;
        default:
            break;
    }
    return items;
}

QString gridMoneyText(const Currency& value, bool grouped)
{
    // Two decimals after ",", thousands grouped by the non-breaking space of the Russian format.
    QString s = value.toString(2);
    // The position is taken before the point becomes a comma. Both are one character, so it still
    // marks the end of the whole part below.
    const qsizetype point = s.indexOf(u'.');
    if (point >= 0)
        s[point] = u',';
    if (grouped) {
        const qsizetype digitsStart = s.startsWith(u'-') ? 1 : 0;
        // Works from right to left, so an insertion moves only characters already passed. For
        // "1234567,50" the point is at 7, separators go in at 4 and 1, and the result is "1 234
        // 567,50". Stopping at digitsStart keeps a separator from following the minus: in
        // "-123,00" the first position is 1, which is not greater than 1.
        for (qsizetype at = (point >= 0 ? point : s.size()) - 3; at > digitsStart; at -= 3)
            s.insert(at, QChar(0x00A0));
    }
    return s;
}

QString productGridText(const TProduct& p, ProductColumn field)
{
    // The lists are read once: the table asks for these texts for every painted cell.
    static const QHash<int, QHash<int, QString>> lists = [] {
        QHash<int, QHash<int, QString>> all;
        for (ProductColumn c : {ProductColumn::TypeCode, ProductColumn::TaxSystem, ProductColumn::TaxCode,
                                ProductColumn::UnitOfMeasure}) {
            QHash<int, QString>& texts = all[int(c)];
            for (const GridListItem& item : productGridList(c))
                if (!texts.contains(item.value))
                    texts.insert(item.value, item.text);
        }
        return all;
    }();
    auto listText = [field](int value) {
        const QHash<int, QString>& texts = lists[int(field)];
        const auto it = texts.constFind(value);
        // A code with no entry in its list is shown as the bare number, so the operator still sees
        // what is stored.
        return it == texts.constEnd() ? QString::number(value) : *it;
    };
    switch (field) {
        case ProductColumn::Code:
            // Code 0 is shown as an empty cell. The code highlight relies on this, as a typed "0"
            // then matches no row.
            return p.Code == 0 ? QString() : QString::number(p.Code);
        case ProductColumn::Price:
            return gridMoneyText(p.Price, true);
        case ProductColumn::PartPrice:
            return gridMoneyText(p.PartPrice, true);
        // Not grouped, unlike the prices: 1234.5 gives "1234,50" here and "1 234,50" in the price
        // column.
        case ProductColumn::ExcizeValue:
            return gridMoneyText(p.ExcizeValue, false);
        case ProductColumn::TypeCode:
            return listText(p.TypeCode);
        case ProductColumn::TaxSystem:
            return listText(p.TaxSystem);
        case ProductColumn::TaxCode:
            return listText(p.TaxCode);
        case ProductColumn::UnitOfMeasure:
            return listText(p.UnitOfMeasure);
        default:
            break;
    }
    const QVariant v = productValue(p, field);
    switch (productColumnInfo(field).kind) {
        case ProductColumnKind::Boolean:
            return v.toBool() ? u"1"_s : u"0"_s;
        case ProductColumnKind::Money:
            return gridMoneyText(v.value<Currency>(), false);
        default:
            return v.toString();
    }
}

QString productFilterText(const QString& typed)
{
    if (typed.isEmpty())
        return typed;
    QString text = typed;
    if (text.contains(u"\\u001d"_s) || text.contains(QChar(29)))
        text = TCommonHelper::CorrectMarkLayout(text);
    const TMarkParams mark = ParseMarkCode(text);
    // A mark code with a GTIN is reduced to that number without its leading zeros, so the filter
    // looks for the product and not for the single marked item. Any other text goes on as it is,
    // including a layout correction made above.
    if (mark.MarkType == mtMarkWithGtin)
        return TCommonHelper::TrimLeadingZeros(mark.GTIN);
    return text;
}

FilterState productFilterState(const QString& filterText, int rowCount)
{
    // The row count is ignored without a filter, so an empty table alone does not count as a
    // failed search. Text made of spaces only is still a filter.
    if (filterText.isEmpty())
        return FilterState::Empty;
    return rowCount > 0 ? FilterState::Rows : FilterState::NoRows;
}

FilterHighlight productFilterHighlight(const QString& filterText)
{
    FilterHighlight h;
    if (filterText.isEmpty())
        return h;
    // Going through a number drops leading zeros, so "0042" becomes "42", the form in which
    // productGridText() shows a code. The three parts are independent: "100" can be a code, a word
    // and the price "100,00" at once.
    if (TCommonHelper::IsInteger(filterText))
        h.code = QString::number(filterText.toLongLong());
    for (const QString& w : filterText.split(u' ', Qt::SkipEmptyParts))
        h.words.append(w);
    QString money = filterText;
    money.replace(u',', u'.');
    // The price must be built with the same grouping as the table cell, because highlightRanges()
    // compares whole strings. Typed "1234,5" becomes "1 234,50".
    if (const auto m = Currency::parse(money, u'.'))
        h.price = gridMoneyText(*m, true);
    return h;
}

QList<std::pair<int, int>> highlightRanges(const FilterHighlight& h, ProductColumn field, const QString& text)
{
    QList<std::pair<int, int>> ranges;
    auto addAll = [&](const QString& needle) {
        // An empty needle would be found at every position with a step of 0, and the loop below
        // would not end.
        if (needle.isEmpty())
            return;
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
            ranges.append({int(at), int(needle.size())});
    };
    switch (field) {
        case ProductColumn::Code:
            if (!h.code.isEmpty() && text == h.code)
                ranges.append({0, int(text.size())});
            break;
        case ProductColumn::Barcode:
        case ProductColumn::Name:
            for (const QString& w : h.words)
                addAll(w);
            break;
        case ProductColumn::Price:
            if (!h.price.isEmpty() && text == h.price)
                ranges.append({0, int(text.size())});
            break;
        default:
            break;
    }
    // Merging looks only at the last range, so the ranges must be ordered by their start first.
    std::sort(ranges.begin(), ranges.end());
    QList<std::pair<int, int>> merged;
    for (const auto& r : ranges) {
        // Ranges that merely touch are joined too. In "молоко" the words "мол" and "око" give (0,
        // 3) and (3, 3), which become (0, 6).
        if (!merged.isEmpty() && r.first <= merged.last().first + merged.last().second) {
            // The larger end is kept because a later range may lie wholly inside the previous one.
            const int end = std::max(merged.last().first + merged.last().second, r.first + r.second);
            merged.last().second = end - merged.last().first;
        } else {
            merged.append(r);
        }
    }
    return merged;
}

std::optional<GridCell> findInGrid(int rowCount, int columnCount, GridCell start, const GridSearch& search,
                                   const std::function<QString(int, int)>& cellText)
{
    // An empty text would be contained in every cell, so it counts as nothing found.
    if (search.text.isEmpty() || columnCount <= 0)
        return std::nullopt;
    const Qt::CaseSensitivity cs = search.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int row = std::max(0, start.row); row < rowCount; ++row) {
        // The start position applies only to the first row, later rows begin at 0. The start cell
        // itself is tested, so a repeated search must pass the position after the last hit. A
        // position beyond the last column simply moves on to the next row, and the search does not
        // wrap to the top.
        for (int pos = row == start.row ? std::max(0, start.position) : 0; pos < columnCount; ++pos) {
            const QString text = cellText(row, pos);
            const bool hit = search.wholeValue ? text.compare(search.text, cs) == 0 : text.contains(search.text, cs);
            if (hit)
                return GridCell{row, pos};
        }
    }
    return std::nullopt;
}

QString notFoundText(const QString& searchText)
{
    return searchText + u" - не найдено"_s;
}

// Returns true when the edit ended without an error, which includes an unchanged value and
// refusals that are only reported in edit.messages. On false the reason is in edit.messages for a
// value that does not fit the column, or in edit.failure for a failed or conflicting save. The
// argument row must not refer to edit.product, because edit is cleared first.
bool editProductCell(TDBHelper& db, const TProduct& row, ProductColumn column, const QVariant& input,
                     const RowContext& context, CellEdit& edit)
{
    edit = {};
    edit.product = row;
    std::optional<QVariant> value;
    const ProductColumnKind kind = productColumnInfo(column).kind;
    // Typed text for a non-text column goes through the table's typing rules, which supply their
    // own message. Text columns and values already typed by an editor are converted directly.
    if (input.typeId() == QMetaType::QString && kind != ProductColumnKind::Text) {
        const TypedValue typed = acceptTypedText(column, input.toString(), ProductForm::Table);
        if (!typed.value) {
            edit.messages.append(typed.message);
            return false;
        }
        value = typed.value;
    } else {
        value = productColumnValue(column, input);
        if (!value) {
            edit.messages.append(u"Некорректное значение поля \""_s + productFieldName(column) + u'"');
            return false;
        }
    }
    TProduct edited = row;
    if (!setProductValue(edited, column, *value)) {
        edit.messages.append(u"Некорректное значение поля \""_s + productFieldName(column) + u'"');
        return false;
    }
    // Leaving a cell without a change needs neither the rules nor the database.
    if (edited == row)
        return true;
    const RowSave save = prepareRowSave(edited, row, ProductLookup::of(db), context);
    if (!save.failure.isEmpty()) {
        edit.failure = save.failure;
        return false;
    }
    // Refusals do not stop the save here, unlike in updateProduct(): whatever the rules left in
    // save.product is still written if it differs from row.
    for (const ProductRefusal& r : save.refusals)
        edit.messages.append(r.message);
    if (save.product == row)
        return true;
    TProduct stored = save.product;
    // Written only over the row as this operator read it: another operator's change is never overwritten.
    const Result<TDBHelper::RowWrite> written = db.UpdateProductIfUnchanged(row, stored);
    if (!written) {
        edit.failure = operationFailed(written.error());
        return false;
    }
    if (*written == TDBHelper::RowWrite::Written) {
        edit.product = stored;
        return true;
    }
    edit.failure = TDBHelper::productChangedMessage();
    edit.changedElsewhere = true;
    // The row is read again so that the caller gets the other operator's values in edit.product.
    // When no row comes back, edit.product stays as row.
    const Result<std::optional<TProduct>> current = db.GetProductByID(row.ID);
    edit.removedElsewhere = !current || !*current;
    if (current && *current)
        edit.product = **current;
    return false;
}

Result<TProduct> newTableProduct(TDBHelper& db, int baseId)
{
    const Result<int> code = db.GetUniqueProductCode(baseId);
    if (!code)
        return Failure(operationFailed(code.error()));
    // The product is only built here, and storing it is left to the caller.
    return newProduct(baseId, *code);
}

Result<> toggleProductMark(TDBHelper& db, TProduct& product)
{
    // Writes the mark field alone, without comparing the rest of the row. The new value is the
    // opposite of the mark in the passed record, not of the one stored. That record is changed
    // only after the write succeeded, so a failure leaves it as it was.
    if (Result<> written = db.UpdateFieldValue(product.BaseID, u"PROD_MARKED"_s, !product.Marked, product.ID, false);
        !written)
        return Failure(operationFailed(written.error()));
    product.Marked = !product.Marked;
    return {};
}

QString noBaseText()
{
    return u"Не выбрана база товаров"_s;
}
QString noRegisterText()
{
    return u"В справочнике касс необходимо задать параметры ККТ"_s;
}
QString noBaseCaption()
{
    return u"База товаров не выбрана"_s;
}
QString deleteProductQuestion()
{
    return u"Удалить выбранный товар?"_s;
}
QString clearTableQuestion()
{
    return u"Очистить таблицу базы товаров?"_s;
}
QString markSelectedQuestion()
{
    return u"Установить отметки на все выделенные товары?"_s;
}
QString markAllQuestion()
{
    return u"Установить отметки на все товары?"_s;
}
QString unmarkAllQuestion()
{
    return u"Снять отметки со всех отмеченных товаров?"_s;
}
QString generateCodeQuestion()
{
    return u"Сгенерировать для данного товара новый код?"_s;
}
QString scannedBarcodeNotFound(const QString& barcode)
{
    return barcode + u"\r\n\r\nне найдено"_s;
}

QString scannedBarcodeSaveQuestion(const QString& barcode)
{
    // The barcode leads the first line, then an empty line sets off the question: "123 - не
    // найдено", a gap, and the offer to save it.
    return barcode + u" - не найдено\r\n\r\nСохранить этот штрих-код в текущей позиции?"_s;
}

QString scannedBarcodeReplaceQuestion()
{
    return u"Данному товару уже назначен штрих-код\r\n\r\nЗаменить его?"_s;
}

QString generateBarcodeQuestion()
{
    return u"Сгенерировать для данного товара новый штрих-код?"_s;
}
QString selectionModeText(bool on)
{
    // The text names the mode that `on` describes, selection for true and editing for false.
    return on ? u"Режим выделения"_s : u"Режим редактирования"_s;
}
QString onlyMarkedText()
{
    return u"Только отмеченные товары"_s;
}

}  // namespace services
