/*
 * Turns the bytes of a product file into products and products back into file bytes, and holds the
 * column lists offered for both directions. On the way in, decodeLines picks the encoding and cuts
 * the lines, and LineParser::parse splits a line, trims each value and checks it by its column. On
 * the way out, LineFormatter::format joins the column texts and encodeText makes the bytes. Both
 * line classes resolve the field keys once in their constructors and match values to columns by
 * position alone. The single-byte code page tables are shared static state, built on first use.
 */
#include "db/csvformat.h"

#include "db/csvcodetables.h"
#include "db/textnumbers.h"
#include "util/cleantext.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace csv {

namespace {

struct FieldName {
    const char16_t* key;
    const char16_t* shown;
};

// Keys in the order of the export window (PROD_MARKED after PROD_MARKING).
constexpr FieldName fieldNames[] = {
    {u"PROD_CODE", u"Код"},
    {u"PROD_BARCODE", u"Штрих-код"},
    {u"PROD_NAME", u"Наименование товара"},
    {u"PROD_PRICE", u"Цена товара"},
    {u"PROD_SECTION", u"Номер отдела"},
    {u"PROD_TYPE_CODE", u"Признак предмета расчета"},
    {u"PROD_UNDIVIDED", u"Признак штучного товара"},
    {u"PROD_TAX_SYSTEM", u"Система налогообложения"},
    {u"PROD_TAX_CODE", u"Налоговая ставка"},
    {u"PROD_AGENT", u"Номер агента"},
    {u"PROD_MARKING", u"Признак маркированного товара"},
    {u"PROD_MARKED", u"Отметка"},
    {u"PROD_EXCIZE_VALUE", u"Сумма акциза"},
    {u"PROD_CUSTOMS_DECLARATION", u"Рег. номер таможенной декларации"},
    {u"PROD_COUNTRY_OF_ORIGIN", u"Код страны происхождения"},
    {u"PROD_UNIT_OF_MEASURE", u"Мера количества"},
    {u"PROD_PARTS_COUNT", u"Количество частей"},
    {u"PROD_PART_PRICE", u"Цена одной части"},
    {u"PROD_BLOCKED", u"Заблокирован"},
    {u"PROD_ALC", u"Алкоголь ФСМ"},
    {u"PROD_DMDK", u"Изделие из ДМДК"},
    {notUsedKey, u"Не используется"},
};

template <typename Int>
std::optional<Int> parseInteger(QStringView text)
{
    return textnumbers::parseInteger<Int>(text);
}

// Accepts ASCII digits only, where QChar::isDigit would also take digits of other scripts; empty
// text gives false.
bool isDigits(QStringView text)
{
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return !text.isEmpty();
}

// Returns a view into the same text: "0070" gives "70", and text of zeros alone gives an empty
// view.
QStringView trimLeadingZeros(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'0')
        ++i;
    return text.mid(i);
}

// A single-byte code page as two tables built once from the platform's codec.
struct SingleByteTable {
    // Stays false when the codec is missing; callers must test it, since the tables are then not
    // filled.
    bool valid = false;
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> fromUnicode;
};

// Returns a reference to static storage that does not change after it is built, so callers may
// keep it and read it from several threads.
const SingleByteTable& singleByteTable(int codePage)
{
    static SingleByteTable tables[2];
    static std::once_flag once[2];
    // Only CP866 has slot 1; any other value, known or not, falls to windows-1251.
    const int index = codePage == CodePageCp866 ? 1 : 0;
    // A separate flag per table means that using one page does not build the other. Returning
    // early still completes the call, so a missing codec is looked up once.
    std::call_once(once[index], [index] {
        SingleByteTable& table = tables[index];
        QStringDecoder decoder(index == 1 ? "IBM866" : "windows-1251");
        if (!decoder.isValid())
            return;
        for (int b = 0; b < 256; ++b) {
            // One decoder serves all 256 rounds, so an earlier error would otherwise make
            // hasError() true for the good bytes after it.
            decoder.resetState();
            const char byte = char(b);
            const QString ch = decoder.decode(QByteArrayView(&byte, 1));
            // Bytes that fail or yield anything but one UTF-16 unit are marked with U+FFFD, which
            // decodeLines later reads as a bad byte.
            if (decoder.hasError() || ch.size() != 1) {
                table.toUnicode[std::size_t(b)] = u'\uFFFD';
                continue;
            }
            table.toUnicode[std::size_t(b)] = ch[0].unicode();
            if (!table.fromUnicode.contains(ch[0].unicode()))
                table.fromUnicode.insert(ch[0].unicode(), byte);
        }
        table.valid = true;
    });
    return tables[index];
}

