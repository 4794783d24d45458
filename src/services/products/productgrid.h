#pragma once

// services/products: the rules of the product table, the product card, group handling and scanner input.

#include "services/settings/settingsrules.h"

// The rules of the main window's product table: its columns (titles, hints, first visibility, formats), which
// columns a base shows, the filter text and its highlights, the drop-down lists, money as the table shows it, the
// search through the shown cells, and an edit of one cell written at once through the row rules of productrules.h.

#include "services/products/productrules.h"
#include "util/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDBHelper;

namespace services {

class LocalSettings;

// How a column's cells are edited.
enum class GridEditor { None, Text, Check, List };

// How a column's value is shown.
enum class GridFormat { Plain, Money, MoneyGrouped, Flag };

struct ProductGridColumn {
    std::optional<ProductColumn> field;  // nullopt: the row number column "№"
    QString title;
    QString hint;
    bool shownAtFirst = true;
    GridEditor editor = GridEditor::Text;
    GridFormat format = GridFormat::Plain;
    bool alignRight = false;
};

// The columns of the product table in their order: "№" first, then the field columns.
const QList<ProductGridColumn>& productGridColumns();
// Index in productGridColumns() of a field's column; -1 when no column shows it.
int productGridColumnOf(ProductColumn field);

// The "ШТ" column of the shown base: below "0.4" a check box "ШТ" (hint "Штучный", right-aligned); from "0.4" on a
// drop-down "Тип товара" without hint, left-aligned.
struct UndividedForm {
    bool dropDown = false;
    QString title;
    QString hint;
};
UndividedForm undividedForm(const QString& baseVer);

// Whether a field column is shown for the base version: "DBGridColsVisible"/field (default: shown at first), the
// field enabled for the version and used by this edition.
bool productGridColumnShown(const LocalSettings& local, ProductColumn field, const QString& baseVer);

// The grid setup's entries for a base version: every field column used and enabled for it, in column order
// (the mark column as "Отметка"), ticked from "DBGridColsVisible" (default: shown now).
QList<GridSetupEntry> productGridSetup(const LocalSettings& local, const QString& baseVer);

// Columns that only the edit mode changes: the flags, read-only while whole rows are selected.
bool productGridFlagColumn(ProductColumn field);

// ---- Drop-down lists: shown text and stored value

struct GridListItem {
    QString text;
    int value = 0;
};
// The list of a drop-down column (subject types, taxation systems, tax rates, quantity measures, the goods kind of
// the undivided column); empty for other columns.
QList<GridListItem> productGridList(ProductColumn field);

// ---- Cell texts

// Money as the table shows it: ",0.00" (grouped thousands, two decimals) or "0.00".
QString gridMoneyText(const Currency& value, bool grouped);
// The shown text of a field column of a product (a code 0 empty, lists by their text, flags as "1"/"0").
QString productGridText(const TProduct& product, ProductColumn field);

// ---- Filter

// The filter text after the timer: a text with a group separator (or its six-character form "\u001d") gets the
// keyboard layout repaired; a marking code that carries a GTIN becomes that GTIN without leading zeros.
QString productFilterText(const QString& typed);

// The colour state of the filter field.
enum class FilterState { Empty, NoRows, Rows };
FilterState productFilterState(const QString& filterText, int rowCount);

// What is highlighted in the cells while a filter is set: the code when the text is an integer, each blank-
// separated word in barcodes and names, the text read as money (both "." and "," as separator) in prices.
struct FilterHighlight {
    QString code;
    QStringList words;
    QString price;
    bool isEmpty() const { return code.isEmpty() && words.isEmpty() && price.isEmpty(); }
};
FilterHighlight productFilterHighlight(const QString& filterText);
// Ranges (start, length) of `text` to highlight in a column, case-insensitive, not overlapping, in order.
QList<std::pair<int, int>> highlightRanges(const FilterHighlight& highlight, ProductColumn field, const QString& text);

// ---- Search ("Поиск", "Найти далее")

struct GridSearch {
    QString text;
    bool caseSensitive = false;
    bool wholeValue = false;  // false: the cell contains the text ("Включение")
};
struct GridCell {
    int row = 0;
    int position = 0;  // index into the searched columns
    friend bool operator==(const GridCell&, const GridCell&) = default;
};
// Looks from `start` (the first cell looked at) through the rest of its row, then through every following row
// from its first column; nullopt at the end of the table. `cellText(row, position)` gives the shown text.
std::optional<GridCell> findInGrid(int rowCount, int columnCount, GridCell start, const GridSearch& search,
                                   const std::function<QString(int row, int position)>& cellText);
// " - не найдено" after the search text.
QString notFoundText(const QString& searchText);

// ---- Editing

// The outcome of one edited cell: the row as stored (refused values back at what was stored), the messages to
// show in order, or the failure when nothing could be stored.
struct CellEdit {
    TProduct product;
    QStringList messages;
    QString failure;
    // Another operator changed the row meanwhile: nothing was written, `failure` says so and `product` is the row
    // as it is now (to show instead); `removedElsewhere` when it is gone.
    bool changedElsewhere = false;
    bool removedElsewhere = false;
};
// Edits one cell of a stored row and writes the row at once. `input` is the typed text (a QString) for typed
// columns or the chosen value for lists and flags. A typed text that does not read is refused with its message
// and nothing is written; otherwise the row rules run and the row is updated. false only when nothing was
// stored: a refused text or a failure of the database.
bool editProductCell(TDBHelper& db, const TProduct& row, ProductColumn column, const QVariant& input,
                     const RowContext& context, CellEdit& edit);

// A new product of the table: base, the base's free code, name "Новый товар " + code, everything else as a new
// product of the table (UZ unit 0). A failure when the free code could not be read.
Result<TProduct> newTableProduct(TDBHelper& db, int baseId);

// Flips the mark of a stored product; `product` takes the new mark when written.
Result<> toggleProductMark(TDBHelper& db, TProduct& product);

// Texts of the table.
QString noBaseText();  // "Не выбрана база товаров"
QString noRegisterText();  // "В справочнике касс необходимо задать параметры ККТ"
QString noBaseCaption();          // "База товаров не выбрана"
QString deleteProductQuestion();  // "Удалить выбранный товар?"
QString clearTableQuestion();     // "Очистить таблицу базы товаров?"
QString markSelectedQuestion();  // "Установить отметки на все выделенные товары?"
QString markAllQuestion();       // "Установить отметки на все товары?"
QString unmarkAllQuestion();     // "Снять отметки со всех отмеченных товаров?"
QString generateCodeQuestion();  // "Сгенерировать для данного товара новый код?"
QString generateBarcodeQuestion();  // "Сгенерировать для данного товара новый штрих-код?"
QString selectionModeText(bool on);  // "Режим выделения" / "Режим редактирования"
QString onlyMarkedText();            // "Только отмеченные товары"
// A scanned barcode that no product of the base has: "<code>\r\n\r\nне найдено", or, when the table can take
// it, the offer to put it into the current row and the question before replacing the row's own barcode.
QString scannedBarcodeNotFound(const QString& barcode);
QString scannedBarcodeSaveQuestion(const QString& barcode);
QString scannedBarcodeReplaceQuestion();

}  // namespace services
