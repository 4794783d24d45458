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

std::unique_ptr<TDBIniFile> TDBIniFile::create(FbConnection& db, QString* error)
{
    if (!db.isAttached()) {
        if (error)
            *error = u"TDBIniFile: Не удается подключиться к базе данных"_s;
        return nullptr;
    }
    std::unique_ptr<TDBIniFile> ini(new TDBIniFile(db));
    try {
        FbTransaction tra(db, FbTransaction::ReadOnly);
        FbStatement st(tra, u"SELECT 1 AS X FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'SPC_WRITE_TO_CONFIG'"_s);
        st.execute();
        ini->m_configSPExists = st.fetch();
    } catch (const FbError& e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
    return ini;
}

TDBIniFile::TDBIniFile(FbConnection& db) : m_db(db) {}

TDBIniFile::~TDBIniFile() = default;

namespace {

// Runs `work` in the outer transaction, or in one of its own that is committed at the end.
bool runIn(FbConnection& db, FbTransaction* outer, QString& error, const std::function<void(FbTransaction&)>& work)
{
    if (!db.isAttached()) {
        error = notConnected();
        return false;
    }
    try {
        if (outer) {
            work(*outer);
            return true;
        }
        FbTransaction tra(db);
        work(tra);
        tra.commit();
        return true;
    } catch (const FbError& e) {
        error = e.message();
        return false;
    }
}

}  // namespace

std::optional<QString> TDBIniFile::readValue(const QString& section, const QString& ident)
{
    // A failure leaves no value: the typed reads then give their default, as they always have.
    std::optional<QString> value;
    if (!LookupValue(section, ident, value))
        value.reset();
    return value;
}

bool TDBIniFile::checkWidths(const QString& section, const QString& ident, const QString& value)
{
    if (section.size() > NameWidth || ident.size() > NameWidth) {
        m_errorMessage = u"TDBIniFile: имя раздела или параметра длиннее %1 символов"_s.arg(NameWidth);
        return false;
    }
    if (value.size() > ValueWidth) {
        m_errorMessage = u"TDBIniFile: значение параметра %1 длиннее %2 символов"_s.arg(ident).arg(ValueWidth);
        return false;
    }
    return true;
}

bool TDBIniFile::writeValue(const QString& section, const QString& ident, const QString& value)
{
    if (!checkWidths(section, ident, value))
        return false;
    return runIn(m_db, m_outer, m_errorMessage, [&](FbTransaction& tra) {
        m_statementCount += m_configSPExists ? 1 : 2;
        if (m_configSPExists) {
            FbStatement sp(tra, u"EXECUTE PROCEDURE SPC_WRITE_TO_CONFIG(:I_SECTION, :I_PARAM, :I_VALUE)"_s);
            sp.bind(u"I_SECTION", section).bind(u"I_PARAM", ident).bind(u"I_VALUE", value).execute();
            return;
        }
        FbStatement del(tra, u"DELETE FROM CONFIG WHERE CFG_SECTION = :SECTION AND CFG_PARAM = :PARAM"_s);
        del.bind(u"SECTION", section).bind(u"PARAM", ident).execute();
        FbStatement ins(tra,
                        u"INSERT INTO CONFIG (CFG_SECTION, CFG_PARAM, CFG_VALUE) VALUES (:SECTION, :PARAM, :VALUE)"_s);
        ins.bind(u"SECTION", section).bind(u"PARAM", ident).bind(u"VALUE", value).execute();
    });
}

bool TDBIniFile::LookupValue(const QString& section, const QString& ident, std::optional<QString>& value)
{
    value.reset();
    // Longer names cannot be stored, so they are never found (and are not cut into another key).
    if (section.size() > NameWidth || ident.size() > NameWidth)
        return true;
    return runIn(m_db, m_outer, m_errorMessage, [&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT CFG_VALUE FROM CONFIG WHERE CFG_SECTION = :SECTION AND CFG_PARAM = :PARAM"_s);
        ++m_statementCount;
        st.bind(u"SECTION", section).bind(u"PARAM", ident).execute();
        if (st.fetch())
            value = st.getString(u"CFG_VALUE");
    });
}

bool TDBIniFile::ReadAll(Values& values)
{
    values.clear();
    Values read;
    const bool ok = runIn(m_db, m_outer, m_errorMessage, [&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT CFG_SECTION, CFG_PARAM, CFG_VALUE FROM CONFIG"_s);
        ++m_statementCount;
        st.execute();
        // Columns by position: the table may hold many thousand rows.
        QHash<QString, QString>* section = nullptr;
        QString sectionName;
        while (st.fetch()) {
            QString name = st.value(0).toString();
            if (!section || name != sectionName) {
                section = &read[name];
                sectionName = std::move(name);
            }
            section->insert(st.value(1).toString(), st.value(2).toString());
        }
    });
    if (ok)
        values = std::move(read);
    return ok;
}

bool TDBIniFile::WriteValues(const QList<Entry>& entries, const QStringList& eraseSections)
{
    for (const QString& section : eraseSections) {
        if (section.size() > NameWidth)
            return checkWidths(section, QString(), QString());
    }
    // One row per key: a key given twice keeps its last value.
    QHash<QPair<QString, QString>, qsizetype> last;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!checkWidths(e.section, e.ident, e.value))
            return false;
        last.insert({e.section, e.ident}, i);
    }
    const QSet<QString> erased(eraseSections.begin(), eraseSections.end());
    return runIn(m_db, m_outer, m_errorMessage, [&](FbTransaction& tra) {
        if (!erased.isEmpty()) {
            FbStatement erase(tra, u"DELETE FROM CONFIG WHERE CFG_SECTION = :SECTION"_s);
            for (const QString& section : erased) {
                ++m_statementCount;
                erase.bind(u"SECTION", section).execute();
            }
        }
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
        FbStatement ins(tra,
                        u"INSERT INTO CONFIG (CFG_SECTION, CFG_PARAM, CFG_VALUE) VALUES (:SECTION, :PARAM, :VALUE)"_s);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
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

std::optional<int> TDBIniFile::integerFromText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<bool> TDBIniFile::boolFromText(const QString& text)
{
    const auto v = integerFromText(text);
    return v ? std::optional<bool>(*v == 1) : std::nullopt;
}

QString TDBIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    return readValue(section, ident).value_or(defaultValue);
}

bool TDBIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    return writeValue(section, ident, value);
}

int TDBIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    const auto text = readValue(section, ident);
    return text ? integerFromText(*text).value_or(defaultValue) : defaultValue;
}

bool TDBIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    return writeValue(section, ident, QString::number(value));
}

bool TDBIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    const auto text = readValue(section, ident);
    return text ? boolFromText(*text).value_or(defaultValue) : defaultValue;
}

bool TDBIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    return writeValue(section, ident, boolText(value));
}

double TDBIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue)
{
    const auto text = readValue(section, ident);
    if (!text)
        return defaultValue;
    bool ok = false;
    const double v = m_locale.toDouble(text->trimmed(), &ok);
    return ok ? v : defaultValue;
}

bool TDBIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    QLocale locale = m_locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return writeValue(section, ident, locale.toString(value, 'g', 15));
}

QString TDBIniFile::dateFormat() const
{
    // The locale's short date with a four-digit year, so that a date reads back as the same day.
    QString f = m_locale.dateFormat(QLocale::ShortFormat);
    if (!f.contains(u"yyyy"_s))
        f.replace(u"yy"_s, u"yyyy"_s);
    return f;
}

QString TDBIniFile::timeFormat() const
{
    QString f = m_locale.timeFormat(QLocale::LongFormat);
    f.remove(u't');
    return f.trimmed();
}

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
        const QChar written = text[2];
        if (!written.isDigit())
            text.replace(written, dateSeparator());
    }
    QDate d = m_locale.toDate(text, dateFormat());
    if (!d.isValid())
        d = m_locale.toDate(text, QLocale::ShortFormat);
    return d.isValid() ? TDateTime::fromDate(d) : defaultValue;
}

bool TDBIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value)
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
    if (!t.isValid())
        t = QTime::fromString(text, Qt::ISODate);
    return t.isValid() ? TDateTime::fromDateTime(QDate(1899, 12, 30), t) : defaultValue;
}

bool TDBIniFile::WriteTime(const QString& section, const QString& ident, TDateTime value)
{
    return writeValue(section, ident, m_locale.toString(value.time(), timeFormat()));
}

bool TDBIniFile::readSection(const QString& section, QStringList& strings, bool withValues)
{
    strings.clear();
    if (section.size() > NameWidth)
        return true;
    return runIn(m_db, m_outer, m_errorMessage, [&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT CFG_PARAM, CFG_VALUE FROM CONFIG WHERE CFG_SECTION = :SECTION ORDER BY CFG_ID"_s);
        ++m_statementCount;
        st.bind(u"SECTION", section).execute();
        while (st.fetch()) {
            const QString key = st.getString(u"CFG_PARAM");
            strings.append(withValues ? key + u'=' + st.getString(u"CFG_VALUE") : key);
        }
    });
}

bool TDBIniFile::ReadSection(const QString& section, QStringList& strings)
{
    return readSection(section, strings, false);
}

bool TDBIniFile::ReadSectionValues(const QString& section, QStringList& strings)
{
    return readSection(section, strings, true);
}

bool TDBIniFile::deleteRows(const QString& section, const QString* ident)
{
    return runIn(m_db, m_outer, m_errorMessage, [&](FbTransaction& tra) {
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

bool TDBIniFile::EraseSection(const QString& section)
{
    if (section.size() > NameWidth)
        return true;
    return deleteRows(section, nullptr);
}

bool TDBIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (section.size() > NameWidth || ident.size() > NameWidth)
        return true;
    return deleteRows(section, &ident);
}

bool TDBIniFile::ValueExistsEx(const QString& section, const QString& ident)
{
    return readValue(section, ident).has_value();
}
