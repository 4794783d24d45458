#include "cli/productjson.h"

#include "db/csvformat.h"
#include "db/tdbhelper.h"
#include "db/tdbinifile.h"
#include "model/productfields.h"
#include "services/productrules.h"

#include <cmath>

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
    for (const ProductColumnInfo& info : productColumns()) {
        if (info.column != ProductColumn::BaseId)
            out += u',';
        out += u'"' + QString::fromUtf16(info.field) + u"\":"_s;
        const QVariant v = productValue(p, info.column);
        switch (info.kind) {
            case ProductColumnKind::Integer:
            case ProductColumnKind::Int64:
                out += QString::number(v.toLongLong());
                break;
            case ProductColumnKind::Boolean:
                out += v.toBool() ? u"true"_s : u"false"_s;
                break;
            case ProductColumnKind::Money:
                out += v.value<Currency>().toString(2);
                break;
            case ProductColumnKind::Text:
                appendJsonString(out, v.toString());
                break;
            case ProductColumnKind::DateTime: {
                const TDateTime t = v.value<TDateTime>();
                const QDateTime checked = t.value() != 0 ? t.toQDateTime() : QDateTime();
                appendJsonString(out, checked.isValid() ? checked.toString(Qt::ISODate) : QString());
                break;
            }
        }
    }
    out += u'}';
    return out;
}

std::optional<TProduct> productFromJson(const QJsonObject& object, QString& message)
{
    TProduct p;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<ProductColumn> column = productColumnFromField(it.key());
        if (!column) {
            message = u"Неизвестное поле товара: "_s + it.key();
            return std::nullopt;
        }
        if (*column == ProductColumn::BaseId || *column == ProductColumn::Id)
            continue;
        const ProductColumnInfo& info = productColumnInfo(*column);
        const QJsonValue v = it.value();
        const QString wrong = u"Некорректное значение поля \""_s + it.key() + u'"';
        QVariant value;
        if (v.isString()) {
            if (info.kind == ProductColumnKind::Text || info.kind == ProductColumnKind::DateTime) {
                value = v.toString();
            } else {
                const services::TypedValue typed =
                    services::acceptTypedText(*column, v.toString(), services::ProductForm::Table);
                if (!typed.value) {
                    message = typed.message;
                    return std::nullopt;
                }
                value = *typed.value;
            }
        } else if (v.isBool()) {
            if (info.kind != ProductColumnKind::Boolean) {
                message = wrong;
                return std::nullopt;
            }
            value = v.toBool();
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            if (info.kind == ProductColumnKind::Money) {
                value = d;
            } else if (info.kind == ProductColumnKind::Integer || info.kind == ProductColumnKind::Int64 ||
                       info.kind == ProductColumnKind::Boolean) {
                if (d != std::floor(d) || std::abs(d) > 9.0e15) {
                    message = wrong;
                    return std::nullopt;
                }
                value = qint64(d);
            } else {
                message = wrong;
                return std::nullopt;
            }
        } else {
            message = wrong;
            return std::nullopt;
        }
        if (!setProductValue(p, *column, value)) {
            message = wrong;
            return std::nullopt;
        }
    }
    return p;
}

bool uniqueBarCodeSetting(TDBHelper& db)
{
    std::unique_ptr<TDBIniFile> ini = TDBIniFile::create(db.connection());
    return ini ? ini->ReadBool(u"ProdBase"_s, u"UniqueBarCode"_s, true) : true;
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
