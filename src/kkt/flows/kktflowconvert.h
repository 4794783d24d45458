#pragma once

#include "kkt/protocol/quarproduct.h"
#include "model/quarsales.h"
#include "model/records.h"

// Conversions between the records of the database and the records exchanged with the driver service.
namespace kkt::flow {

// The fields a register receives: code, barcode, name, price, section, type, undivided, taxation system, VAT
// rate, agent, marking, excise, customs declaration, country, measure unit, parts, part price, KZ unit, blocked,
// alcohol, jewelry. The other fields keep their new values.
TQuarProduct toQuarProduct(const TProduct& product);

// A new product (newProduct()) with the fields the register exchanges; the others keep the new product's values,
// as they do in a product imported from CSV.
TProduct toProduct(const TQuarProduct& product);
TProductCollection toProducts(const TQuarProductCollection& products);

}  // namespace kkt::flow
