/*
 * Builds an EmulatorConfig from JSON, refusing input it cannot use with a message that names the
 * key or the register. A file is parsed first and its root object then takes the same path as the
 * built-in demonstration text, so both obey the same checks. Sections are read in a fixed order,
 * because the global goods limit read early is the default for the registers read last. The
 * helpers share one convention: an absent key leaves the target as it was, so callers load the
 * default first, and a failure fills the error text and ends the load. After a failed load the
 * target may be partly filled and must not be used.
 */
#include "emulator/emulatorconfig.h"

#include "emulator/goodsbase.h"

#include <QFile>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace emu {

namespace {

// The raw string keeps backslashes as typed, so they are JSON escapes: the first port decodes to
// \\.\COM3. Quantities are in ten-thousandths and the sums follow from them: the cheese line has
// 3500 × 65000 / 10000 = 22750, and with the milk at 8990 the check totals 31740. Keep these sums
// consistent when editing. The last shift of the first register has no "close", which makes it an
// open one.
const char kDemoConfig[] = R"json({
  "driver": { "driverVer": "1.14.0.719", "protocolVer": "3.10", "driverBaseVer": "0.6.1", "locale": "ru" },
  "timing": { "progressStepMs": 300, "progressStep": 10 },
  "registers": [
    {
      "ports": ["\\\\.\\COM3", "USB"],
      "serialNumber": "00106700123456",
      "baseVer": "0.6.1",
      "ffdTotalVer": "1.2",
      "fwBuild": 4050,
      "programDate": "2025-02-21",
      "model": "Кварион-02Ф",
      "goodsBase": [
        { "code": 1, "barcode": 4601234567893, "name": "Хлеб пшеничный", "price": 4590, "section": 1, "typeCode": 1,
          "undivided": true, "taxSystem": 0, "taxCode": 6, "measureUnit": 0, "partsCount": 0, "partPrice": 0,
          "blocked": false, "alcohol": false, "jewelry": false },
        { "code": 2, "barcode": 4607012345678, "name": "Молоко 3,2% 1 л", "price": 8990, "section": 1, "typeCode": 33,
          "undivided": true, "taxSystem": 0, "taxCode": 2, "measureUnit": 0, "partsCount": 0, "partPrice": 0,
          "blocked": false, "alcohol": false, "jewelry": false },
        { "code": 3, "name": "Сыр российский (вес)", "price": 65000, "section": 2, "typeCode": 1, "undivided": false,
          "taxCode": 2, "measureUnit": 11, "partsCount": 0, "partPrice": 0, "blocked": false, "alcohol": false,
          "jewelry": false },
        { "code": 4, "barcode": 4600682000012, "name": "Вино столовое красное 0,75 л", "price": 54900, "section": 3,
          "typeCode": 2, "undivided": true, "taxCode": 1, "exciseAmount": 3200, "measureUnit": 0, "partsCount": 0,
          "partPrice": 0, "blocked": false, "alcohol": true, "jewelry": false },
        { "code": 5, "name": "Пакет-майка", "price": 500, "section": 1, "typeCode": 1, "undivided": true,
          "taxCode": 1, "measureUnit": 0, "partsCount": 0, "partPrice": 0, "blocked": true, "alcohol": false,
          "jewelry": false }
      ],
      "sales": {
        "kktRegNum": "0001234567012345", "kktNum": "00106700123456", "ownerInn": "7701234567", "ffd": "1.2",
        "salesVer": "1.0", "programDate": "2025-02-21",
        "shifts": [
          { "num": 12, "fnNum": "7380440700123456",
            "open": { "fiscalDocNum": 101, "fiscalSign": "1048576001", "dateTime": "2025-03-14 09:00:05",
                      "cashierInfo": { "cashierName": "Иванова А. П.", "CashierINN": "771234567890" } },
            "close": { "fiscalDocNum": 105, "fiscalSign": "1048576005", "dateTime": "2025-03-14 21:02:40",
                       "cashierInfo": { "cashierName": "Иванова А. П.", "CashierINN": "771234567890" } },
            "checks": [
              { "annulled": false, "fiscalDocNum": 102, "fiscalSign": "2233445566", "dateTime": "2025-03-14 09:15:42",
                "num": 1, "checkType": 1, "taxSystem": 0, "total": 9180, "payment": { "cash": 9180 },
                "goods": [ { "code": 1, "productName": "Хлеб пшеничный", "qty": 20000, "measureUnit": 0, "section": 1,
                             "taxCode": 6, "price": 4590, "productTypeCode": 1, "paymentFormCode": 4, "taxSum": 0,
                             "sum": 9180 } ] },
              { "annulled": false, "fiscalDocNum": 103, "fiscalSign": "3344556677", "dateTime": "2025-03-14 12:40:03",
                "num": 2, "checkType": 1, "taxSystem": 0, "total": 31740, "sendCheckTo": "buyer@example.org",
                "payment": { "ecash": 31740 },
                "goods": [
                  { "code": 2, "productName": "Молоко 3,2% 1 л", "qty": 10000, "measureUnit": 0, "section": 1,
                    "taxCode": 2, "price": 8990, "productTypeCode": 33, "paymentFormCode": 4, "taxSum": 817,
                    "sum": 8990,
                    "mcInfo": { "mcGoodsID": "0104607012345678215abcde", "mcType": 2, "crc": 17291,
                                "mcCheckResultRaw": 15, "part": { "numerator": 1, "denominator": 1 } },
                    "industryAttribute": [ { "idFOIV": "030", "docDate": "2023-01-27", "docNum": "477",
                                             "value": "UUID=5f3c1a&Time=1710404403" } ] },
                  { "code": 3, "productName": "Сыр российский (вес)", "qty": 3500, "measureUnit": 11, "section": 2,
                    "taxCode": 2, "price": 65000, "productTypeCode": 1, "paymentFormCode": 4, "taxSum": 2068,
                    "sum": 22750 } ] },
              { "annulled": false, "fiscalDocNum": 104, "fiscalSign": "4455667788", "dateTime": "2025-03-14 18:05:17",
                "num": 3, "checkType": 2, "taxSystem": 0, "total": 4590, "payment": { "cash": 4590 },
                "goods": [ { "code": 1, "productName": "Хлеб пшеничный", "qty": 10000, "measureUnit": 0, "section": 1,
                             "taxCode": 6, "price": 4590, "productTypeCode": 1, "paymentFormCode": 4, "taxSum": 0,
                             "sum": 4590 } ] }
            ] },
          { "num": 13, "fnNum": "7380440700123456",
            "open": { "fiscalDocNum": 106, "fiscalSign": "1048576006", "dateTime": "2025-03-15 08:58:11",
                      "cashierInfo": { "cashierName": "Петров С. И.", "CashierINN": "770987654321" } },
            "checks": [
              { "annulled": false, "fiscalDocNum": 107, "fiscalSign": "5566778899", "dateTime": "2025-03-15 10:22:54",
                "num": 1, "checkType": 3, "taxSystem": 0, "total": 54900,
                "correctionInfo": { "correctionType": 0, "causeDocDate": "2025-03-14", "causeDocNum": "17" },
                "buyerInfo": { "buyerName": "ООО \"Ромашка\"", "buyerINN": "7709876543" },
                "payment": { "cash": 50000, "ecash": 4900 },
                "goods": [ { "code": 4, "productName": "Вино столовое красное 0,75 л", "qty": 10000, "measureUnit": 0,
                             "section": 3, "taxCode": 1, "price": 54900, "productTypeCode": 2, "paymentFormCode": 4,
                             "taxSum": 9150, "sum": 54900, "exciseAmount": 3200, "countryOfOrigin": "643" } ] }
            ] }
        ]
      }
    },
    {
      "ports": ["ttyUSB0"],
      "serialNumber": "00106700654321",
      "baseVer": "0.4",
      "ffdTotalVer": "1.05",
      "fwBuild": 2020,
      "programDate": "2024-06-10",
      "model": "Кварион-01Ф",
      "goodsBase": [
        { "code": 10, "barcode": 4601111111118, "name": "Карандаш чернографитный", "price": 2500, "section": 1,
          "typeCode": 1, "undivided": true, "taxCode": 1, "measureUnit": 0, "partsCount": 0, "partPrice": 0,
          "blocked": false },
        { "code": 11, "barcode": 4602222222225, "name": "Тетрадь 48 листов", "price": 7900, "section": 1,
          "typeCode": 1, "undivided": true, "taxCode": 1, "measureUnit": 0, "partsCount": 0, "partPrice": 0,
          "blocked": false },
        { "code": 12, "name": "Скрепки (уп. 100 шт.)", "price": 12000, "section": 2, "typeCode": 1,
          "undivided": true, "taxCode": 1, "measureUnit": 0, "partsCount": 10, "partPrice": 1200, "blocked": false }
      ],
      "sales": {
        "kktRegNum": "0007654321054321", "kktNum": "00106700654321", "ownerInn": "500100732259", "ffd": "1.05",
        "salesVer": "1.0", "programDate": "2024-06-10",
        "shifts": [
          { "num": 3, "fnNum": "9960440300654321",
            "open": { "fiscalDocNum": 21, "fiscalSign": "2048000021", "dateTime": "2025-03-14 10:00:00",
                      "cashierInfo": { "cashierName": "Сидорова Е. В." } },
            "close": { "fiscalDocNum": 23, "fiscalSign": "2048000023", "dateTime": "2025-03-14 19:00:00",
                       "cashierInfo": { "cashierName": "Сидорова Е. В." } },
            "checks": [
              { "annulled": false, "fiscalDocNum": 22, "fiscalSign": "6677889900", "dateTime": "2025-03-14 11:11:11",
                "num": 1, "checkType": 1, "taxSystem": 1, "total": 15800, "payment": { "cash": 15800 },
                "goods": [ { "code": 11, "productName": "Тетрадь 48 листов", "qty": 20000, "measureUnit": 0,
                             "section": 1, "taxCode": 1, "price": 7900, "productTypeCode": 1, "paymentFormCode": 4,
                             "taxSum": 2633, "sum": 15800 } ] }
            ] }
        ]
      }
    }
  ]
})json";

