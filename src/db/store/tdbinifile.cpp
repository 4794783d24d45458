/*
 * Keeps settings as text rows in the CONFIG table of a Firebird database, addressed by section and
 * parameter name. Typed reads fetch the text through readValue and LookupValue and then convert
 * it; typed writes format a string and hand it to writeValue, which checks the widths before
 * touching the database. After create, the database work goes through runIn, which uses the
 * transaction in m_outer when one is set and otherwise opens and commits its own. Floats, dates
 * and times are formatted and parsed with m_locale, so changing the locale changes how text
 * already stored is read.
 */
#include "db/store/tdbinifile.h"

#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"

#include <QSet>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace vestrola::db;

namespace {

QString notConnected()
{
    return u"TDBIniFile: Нет подключения к базе данных"_s;
}

}  // namespace

// Looks for the stored procedure once and keeps the answer in m_configSPExists for the life of the
// store. A procedure added to the database later is not noticed until a new store is created.
Result<std::unique_ptr<TDBIniFile>> TDBIniFile::create(FbConnection& db)
{
    if (!db.isAttached())
        return Failure(u"TDBIniFile: Не удается подключиться к базе данных"_s);
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<TDBIniFile> ini(new TDBIniFile(db));
    try {
        FbTransaction tra(db, FbTransaction::ReadOnly);
        // Firebird keeps unquoted names in upper case in its system tables, so the literal must be
        // upper case to match.
        FbStatement st(tra, u"SELECT 1 AS X FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SPC_WRITE_TO_CONFIG'"_s);
        st.execute();
        ini->m_configSPExists = st.fetch();
    } catch (const FbError& e) {
        return Failure(e.message());
    }
    return ini;
}

// Holds a reference, so the connection must outlive the store.
TDBIniFile::TDBIniFile(FbConnection& db) : m_db(db) {}

TDBIniFile::~TDBIniFile() = default;

namespace {

// Runs `work` in the outer transaction, or in one of its own that is committed at the end.
Result<> runIn(FbConnection& db, FbTransaction* outer, const std::function<void(FbTransaction&)>& work)
{
    // Checked for each operation, because the connection may have been closed since create.
    if (!db.isAttached())
        return Failure(notConnected());
    try {
        // The owner of an outer transaction also decides its fate: after a failure, statements
        // that already ran stay pending in it until the owner commits or rolls back.
        if (outer) {
            work(*outer);
            return {};
        }
        FbTransaction tra(db);
        work(tra);
        // An exception from work skips the commit and goes to the catch below, which turns it into
        // a Failure.
        tra.commit();
        return {};
    } catch (const FbError& e) {
        return Failure(e.message());
    }
}

}  // namespace

std::optional<QString> TDBIniFile::readValue(const QString& section, const QString& ident)
{
    // A failure leaves no value: the typed reads then give their default, as they always have.
    return LookupValue(section, ident).value_or(std::nullopt);
}

// The limits are inclusive: a name of 80 passes and one of 81 fails. QString::size counts UTF-16
// units, so a character outside the basic plane counts as two, and 41 of those (82 units) are
// refused as a name.
Result<> TDBIniFile::checkWidths(const QString& section, const QString& ident, const QString& value)
{
    if (section.size() > NameWidth || ident.size() > NameWidth)
        return Failure(u"TDBIniFile: имя раздела или параметра длиннее %1 символов"_s.arg(NameWidth));
    if (value.size() > ValueWidth)
        return Failure(u"TDBIniFile: значение параметра %1 длиннее %2 символов"_s.arg(ident).arg(ValueWidth));
    return {};
}