QString unavailableEncodingMessage(int codePage)
{
    return u"Кодировка %1 недоступна"_s.arg(encodingDisplayName(codePage));
}

// Splits raw bytes at CR LF, CR and LF.
template <typename Fn>
void forEachRawLine(QByteArrayView bytes, Fn&& fn)
{
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            fn(bytes.sliced(start, i - start));
            // The LF after a CR is skipped here, or CR LF would report an extra empty line.
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // Text after the last break is a line too; data that ends in a break has nothing left, so no
    // empty line follows.
    if (start < n)
        fn(bytes.sliced(start));
}

// Works on decoded UTF-16, where a byte split could cut through a unit: U+040A contains the byte
// 0x0A. The flag is false for each line because decodeLines has already refused text with decoding
// errors.
void splitTextLines(QStringView text, std::vector<TextLine>& lines)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back({text.sliced(start, i - start).toString(), false});
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines.push_back({text.sliced(start).toString(), false});
}

// Shared by the parser and formatter constructors, so both read a layout key the same way; no
// value means the position is skipped on import and left blank on export.
std::optional<ProductColumn> layoutColumn(const QString& key)
{
    return productColumnFromName(key);
}

}  // namespace

// Serves as the starting layout and as the set of keys that layoutFromStored accepts, so a key
// missing here cannot be restored from a stored layout.
const QStringList& defaultFieldList()
{
    static const QStringList list{
        u"PROD_CODE"_s,
        u"PROD_BARCODE"_s,
        u"PROD_NAME"_s,
        u"PROD_PRICE"_s,
        u"PROD_SECTION"_s,
        u"PROD_TYPE_CODE"_s,
        u"PROD_UNDIVIDED"_s,
        u"PROD_TAX_SYSTEM"_s,
        u"PROD_TAX_CODE"_s,
        u"PROD_AGENT"_s,
        u"PROD_MARKING"_s,
        u"PROD_EXCIZE_VALUE"_s,
        u"PROD_CUSTOMS_DECLARATION"_s,
        u"PROD_COUNTRY_OF_ORIGIN"_s,
        u"PROD_MARKED"_s,
        u"PROD_UNIT_OF_MEASURE"_s,
        u"PROD_PARTS_COUNT"_s,
        u"PROD_PART_PRICE"_s,
        u"PROD_BLOCKED"_s,
        u"PROD_ALC"_s,
        u"PROD_DMDK"_s,
    };
    return list;
}

// Scans the caption table; an unknown key gives a null QString rather than the key itself.
QString fieldDisplayName(QStringView key)
{
    for (const FieldName& f : fieldNames) {
        if (key == QStringView(f.key))
            return QString::fromUtf16(f.shown);
    }
    return {};
}

const QStringList& exportFieldChoices()
{
    static const QStringList list = [] {
        QStringList keys;
        for (const FieldName& f : fieldNames)
            keys.append(QString::fromUtf16(f.key));
        return keys;
    }();
    return list;
}

