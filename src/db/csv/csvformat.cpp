// Column layouts of the product CSV files, their names, and the error list of an import.

#include "db/csv/csvformat.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace csv {

namespace {

// Both pointers refer to string literals. The table serves fieldDisplayName() as a lookup and
// exportFieldChoices() as an order, so moving a row also moves the choice.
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

}  // namespace

// Besides being the fallback layout, this is the set of keys that layoutFromStored() accepts: a
// key missing here turns into NOT_USED when a stored layout is loaded. The order is that of the
// file columns and differs from the table above in the place of PROD_MARKED.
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

const QStringList& importFieldChoices()
{
    static const QStringList list = [] {
        QStringList keys = exportFieldChoices();
        keys.removeAll(u"PROD_MARKED"_s);
        // The index is looked up after the removal, which moves the later keys one place forward:
        // PROD_PART_PRICE goes from 17 to 16, and PROD_MARKED lands at 17, before PROD_BLOCKED.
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
    // An unknown key is replaced and not dropped, because a key's position is its file column.
    // With PROD_CODE, an unknown key and PROD_NAME stored, the name is still read from the third
    // column.
    for (const QString& key : storedKeys)
        keys.append(defaultFieldList().contains(key) ? key : QString::fromUtf16(notUsedKey));
    return keys;
}

QString codePageName(int codePage)
{
    return encodingDisplayName(codePage);
}

QString lineErrorText(int lineNumber, const QString& error)
{
    // The number is printed as given, so callers pass it counted from 1. The full stop is added
    // here; the error text comes without one.
    return u"Строка "_s + QString::number(lineNumber) + u". "_s + error + u"."_s;
}

Result<> saveImportErrors(const QStringList& errors, const QString& filePath)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an earlier
    // error list survives a failure.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return Failure(u"Не удается записать файл "_s + filePath + u": "_s + file.errorString());
    // The byte-order mark stands once before all entries; an empty list gives a file of just these
    // three bytes.
    QByteArray bytes = "\xEF\xBB\xBF";
    for (const QString& e : errors) {
        bytes += e.toUtf8();
        bytes += "\r\n";
    }
    // After a short write commit() is not called, and the unfinished temporary file is discarded
    // with the object.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Failure(u"Не удается записать файл "_s + filePath + u": "_s + file.errorString());
    return {};
}

}  // namespace csv