Result<> TDBIniFile::writeValue(const QString& section, const QString& ident, const QString& value)
{
    // Done before runIn, so a text that is too long starts no transaction and is reported instead
    // of being cut.
    if (Result<> fits = checkWidths(section, ident, value); !fits)
        return fits;
    return runIn(m_db, m_outer, [&](FbTransaction& tra) {
        // One statement with the procedure, two with delete and insert; the counter moves before
        // they run.
        m_statementCount += m_configSPExists ? 1 : 2;
        if (m_configSPExists) {
            FbStatement sp(tra, u"EXECUTE PROCEDURE SPC_WRITE_TO_CONFIG(:I_SECTION, :I_PARAM, :I_VALUE)"_s);
            sp.bind(u"I_SECTION", section).bind(u"I_PARAM", ident).bind(u"I_VALUE", value).execute();
            return;
        }
        // Deleting first keeps one row per key; for a new key the delete matches nothing. Both
        // statements share a transaction, so when runIn owns it, a failed insert does not cost the
        // old value.
        FbStatement del(tra, u"DELETE FROM CONFIG WHERE CFG_SECTION = :SECTION AND CFG_PARAM = :PARAM"_s);
        del.bind(u"SECTION", section).bind(u"PARAM", ident).execute();
        FbStatement ins(tra,
                        u"INSERT INTO CONFIG (CFG_SECTION, CFG_PARAM, CFG_VALUE) VALUES (:SECTION, :PARAM, :VALUE)"_s);
        ins.bind(u"SECTION", section).bind(u"PARAM", ident).bind(u"VALUE", value).execute();
    });
}

Result<std::optional<QString>> TDBIniFile::LookupValue(const QString& section, const QString& ident)
{
    // Filled through the reference capture, since runIn reports just success or failure. It stays
    // nullopt when no row matches.
    std::optional<QString> value;
    // Longer names cannot be stored, so they are never found (and are not cut into another key).
    if (section.size() > NameWidth || ident.size() > NameWidth)
        return value;
    const Result<> read = runIn(m_db, m_outer, [&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT CFG_VALUE FROM CONFIG WHERE CFG_SECTION = :SECTION AND CFG_PARAM = :PARAM"_s);
        ++m_statementCount;
        st.bind(u"SECTION", section).bind(u"PARAM", ident).execute();
        if (st.fetch())
            value = st.getString(u"CFG_VALUE");
    });
    if (!read)
        return failureOf(read);
    return value;
}

Result<TDBIniFile::Values> TDBIniFile::ReadAll()
{
    Values read;
    const Result<> ok = runIn(m_db, m_outer, [&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT CFG_SECTION, CFG_PARAM, CFG_VALUE FROM CONFIG"_s);
        ++m_statementCount;
        st.execute();
        // Columns by position: the table may hold many thousand rows.
        QHash<QString, QString>* section = nullptr;
        // Name of the section that the pointer refers to. Neighbouring rows of one section then
        // skip the outer hash lookup: rows in sections A, A, B, A need three lookups instead of
        // four.
        QString sectionName;
        while (st.fetch()) {
            QString name = st.value(0).toString();
            if (!section || name != sectionName) {
                // operator[] adds a new section and may rehash, which moves the other values. The
                // pointer is taken again at each such call, so it does not go stale.
                section = &read[name];
                // The move empties name, so it has to come after the lookup.
                sectionName = std::move(name);
            }
            section->insert(st.value(1).toString(), st.value(2).toString());
        }
    });
    if (!ok)
        return failureOf(ok);
    return read;
}

Result<> TDBIniFile::WriteValues(const QList<Entry>& entries, const QStringList& eraseSections)
{
    // With ident and value empty, the section name is the one thing checkWidths can refuse here,
    // so this returns its failure before any erasing.
    for (const QString& section : eraseSections) {
        if (section.size() > NameWidth)
            return checkWidths(section, QString(), QString());
    }
    // One row per key: a key given twice keeps its last value.
    QHash<QPair<QString, QString>, qsizetype> last;
    // Entries that a later one replaces are checked too. For (A,x,1), (A,y,2), (A,x,3) the map
    // ends as x at 2 and y at 1, so the loops below skip index 0 and write y, then x with 3.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (Result<> fits = checkWidths(e.section, e.ident, e.value); !fits)
            return fits;
        last.insert({e.section, e.ident}, i);
    }
    // The set drops repeated names, so a section listed twice is deleted once.
    const QSet<QString> erased(eraseSections.begin(), eraseSections.end());
    return runIn(m_db, m_outer, [&](FbTransaction& tra) {
        if (!erased.isEmpty()) {
            FbStatement erase(tra, u"DELETE FROM CONFIG WHERE CFG_SECTION = :SECTION"_s);
            for (const QString& section : erased) {
                ++m_statementCount;
                erase.bind(u"SECTION", section).execute();
            }
        }
        // Comes after the erasing, so a call with sections and no entries still deletes them.
        if (entries.isEmpty())
            return;
        if (m_configSPExists) {
            FbStatement sp(tra, u"EXECUTE PROCEDURE SPC_WRITE_TO_CONFIG(:I_SECTION, :I_PARAM, :I_VALUE)"_s);
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const Entry& e = entries[i];
                if (last.value({e.section, e.ident}) != i)
                    continue;
                ++m_statementCount;
                sp.bind(u"I_SECTION", e.section).bind(u"I_PARAM", e.ident).bind(u"I_VALUE", e.value).execute();
            }
            return;
        }
        FbStatement del(tra, u"DELETE FROM CONFIG WHERE CFG_SECTION = :SECTION AND CFG_PARAM = :PARAM"_s);
        // Both statement objects are made once and executed again with new values for each key.
        FbStatement ins(tra,
                        u"INSERT INTO CONFIG (CFG_SECTION, CFG_PARAM, CFG_VALUE) VALUES (:SECTION, :PARAM, :VALUE)"_s);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            // The skip also keeps keys unique in an erased section, where the insert runs without
            // a delete before it and a repeated key would leave two rows.
            if (last.value({e.section, e.ident}) != i)
                continue;
            if (!erased.contains(e.section)) {  // rows of an erased section are gone already
                ++m_statementCount;
                del.bind(u"SECTION", e.section).bind(u"PARAM", e.ident).execute();
            }
            ++m_statementCount;
            ins.bind(u"SECTION", e.section).bind(u"PARAM", e.ident).bind(u"VALUE", e.value).execute();
        }
    });
}