// The same keys as for export with one moved: PROD_MARKED goes from behind PROD_MARKING to behind
// PROD_PART_PRICE.
const QStringList& importFieldChoices()
{
    static const QStringList list = [] {
        QStringList keys = exportFieldChoices();
        keys.removeAll(u"PROD_MARKED"_s);
        // The index is looked up after the removal, as taking out the earlier entry shifts the
        // rest: PROD_PART_PRICE is then at 16 and PROD_MARKED lands at 17.
        keys.insert(keys.indexOf(u"PROD_PART_PRICE"_s) + 1, u"PROD_MARKED"_s);
        return keys;
    }();
    return list;
}

QStringList layoutFromStored(const QStringList& storedKeys)
{
    if (storedKeys.isEmpty())
        return defaultFieldList();
    QStringList keys;
    keys.reserve(storedKeys.size());
    // An unknown key becomes the not-used key instead of being dropped, because positions tie
    // values to columns; with PROD_CODE, X, PROD_NAME the name stays in third place.
    for (const QString& key : storedKeys)
        keys.append(defaultFieldList().contains(key) ? key : QString::fromUtf16(notUsedKey));
    return keys;
}

QString codePageName(int codePage)
{
    return encodingDisplayName(codePage);
}

QString encodingDisplayName(int codePage)
{
    switch (codePage) {
        case CodePageCp866:
            return u"CP866"_s;
        case CodePageUtf8:
            return u"UTF-8"_s;
        // Also covers unknown numbers, in line with singleByteTable.
        default:
            return u"Windows-1251"_s;
    }
}

QString cleanText(QStringView text)
{
    return CleanText(text);
}

// The views point into line and are valid only as long as its text. An empty value between two
// separators is kept, but nothing is added after a final one: 1;;2; gives 1, an empty value and 2.
std::vector<QStringView> splitLine(QStringView line, QStringView separator)
{
    std::vector<QStringView> values;
    if (line.isEmpty())
        return values;
    // indexOf would find an empty separator at pos each time and the loop would never advance.
    if (separator.isEmpty()) {
        values.push_back(line);
        return values;
    }
    qsizetype pos = 0;
    while (pos < line.size()) {
        const qsizetype found = line.indexOf(separator, pos);
        if (found < 0) {
            values.push_back(line.sliced(pos));
            break;
        }
        values.push_back(line.sliced(pos, found - pos));
        pos = found + separator.size();
    }
    return values;
}

QStringView trimValue(QStringView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    // Everything up to U+0020 goes, tabs and control characters included; U+00A0 is not trimmed.
    // Blanks alone leave an empty view.
    while (begin < end && value[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && value[end - 1].unicode() <= 0x20)
        --end;
    return value.sliced(begin, end - begin);
}

// Returns false with a message in error; on success error is left as it was. A byte order mark
// outranks codePage, which counts only for data without one.
bool decodeLines(const QByteArray& bytes, int codePage, std::vector<TextLine>& lines, QString& error)
{
    lines.clear();
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF")) {
        codePage = CodePageUtf8;
        data = data.sliced(3);
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        const bool le = data.startsWith("\xFF\xFE");
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = decoder.decode(data.sliced(2));
        // UTF-16 is decoded in one piece, so an error is not tied to a line and refuses the file;
        // the paths below flag single lines instead.
        if (decoder.hasError()) {
            error = u"Файл содержит недопустимые символы для кодировки UTF-16"_s;
            return false;
        }
        splitTextLines(text, lines);
        return true;
    }

    if (codePage == CodePageUtf8) {
        QStringDecoder decoder(QStringConverter::Utf8);
        forEachRawLine(data, [&](QByteArrayView raw) {
            // Keeps a broken sequence at the end of one line from spilling into the next, and
            // resets the error flag.
            decoder.resetState();
            TextLine line;
            line.text = decoder.decode(raw);
            line.badBytes = decoder.hasError();
            lines.push_back(std::move(line));
        });
        return true;
    }

    const SingleByteTable& table = singleByteTable(codePage);
    if (!table.valid) {
        error = unavailableEncodingMessage(codePage);
        return false;
    }
    forEachRawLine(data, [&](QByteArrayView raw) {
        TextLine line;
        line.text.resize(raw.size());
        QChar* out = line.text.data();
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char16_t ch = table.toUnicode[uchar(raw[i])];
            line.badBytes = line.badBytes || ch == u'\uFFFD';
            out[i] = QChar(ch);
        }
        lines.push_back(std::move(line));
    });
    return true;
}

