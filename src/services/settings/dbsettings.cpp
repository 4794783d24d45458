/*
 * Converts between the typed DbSettings structure and the text rows (section, key, value) of a
 * TDBIniFile store, checking values on the way. Two static tables, scalars() and lists(), drive
 * the loading, checking, saving and single-key checks, so a key's name, member and limits are
 * described in one row. Reading is lenient: a text that does not fit leaves the default in place.
 * Saving and single-key writing are strict and refuse such a value with a message. A save checks
 * first, then builds the rows and the list of sections to erase, and passes both to one
 * WriteValues() call.
 */
#include "services/settings/dbsettings.h"

#include "db/store/tdbhelper.h"

#include <QRegularExpression>

#include <climits>
#include <span>
#include <variant>

using namespace Qt::StringLiterals;

namespace services {

namespace {

using Ref = std::variant<QString*, int*, bool*>;

// How a text value may look.
enum class TextRule { Any, NotEmpty, NotBlank };

// One key of a single value: its group, names, place in DbSettings and range.
struct Scalar {
    // Checking and saving skip a row whose part is not among the chosen ones; loading ignores this
    // field and reads every row.
    DbSettingsPart part;
    const char16_t* section;
    const char16_t* key;
    // Gives the address of the member inside the DbSettings passed in. The pointer type held by
    // the variant also selects the conversion: text, integer or Boolean.
    Ref (*ref)(DbSettings&);
    // Both bounds are inclusive. An integer row must state them, since the initial 0 and 0 would
    // accept nothing but 0.
    int minimum = 0;  // Integer keys
    int maximum = 0;
    TextRule rule = TextRule::Any;  // Text keys
};

// The lambda captures nothing, so it converts to the plain function pointer in Scalar::ref. Its
// return type is spelled out because the address of a member has to become a Ref.
#define SETTING(member) [](DbSettings& s) -> Ref { return &s.member; }

// Together these two mean "no limit": rangeText() recognises the pair and then names no bounds.
constexpr int noMin = INT_MIN;
constexpr int noMax = INT_MAX;

// Row order is visible outside: it decides which bad value is reported first, the order of the
// written rows and the order of knownDbSettingKeys(). Text rows carry 0, 0 only as fillers to
// reach the rule.
std::span<const Scalar> scalars()
{
    using P = DbSettingsPart;
    // Static storage keeps the returned span valid after the function ends.
    static const Scalar table[] = {
        {P::Driver, u"DriverKKT", u"IP", SETTING(driver.ip), 0, 0, TextRule::NotBlank},
        {P::Driver, u"DriverKKT", u"Port", SETTING(driver.port), 1, 65535},
        {P::Driver, u"DriverKKT", u"LogFileEnabled", SETTING(driver.logFileEnabled)},
        {P::ProdBase, u"ProdBase", u"UniqueCode", SETTING(prodBase.uniqueCode)},
        {P::ProdBase, u"ProdBase", u"UniqueBarCode", SETTING(prodBase.uniqueBarCode)},
        {P::ProdBase, u"ProdBase", u"ConfirmDeleteProduct", SETTING(prodBase.confirmDeleteProduct)},
        {P::ProdBase, u"ProdBase", u"ConfirmWriteBase", SETTING(prodBase.confirmWriteBase)},
        {P::ProdBase, u"ProdBase", u"ConfirmReadBase", SETTING(prodBase.confirmReadBase)},
        {P::ProdBase, u"ProdBase", u"BCPref", SETTING(prodBase.bcPref), 20, 29},
        {P::ProdBase, u"ProdBase", u"Font.Name", SETTING(prodBase.font.name), 0, 0, TextRule::NotBlank},
        {P::ProdBase, u"ProdBase", u"Font.Size", SETTING(prodBase.font.size), 6, 72},
        {P::ProdBase, u"ProdBase", u"Font.Bold", SETTING(prodBase.font.bold)},
        {P::Sales, u"Sales", u"Font.Name", SETTING(sales.font.name), 0, 0, TextRule::NotBlank},
        {P::Sales, u"Sales", u"Font.Size", SETTING(sales.font.size), 6, 72},
        {P::Sales, u"Sales", u"Font.Bold", SETTING(sales.font.bold)},
        {P::Scanner, u"COMScaner", u"Enabled", SETTING(scanner.enabled)},
        {P::Scanner, u"COMScaner", u"Port", SETTING(scanner.port), 1, 99},
        {P::CsvExport, u"CsvExp", u"CommaValues", SETTING(csvExport.commaValues)},
        {P::CsvExport, u"CsvExp", u"Separator", SETTING(csvExport.separator), 0, 0, TextRule::NotEmpty},
        {P::CsvExport, u"CsvExp", u"CodePage", SETTING(csvExport.codePage), 0, 2},
        {P::CsvImport, u"CsvImp", u"SkipRecords", SETTING(csvImport.skipRecords)},
        {P::CsvImport, u"CsvImp", u"CommaValues", SETTING(csvImport.commaValues)},
        {P::CsvImport, u"CsvImp", u"Separator", SETTING(csvImport.separator), 0, 0, TextRule::NotEmpty},
        {P::CsvImport, u"CsvImp", u"CodePage", SETTING(csvImport.codePage), 0, 2},
        {P::CsvImport, u"CsvImp", u"CsvImpBeginStr", SETTING(csvImport.beginStr), 1, 999999999},
        {P::Common, u"Common", u"SelectedMode", SETTING(common.selectedMode)},
        {P::Common, u"Common", u"ViewOnlyMarked", SETTING(common.viewOnlyMarked)},
        {P::Common, u"Common", u"SelectedKktID", SETTING(common.selectedKktId), noMin, noMax},
    };
    return table;
}

#undef SETTING

// A list stored as a count and numbered items ("FieldCount" + "Fields[i]", "Count" + "Items[i]").
struct ListKey {
    DbSettingsPart part;
    const char16_t* section;
    const char16_t* countKey;
    // The name without its index; itemName() adds that.
    const char16_t* itemKey;
    QStringList* (*ref)(DbSettings&);
    bool layout;  // a CSV column layout: items are field keys, a missing one reads as NOT_USED
};

// The extra export lines live in csvExport but have a part and section of their own, so saving
// CsvExport alone leaves their stored rows untouched.
std::span<const ListKey> lists()
{
    using P = DbSettingsPart;
    static const ListKey table[] = {
        {P::CsvExport, u"CsvExp", u"FieldCount", u"Fields", [](DbSettings& s) { return &s.csvExport.fields; }, true},
        {P::CsvExportLines, u"CsvExpExtStr", u"Count", u"Items", [](DbSettings& s) { return &s.csvExport.extraLines; },
         false},
        {P::CsvImport, u"CsvImp", u"FieldCount", u"Fields", [](DbSettings& s) { return &s.csvImport.fields; }, true},
    };
    return table;
}

// Builds the stored name of a zero-based item: "Fields" and 3 give "Fields[3]".
QString itemName(const char16_t* itemKey, qsizetype index)
{
    return QString::fromUtf16(itemKey) + u'[' + QString::number(index) + u']';
}

// A single space passes NotEmpty but fails NotBlank, so it can be a CSV separator but not a font
// name. The trimmed copy serves the test only; the text itself keeps its blanks.
bool textAllowed(TextRule rule, const QString& text)
{
    switch (rule) {
        case TextRule::Any:
            return true;
        case TextRule::NotEmpty:
            return !text.isEmpty();
        case TextRule::NotBlank:
            return !text.trimmed().isEmpty();
    }
    return true;
}

QString refusal(QStringView section, QStringView key, const QString& what)
{
    return u"Недопустимое значение параметра "_s + key.toString() + u" раздела "_s + section.toString() + u": "_s +
           what;
}

QString rangeText(int minimum, int maximum)
{
    // Both ends must be open for the short wording; a range with one real bound is printed in
    // full.
    if (minimum == noMin && maximum == noMax)
        return u"ожидается целое число"_s;
    return u"ожидается целое число от %1 до %2"_s.arg(minimum).arg(maximum);
}

// Applies a stored text to its key; a text that does not convert or lies outside the range is ignored.
void applyScalar(const Scalar& k, const QString& text, DbSettings& s)
{
    // The pointer leads into `s`, so writing through it changes the caller's settings.
    const Ref ref = k.ref(s);
    if (QString* const* v = std::get_if<QString*>(&ref)) {
        if (textAllowed(k.rule, text))
            **v = text;
    } else if (int* const* v = std::get_if<int*>(&ref)) {
        // An out-of-range number is dropped, not clamped: a stored font size of 100 against 6..72
        // leaves the size at its default of 10.
        const auto n = TDBIniFile::integerFromText(text);
        if (n && *n >= k.minimum && *n <= k.maximum)
            **v = *n;
    } else if (const auto b = TDBIniFile::boolFromText(text)) {
        *std::get<bool*>(ref) = *b;
    }
}

QString scalarText(const Scalar& k, const DbSettings& settings)
{
    // The cast is needed because Scalar::ref takes a non-const object; the member is only read
    // here.
    const Ref ref = k.ref(const_cast<DbSettings&>(settings));
    if (QString* const* v = std::get_if<QString*>(&ref))
        return **v;
    if (int* const* v = std::get_if<int*>(&ref))
        return QString::number(**v);
    return TDBIniFile::boolText(*std::get<bool*>(ref));
}

// Applies the same limits as applyScalar(), so a value accepted here is not dropped for its range
// on the next load. Booleans have nothing to check.
Result<> checkScalar(const Scalar& k, const DbSettings& settings)
{
    const Ref ref = k.ref(const_cast<DbSettings&>(settings));
    QString what;
    if (QString* const* v = std::get_if<QString*>(&ref)) {
        if (!textAllowed(k.rule, **v))
            what = u"значение не может быть пустым"_s;
    } else if (int* const* v = std::get_if<int*>(&ref)) {
        if (**v < k.minimum || **v > k.maximum)
            what = rangeText(k.minimum, k.maximum);
    }
    // An empty `what` means that no rule was broken.
    if (what.isEmpty())
        return {};
    return Failure(refusal(k.section, k.key, what));
}

bool layoutKeyKnown(const QString& key)
{
    return key == QStringView(csv::notUsedKey) || csv::defaultFieldList().contains(key);
}

Result<> checkList(const ListKey& l, const DbSettings& settings)
{
    const QStringList& items = *l.ref(const_cast<DbSettings&>(settings));
    // Loading treats a count above this limit as 0, so a longer list would come back without its
    // items.
    if (items.size() > maxStoredListCount)
        return Failure(refusal(l.section, l.countKey, rangeText(0, maxStoredListCount)));
    // Free text lines have no set of permitted values; only layouts go on to the item check.
    if (!l.layout)
        return {};
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The message names the item by its stored key, such as "Fields[4]", so the user can find
        // the column.
        if (!layoutKeyKnown(items[i]))
            return Failure(refusal(l.section, itemName(l.itemKey, i), u"неизвестное поле "_s + items[i]));
    }
    return {};
}

}  // namespace

