#include "cli/productjson.h"

#include "cli/kktsettings.h"
#include "db/csvformat.h"
#include "db/tdbhelper.h"
#include "services/localsettings.h"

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

CsvSettings csvSettings(const services::DbSettings& settings, CsvSettings::Direction direction)
{
    CsvSettings s;
    if (direction == CsvSettings::Import) {
        const services::CsvImportSettings& imp = settings.csvImport;
        s.fields = imp.fields;
        s.separator = imp.separator;
        s.quoted = imp.commaValues;
        s.codePage = imp.codePage;
        s.skipRecords = imp.skipRecords;
        s.uniqueBarcode = settings.prodBase.uniqueBarCode;
        s.firstLine = imp.beginStr;
    } else {
        const services::CsvExportSettings& exp = settings.csvExport;
        s.fields = exp.fields;
        s.separator = exp.separator;
        s.quoted = exp.commaValues;
        s.codePage = exp.codePage;
        s.extraLines = exp.extraLines;
    }
    return s;
}

std::optional<CsvSettings> readCsvSettings(Invocation& inv, TDBHelper& db, CsvSettings::Direction direction,
                                           int& exitCode)
{
    const auto settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return std::nullopt;
    return csvSettings(*settings, direction);
}

}  // namespace cli