bool encodeText(const QString& text, int codePage, QByteArray& bytes, QString& error)
{
    bytes.clear();
    if (codePage == CodePageUtf8) {
        // decodeLines finds this mark on import and reads UTF-8 whatever page is set.
        bytes = "\xEF\xBB\xBF" + text.toUtf8();
        return true;
    }
    const SingleByteTable& table = singleByteTable(codePage);
    if (!table.valid) {
        error = unavailableEncodingMessage(codePage);
        return false;
    }
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (ch.unicode() < 0x80) {
            bytes.append(char(ch.unicode()));
            continue;
        }
        // ch keeps the high surrogate, which is not in the map, so the lookup below finds nothing
        // for the pair.
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;  // one "?" for the whole character
        const auto it = table.fromUnicode.constFind(ch.unicode());
        bytes.append(it == table.fromUnicode.constEnd() ? '?' : it.value());
    }
    return true;
}

// ---- Parsing

LineParser::LineParser(const QStringList& fieldList, const QString& separator, bool quoted)
    : m_splitSeparator(quoted ? u"\""_s + separator + u"\""_s : separator), m_quoted(quoted)
{
    m_columns.reserve(std::size_t(fieldList.size()));
    for (const QString& key : fieldList)
        m_columns.push_back(layoutColumn(key));
}

