// CSV export and import of a product base (TDBHelper).

#include "db/store/tdbhelper.h"

#include "db/csv/csvformat.h"
#include "db/csv/csvimportplan.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productkeyindex.h"
#include "db/store/productsql.h"
#include "db/store/productstore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

Result<int> TDBHelper::ExportToCSV(int baseID, const QString& fileName, const QString& filterText, bool onlyMarked,
                                   const QStringList& fieldList, const QString& separator, bool comma, int codePage,
                                   const QStringList& extStrLst, const QString& sortField, bool sortDir)
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    // Lines are built while the rows arrive, so the products are never held twice.
    const csv::LineFormatter formatter(fieldList, separator, comma);
    // The whole file is held as text until the read ends, so nothing touches the disk if reading
    // or encoding fails.
    QString text;
    int count = 0;
    for (const QString& line : extStrLst)
        text += line + u"\r\n"_s;
    const productstore::ListQuery query{baseID,    filterText, onlyMarked,
                                        sortField, sortDir,    productstore::FilterForm::Grid};
    if (Result<> read = runReadOnly([&](FbTransaction& tra) {
            productstore::forEachProduct(tra, query, [&](TProduct&& p) {
                const QString line = formatter.format(p);
                // Counted before the empty check: a product whose line is empty, such as a single
                // unquoted column without text, is part of the result but adds no line.
                ++count;
                if (!line.isEmpty())
                    text += line + u"\r\n"_s;
            });
        });
        !read)
        return failureOf(read);

    const Result<QByteArray> bytes = csv::encodeText(text, codePage);
    if (!bytes)
        return failureOf(bytes);
    // Written under a temporary name and renamed: a failed export never leaves half a file.
    QSaveFile file(fileName);
    // The tests run left to right, so commit, which puts the file in place, happens only after a
    // complete write; otherwise QSaveFile discards its temporary file and an existing file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return Failure(u"Не удается записать файл "_s + fileName + u": "_s + file.errorString());
    return count;
}

Result<int> TDBHelper::ImportFromCSV(int baseID, const QString& fileName, const QStringList& fieldList,
                                     const QString& separator, bool comma, int codePage, bool skipRecords,
                                     bool clearFlag, bool uniqueBarCode, int impBeginStr, QStringList& errorList)
{
    // Cleared first, so the early returns leave the caller with an empty list and the reason in
    // the Failure.
    errorList.clear();
    if (!isConnected())
        return Failure(notConnectedMessage());

    QFile file(fileName);
    if (!QFileInfo(fileName).isFile())
        return Failure(u"Не найден файл "_s + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(u"Не удается открыть файл "_s + fileName + u": "_s + file.errorString());
    // readAll gives no sign of a read error itself, so file.error() is asked before the bytes are
    // used.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Failure(u"Не удается прочитать файл "_s + fileName + u": "_s + file.errorString());
    file.close();

    const Result<std::vector<csv::TextLine>> decoded = csv::decodeLines(bytes, codePage);
    if (!decoded)
        return Failure(u"Не удается прочитать файл "_s + fileName + u": "_s + decoded.error());
    // Decoding is done once, outside the transaction, so a repeated attempt reuses these lines;
    // decoded must outlive the lambda below.
    const std::vector<csv::TextLine>& lines = *decoded;

    csv::ImportRules rules;
    rules.fieldList = fieldList;
    rules.separator = separator;
    // comma carries the switch for quoted values; the separator itself arrives in its own
    // parameter.
    rules.quoted = comma;
    rules.skipRecords = skipRecords;
    rules.uniqueBarcode = uniqueBarCode;
    rules.firstLine = impBeginStr;
    rules.codePage = codePage;

    // Clearing, the checks against the base and every insert form one transaction: the import lands whole or
    // the base stays as it was.
    QStringList errors;
    int stored = 0;
    // Repeated whole when another operator's write meets it (the base is read again inside the new transaction).
    const Result<> imported = runRepeatable([&](FbTransaction& tra) {
        // Made anew in each attempt, because planImport adds the kept products to it and leftovers
        // would look like repeats.
        ProductKeyIndex keys;
        // After clearing, the index stays empty, so codes and barcodes of the deleted products can
        // be used again by the file.
        if (clearFlag) {
            FbStatement del(tra, QString::fromUtf16(productsql::deleteByBase));
            del.bind(u"BASE_ID", baseID);
            del.execute();
        } else {
            FbStatement st(tra, QString::fromUtf16(productsql::codesAndBarcodes));
            st.bind(u"BASE_ID", baseID);
            st.execute();
            while (st.fetch())
                keys.add(st.value(0).toInt(), st.value(1).toString());
        }
        const csv::ImportPlan plan = csv::planImport(lines, rules, baseID, keys);
        // Assigned, not appended, so a repeated attempt replaces the messages of the one before.
        errors = plan.errors;
        productstore::BulkInserter inserter(tra);
        for (const TProduct& p : plan.products)
            inserter.insert(p);
        inserter.finish();
        // Counts planned products, not lines read, so rows the plan dropped are not included.
        stored = int(plan.products.size());
    });
    // Handed over before the result is checked, so the caller also gets the row errors when the
    // transaction failed.
    errorList = errors;
    if (!imported)
        return failureOf(imported);
    return stored;
}
