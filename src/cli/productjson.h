#pragma once

// Support of the products commands: JSON of products and the CSV settings of the database settings store.

#include "cli/cli.h"
#include "cli/preamble.h"
#include "model/records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TDBHelper;

namespace cli {

// A JSON array of products: one object per product with the TProduct field names; money as numbers with two
// decimals, the check date as ISO text (empty when not set).
QString productsToJson(const TProductCollection& products);
// The same array as UTF-8 bytes, for writing straight to the output.
QByteArray productsToJsonUtf8(const TProductCollection& products);
QString productToJson(const TProduct& product);

// The CSV settings of one direction as stored in the database settings store (sections "CsvImp", "CsvExp",
// "CsvExpExtStr") with their defaults.
struct CsvSettings {
    enum Direction { Import, Export };
    QStringList fields;
    QString separator = QStringLiteral(",");
    bool quoted = true;
    int codePage = 0;
    // Import only.
    bool skipRecords = true;
    bool uniqueBarcode = true;  // "ProdBase"/"UniqueBarCode"
    int firstLine = 1;
    // Export only.
    QStringList extraLines;
};
CsvSettings readCsvSettings(TDBHelper& db, CsvSettings::Direction direction);

}  // namespace cli