// Starts from the member defaults and overwrites only what is stored and valid. Rows that neither
// table names are ignored.
DbSettings dbSettingsFromValues(const TDBIniFile::Values& values)
{
    DbSettings s;
    for (const Scalar& k : scalars()) {
        const auto section = values.constFind(QString::fromUtf16(k.section));
        if (section == values.cend())
            continue;
        const auto value = section->constFind(QString::fromUtf16(k.key));
        if (value != section->cend())
            applyScalar(k, *value, s);
    }
    for (const ListKey& l : lists()) {
        const auto section = values.constFind(QString::fromUtf16(l.section));
        // Stays empty when the section is absent, and a layout still goes through
        // csv::layoutFromStored() in that case.
        QStringList stored;
        if (section != values.cend()) {
            const auto count = TDBIniFile::integerFromText(section->value(QString::fromUtf16(l.countKey)));
            // Bounds both the reservation and the loop. A count of 100001 gives 0 items, not the
            // first 100000.
            const int n = count && *count > 0 && *count <= maxStoredListCount ? *count : 0;
            const QString missing = l.layout ? QString::fromUtf16(csv::notUsedKey) : QString();
            stored.reserve(n);
            // The count rules: items stored at or beyond it are not read, and a gap below it is
            // filled with `missing`, so later items keep their positions.
            for (int i = 0; i < n; ++i)
                stored.append(section->value(itemName(l.itemKey, i), missing));
        }
        *l.ref(s) = l.layout ? csv::layoutFromStored(stored) : stored;
    }
    return s;
}