// toInt refuses empty text, fractions and numbers outside int: " 12 " gives 12, while "1.5" and
// "3000000000" give nullopt.
std::optional<int> TDBIniFile::integerFromText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// "0", "2" and "-1" give false, but "true" is not an integer and gives nullopt.
std::optional<bool> TDBIniFile::boolFromText(const QString& text)
{
    const auto v = integerFromText(text);
    return v ? std::optional<bool>(*v == 1) : std::nullopt;
}

// The default stands in for a key that was not found or a failed read, not for a stored text that
// is empty.
QString TDBIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    return readValue(section, ident).value_or(defaultValue);
}

Result<> TDBIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    return writeValue(section, ident, value);
}

int TDBIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    const auto text = readValue(section, ident);
    // The default applies at two points: when there is no text, and when the text is not an
    // integer.
    return text ? integerFromText(*text).value_or(defaultValue) : defaultValue;
}

Result<> TDBIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    // QString::number ignores the locale, as toInt does on reading, so integers survive a change
    // of m_locale.
    return writeValue(section, ident, QString::number(value));
}

bool TDBIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    const auto text = readValue(section, ident);
    return text ? boolFromText(*text).value_or(defaultValue) : defaultValue;
}

Result<> TDBIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    return writeValue(section, ident, boolText(value));
}

double TDBIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue)
{
    const auto text = readValue(section, ident);
    if (!text)
        return defaultValue;
    bool ok = false;
    // Expects the decimal sign of m_locale: with a German locale "1,5" reads as 1.5.
    const double v = m_locale.toDouble(text->trimmed(), &ok);
    return ok ? v : defaultValue;
}

Result<> TDBIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // A copy, so that m_locale keeps its own number options. Without group separators a German
    // locale writes 1234567.5 as "1234567,5", and 15 significant digits write 0.1 as "0,1" without
    // its binary tail.
    QLocale locale = m_locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return writeValue(section, ident, locale.toString(value, 'g', 15));
}

QString TDBIniFile::dateFormat() const
{
    // The locale's short date with a four-digit year, so that a date reads back as the same day.
    QString f = m_locale.dateFormat(QLocale::ShortFormat);
    // Turns "dd.MM.yy" into "dd.MM.yyyy". The test is needed because replacing "yy" inside "yyyy"
    // would double the year to eight letters.
    if (!f.contains(u"yyyy"_s))
        f.replace(u"yy"_s, u"yyyy"_s);
    return f;
}

QString TDBIniFile::timeFormat() const
{
    QString f = m_locale.timeFormat(QLocale::LongFormat);
    // The long format may end in a time zone, which a QTime does not hold: "HH:mm:ss t" becomes
    // "HH:mm:ss " here and loses the blank in trimmed().
    f.remove(u't');
    return f.trimmed();
}

// Takes the first character of the date format that is not a letter: "dd.MM.yyyy" gives a dot and
// "yyyy-MM-dd" a hyphen.
QChar TDBIniFile::dateSeparator() const
{
    for (const QChar c : dateFormat())
        if (!c.isLetter())
            return c;
    return u'.';
}

