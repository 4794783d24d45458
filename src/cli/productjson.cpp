#include "cli/productjson.h"

#include "db/csvformat.h"
#include "db/tdbhelper.h"
#include "db/tdbinifile.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

void appendJsonString(QString& out, const QString& text)
{
    out += u'"';
    for (QChar ch : text) {
        switch (ch.unicode()) {
            case u'"':
                out += u"\\\""_s;
                break;
            case u'\\':
                out += u"\\\\"_s;
                break;
            case u'\n':
                out += u"\\n"_s;
                break;
            case u'\r':
                out += u"\\r"_s;
                break;
            case u'\t':
                out += u"\\t"_s;
                break;
            default:
                if (ch.unicode() < 0x20)
                    out += u"\\u%1"_s.arg(int(ch.unicode()), 4, 16, QChar(u'0'));
                else
                    out += ch;
        }
    }
    out += u'"';
}

}  // namespace

QString productToJson(const TProduct& p)
{
    QString out = u"{"_s;
    bool first = true;
    auto key = [&](const char16_t* name) {
        if (!first)
            out += u',';
        first = false;
        out += u'"' + QString::fromUtf16(name) + u"\":"_s;
    };
    auto num = [&](const char16_t* name, qint64 v) {
        key(name);
        out += QString::number(v);
    };
    auto flag = [&](const char16_t* name, bool v) {
        key(name);
        out += v ? u"true"_s : u"false"_s;
    };
    auto text = [&](const char16_t* name, const QString& v) {
        key(name);
        appendJsonString(out, v);
    };
    auto money = [&](const char16_t* name, Currency v) {
        key(name);
        out += v.toString(2);
    };
    num(u"BaseID", p.BaseID);
    num(u"ID", p.ID);
    flag(u"Marked", p.Marked);
    num(u"Code", p.Code);
    text(u"Barcode", p.Barcode);
    text(u"Name", p.Name);
    money(u"Price", p.Price);
    num(u"Section", p.Section);
    num(u"TypeCode", p.TypeCode);
    flag(u"Undivided", p.Undivided);
    num(u"TaxSystem", p.TaxSystem);
    num(u"TaxCode", p.TaxCode);
    num(u"Agent", p.Agent);
    flag(u"Marking", p.Marking);
    money(u"TaxValue", p.TaxValue);
    money(u"ExcizeValue", p.ExcizeValue);
    text(u"CustomsDeclaration", p.CustomsDeclaration);
    text(u"CountryOfOrigin", p.CountryOfOrigin);
    num(u"ProdUnitUZ", p.ProdUnitUZ);
    text(u"ComitterInnUZ", p.ComitterInnUZ);
    num(u"UnitOfMeasure", p.UnitOfMeasure);
    num(u"PartsCount", p.PartsCount);
    money(u"PartPrice", p.PartPrice);
    num(u"ProdUnitKZ", p.ProdUnitKZ);
    text(u"ProdIcpuUZ", p.ProdIcpuUZ);
    num(u"ProdPackCodeUZ", p.ProdPackCodeUZ);
    text(u"ProdPackNameUZ", p.ProdPackNameUZ);
    const QDateTime checked = p.ProdCheckDateTimeUZ.value() != 0 ? p.ProdCheckDateTimeUZ.toQDateTime() : QDateTime();
    text(u"ProdCheckDateTimeUZ", checked.isValid() ? checked.toString(Qt::ISODate) : QString());
    flag(u"Blocked", p.Blocked);
    flag(u"ProdAlc", p.ProdAlc);
    flag(u"DMDK", p.DMDK);
    out += u'}';
    return out;
}

QString productsToJson(const TProductCollection& products)
{
    QString out = u"["_s;
    for (int i = 0; i < products.Count(); ++i) {
        if (i)
            out += u',';
        out += productToJson(products[i]);
    }
    out += u']';
    return out;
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