Result<> loadDbSettings(TDBIniFile& store, DbSettings& settings)
{
    const Result<TDBIniFile::Values> values = store.ReadAll();
    if (!values)
        return failureOf(values);
    // Assigned only once the read has succeeded, so a failure leaves the caller's object
    // unchanged.
    settings = dbSettingsFromValues(*values);
    return {};
}

Result<> loadDbSettings(TDBHelper& db, DbSettings& settings)
{
    const Result<std::unique_ptr<TDBIniFile>> store = TDBIniFile::create(db.connection());
    if (!store)
        return failureOf(store);
    // The store was just created for this connection and lives until the overload returns.
    return loadDbSettings(**store, settings);
}

// Stops at the first value that does not fit. Groups that were not chosen may hold bad values
// without causing a failure.
Result<> checkDbSettings(const DbSettings& settings, DbSettingsParts parts)
{
    for (const Scalar& k : scalars()) {
        if (!parts.testFlag(k.part))
            continue;
        if (Result<> fits = checkScalar(k, settings); !fits)
            return fits;
    }
    for (const ListKey& l : lists()) {
        if (!parts.testFlag(l.part))
            continue;
        if (Result<> fits = checkList(l, settings); !fits)
            return fits;
    }
    return {};
}

QList<TDBIniFile::Entry> dbSettingsEntries(const DbSettings& settings, DbSettingsParts parts,
                                           QStringList* eraseSections)
{
    QList<TDBIniFile::Entry> entries;
    for (const Scalar& k : scalars()) {
        if (parts.testFlag(k.part))
            entries.append({QString::fromUtf16(k.section), QString::fromUtf16(k.key), scalarText(k, settings)});
    }
    // List sections are erased because a shorter list would leave old items behind: going from 5
    // columns to 3 would keep Fields[3] and Fields[4]. Erasing also drops the single values of
    // that section, so they must belong to the same part as the list and be written again in the
    // same call, as the CsvExp and CsvImp rows are.
    for (const ListKey& l : lists()) {
        if (!parts.testFlag(l.part))
            continue;
        const QString section = QString::fromUtf16(l.section);
        // Callers that only want the rows may pass null.
        if (eraseSections)
            eraseSections->append(section);
        const QStringList& items = *l.ref(const_cast<DbSettings&>(settings));
        entries.append({section, QString::fromUtf16(l.countKey), QString::number(items.size())});
        for (qsizetype i = 0; i < items.size(); ++i)
            entries.append({section, itemName(l.itemKey, i), items[i]});
    }
    return entries;
}

