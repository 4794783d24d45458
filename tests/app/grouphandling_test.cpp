/*
 * Checks the windows that change one parameter of many products or delete many products at once.
 * init() builds the same setting for each test: four products in one base, the first two marked,
 * and one product in another base that must never change. Tests pass these through ids() to
 * setTarget(), choose a scope by its radio button and press the run button, then read the products
 * back from the store. Boxes that open on the way are answered and recorded by answering().
 */
#include "apptest.h"
#include "modalscript.h"

#include "db/store/tdbhelper.h"
#include "products/grouphandling.h"
#include "resultmessage.h"
#include "services/settings/dbsettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

class GroupHandlingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TDBHelper> m_db;
    services::DbSettings m_settings;
    int m_dbNumber = 0;
    int m_base = 0;
    int m_otherBase = 0;
    QList<int> m_ids;   // four products of the base; the first two marked
    int m_foreign = 0;  // a product of the other base

    // The section is left at the default of a new product, which the expected lists show as 1. The
    // insert fills in p.ID.
    int add(int base, int code, bool marked)
    {
        TProduct p;
        p.BaseID = base;
        p.Code = code;
        p.Name = u"Товар %1"_s.arg(code);
        p.Marked = marked;
        if (const auto done = m_db->InsertProduct(&p); !done)
            qFatal("%s", qPrintable(done.error()));
        return p.ID;
    }

    services::GroupIds ids(QList<int> selected = {}, const QString& baseVer = u"0.6.1"_s) const
    {
        // The order is base, version, all products, marked ones, selected ones. The marked pair
        // has to agree with what init() stores, and m_ids must already be filled.
        return {m_base, baseVer, m_ids, {m_ids[0], m_ids[1]}, std::move(selected)};
    }

    // Section of every product of the base, by code, and of the foreign one last.
    QList<int> sections()
    {
        QList<int> result;
        for (const int id : m_ids)
            result.append(m_db->GetProductByID(id) ? (*m_db->GetProductByID(id))->Section : -1);
        result.append((*m_db->GetProductByID(m_foreign))->Section);
        return result;
    }

    static void chooseParameter(GroupSetWindow& w, const QString& field)
    {
        const int index = w.ParameterCombo->findData(field);
        // A failure here is recorded but leaves only this helper; the calling test goes on.
        QVERIFY2(index >= 0, qPrintable(field));
        w.ParameterCombo->setCurrentIndex(index);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"group%1.fdb"_s.arg(++m_dbNumber));
        m_db = std::make_unique<TDBHelper>();
        QVERIFY_RESULT(m_db->CreateDatabase(path));
        QVERIFY_RESULT(m_db->DBConnect(path));
        // The settings are a plain member of an object shared by all tests, so they are put back
        // to their defaults each time.
        m_settings = {};
        TProdBase base{0, u"База"_s, u"0.6.1"_s};
        TProdBase other{0, u"Другая"_s, u"0.6.1"_s};
        QVERIFY(m_db->InsertProdBase(&base));
        QVERIFY(m_db->InsertProdBase(&other));
        m_base = base.ID;
        m_otherBase = other.ID;
        m_ids.clear();
        for (int code = 1; code <= 4; ++code)
            m_ids.append(add(m_base, code, code <= 2));
        // Has code 1 and is marked, just like the first product of the main base, so an update
        // that selected by code or mark without regard to the base would show up here.
        m_foreign = add(m_otherBase, 1, true);
    }

    void cleanup() { m_db.reset(); }

    // Scopes are positions in ScopeRadios: 0 all, 1 marked, 2 selected. Each expected list gives
    // the four products by code and then the foreign one, so {7, 7, 1, 1, 1} means that only the
    // marked pair was changed.
    void setSectionForAScope_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QList<int>>("selectedIndexes");  // indexes into the base's products; -1: identity 0
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all") << 0 << QList<int>{} << true << QList<int>{7, 7, 7, 7, 1};
        QTest::newRow("marked") << 1 << QList<int>{} << false << QList<int>{7, 7, 1, 1, 1};
        QTest::newRow("selected") << 2 << QList<int>{2, -1} << false << QList<int>{1, 1, 7, 1, 1};
    }

    void setSectionForAScope()
    {
        QFETCH(int, scope);
        QFETCH(QList<int>, selectedIndexes);
        QFETCH(bool, asked);
        QFETCH(QList<int>, expected);
        QList<int> selected;
        for (const int i : selectedIndexes)
            selected.append(i < 0 ? 0 : m_ids[i]);
        GroupSetWindow w(*m_db, m_settings);
        // setTarget() sets the parameter choice anew, so the parameter can only be chosen after
        // it.
        w.setTarget(ids(selected));
        chooseParameter(w, u"PROD_SECTION"_s);
        w.NumberSpin->setValue(7);
        w.ScopeRadios[scope]->setChecked(true);
        w.show();
        // Only the scope of all products asks for confirmation; the other two must run without a
        // box.
        const auto seen =
            answering(asked ? QList<ModalScript::Step>{ModalScript::press(u"Да"_s)} : QList<ModalScript::Step>{},
                      [&] { w.RunButton->click(); });
        if (asked)
            QVERIFY(!seen.isEmpty() && seen[0].text.contains(u"выбранный параметр у ВСЕХ товаров?"_s));
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(sections(), expected);
    }

    void refusalsKeepTheWindowOpen_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("baseVer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no parameter") << QString() << QString() << 1 << u"0.6.1"_s << u"Не выбран параметр"_s;
        QTest::newRow("barcode letters") << u"PROD_BARCODE"_s << u"12A"_s << 1 << u"0.6.1"_s
                                         << u"Штрих-код должен быть числовым"_s;
        // The marked scope holds two products, so even a valid number would give both the same
        // barcode.
        QTest::newRow("unique barcodes") << u"PROD_BARCODE"_s << u"123"_s << 1 << u"0.6.1"_s
                                         << u"уникальность штрих-кода"_s;
        QTest::newRow("22 % in 0.5") << u"PROD_TAX_CODE"_s << u"11"_s << 1 << u"0.5"_s
                                     << u"НДС 22% не поддерживается в версии базы товаров \"0.5\""_s;
        QTest::newRow("nothing selected") << u"PROD_NAME"_s << u"Х"_s << 2 << u"0.6.1"_s << u"Нет выделенных товаров"_s;
    }

    void refusalsKeepTheWindowOpen()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, scope);
        QFETCH(QString, baseVer);
        QFETCH(QString, message);
        GroupSetWindow w(*m_db, m_settings);
        // A fixed date keeps the outcome independent of the day the test is run.
        w.setToday(QDate(2025, 6, 1));
        // The only selected identity is 0, so the selected scope has no real product to work on.
        w.setTarget(ids({0}, baseVer));
        if (!field.isEmpty()) {
            chooseParameter(w, field);
            // The window is not shown yet, so isVisible() would be false for every child;
            // isVisibleTo() tells whether the box would appear with it.
            if (w.ValueCombo->isVisibleTo(&w) || field == u"PROD_TAX_CODE"_s)
                w.ValueCombo->setCurrentIndex(w.ValueCombo->findData(value.toInt()));
            else
                w.TextEdit->setText(value);
        }
        w.ScopeRadios[scope]->setChecked(true);
        w.show();
        const auto seen = answering({ModalScript::press(u"OK"_s)}, [&] { w.RunButton->click(); });
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen[0].text.contains(message), qPrintable(seen[0].text));
        QVERIFY(w.isVisible());
        // A refusal must come before any write, so all five sections still hold 1.
        QCOMPARE(sections(), (QList<int>{1, 1, 1, 1, 1}));
    }

    void emptyBarcodeClearsThem()
    {
        TProduct p = **m_db->GetProductByID(m_ids[0]);
        p.Barcode = u"4600000000015"_s;
        QVERIFY(m_db->UpdateProduct(&p));
        GroupSetWindow w(*m_db, m_settings);
        w.setTarget(ids());
        chooseParameter(w, u"PROD_BARCODE"_s);
        w.ScopeRadios[1]->setChecked(true);
        w.show();
        // An empty barcode is allowed for several products at once, unlike "123" above. No answers
        // are scripted, so the click relies on no box opening.
        w.RunButton->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE((*m_db->GetProductByID(m_ids[0]))->Barcode, QString());
    }

    void preselectedScopeAndOfferedParameters()
    {
        GroupSetWindow w(*m_db, m_settings);
        // The scope follows the most specific list that has entries: selected here, then marked
        // when nothing is selected, then all when both are empty.
        w.setTarget(ids({m_ids[1], m_ids[2], m_ids[3]}), u"PROD_PRICE"_s);
        QVERIFY(w.ScopeRadios[2]->isChecked());
        QCOMPARE(w.ParameterCombo->currentText(), u"Цена товара"_s);
        w.setTarget(ids());
        QVERIFY(w.ScopeRadios[1]->isChecked());
        QCOMPARE(w.ParameterCombo->currentIndex(), -1);
        QVERIFY(!w.ValueLabel->isVisibleTo(&w));
        w.setTarget({m_base, u"0.6.1"_s, m_ids, {}, {}});
        QVERIFY(w.ScopeRadios[0]->isChecked());
        // The offered parameters depend on the base version: 0.4 has neither marking nor PROD_ALC,
        // while 0.5 brings the latter.
        w.setTarget(ids({}, u"0.4"_s));
        QCOMPARE(w.ParameterCombo->findData(u"PROD_MARKING"_s), -1);
        QCOMPARE(w.ParameterCombo->findData(u"PROD_ALC"_s), -1);
        QVERIFY(w.ParameterCombo->findText(u"Тип товара"_s) >= 0);
        w.setTarget(ids({}, u"0.5"_s));
        QVERIFY(w.ParameterCombo->findData(u"PROD_ALC"_s) >= 0);
    }

    void deleteAScope_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QList<int>>("kept");  // indexes of the base's products left
        QTest::newRow("marked") << 1 << QList<int>{2, 3};
        QTest::newRow("selected") << 2 << QList<int>{0, 1, 2};
        QTest::newRow("all") << 0 << QList<int>{};
    }

    void deleteAScope()
    {
        QFETCH(int, scope);
        QFETCH(QList<int>, kept);
        GroupDeleteWindow w(*m_db);
        // 0 and -5 match no product, so the selected scope deletes only the fourth one and keeps
        // indexes 0, 1 and 2.
        w.setTarget(ids({m_ids[3], 0, -5}));
        w.ScopeRadios[scope]->setChecked(true);
        w.show();
        const auto seen = answering({}, [&] { w.RunButton->click(); });
        QVERIFY(seen.isEmpty());  // no further question
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QList<int> left;
        for (int i = 0; i < m_ids.size(); ++i) {
            // value_or() turns a failed query into an empty optional, so a product counts as left
            // only if it was really read.
            if (m_db->GetProductByID(m_ids[i]).value_or(std::nullopt))
                left.append(i);
        }
        QCOMPARE(left, kept);
        QVERIFY(m_db->GetProductByID(m_foreign).value_or(std::nullopt).has_value());
    }

    void emptyTableOrNoBaseRefused()
    {
        const auto empty = answering({ModalScript::press(u"OK"_s)}, [&] {
            QVERIFY(!runGroupDelete(nullptr, *m_db, {m_base, u"0.6.1"_s, {}, {}, {}}));
        });
        QCOMPARE(empty.size(), 1);
        QVERIFY(empty[0].text.contains(u"Список товаров пуст"_s));
        const auto noBase = answering({ModalScript::press(u"OK"_s)}, [&] {
            // The list has an entry but the base is 0, so the message about the base cannot be
            // confused with the one about an empty list.
            QVERIFY(!runGroupSetParameter(nullptr, *m_db, m_settings, {0, {}, {1}, {}, {}}, {}));
        });
        QCOMPARE(noBase.size(), 1);
        QVERIFY(noBase[0].text.contains(u"Не выбрана база товаров"_s));
    }
};

VESTROLA_QTEST_MAIN(GroupHandlingTest)
#include "grouphandling_test.moc"
