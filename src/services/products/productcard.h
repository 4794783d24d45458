#pragma once

// The product card's rules: its rows for a base version (labels, hints, value lists), the text shown for a
// value, the working row with its edits, commits and their endings, generated codes and barcodes, a scanned
// barcode, the record copied back on OK, and the load and the save of the product. The card window only shows
// these and asks the questions.

#include "model/productfields.h"
#include "services/products/productrules.h"
#include "util/result.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class TDBHelper;

namespace services {

class LocalSettings;

enum class CardRowKind { Integer, Text, Money, List };

struct CardListEntry {
    QString text;
    QVariant value;  // int code, or bool for the two-entry flag lists
};

struct CardRow {
    ProductColumn column = ProductColumn::Name;
    QString label;
    QString hint;
    CardRowKind kind = CardRowKind::Text;
    QList<CardListEntry> entries;  // List rows
    int visibleEntries = 0;        // drop-down height in entries (0: the default)
    bool resizableList = false;    // the drop-down may be widened
    QString generateHint;          // rows with a generating button: its hint
};

// Every row of the card in display order, with the labels and entries of base version `baseVer`.
QList<CardRow> cardRows(const QString& baseVer);
// A row is shown when its column is used by the program and carried by the base version.
bool cardRowShown(ProductColumn column, const QString& baseVer);
// Index of the row of `column` in cardRows() (-1 when it has none).
int cardRowIndex(ProductColumn column);

// The value of a row as the card shows it: money with grouping and two decimals, list entries by their text.
QString cardValueText(const CardRow& row, const TProduct& product, const QLocale& locale = QLocale());
// The entry of a list row holding the product's value (-1: none).
int cardEntryIndex(const CardRow& row, const TProduct& product);

// "ProdPropForm"/"SelectedIndex": the row current when the card opens (default the name row).
int cardSelectedIndex(const LocalSettings& settings);
void setCardSelectedIndex(LocalSettings& settings, int index);

// The outcome of an edit or commit: the message to show (empty: accepted) and how the edit ended.
struct CardOutcome {
    CardEnding ending = CardEnding::Accepted;
    QString message;
    bool accepted() const { return message.isEmpty(); }
};

// The card's working row over one product.
class ProductCardEdit {
public:
    struct Context {
        QString baseVer;            // version of the shown base
        bool uniqueBarCode = true;  // "ProdBase"/"UniqueBarCode"
        int bcPref = 20;            // "ProdBase"/"BCPref"
        QDate today;                // date of the tax-rate rule; today when invalid
    };

    ProductCardEdit(const TProduct& product, Context context, ProductLookup lookup,
                    std::function<Result<int>(int baseId)> uniqueCode = {});

    const TProduct& product() const { return m_product; }  // the record the card was filled from
    const TProduct& row() const { return m_row; }          // the working row
    const Context& context() const { return m_context; }
    bool changed() const { return m_changed; }
    bool marked() const { return m_marked; }
    void setMarked(bool marked);

    // Text typed into a row and left: read into the column's type (a text that does not read is refused with
    // the column's message and the row keeps its value), then the row's commit check.
    CardOutcome typeText(ProductColumn column, const QString& text);
    // An entry chosen in a list row: the tax-rate rule for the tax code, then the commit check.
    CardOutcome chooseValue(ProductColumn column, const QVariant& value);
    // The commit check of the current row without an edit (Enter, OK, Cancel, closing).
    CardOutcome commit(ProductColumn current);

    // "Сгенерировать новый код": the base's free code into the code row, committed. Refused when no code could
    // be had.
    CardOutcome generateCode();
    // "Сгенерировать новый штрих-код": the barcode of the prefix and the current code; whether the question
    // "Сгенерировать для данного товара новый штрих-код?" comes first; then setting it.
    QString generatedBarcodeText() const;
    bool barcodeQuestionNeeded() const;
    CardOutcome setBarcode(const QString& barcode);  // also a scanned code

    // What OK stores: every field of the working row but the base and identity, the mark of "Отметка".
    TProduct result() const;

private:
    CardOutcome finish(ProductColumn current, const TProduct& beforeEdit);

    TProduct m_product;
    TProduct m_row;
    Context m_context;
    ProductLookup m_lookup;
    std::function<Result<int>(int)> m_uniqueCode;
    bool m_changed = false;
    bool m_marked = false;
};

// The product to open: the stored one, or for none a new product of the base (the next free code, named
// "Новый товар " + code). A failure with the message when it cannot be read.
Result<TProduct> loadCardProduct(TDBHelper& db, int baseId, std::optional<int> productId);

// Stores the card's record: an insert when its identity is 0 (the identity is written back), else an update, each
// one transaction. A failure carries operationFailed() of the reason.
Result<> saveCardProduct(TDBHelper& db, TProduct& product);

}  // namespace services