// Accepts one name or a list of names. An absent or null value gives an empty set and counts as
// valid, so a caller that needs at least one name has to test for emptiness itself.
QSet<QString> commandSet(const QJsonValue& value, bool& ok)
{
    QSet<QString> set;
    // Set here, so the value the caller passes in has no influence.
    ok = true;
    if (value.isString()) {
        set.insert(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            // The loop goes on after a wrong item, which then enters the set as an empty string.
            // The set is therefore meaningful only while ok is still true.
            if (!item.isString())
                ok = false;
            set.insert(item.toString());
        }
    } else if (!value.isUndefined() && !value.isNull()) {
        ok = false;
    }
    return set;
}

// Stops at the first key that is not allowed, so a file with several misspellings reports them one
// load at a time. The allowed list must grow with each new key read below, or the new key is
// refused.
bool checkKeys(const QJsonObject& object, const QStringList& allowed, const QString& where, QString& error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key())) {
            error = u"unknown key \"%1\" in %2"_s.arg(it.key(), where);
            return false;
        }
    }
    return true;
}

// The lower limit applies to values present in the object, not to the default already in the
// target. A default of -1 with a minimum of 0 thus means "off" or "unlimited" and can be had only
// by leaving the key out. A null value counts as present and is refused.
bool readInt(const QJsonObject& object, const QString& key, qint64& target, qint64 min, const QString& where,
             QString& error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue v = object.value(key);
    // JSON numbers arrive as doubles, so whole numbers are recognised by a round trip through
    // qint64: 2.5 becomes 2, which differs from 2.5 and is refused, while 10.0 passes as 10.
    if (!v.isDouble() || v.toDouble() < double(min) || v.toDouble() != double(qint64(v.toDouble()))) {
        error = u"\"%1\" in %2 must be an integer not below %3"_s.arg(key, where).arg(min);
        return false;
    }
    target = qint64(v.toDouble());
    return true;
}