Result<> saveDbSettings(TDBIniFile& store, const DbSettings& settings, DbSettingsParts parts)
{
    // Runs before any row is built, so a refused value leaves the store untouched.
    if (Result<> fits = checkDbSettings(settings, parts); !fits)
        return fits;
    QStringList erase;
    const QList<TDBIniFile::Entry> entries = dbSettingsEntries(settings, parts, &erase);
    return store.WriteValues(entries, erase);
}

Result<> saveDbSettings(TDBHelper& db, const DbSettings& settings, DbSettingsParts parts)
{
    const Result<std::unique_ptr<TDBIniFile>> store = TDBIniFile::create(db.connection());
    if (!store)
        return failureOf(store);
    return saveDbSettings(**store, settings, parts);
}

// ---- Single keys

QList<DbSettingKey> knownDbSettingKeys()
{
    // A default-constructed object supplies the default texts, so they follow the member
    // initialisers in the header.
    const DbSettings defaults;
    QList<DbSettingKey> keys;
    for (const Scalar& k : scalars()) {
        DbSettingKey key{QString::fromUtf16(k.section), QString::fromUtf16(k.key), DbSettingType::Text, 0, 0,
                         scalarText(k, defaults)};
        // Text is the type set above; only integers and Booleans need correcting, and only
        // integers get bounds.
        const Ref ref = k.ref(const_cast<DbSettings&>(defaults));
        if (std::holds_alternative<int*>(ref)) {
            key.type = DbSettingType::Integer;
            key.minimum = k.minimum;
            key.maximum = k.maximum;
        } else if (std::holds_alternative<bool*>(ref)) {
            key.type = DbSettingType::Boolean;
        }
        keys.append(key);
    }
    for (const ListKey& l : lists()) {
        const QString section = QString::fromUtf16(l.section);
        keys.append({section, QString::fromUtf16(l.countKey), DbSettingType::Integer, 0, maxStoredListCount, u"0"_s});
        // One entry with index 0 stands for all items of the list; findDbSettingKey() maps other
        // indexes onto it.
        keys.append({section, itemName(l.itemKey, 0), DbSettingType::Text, 0, 0,
                     l.layout ? QString::fromUtf16(csv::notUsedKey) : QString()});
    }
    return keys;
}

