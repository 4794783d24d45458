#pragma once

// SQL text of the product storage, one constant per query. Every value travels as a parameter; the only
// identifiers ever added to these texts are PRODUCTS column names taken from productColumns().

namespace productsql {

// All 31 columns in physical order (the order of ProductColumn).
#define VESTROLA_PRODUCT_COLUMNS                                                                           \
    u"PROD_BASE_ID, PROD_ID, PROD_MARKED, PROD_CODE, PROD_BARCODE, PROD_NAME, PROD_PRICE, PROD_SECTION, "  \
    u"PROD_TYPE_CODE, PROD_UNDIVIDED, PROD_TAX_SYSTEM, PROD_TAX_CODE, PROD_AGENT, PROD_MARKING, "          \
    u"PROD_TAX_VALUE, PROD_EXCIZE_VALUE, PROD_CUSTOMS_DECLARATION, PROD_COUNTRY_OF_ORIGIN, PROD_UNIT_UZ, " \
    u"PROD_CMTR_INN_UZ, PROD_UNIT_OF_MEASURE, PROD_PARTS_COUNT, PROD_PART_PRICE, PROD_UNIT_KZ, "           \
    u"PROD_ICPU_UZ, PROD_PACK_CODE_UZ, PROD_PACK_NAME_UZ, PROD_CHECK_DT_UZ, PROD_BLOCKED, PROD_ALC, "      \
    u"PROD_DMDK"

inline constexpr char16_t selectColumns[] = u"SELECT " VESTROLA_PRODUCT_COLUMNS u" FROM PRODUCTS";

// List of a base; the filter, marked-only and order parts are appended by the list query builder.
inline constexpr char16_t listWhereBase[] = u" WHERE PROD_BASE_ID = :BASE_ID";
inline constexpr char16_t listOnlyMarked[] = u" AND PROD_MARKED = 1";
// The name is matched in the binary UTF8 collation: the pattern is upper-cased like the name, so the match stays
// case-insensitive (Cyrillic included) without the per-character work of the column's UNICODE collation.
// CONTAINING ignores case by itself.
inline constexpr char16_t filterName[] = u"UPPER(PROD_NAME COLLATE UTF8) LIKE :NAME_PATTERN";
inline constexpr char16_t filterBarcode[] = u"PROD_BARCODE CONTAINING :BARCODE_TEXT";
inline constexpr char16_t filterCode[] = u"PROD_CODE = :CODE";
inline constexpr char16_t filterPrice[] = u"PROD_PRICE = :PRICE";

inline constexpr char16_t selectById[] = u"SELECT " VESTROLA_PRODUCT_COLUMNS u" FROM PRODUCTS WHERE PROD_ID = :ID";
// The row read and locked against other writers until the transaction ends.
inline constexpr char16_t selectByIdLocked[] =
    u"SELECT " VESTROLA_PRODUCT_COLUMNS u" FROM PRODUCTS WHERE PROD_ID = :ID WITH LOCK";
inline constexpr char16_t idByCode[] =
    u"SELECT FIRST 1 PROD_ID FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID AND PROD_CODE = :CODE";
inline constexpr char16_t idByBarcode[] =
    u"SELECT FIRST 1 PROD_ID FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID AND PROD_BARCODE = :BARCODE";
inline constexpr char16_t countByBase[] = u"SELECT COUNT(*) AS CNT FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID";
inline constexpr char16_t countMarkedByBase[] =
    u"SELECT COUNT(*) AS CNT FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID AND PROD_MARKED = 1";
// All codes of a base as one text "c1,c2,…" (NULL for a base without codes), in no particular order.
inline constexpr char16_t codeList[] = u"SELECT LIST(PROD_CODE, ',') FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID";
inline constexpr char16_t codesAndBarcodes[] =
    u"SELECT PROD_CODE, PROD_BARCODE FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID";

inline constexpr char16_t firstCodeOutOfRange[] =
    u"SELECT FIRST 1 PROD_CODE, PROD_ID FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID "
    u"AND (PROD_CODE < 1 OR PROD_CODE > 999999 OR PROD_CODE IS NULL)";
inline constexpr char16_t firstRepeatedCode[] =
    u"SELECT FIRST 1 PROD_CODE FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID AND PROD_CODE IS NOT NULL "
    u"GROUP BY PROD_CODE HAVING COUNT(*) > 1";
inline constexpr char16_t firstRepeatedBarcode[] =
    u"SELECT FIRST 1 PROD_BARCODE FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID "
    u"AND PROD_BARCODE IS NOT NULL AND PROD_BARCODE <> '' GROUP BY PROD_BARCODE HAVING COUNT(*) > 1";
// The product that repeats an earlier one (by identity) with the given code / barcode.
inline constexpr char16_t repeatingProductByCode[] =
    u"SELECT FIRST 1 SKIP 1 PROD_ID FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID AND PROD_CODE = :CODE "
    u"ORDER BY PROD_ID";
inline constexpr char16_t repeatingProductByBarcode[] =
    u"SELECT FIRST 1 SKIP 1 PROD_ID FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID AND PROD_BARCODE = :BARCODE "
    u"ORDER BY PROD_ID";

inline constexpr char16_t nextProductId[] = u"SELECT GEN_ID(GEN_PRODUCTS_ID, 1) AS NEW_ID FROM RDB$DATABASE";

// Parameters in column order (positions 0..30); PROD_ID NULL lets the trigger draw the identity.
inline constexpr char16_t insert[] =
    u"INSERT INTO PRODUCTS (" VESTROLA_PRODUCT_COLUMNS
    u") VALUES (:PROD_BASE_ID, :PROD_ID, :PROD_MARKED, :PROD_CODE, :PROD_BARCODE, :PROD_NAME, :PROD_PRICE, "
    u":PROD_SECTION, :PROD_TYPE_CODE, :PROD_UNDIVIDED, :PROD_TAX_SYSTEM, :PROD_TAX_CODE, :PROD_AGENT, "
    u":PROD_MARKING, :PROD_TAX_VALUE, :PROD_EXCIZE_VALUE, :PROD_CUSTOMS_DECLARATION, :PROD_COUNTRY_OF_ORIGIN, "
    u":PROD_UNIT_UZ, :PROD_CMTR_INN_UZ, :PROD_UNIT_OF_MEASURE, :PROD_PARTS_COUNT, :PROD_PART_PRICE, "
    u":PROD_UNIT_KZ, :PROD_ICPU_UZ, :PROD_PACK_CODE_UZ, :PROD_PACK_NAME_UZ, :PROD_CHECK_DT_UZ, :PROD_BLOCKED, "
    u":PROD_ALC, :PROD_DMDK)";

// Every column but PROD_ID, set on the row of :PROD_ID; parameters in column order with PROD_ID last.
inline constexpr char16_t update[] =
    u"UPDATE PRODUCTS SET PROD_BASE_ID = :PROD_BASE_ID, PROD_MARKED = :PROD_MARKED, PROD_CODE = :PROD_CODE, "
    u"PROD_BARCODE = :PROD_BARCODE, PROD_NAME = :PROD_NAME, PROD_PRICE = :PROD_PRICE, "
    u"PROD_SECTION = :PROD_SECTION, PROD_TYPE_CODE = :PROD_TYPE_CODE, PROD_UNDIVIDED = :PROD_UNDIVIDED, "
    u"PROD_TAX_SYSTEM = :PROD_TAX_SYSTEM, PROD_TAX_CODE = :PROD_TAX_CODE, PROD_AGENT = :PROD_AGENT, "
    u"PROD_MARKING = :PROD_MARKING, PROD_TAX_VALUE = :PROD_TAX_VALUE, PROD_EXCIZE_VALUE = :PROD_EXCIZE_VALUE, "
    u"PROD_CUSTOMS_DECLARATION = :PROD_CUSTOMS_DECLARATION, PROD_COUNTRY_OF_ORIGIN = :PROD_COUNTRY_OF_ORIGIN, "
    u"PROD_UNIT_UZ = :PROD_UNIT_UZ, PROD_CMTR_INN_UZ = :PROD_CMTR_INN_UZ, "
    u"PROD_UNIT_OF_MEASURE = :PROD_UNIT_OF_MEASURE, PROD_PARTS_COUNT = :PROD_PARTS_COUNT, "
    u"PROD_PART_PRICE = :PROD_PART_PRICE, PROD_UNIT_KZ = :PROD_UNIT_KZ, PROD_ICPU_UZ = :PROD_ICPU_UZ, "
    u"PROD_PACK_CODE_UZ = :PROD_PACK_CODE_UZ, PROD_PACK_NAME_UZ = :PROD_PACK_NAME_UZ, "
    u"PROD_CHECK_DT_UZ = :PROD_CHECK_DT_UZ, PROD_BLOCKED = :PROD_BLOCKED, PROD_ALC = :PROD_ALC, "
    u"PROD_DMDK = :PROD_DMDK WHERE PROD_ID = :PROD_ID";

inline constexpr char16_t deleteById[] = u"DELETE FROM PRODUCTS WHERE PROD_ID = :ID";
inline constexpr char16_t deleteByBase[] = u"DELETE FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID";
inline constexpr char16_t deleteMarkedByBase[] =
    u"DELETE FROM PRODUCTS WHERE PROD_BASE_ID = :BASE_ID AND PROD_MARKED = 1";
inline constexpr char16_t markAll[] = u"UPDATE PRODUCTS SET PROD_MARKED = :MARKED WHERE PROD_BASE_ID = :BASE_ID";

// UpdateFieldValue: "UPDATE PRODUCTS SET " + column + fieldValueTail (+ fieldValueById) (+ listOnlyMarked).
inline constexpr char16_t fieldValueTail[] = u" = :VALUE WHERE PROD_BASE_ID = :BASE_ID";
inline constexpr char16_t fieldValueById[] = u" AND PROD_ID = :ID";

inline constexpr char16_t markingToPpr[] =
    u"UPDATE PRODUCTS SET PROD_TYPE_CODE = 33 WHERE PROD_BASE_ID = :BASE_ID AND PROD_MARKING = 1";
inline constexpr char16_t pprToMarkingSet[] =
    u"UPDATE PRODUCTS SET PROD_MARKING = 1 WHERE PROD_BASE_ID = :BASE_ID AND PROD_TYPE_CODE = 33";
inline constexpr char16_t pprToMarkingClear[] =
    u"UPDATE PRODUCTS SET PROD_MARKING = 0 WHERE PROD_BASE_ID = :BASE_ID AND PROD_TYPE_CODE <> 33";
inline constexpr char16_t pprToMarkingType[] =
    u"UPDATE PRODUCTS SET PROD_TYPE_CODE = 1 WHERE PROD_BASE_ID = :BASE_ID AND PROD_TYPE_CODE = 33";

#undef VESTROLA_PRODUCT_COLUMNS

}  // namespace productsql
