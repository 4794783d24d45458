#pragma once

#include "db/csv/csvformat.h"
#include "db/store/productkeyindex.h"
#include "model/records.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace csv {

// Settings of one import that decide what is read and what is kept.
struct ImportRules {
    QStringList fieldList;
    QString separator = QStringLiteral(",");
    bool quoted = true;
    bool skipRecords = true;    // drop rows with bad values (else store them with defaults)
    bool uniqueBarcode = true;  // refuse barcodes the base already has
    int firstLine = 1;          // 1-based; earlier lines are not read
    int codePage = CodePageWindows1251;
};

// What an import will store, worked out before the database is written.
struct ImportPlan {
    std::vector<TProduct> products;  // in file order, codes assigned, ID 0, BaseID set
    QStringList errors;              // the error list, in the order the checks ran
};

// Reads the decoded lines of a file into products and checks them against the base's codes and barcodes in
// `keys` (which receives the kept products): bad values per line ("Строка N. …"), then repeated codes and
// barcodes and free codes for rows without one, in file order, so repeats inside the file count as well.
// Lines that hold nothing but blanks are not rows.
ImportPlan planImport(const std::vector<TextLine>& lines, const ImportRules& rules, int baseId, ProductKeyIndex& keys);

}  // namespace csv