std::optional<DbSettingKey> findDbSettingKey(const QString& section, const QString& key)
{
    // At most nine digits are accepted, so the largest index, 999999999, still fits an int in
    // toInt() below.
    static const QRegularExpression item(u"^([A-Za-z]+)\\[(\\d{1,9})\\]$"_s);
    QString lookup = key;
    const QRegularExpressionMatch m = item.match(key);
    if (m.hasMatch()) {
        // Items are numbered from 0 without leading zeros, and below the largest count.
        const QString index = m.captured(2);
        // "0" and "99999" pass, while "07" and "100000" do not. Loading would never look up a name
        // with a leading zero, because itemName() does not produce one.
        if ((index.size() > 1 && index.startsWith(u'0')) || index.toInt() >= maxStoredListCount)
            return std::nullopt;
        // "Fields[12]" is looked up as "Fields[0]", the form in which the key list holds it.
        lookup = m.captured(1) + u"[0]"_s;
    }
    for (DbSettingKey k : knownDbSettingKeys()) {
        if (k.section == section && k.key == lookup) {
            // The caller gets back the name it asked for, not the "[0]" form.
            k.key = key;
            return k;
        }
    }
    return std::nullopt;
}

Result<QString> dbSettingText(const QString& section, const QString& key, const QString& value)
{
    const auto fail = [&](const QString& what) -> Result<QString> { return Failure(refusal(section, key, what)); };
    // Comes first, so the name limit covers unknown keys too.
    if (section.size() > TDBIniFile::NameWidth || key.size() > TDBIniFile::NameWidth)
        return fail(u"имя раздела или параметра длиннее %1 символов"_s.arg(TDBIniFile::NameWidth));
    const auto known = findDbSettingKey(section, key);
    QString text = value;
    if (known && known->type == DbSettingType::Integer) {
        const auto n = TDBIniFile::integerFromText(value);
        if (!n || *n < known->minimum || *n > known->maximum)
            return fail(rangeText(known->minimum, known->maximum));
        // Stores the plain decimal form of the parsed number, not the text as typed.
        text = QString::number(*n);
    } else if (known && known->type == DbSettingType::Boolean) {
        // Letter case and surrounding blanks do not matter: " TRUE " is stored in the same form as
        // "1".
        const QString v = value.trimmed().toLower();
        if (v == u"1" || v == u"true")
            text = TDBIniFile::boolText(true);
        else if (v == u"0" || v == u"false")
            text = TDBIniFile::boolText(false);
        else
            return fail(u"ожидается 0 или 1"_s);
    } else if (known) {
        // DbSettingKey does not carry the text rule, so the tables are searched again for it. A
        // list item matches no scalar row and falls to the loop below.
        for (const Scalar& k : scalars()) {
            if (section == QStringView(k.section) && key == QStringView(k.key) && !textAllowed(k.rule, value))
                return fail(u"значение не может быть пустым"_s);
        }
        for (const ListKey& l : lists()) {
            // Only layouts are checked against the field list; an extra export line may hold any
            // text.
            if (l.layout && section == QStringView(l.section) && key.startsWith(QStringView(l.itemKey)) &&
                !layoutKeyKnown(value))
                return fail(u"неизвестное поле "_s + value);
        }
    }
    // Measures the converted text, which is what gets stored, and applies to unknown keys as well.
    if (text.size() > TDBIniFile::ValueWidth)
        return fail(u"значение длиннее %1 символов"_s.arg(TDBIniFile::ValueWidth));
    return text;
}

// Hands back the stored text without applying a range or default, so it can differ from what
// loadDbSettings() yields for the same key.
Result<std::optional<QString>> readDbSetting(TDBHelper& db, const QString& section, const QString& key)
{
    const Result<std::unique_ptr<TDBIniFile>> store = TDBIniFile::create(db.connection());
    if (!store)
        return failureOf(store);
    return (*store)->LookupValue(section, key);
}

Result<> writeDbSetting(TDBHelper& db, const QString& section, const QString& key, const QString& value)
{
    // The value is checked before the store is opened, and the converted text, not the caller's,
    // is what gets written.
    const Result<QString> text = dbSettingText(section, key, value);
    if (!text)
        return failureOf(text);
    const Result<std::unique_ptr<TDBIniFile>> store = TDBIniFile::create(db.connection());
    if (!store)
        return failureOf(store);
    return (*store)->WriteString(section, key, *text);
}

}  // namespace services
