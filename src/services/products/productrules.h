#pragma once

// The rules a product passes when it is saved from the product table (a row posted after editing in place), from
// the product card (the check of the row being left) and from the command line: every check with its exact
// message and the field to focus, the clean-up of typed barcodes, the generated barcode and the reading of typed
// texts. Database lookups come in through ProductLookup, so the rules themselves are plain functions.

#include "model/productfields.h"
#include "util/result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class TDBHelper;

namespace services {

// A refused value: the message shown for it and the field to focus.
struct ProductRefusal {
    QString message;
    ProductColumn field = ProductColumn::Name;

    friend bool operator==(const ProductRefusal&, const ProductRefusal&) = default;
};

// The lookups the rules need. Each answers the product identity (0: none) or the failure that kept the database
// from telling.
struct ProductLookup {
    std::function<Result<int>(int baseId, int code)> idByCode;
    std::function<Result<int>(int baseId, const QString& barcode)> idByBarcode;

    // The lookups of a connected database.
    static ProductLookup of(TDBHelper& db);
};

// The two faces that edit a product differ in a few texts.
enum class ProductForm { Table, Card };

// ---- Typed texts

// A text typed into a column, read into the column's type. A text that does not read (a code, a number, money)
// is refused with the column's message and never taken as 0 or empty; an empty money or number text takes the
// column's default (0, a department 1). Texts of text columns are taken as they are.
struct TypedValue {
    std::optional<QVariant> value;
    QString message;  // when refused
};
TypedValue acceptTypedText(ProductColumn column, const QString& text, ProductForm form);

// ---- Barcodes

// A typed or scanned barcode made ready for the checks: keyboard layout repaired, the GTIN of a marking code
// that carries one, leading zeros removed. Not checked: the result may still hold letters or be empty.
QString cleanBarcode(QStringView typed);

// "BCPref" (two digits at least), the code (ten digits), the EAN-13 check digit. Empty when the prefix is
// outside 0..99 or the code is negative.
QString generatedBarcode(int bcPref, int code);

// ---- Saving a row of the product table

struct RowContext {
    QString baseVer;            // version of the shown base (tax-rate rule)
    QDate today;                // date of the tax-rate rule; today when invalid
    bool uniqueBarCode = true;  // "ProdBase"/"UniqueBarCode"
};

struct RowSave {
    TProduct product;                // what is stored: refused values back at their snapshot
    QList<ProductRefusal> refusals;  // each refusal in the order the checks run
    QString failure;                 // the lookups could not tell: nothing may be stored
};

// The rules of posting an edited row against its snapshot (the row as it was when editing began).
RowSave prepareRowSave(const TProduct& edited, const TProduct& snapshot, const ProductLookup& lookup,
                       const RowContext& context);

// Posts an edited row: the rules above, then the product update (an insert when its identity is 0) in one
// transaction. false when the lookups or the write fail (`save.failure` holds "Не удается выполнить операцию…");
// refusals alone do not stop the save: the refused values keep their snapshot, as the table shows them.
bool saveProductRow(TDBHelper& db, const TProduct& edited, const TProduct& snapshot, const RowContext& context,
                    RowSave& save);

// Adds one product to base `product.BaseID` (the command line's add): the row rules against a new product, with a
// code of 0 taking the base's free code and an empty name "Новый товар " + code. Any refusal stops the add: the
// refusals come back and nothing is stored. On success `save.product` is the stored record (its ID filled).
bool addProduct(TDBHelper& db, const TProduct& product, const RowContext& context, RowSave& save);

// ---- The product card

// How a refused card row ends: Undo (the row returns to its value before the edit), Cut (the shortened value
// stays, in editing), Restore (the barcode returns to the product's own).
enum class CardEnding { Accepted, Undo, Cut, Restore };

struct CardCheck {
    CardEnding ending = CardEnding::Accepted;
    QString message;  // when refused
};

struct CardContext {
    bool uniqueBarCode = true;
};

// The check of the card row `current` when the working row `row` is committed. `beforeEdit` is the working row
// before this edit, `product` the record the card was filled from. `row` receives the outcome: trimmed texts,
// the coupled flags of "Алкоголь ФСМ" / "Изделие из ДМДК", a cut, a restored barcode or the undone edit.
// Lookups that cannot tell count as "not found" here: the card never refuses an edit for a lost connection.
CardCheck checkCardRow(ProductColumn current, const TProduct& beforeEdit, TProduct& row, const TProduct& product,
                       const ProductLookup& lookup, const CardContext& context);

// ---- The tax-rate rule of a chosen code

struct TaxChoice {
    int code = 6;     // the code the row takes
    QString message;  // the refusal shown, empty when accepted
};
TaxChoice chooseTaxCode(int chosenCode, int storedCode, const QString& baseVer, const QDate& today);

// ---- Codes of the list columns

// A code of a list column (ППР, СНО, tax rate, unit of measure) that is none of its list's entries: the message
// that refuses it ("Некорректное значение кода ППР", …); empty when the code is an entry or the column has no list.
QString listCodeRefusal(ProductColumn column, int code);

}  // namespace services
