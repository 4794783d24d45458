#pragma once

// db/csv: the CSV files of a product base (layouts, code pages, parsing and formatting, import and export).

// The text side of the product CSV files: column layouts, code pages, line splitting, value cleaning, per-field
// parsing with the fiscal-table rules and the formatting of export lines. No database work happens here.

#include "db/store/productcolumns.h"
#include "model/records.h"
#include "util/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace csv {

// Key of a file column that is written empty and ignored on import.
inline constexpr char16_t notUsedKey[] = u"NOT_USED";

// The default column layout (21 keys). Stored layouts with a count of 0 mean this one.
const QStringList& defaultFieldList();

// Name shown for a key in the layout windows ("Код", "Не используется", ...); empty for an unknown key.
QString fieldDisplayName(QStringView key);

// Keys offered by the import and the export layout windows, in their order (they differ only in where
// PROD_MARKED stands).
const QStringList& importFieldChoices();
const QStringList& exportFieldChoices();

// A layout as loaded from the settings: `count` 0 gives the default layout; a key that is not in the default
// layout becomes NOT_USED.
QStringList layoutFromStored(const QStringList& storedKeys);

// Code pages of the CSV settings.
enum CodePage { CodePageWindows1251 = 0, CodePageCp866 = 1, CodePageUtf8 = 2 };

// Name of the code page as the settings window shows it.
QString codePageName(int codePage);

// The one CleanText of util (DEL removed, CR LF / CR / LF to one blank each, other controls removed).
QString cleanText(QStringView text);

// Splits at every occurrence of `separator`: consecutive separators give empty values, a separator at the very
// end gives no extra value, an empty line gives no value at all.
std::vector<QStringView> splitLine(QStringView line, QStringView separator);

// Removes leading and trailing characters up to U+0020 (blanks and control characters).
QStringView trimValue(QStringView value);

// One line of a decoded file. `badBytes` is set when the bytes of the line are not valid in the file's encoding
// (the text then holds replacement characters).
struct TextLine {
    QString text;
    bool badBytes = false;
};

// Decodes a whole file into lines (CR LF, CR and LF end a line; a line end at the very end gives no extra empty
// line). A byte-order mark (UTF-8, UTF-16 LE/BE) selects the encoding; without one `codePage` does.
// A failure when the encoding is not available or a UTF-16 file is broken.
Result<std::vector<TextLine>> decodeLines(const QByteArray& bytes, int codePage);

// Encodes text for the file: code page 0 Windows-1251, 1 CP866 (characters the code page lacks become "?"),
// 2 UTF-8 with a byte-order mark. A failure when the encoding is not available.
Result<QByteArray> encodeText(const QString& text, int codePage);

// Name of the encoding of the code page, for messages ("Windows-1251", "CP866", "UTF-8").
QString encodingDisplayName(int codePage);

// Result of reading one line into a product.
struct ParsedLine {
    TProduct product = newProduct();  // its values where the line gave nothing or a bad value
    bool codeInvalid = false;         // the code column held something that is not a code from 0 to 999999
    bool unreadable = false;          // the line cannot be split into its values (a quote left open): never stored
    QString error;                    // the last failure of the line, empty when the line was good
};

// Reads lines of one layout into products.
class LineParser {
public:
    // `separator` is the separator of the settings; with `quoted` the values stand in double quotes.
    LineParser(const QStringList& fieldList, const QString& separator, bool quoted);

    ParsedLine parse(QStringView line) const;

private:
    std::vector<std::optional<ProductColumn>> m_columns;
    QString m_splitSeparator;
    bool m_quoted = false;
};

// Builds the export line of a product for one layout.
class LineFormatter {
public:
    LineFormatter(const QStringList& fieldList, const QString& separator, bool quoted);

    // Empty when the layout has no keys.
    QString format(const TProduct& product) const;

private:
    std::vector<std::optional<ProductColumn>> m_columns;
    QString m_separator;
    bool m_quoted = false;
};

// Text of a column's value as the export writes it (booleans "1"/"0", money with "." and without trailing zeros,
// texts cleaned, integers in decimal).
QString columnText(const TProduct& product, ProductColumn column);

// "Строка " + line + ". " + error + "."
QString lineErrorText(int lineNumber, const QString& error);

// Name of the error list file the program writes into its data folder after an import with errors.
inline constexpr char16_t importErrorsFileName[] = u"import errors.txt";

// Writes the error list, one entry per line ended with CR LF, UTF-8 with a byte-order mark. The file is replaced
// as a whole.
Result<> saveImportErrors(const QStringList& errors, const QString& filePath);

}  // namespace csv