// Same convention as readInt. An empty string is a valid value and replaces the default, unlike a
// missing key.
bool readText(const QJsonObject& object, const QString& key, QString& target, const QString& where, QString& error)
{
    if (!object.contains(key))
        return true;
    if (!object.value(key).isString()) {
        error = u"\"%1\" in %2 must be a string"_s.arg(key, where);
        return false;
    }
    target = object.value(key).toString();
    return true;
}

}  // namespace

// Gives the JSON and not a finished configuration; the caller still has to pass it through
// fromJson, which applies the defaults and checks.
QJsonObject EmulatorConfig::demoJson()
{
    return QJsonDocument::fromJson(QByteArray(kDemoConfig)).object();
}

// The target keeps its old content if the file cannot be read or is not a JSON object; from the
// call of fromJson on it is overwritten.
bool EmulatorConfig::fromFile(const QString& path, EmulatorConfig& config, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"cannot read %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // One test covers two cases: text that does not parse, which gives a null document, and valid
    // JSON whose root is an array.
    if (!doc.isObject()) {
        error =
            u"%1 is not a JSON object (%2 at offset %3)"_s.arg(path, parseError.errorString()).arg(parseError.offset);
        return false;
    }
    return fromJson(doc.object(), config, error);
}

// Numbers below their minimum are an error, whereas numbers above the supported maximum are
// quietly lowered to it.
bool EmulatorConfig::fromJson(const QJsonObject& json, EmulatorConfig& config, QString& error)
{
    // Starts from the defaults in the header, so loading twice into one object does not pile up
    // registers or leave old fault switches on.
    config = EmulatorConfig();
    if (!checkKeys(json, {u"driver"_s, u"timing"_s, u"faults"_s, u"registers"_s, u"maxGoods"_s, u"comment"_s},
                   u"the configuration"_s, error))
        return false;

    // These defaults are overlaid key by key with the file's "driver" section, so a file may name
    // just the keys it wants to change.
    QJsonObject driver{{u"driverVer"_s, u"1.14.0.719"_s},
                       {u"protocolVer"_s, u"3.10"_s},
                       {u"driverBaseVer"_s, u"0.6.1"_s},
                       {u"locale"_s, u"ru"_s}};
    // Keys are not checked here, because whatever stands in this section becomes part of the
    // "GetDriverInfo" answer and odd extra keys are legitimate. A value that is not an object acts
    // like an absent section.
    const QJsonObject driverIn = json.value(u"driver"_s).toObject();
    for (auto it = driverIn.begin(); it != driverIn.end(); ++it) {
        // Null deletes the default. Other answers use this object too: without "protocolVer" a
        // session opened on a register that has none of its own reports an empty protocol version.
        if (it.value().isNull())
            driver.remove(it.key());
        else
            driver.insert(it.key(), it.value());
    }
    config.driver = driver;

    // readInt works on 64 bits, so the value goes through a local and is limited before it is
    // narrowed to int: 5000000 becomes 1000000.
    qint64 maxGoods = config.maxGoods;
    if (!readInt(json, u"maxGoods"_s, maxGoods, 0, u"the configuration"_s, error))
        return false;
    config.maxGoods = int(std::min<qint64>(maxGoods, 1'000'000));

    const QJsonObject timing = json.value(u"timing"_s).toObject();
    if (!checkKeys(timing, {u"progressStepMs"_s, u"progressStep"_s}, u"\"timing\""_s, error))
        return false;
    // The step must be at least 1, since with 0 the progress would stay where it is and an
    // operation would not reach 100.
    qint64 stepMs = config.timing.progressStepMs;
    qint64 step = config.timing.progressStep;
    if (!readInt(timing, u"progressStepMs"_s, stepMs, 0, u"\"timing\""_s, error) ||
        !readInt(timing, u"progressStep"_s, step, 1, u"\"timing\""_s, error))
        return false;
    // The limits are one hour per step and 100 per cent per step. A step of 30 gives 30, 60, 90
    // and 100, so four ticks in all.
    config.timing.progressStepMs = int(std::min<qint64>(stepMs, 3'600'000));
    config.timing.progressStep = int(std::min<qint64>(step, 100));

    // An absent section gives an empty object and runs through the same code, leaving the switches
    // off.
    const QJsonObject faults = json.value(u"faults"_s).toObject();
    if (!checkKeys(faults,
                   {u"unknownCommands"_s, u"holdOnFirstOpenSession"_s, u"busyChannelOn"_s, u"busyChannelAtPercent"_s,
                    u"busyChannelText"_s, u"stopAnsweringAfter"_s, u"closeAfter"_s, u"silentOn"_s, u"closeOn"_s,
                    u"noResultOn"_s, u"nonJsonOn"_s, u"hugeLengthOn"_s, u"failOn"_s},
                   u"\"faults\""_s, error))
        return false;
    Faults& f = config.faults;
    // Pairs each switch that takes a set of commands with its field. A new switch of this kind
    // needs a row here and its key in the allowed list above: without the row it would be accepted
    // but have no effect.
    const struct {
        const char* key;
        QSet<QString>* target;
    } sets[] = {{"unknownCommands", &f.unknownCommands},
                {"busyChannelOn", &f.busyChannelOn},
                {"silentOn", &f.silentOn},
                {"closeOn", &f.closeOn},
                {"noResultOn", &f.noResultOn},
                {"nonJsonOn", &f.nonJsonOn},
                {"hugeLengthOn", &f.hugeLengthOn}};
    for (const auto& s : sets) {
        bool ok = false;
        *s.target = commandSet(faults.value(QLatin1StringView(s.key)), ok);
        if (!ok) {
            error = u"\"%1\" in \"faults\" must be a command name or a list of them"_s.arg(QLatin1StringView(s.key));
            return false;
        }
    }
    // The keys are command names and are not compared with the known commands, so a rule for a
    // misspelt command loads but does not match.
    const QJsonObject failOn = faults.value(u"failOn"_s).toObject();
    for (auto it = failOn.begin(); it != failOn.end(); ++it) {
        const QString where = u"\"failOn\" of %1"_s.arg(it.key());
        const QJsonObject rule = it.value().toObject();
        if (!it.value().isObject()) {
            error = where + u" must be an object"_s;
            return false;
        }
        const QJsonValue result = rule.value(u"result"_s);
        // Guarantees the integer "result" that FailRule promises. The comparison through int
        // refuses fractions such as 1.5.
        if (!result.isDouble() || result.toDouble() != double(int(result.toDouble()))) {
            error = where + u" needs an integer \"result\""_s;
            return false;
        }
        FailRule fail;
        // Without "times" the field keeps -1, which answers every such request. A value of 0 is
        // accepted and leaves the rule without effect.
        if (!readInt(rule, u"times"_s, fail.times, 0, where, error))
            return false;
        // The rule itself is the answer, less its counter. For example {"result": -5,
        // "description": "x", "times": 2} answers two requests with the result and the
        // description, after which the command works normally.
        fail.answer = rule;
        fail.answer.remove(u"times"_s);
        f.failOn.insert(it.key(), fail);
    }
    // A value of another type than bool counts as off and raises no error.
    f.holdOnFirstOpenSession = faults.value(u"holdOnFirstOpenSession"_s).toBool(false);
    // The two request counters are already 64-bit and are read in place. Left out, they stay at
    // -1, meaning off; 0 is a real setting that takes effect from the first request.
    qint64 percent = f.busyChannelAtPercent;
    if (!readInt(faults, u"busyChannelAtPercent"_s, percent, 0, u"\"faults\""_s, error) ||
        !readInt(faults, u"stopAnsweringAfter"_s, f.stopAnsweringAfter, 0, u"\"faults\""_s, error) ||
        !readInt(faults, u"closeAfter"_s, f.closeAfter, 0, u"\"faults\""_s, error))
        return false;
    f.busyChannelAtPercent = int(std::min<qint64>(percent, 100));
    // Set before the read so that it survives a missing key. An explicit empty string in the file
    // replaces it.
    f.busyChannelText = u"Ошибка ККТ 0x2B. Канал: Занят"_s;
    if (!readText(faults, u"busyChannelText"_s, f.busyChannelText, u"\"faults\""_s, error))
        return false;

    const QJsonValue registers = json.value(u"registers"_s);
    // A missing list is allowed and gives an emulator without registers, in which conversions
    // still work but no port can be opened.
    if (!registers.isUndefined() && !registers.isArray()) {
        error = u"\"registers\" must be a list"_s;
        return false;
    }
    // Serial numbers must differ between registers: USB sessions choose a register by them and the
    // server names its state files after them.
    QSet<QString> serials;
    const QJsonArray list = registers.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = u"register %1"_s.arg(i + 1);
        // An entry that is not an object turns into an empty one, passes the key check and is then
        // refused for its missing ports.
        const QJsonObject r = list.at(i).toObject();
        if (!checkKeys(r,
                       {u"ports"_s, u"serialNumber"_s, u"baseVer"_s, u"ffdTotalVer"_s, u"fwBuild"_s, u"programDate"_s,
                        u"protocolVer"_s, u"model"_s, u"maxGoods"_s, u"ecrVer"_s, u"commonInfo"_s, u"goodsBase"_s,
                        u"sales"_s, u"comment"_s},
                       where, error))
            return false;
        RegisterConfig reg;
        bool portsOk = false;
        // Used for the type check alone, because a set loses the order of the names; the loop
        // below fills the real list and drops duplicates.
        const QSet<QString> ports = commandSet(r.value(u"ports"_s), portsOk);
        // keep the file's order: the first port is the one shown in messages
        for (const QJsonValue& p :
             r.value(u"ports"_s).isArray() ? r.value(u"ports"_s).toArray() : QJsonArray{r.value(u"ports"_s)}) {
            if (p.isString() && !reg.ports.contains(p.toString()))
                reg.ports << p.toString();
        }
        // Both tests are needed: a missing "ports" is valid for commandSet but gives an empty set.
        if (!portsOk || ports.isEmpty()) {
            error = u"%1 needs \"ports\": a port name or a list of them"_s.arg(where);
            return false;
        }
        qint64 fwBuild = reg.fwBuild;
        // The default is the global limit and not the 10000 in RegisterConfig. With a global
        // "maxGoods" of 500, a register without its own key gets 500, while one with the key may
        // go above that.
        qint64 regMax = config.maxGoods;
        if (!readText(r, u"serialNumber"_s, reg.serialNumber, where, error) ||
            !readText(r, u"baseVer"_s, reg.baseVer, where, error) ||
            !readText(r, u"ffdTotalVer"_s, reg.ffdTotalVer, where, error) ||
            !readText(r, u"programDate"_s, reg.programDate, where, error) ||
            !readText(r, u"protocolVer"_s, reg.protocolVer, where, error) ||
            !readText(r, u"model"_s, reg.model, where, error) || !readInt(r, u"fwBuild"_s, fwBuild, 0, where, error) ||
            !readInt(r, u"maxGoods"_s, regMax, 0, where, error))
            return false;
        reg.fwBuild = int(std::min<qint64>(fwBuild, std::numeric_limits<int>::max()));
        reg.maxGoods = int(std::min<qint64>(regMax, 1'000'000));
        // Made from the position in the list, padded to four digits: the second register gets
        // 00106700000002. This comes before the duplicate test, so a generated number that
        // collides with a written one is found as well.
        if (reg.serialNumber.isEmpty())
            reg.serialNumber = u"0010670000%1"_s.arg(qlonglong(i + 1), 4, 10, QChar(u'0'));
        if (serials.contains(reg.serialNumber)) {
            error = u"%1: serial number %2 is used twice"_s.arg(where, reg.serialNumber);
            return false;
        }
        serials.insert(reg.serialNumber);
        // The two override objects are taken unchecked, since they exist to add or replace
        // arbitrary keys in the answers.
        reg.ecrVer = r.value(u"ecrVer"_s).toObject();
        reg.commonInfo = r.value(u"commonInfo"_s).toObject();
        reg.goodsBase = r.value(u"goodsBase"_s).toArray();
        // a register may carry a base version newer than any driver knows; its base is then kept unchecked
        if (baseVersionRules(reg.baseVer)) {
            // An empty string means the base is valid. The register's own limit is used, so
            // maxGoods has to be settled before this call.
            const QString invalid = validateGoodsBase(reg.baseVer, reg.goodsBase, reg.maxGoods);
            if (!invalid.isEmpty()) {
                error = u"%1: goods base: %2"_s.arg(where, invalid);
                return false;
            }
        }
        // The journal's contents are not checked, but the two additions below ensure that it has
        // "kktNum" and "shifts". A register without "sales" therefore has its serial number and an
        // empty list of shifts.
        reg.sales = r.value(u"sales"_s).toObject();
        if (!reg.sales.contains(u"kktNum"_s))
            reg.sales.insert(u"kktNum"_s, reg.serialNumber);
        if (!reg.sales.contains(u"shifts"_s))
            reg.sales.insert(u"shifts"_s, QJsonArray());
        config.registers << reg;
    }
    return true;
}

}  // namespace emu
