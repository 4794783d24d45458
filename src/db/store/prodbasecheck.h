#pragma once

#include <QString>

// Result of the checks a product base passes before it is written to a register or to a cfg file: every code in
// 1..999999, no code twice, no non-empty barcode twice (when barcodes must be unique). The first failed check
// names its product.
struct TProdBaseWriteCheck {
    enum Kind {
        Passed,
        CodeOutOfRange,    // `code` lies outside 1..999999
        CodeNotUnique,     // `code` belongs to two or more products
        BarcodeNotUnique,  // `barcode` belongs to two or more products
    };
    Kind kind = Passed;
    int productID = 0;  // the offending product (for a repeated value: a product that repeats an earlier one)
    int code = 0;
    QString barcode;

    bool passed() const { return kind == Passed; }
    // The message box text of the main window and the base-file export; empty when passed.
    QString message() const;
    // The one-line text of a register's row in the group writing; empty when passed.
    QString rowText() const;
};

// Outcome of one of the single checks of TDBHelper (a database that could not be asked is a failed Result, so
// that it never passes for a clean base).
enum class TCheckResult { Passed, Failed };
