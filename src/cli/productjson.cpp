#include "cli/productjson.h"

#include "db/csvformat.h"
#include "db/tdbhelper.h"
#include "db/tdbinifile.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Appends text as a JSON string in UTF-8: quotes, backslashes and control characters escaped, everything else
// literal.
void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void appendProduct(QByteArray& out, const TProduct& p)
{
    const char* separator = "{\"";
    auto key = [&](const char* name) {
        out += separator;
        separator = ",\"";
        out += name;
        out += "\":";
    };
    auto num = [&](const char* name, qint64 v) {
        key(name);
        out += QByteArray::number(v);
    };
    auto flag = [&](const char* name, bool v) {
        key(name);
        out += v ? "true" : "false";
    };
    auto text = [&](const char* name, const QString& v) {
        key(name);
        appendJsonString(out, v);
    };
    auto money = [&](const char* name, Currency v) {
        key(name);
        out += v.toString(2).toLatin1();
    };
    num("BaseID", p.BaseID);
    num("ID", p.ID);
    flag("Marked", p.Marked);
    num("Code", p.Code);
    text("Barcode", p.Barcode);
    text("Name", p.Name);
    money("Price", p.Price);
    num("Section", p.Section);
    num("TypeCode", p.TypeCode);
    flag("Undivided", p.Undivided);
    num("TaxSystem", p.TaxSystem);
    num("TaxCode", p.TaxCode);
    num("Agent", p.Agent);
    flag("Marking", p.Marking);
    money("TaxValue", p.TaxValue);
    money("ExcizeValue", p.ExcizeValue);
    text("CustomsDeclaration", p.CustomsDeclaration);
    text("CountryOfOrigin", p.CountryOfOrigin);
    num("ProdUnitUZ", p.ProdUnitUZ);
    text("ComitterInnUZ", p.ComitterInnUZ);
    num("UnitOfMeasure", p.UnitOfMeasure);
    num("PartsCount", p.PartsCount);
    money("PartPrice", p.PartPrice);
    num("ProdUnitKZ", p.ProdUnitKZ);
    text("ProdIcpuUZ", p.ProdIcpuUZ);
    num("ProdPackCodeUZ", p.ProdPackCodeUZ);
    text("ProdPackNameUZ", p.ProdPackNameUZ);
    const QDateTime checked = p.ProdCheckDateTimeUZ.value() != 0 ? p.ProdCheckDateTimeUZ.toQDateTime() : QDateTime();
    text("ProdCheckDateTimeUZ", checked.isValid() ? checked.toString(Qt::ISODate) : QString());
    flag("Blocked", p.Blocked);
    flag("ProdAlc", p.ProdAlc);
    flag("DMDK", p.DMDK);
    out += '}';
}

}  // namespace

QString productToJson(const TProduct& product)
{
    QByteArray out;
    appendProduct(out, product);
    return QString::fromUtf8(out);
}

QByteArray productsToJsonUtf8(const TProductCollection& products)
{
    QByteArray out;
    // About 600 bytes a product; one allocation for most lists.
    out.reserve(qsizetype(products.Count()) * 640 + 2);
    out += '[';
    for (int i = 0; i < products.Count(); ++i) {
        if (i)
            out += ',';
        appendProduct(out, products[i]);
    }
    out += ']';
    return out;
}

QString productsToJson(const TProductCollection& products)
{
    return QString::fromUtf8(productsToJsonUtf8(products));
}

CsvSettings readCsvSettings(TDBHelper& db, CsvSettings::Direction direction)
{
    CsvSettings s;
    std::unique_ptr<TDBIniFile> ini = TDBIniFile::create(db.connection());
    if (!ini) {
        s.fields = csv::defaultFieldList();
        return s;
    }
    const QString section = direction == CsvSettings::Import ? u"CsvImp"_s : u"CsvExp"_s;
    s.quoted = ini->ReadBool(section, u"CommaValues"_s, true);
    s.separator = ini->ReadString(section, u"Separator"_s, u","_s);
    s.codePage = ini->ReadInteger(section, u"CodePage"_s, 0);
    QStringList stored;
    const int count = ini->ReadInteger(section, u"FieldCount"_s, 0);
    for (int i = 0; i < count; ++i)
        stored.append(ini->ReadString(section, u"Fields[%1]"_s.arg(i), u"NOT_USED"_s));
    s.fields = csv::layoutFromStored(stored);
    if (direction == CsvSettings::Import) {
        s.skipRecords = ini->ReadBool(section, u"SkipRecords"_s, true);
        s.firstLine = ini->ReadInteger(section, u"CsvImpBeginStr"_s, 1);
        s.uniqueBarcode = ini->ReadBool(u"ProdBase"_s, u"UniqueBarCode"_s, true);
    } else {
        const int lines = ini->ReadInteger(u"CsvExpExtStr"_s, u"Count"_s, 0);
        for (int i = 0; i < lines; ++i)
            s.extraLines.append(ini->ReadString(u"CsvExpExtStr"_s, u"Items[%1]"_s.arg(i), QString()));
    }
    return s;
}

}  // namespace cli
