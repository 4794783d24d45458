#pragma once

// A database file with one base of three products for the tests of vestrola-cli products …; the commands run as
// separate programs on it (the file is closed between them: the embedded engine lets one process at a time open
// a file).

#include "clirun.h"
#include "db/firebird/fberror.h"
#include "db/store/tdbhelper.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace vestrola::test {

using CliResult = CliRun;

class ProductsCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace Qt::StringLiterals;
        const QString dir = testRootDir() + u"/cli"_s;
        QDir().mkpath(dir);
        m_dbPath =
            dir + u'/' + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + u".fdb"_s;
        QFile::remove(m_dbPath);
        TDBHelper db;
        ASSERT_TRUE(succeeded(db.CreateDatabase(m_dbPath)));
        ASSERT_TRUE(succeeded(db.DBConnect(m_dbPath)));
        TProdBase base;
        base.Name = u"База"_s;
        ASSERT_TRUE(db.InsertProdBase(&base));
        m_base = QString::number(base.ID);
        const struct {
            int code;
            const char* name;
            const char* barcode;
            qint64 price;
        } rows[] = {{1, "МОЛОКО 1Л", "4600000000012", 125'000},
                    {2, "МОЛОКО Х1", "", 560'000},
                    {3, "Хлеб", "2000000000015", 450'000}};
        for (const auto& r : rows) {
            TProduct p;
            p.BaseID = base.ID;
            p.Code = r.code;
            p.Name = QString::fromUtf8(r.name);
            p.Barcode = QString::fromUtf8(r.barcode);
            p.Price = Currency::fromRaw(r.price);
            ASSERT_TRUE(db.InsertProduct(&p));
            m_ids.append(p.ID);
        }
        db.disconnect();
    }

    // vestrola-cli --db <the file> args…, with `input` on its standard input.
    CliResult run(QStringList args, const QByteArray& input = {})
    {
        args.prepend(m_dbPath);
        args.prepend(QStringLiteral("--db"));
        RunOptions options;
        options.input = input;
        return runCliProcess(args, options);
    }

    // Sets a product's field behind the program's back (the commands refuse repeated codes and barcodes).
    void setField(int productId, const QString& field, const QVariant& value)
    {
        TDBHelper db;
        ASSERT_TRUE(succeeded(db.DBConnect(m_dbPath)));
        if (field == QStringLiteral("PROD_CODE")) {
            try {  // an older file may hold a code twice (the index is then off already)
                db.connection().executeDdl(QStringLiteral("DROP INDEX PRODUCTS_CODE_UNQ"));
            } catch (const vestrola::db::FbError&) {
            }
        }
        ASSERT_TRUE(db.UpdateFieldValue(m_base.toInt(), field, value, productId, false));
        db.disconnect();
    }
    void setCode(int productId, int code) { setField(productId, QStringLiteral("PROD_CODE"), code); }

    // The stored products of the base in the order they were added, read directly.
    QList<TProduct> stored()
    {
        TDBHelper db;
        EXPECT_TRUE(succeeded(db.DBConnect(m_dbPath)));
        TProductCollection list;
        EXPECT_TRUE(db.GetProdList(m_base.toInt(), list, {}, false, QStringLiteral("PROD_ID"), false));
        db.disconnect();
        return QList<TProduct>(list.begin(), list.end());
    }

    QString m_dbPath;
    QString m_base;
    QList<int> m_ids;  // the three products' identities, by code
};

}  // namespace vestrola::test
