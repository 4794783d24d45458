#pragma once

// Support of the products commands: JSON of products.

#include "cli/cli.h"
#include "cli/preamble.h"
#include "model/records.h"
#include "services/products/productedit.h"
#include "services/settings/dbsettings.h"
#include "util/result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDBHelper;

namespace cli {

// A JSON array of products: one object per product with the TProduct field names; money as numbers with two
// decimals, the check date as ISO text (empty when not set).
QString productsToJson(const TProductCollection& products);
// The same array as UTF-8 bytes, for writing straight to the output.
QByteArray productsToJsonUtf8(const TProductCollection& products);
// Appends one product as productToJson() writes it, in UTF-8.
void appendProductJson(QByteArray& out, const TProduct& product);
QString productToJson(const TProduct& product);

// A product from a JSON object with the TProduct field names (as productToJson() writes them; absent fields keep
// the values of a new product, BaseID and ID are ignored). Texts of numbers and money are read as a typed cell
// is; a value that does not read is refused with its message, never taken as 0 or empty. nullopt: `message`
// says why.
std::optional<TProduct> productFromJson(const QJsonObject& object, QString& message);
// The fields a JSON object gives, each read as productFromJson() reads it (BaseID and ID included), in the
// object's order; the first unknown name or value that does not fit refuses the whole object.
Result<QList<services::ProductFieldValue>> productFieldsFromJson(const QJsonObject& object);

// Commands of single products and the test base (cmd_productedit.cpp).
void addProductEditCommands(QList<Command>& commands);

}  // namespace cli
