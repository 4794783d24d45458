#pragma once

#include <QJsonArray>
#include <QString>

namespace kkt {

// Checks the products of a goods-base file ("base" of the goods-base JSON) before any of them is read: every item
// is an object with an integer "code", and every known key holds a value of its type (integers and kopeck amounts
// as whole numbers that fit their fields, texts as strings, flags as booleans, the barcode as a number or a text of
// digits). Reading the driver's answers stays lenient; a file is not taken on trust, as it replaces a whole base.
// Empty when the items are sound, else what is wrong with the first bad one ("Товар 3: ...").
QString goodsFileItemsError(const QJsonArray& items);

}  // namespace kkt