TDateTime TDBIniFile::ReadDate(const QString& section, const QString& ident, TDateTime defaultValue)
{
    const auto stored = readValue(section, ident);
    if (!stored)
        return defaultValue;
    QString text = stored->trimmed();
    // The third character is the separator the date was written with; use this locale's one instead.
    if (text.size() > 2) {
        // With a dot as the current separator, "31/12/2024" becomes "31.12.2024", since replace
        // changes each occurrence. In "2024-12-31" the third character is a digit, so the text
        // stays as it is.
        const QChar written = text[2];
        if (!written.isDigit())
            text.replace(written, dateSeparator());
    }
    // The format WriteDate uses is tried first, then the locale's unchanged short format.
    QDate d = m_locale.toDate(text, dateFormat());
    if (!d.isValid())
        d = m_locale.toDate(text, QLocale::ShortFormat);
    return d.isValid() ? TDateTime::fromDate(d) : defaultValue;
}

Result<> TDBIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value)
{
    return writeValue(section, ident, m_locale.toString(value.date(), dateFormat()));
}

TDateTime TDBIniFile::ReadTime(const QString& section, const QString& ident, TDateTime defaultValue)
{
    const auto stored = readValue(section, ident);
    if (!stored)
        return defaultValue;
    const QString text = stored->trimmed();
    QTime t = m_locale.toTime(text, timeFormat());
    // ISO text such as "14:30:00" is accepted even when the locale uses a 12-hour clock.
    if (!t.isValid())
        t = QTime::fromString(text, Qt::ISODate);
    // 30 December 1899 is day zero of the OLE date count, used here for a time without a date.
    return t.isValid() ? TDateTime::fromDateTime(QDate(1899, 12, 30), t) : defaultValue;
}

Result<> TDBIniFile::WriteTime(const QString& section, const QString& ident, TDateTime value)
{
    return writeValue(section, ident, m_locale.toString(value.time(), timeFormat()));
}

Result<> TDBIniFile::readSection(const QString& section, QStringList& strings, bool withValues)
{
    // Cleared before the checks, so the caller's old content is gone even when the read fails.
    strings.clear();
    if (section.size() > NameWidth)
        return {};
    return runIn(m_db, m_outer, [&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT CFG_PARAM, CFG_VALUE FROM CONFIG WHERE CFG_SECTION = :SECTION ORDER BY CFG_ID"_s);
        ++m_statementCount;
        st.bind(u"SECTION", section).execute();
        while (st.fetch()) {
            const QString key = st.getString(u"CFG_PARAM");
            // A key Port with the value 5 becomes "Port=5", or just "Port" without values.
            strings.append(withValues ? key + u'=' + st.getString(u"CFG_VALUE") : key);
        }
    });
}

Result<> TDBIniFile::ReadSection(const QString& section, QStringList& strings)
{
    return readSection(section, strings, false);
}

Result<> TDBIniFile::ReadSectionValues(const QString& section, QStringList& strings)
{
    return readSection(section, strings, true);
}

// A null ident selects the whole section. An empty string does not: it is looked up as a key.
Result<> TDBIniFile::deleteRows(const QString& section, const QString* ident)
{
    return runIn(m_db, m_outer, [&](FbTransaction& tra) {
        ++m_statementCount;
        if (ident) {
            FbStatement st(tra, u"DELETE FROM CONFIG WHERE CFG_SECTION = :SECTION AND CFG_PARAM = :PARAM"_s);
            st.bind(u"SECTION", section).bind(u"PARAM", *ident).execute();
        } else {
            FbStatement st(tra, u"DELETE FROM CONFIG WHERE CFG_SECTION = :SECTION"_s);
            st.bind(u"SECTION", section).execute();
        }
    });
}

Result<> TDBIniFile::EraseSection(const QString& section)
{
    // No stored row can have so long a name, so there is nothing to erase and the call succeeds
    // without reaching the database.
    if (section.size() > NameWidth)
        return {};
    return deleteRows(section, nullptr);
}

Result<> TDBIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (section.size() > NameWidth || ident.size() > NameWidth)
        return {};
    return deleteRows(section, &ident);
}

// A failed read also gives false; LookupValue tells the two cases apart.
bool TDBIniFile::ValueExistsEx(const QString& section, const QString& ident)
{
    return readValue(section, ident).has_value();
}