// Reads as many values as both the line and the layout have, and goes on after a bad value so that
// the other columns are filled; a bad value leaves its field at the default.
ParsedLine LineParser::parse(QStringView line) const
{
    ParsedLine result;
    TProduct& p = result.product;

    if (m_quoted) {
        // The outer quotes come off so that the quoted separator matches evenly: "7","Tea" turns
        // into 7","Tea and splits into 7 and Tea.
        if (line.startsWith(u'"'))
            line = line.sliced(1);
        if (line.endsWith(u'"'))
            line.chop(1);
    }
    const std::vector<QStringView> values = splitLine(line, m_splitSeparator);
    // Extra values are ignored. Missing ones leave their columns at the defaults, and a last empty
    // value counts as missing because splitLine does not return it.
    const std::size_t count = std::min(values.size(), m_columns.size());

    // The last failure wins: a bad price followed by a bad section leaves only the section
    // message.
    auto fail = [&result](const char16_t* text) { result.error = QString::fromUtf16(text); };
    // Both bounds are inclusive, and text that is not a number gives the same empty result as a
    // number out of range.
    auto intIn = [](QStringView v, int lo, int hi) -> std::optional<int> {
        const auto n = parseInteger<int>(v);
        if (!n || *n < lo || *n > hi)
            return std::nullopt;
        return n;
    };
    // Cuts before cleaning, so width counts characters of the trimmed file value; too long a text
    // is shortened without an error.
    auto cutClean = [](QStringView v, int width) { return cleanText(v.left(width)); };
    const Currency maxPrice = Currency::fromUnits(999'999'999);

    for (std::size_t i = 0; i < count; ++i) {
        if (!m_columns[i])
            continue;
        const QStringView v = trimValue(values[i]);
        switch (*m_columns[i]) {
            case ProductColumn::Marked:
                // Flags know no bad value: "1" is true, and everything else, empty text included,
                // is false.
                p.Marked = v == u"1";
                break;
            case ProductColumn::Undivided:
                p.Undivided = v == u"1";
                break;
            case ProductColumn::Marking:
                p.Marking = v == u"1";
                break;
            case ProductColumn::Blocked:
                p.Blocked = v == u"1";
                break;
            case ProductColumn::Alc:
                p.ProdAlc = v == u"1";
                break;
            case ProductColumn::Dmdk:
                p.DMDK = v == u"1";
                break;
            case ProductColumn::Code:
                if (const auto n = intIn(v, 0, 999'999)) {
                    p.Code = *n;
                    result.codeInvalid = false;
                } else {
                    // A separate mark, because error may be replaced by a later column.
                    result.codeInvalid = true;
                    fail(u"Некорректное значение кода товара");
                }
                break;
            case ProductColumn::Barcode: {
                if (v.isEmpty())
                    break;
                // Zeros are removed before the 18-digit limit applies, so 00 followed by 18 digits
                // fits; the stored barcode has no leading zeros.
                const QStringView digits = trimLeadingZeros(v);
                if (digits.isEmpty())
                    break;  // zeros only: no barcode
                if (!isDigits(digits) || digits.size() > 18)
                    fail(u"Некорректное значение штрих-кода товара");
                else
                    p.Barcode = digits.toString();
                break;
            }
            case ProductColumn::Name:
                p.Name = cutClean(v, 250);
                break;
            case ProductColumn::Price: {
                const auto m = Currency::parse(v);
                if (!m)
                    fail(u"Некорректное значение цены товара");
                else if (*m < Currency() || *m > maxPrice)
                    fail(u"Некорректное значение цены товара");  // out of range: the price stays 0
                else
                    p.Price = *m;
                break;
            }
            case ProductColumn::Section:
                if (const auto n = intIn(v, 0, 16))
                    p.Section = *n;
                else
                    fail(u"Некорректное значение номера отдела");
                break;
            case ProductColumn::TypeCode: {
                const auto n = parseInteger<int>(v);
                if (n && codetables::subjectTypeIsCorrect(*n))
                    p.TypeCode = *n;
                else
                    fail(u"Некорректное значение кода ППР");
                break;
            }
            case ProductColumn::TaxSystem:
                // -1 is accepted here, while the other integer ranges in this switch start at 0.
                if (const auto n = intIn(v, -1, 5))
                    p.TaxSystem = *n;
                else
                    fail(u"Некорректное значение кода СНО");
                break;
            case ProductColumn::TaxCode:
                if (const auto n = intIn(v, 0, 12))
                    p.TaxCode = *n;
                else
                    fail(u"Некорректное значение кода налоговой ставки");
                break;
            case ProductColumn::Agent:
                if (const auto n = intIn(v, 0, 20))
                    p.Agent = *n;
                else
                    fail(u"Некорректное значение номера агента");
                break;
            case ProductColumn::TaxValue:
                // Only the form is checked; unlike the price there is no upper or lower bound.
                if (const auto m = Currency::parse(v))
                    p.TaxValue = *m;
                else
                    fail(u"Некорректное значение налога");
                break;
            case ProductColumn::ExcizeValue:
                if (const auto m = Currency::parse(v))
                    p.ExcizeValue = *m;
                else
                    fail(u"Некорректное значение акциза");
                break;
            case ProductColumn::CustomsDeclaration:
                p.CustomsDeclaration = cutClean(v, 80);
                break;
            case ProductColumn::CountryOfOrigin:
                p.CountryOfOrigin = cutClean(v, 25);
                break;
            case ProductColumn::UnitUz: {
                const auto n = parseInteger<int>(v);
                if (n && codetables::unitUzIsCorrect(*n))
                    p.ProdUnitUZ = *n;
                else
                    fail(u"Некорректное значение идентификатора единицы измерения");
                break;
            }
            case ProductColumn::CmtrInnUz:
                p.ComitterInnUZ = cutClean(v, 25);
                break;
            case ProductColumn::UnitOfMeasure: {
                const auto n = parseInteger<int>(v);
                if (n && codetables::measureIsCorrect(*n))
                    p.UnitOfMeasure = *n;
                else
                    fail(u"Некорректное значение кода меры количества");
                break;
            }
            case ProductColumn::PartsCount:
                if (const auto n = parseInteger<int>(v))
                    p.PartsCount = *n;
                else
                    fail(u"Некорректное значение параметра \"Количество частей\"");
                break;
            case ProductColumn::PartPrice: {
                const auto m = Currency::parse(v);
                if (!m || *m < Currency() || *m > maxPrice)
                    fail(u"Некорректное значение параметра \"Цена одной части\"");
                else
                    p.PartPrice = *m;
                break;
            }
            case ProductColumn::UnitKz: {
                const auto n = parseInteger<int>(v);
                if (n && codetables::unitKzIsCorrect(*n))
                    p.ProdUnitKZ = *n;
                else
                    fail(u"Некорректное значение кода единицы измерения");
                break;
            }
            case ProductColumn::IcpuUz:
                p.ProdIcpuUZ = cutClean(v, 25);
                break;
            case ProductColumn::PackCodeUz:
                // Read as 64 bits, so codes beyond the int range are kept.
                if (const auto n = parseInteger<qint64>(v))
                    p.ProdPackCodeUZ = *n;
                else
                    fail(u"Некорректное значение кода упаковки");
                break;
            case ProductColumn::PackNameUz:
                p.ProdPackNameUZ = cutClean(v, 80);
                break;
            // Named one by one with no default label, so compilers that check enum switches can
            // warn about a new column.
            case ProductColumn::BaseId:
            case ProductColumn::Id:
            case ProductColumn::CheckDtUz:
                break;  // not read from files
        }
    }
    return result;
}

// ---- Formatting

QString columnText(const TProduct& p, ProductColumn column)
{
    const QVariant v = productValue(p, column);
    // The kind decides the text. Flags come out as 1 and 0, the form parse() reads back.
    switch (productColumnInfo(column).kind) {
        case ProductColumnKind::Integer:
        case ProductColumnKind::Int64:
            return QString::number(v.toLongLong());
        case ProductColumnKind::Boolean:
            return v.toBool() ? u"1"_s : u"0"_s;
        case ProductColumnKind::Money:
            return v.value<Currency>().toShortString();
        case ProductColumnKind::Text:
            return cleanText(v.toString());
        case ProductColumnKind::DateTime: {
            const QDateTime dt = v.value<TDateTime>().toQDateTime();
            return dt.isValid() ? dt.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QString();
        }
    }
    return {};
}

LineFormatter::LineFormatter(const QStringList& fieldList, const QString& separator, bool quoted)
    : m_separator(separator), m_quoted(quoted)
{
    m_columns.reserve(std::size_t(fieldList.size()));
    for (const QString& key : fieldList)
        m_columns.push_back(layoutColumn(key));
}

QString LineFormatter::format(const TProduct& product) const
{
    QString line;
    for (const std::optional<ProductColumn>& column : m_columns) {
        // An unresolved key writes an empty value, quoted if the others are, so the values after
        // it keep their positions.
        const QString text = column ? columnText(product, *column) : QString();
        if (m_quoted) {
            line.append(u'"');
            line.append(text);
            line.append(u'"');
        } else {
            line.append(text);
        }
        line.append(m_separator);
    }
    // One trailing separator of one character goes; a longer separator stays at the end of the line.
    if (m_separator.size() == 1 && line.endsWith(m_separator))
        line.chop(1);
    return line;
}

QString lineErrorText(int lineNumber, const QString& error)
{
    return u"Строка "_s + QString::number(lineNumber) + u". "_s + error + u"."_s;
}

// Writes one error per CR LF line; error is set only when false is returned. An empty list still
// makes a file, holding just the byte order mark.
bool saveImportErrors(const QStringList& errors, const QString& filePath, QString& error)
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        error = u"Не удается записать файл "_s + filePath + u": "_s + file.errorString();
        return false;
    }
    QByteArray bytes = "\xEF\xBB\xBF";
    for (const QString& e : errors) {
        bytes += e.toUtf8();
        bytes += "\r\n";
    }
    // commit runs only after a full write and puts the new file in place; before that an existing
    // file is untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = u"Не удается записать файл "_s + filePath + u": "_s + file.errorString();
        return false;
    }
    return true;
}

}  // namespace csv
