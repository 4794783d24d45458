#pragma once

// The columns of table PRODUCTS and per-column access to TProduct live in model; their names are the only texts
// that ever enter product SQL as identifiers: sort fields and field names chosen by the program are matched
// against productColumns() first.
#include "model/productfields.h"
