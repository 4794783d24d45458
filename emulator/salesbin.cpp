/*
 * Stores a sales journal as a tagged binary tree and reads it back. Both directions are recursive:
 * a value is one tag byte followed by its content, and arrays and objects give their count first.
 * Around the tree stand a magic, a format number, the sales version and a closing checksum from
 * crc32(). Decoding checks these from the outside in, so the tree is read only after the checksum
 * and the format match.
 */
#include "emulator/salesbin.h"

#include "emulator/binio.h"
#include "emulator/goodsbase.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace emu {

namespace {

constexpr char kSalesMagic[] = "KVXSAL";
constexpr quint16 kSalesFormat = 1;
// The root is depth 0, so depth 32 is still read and 33 is refused. This bounds the recursion,
// whose depth the file content decides.
constexpr int kMaxDepth = 32;

// The numbers are written into files, so existing ones must keep their meaning; a new type needs a
// new number and a case in readValue.
enum Tag : quint8 {
    TagNull = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagInt = 3,
    TagDouble = 4,
    TagText = 5,
    TagArray = 6,
    TagObject = 7
};

void writeValue(BinWriter& w, const QJsonValue& value)
{
    switch (value.type()) {
        case QJsonValue::Bool:
            w.u8(value.toBool() ? TagTrue : TagFalse);
            break;
        case QJsonValue::Double: {
            // Integers and fractions get different tags, so a large integer keeps all 64 bits
            // instead of being rounded to a double.
            const QVariant v = value.toVariant();
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                w.u8(TagInt);
                w.i64(v.toLongLong());
            } else {
                w.u8(TagDouble);
                w.f64(value.toDouble());
            }
            break;
        }
        case QJsonValue::String:
            w.u8(TagText);
            w.longText(value.toString());
            break;
        case QJsonValue::Array: {
            const QJsonArray array = value.toArray();
            w.u8(TagArray);
            w.u32(static_cast<quint32>(array.size()));
            for (const QJsonValue& item : array)
                writeValue(w, item);
            break;
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            w.u8(TagObject);
            w.u32(static_cast<quint32>(object.size()));
            for (auto it = object.begin(); it != object.end(); ++it) {
                w.shortText(it.key());
                writeValue(w, it.value());
            }
            break;
        }
        default:
            w.u8(TagNull);
            break;
    }
}

// Returns false for any damage but fills `error` only when there is something specific to say. A
// value that is cut short leaves it empty, and decodeSalesBin then reports plain damage.
bool readValue(BinReader& r, QJsonValue& out, int depth, QString& error)
{
    if (depth > kMaxDepth) {
        error = u"слишком глубокая вложенность"_s;
        return false;
    }
    const quint8 tag = r.u8();
    if (!r.ok())
        return false;
    switch (tag) {
        case TagNull:
            out = QJsonValue(QJsonValue::Null);
            return true;
        case TagFalse:
        case TagTrue:
            out = QJsonValue(tag == TagTrue);
            return true;
        case TagInt:
            out = QJsonValue(r.i64());
            return r.ok();
        case TagDouble: {
            const double value = r.f64();
            if (!std::isfinite(value)) {  // JSON has no such numbers
                error = u"число вне допустимого диапазона"_s;
                return false;
            }
            out = QJsonValue(value);
            return r.ok();
        }
        case TagText:
            out = QJsonValue(r.longText());
            return r.ok();
        case TagArray: {
            const quint32 count = r.u32();
            // every element takes at least its tag byte: a count beyond the rest of the file is a damaged file
            if (!r.ok() || count > static_cast<quint64>(r.remaining()))
                return false;
            QJsonArray array;
            for (quint32 i = 0; i < count; ++i) {
                QJsonValue item;
                if (!readValue(r, item, depth + 1, error))
                    return false;
                array.append(item);
            }
            out = array;
            return true;
        }
        case TagObject: {
            const quint32 count = r.u32();
            // A member takes at least three bytes, two for its key and one for the tag of its
            // value, so 30 remaining bytes allow no more than 10 members.
            if (!r.ok() || count > static_cast<quint64>(r.remaining() / 3))
                return false;
            QJsonObject object;
            for (quint32 i = 0; i < count; ++i) {
                const QString key = r.shortText();
                QJsonValue item;
                if (!r.ok() || !readValue(r, item, depth + 1, error))
                    return false;
                object.insert(key, item);
            }
            out = object;
            return true;
        }
        default:
            error = u"неизвестный тип значения %1"_s.arg(tag);
            return false;
    }
}

}  // namespace

QByteArray encodeSalesBin(const QJsonObject& journal)
{
    BinWriter w;
    w.raw(QByteArray(kSalesMagic, 6));
    w.u16(kSalesFormat);
    w.shortText(journal.value(u"salesVer"_s).toString());
    writeValue(w, journal);
    // Covers everything written so far, including the header; the four checksum bytes follow after
    // it has been computed.
    w.u32(crc32(w.data()));
    return w.data();
}

bool decodeSalesBin(const QByteArray& data, QJsonObject& journal, QString& error)
{
    journal = QJsonObject();
    // The sum is the smallest possible file, 15 bytes: magic, format, an empty version text, one
    // tag and the checksum. It also makes sure the last four bytes can be split off.
    if (data.size() < 6 + 2 + 2 + 1 + 4 || !data.startsWith(QByteArray(kSalesMagic, 6))) {
        error = u"Файл не является файлом продаж ККТ"_s;
        return false;
    }
    const QByteArray body = data.left(data.size() - 4);
    if (BinReader(data.right(4)).u32() != crc32(body)) {
        error = u"Файл продаж поврежден (контрольная сумма не совпадает)"_s;
        return false;
    }
    BinReader r(body);
    r.skip(6);
    const quint16 format = r.u16();
    if (format != kSalesFormat) {
        error = u"Неподдерживаемый формат файла продаж (%1)"_s.arg(format);
        return false;
    }
    r.shortText();  // the sales version, repeated inside the journal
    QJsonValue value;
    QString reason;
    // The root must be an object, and the tree must end exactly where the checksum begins.
    // `journal` was emptied at the start and is set only after this test, so a failed call leaves
    // it empty.
    if (!readValue(r, value, 0, reason) || !value.isObject() || r.remaining() != 0) {
        error = u"Файл продаж поврежден"_s + (reason.isEmpty() ? QString() : u" ("_s + reason + u")"_s);
        return false;
    }
    journal = value.toObject();
    return true;
}

}  // namespace emu
