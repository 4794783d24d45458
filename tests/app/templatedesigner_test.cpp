/*
 * Drives the print form designer over a copy of a real shelf label form, from opening the template
 * to saving it. prepareFolders() sets up a program folder with the shipped form and a path for the
 * user's copy, and the designer is given one path to read and another to save. Edits go through
 * the property editor, the XML tab or the add and remove buttons into the designer's template; the
 * tests then look at the tree, the preview and the saved file.
 */
#include "print/templatedesigner.h"
#include "apptest.h"
#include "modalscript.h"
#include "print/reportlistwindow.h"
#include "print/templatepropertyform.h"
#include "reports/reportdatamodule.h"
#include "reports/reportformfolders.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using reports::DesignItem;

namespace {

const QString FormName = u"Ценник 58x40.fr3"_s;
// An address of indexes going down the template: page 0, band 0. A third number picks an object
// inside the band, so {0, 0, 1} is its second object.
const DesignItem LabelBand{0, 0};
const DesignItem NameMemo{0, 0, 1};

// Gives an empty array for a file that cannot be opened, so a missing file shows up as a failed
// comparison or search in the test.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's folder with the shipped shelf label and an empty data folder of the user.
ReportFormFolders prepareFolders(const QString& name)
{
    // Leftovers of an earlier run are removed first: a saved user's copy would otherwise be opened
    // in place of the shipped form.
    const QString root = QDir(vestrola::test::testRootDir()).filePath(name);
    QDir(root).removeRecursively();
    const ReportFormFolders folders =
        reportFormFolders(QDir(root).filePath(u"program"_s), QDir(root).filePath(u"data"_s), u"Reports"_s);
    // Only the program's folder is created; the user's one is left for the designer to make when
    // it saves.
    QDir().mkpath(folders.program);
    QFile::copy(vestrola::test::sourceDir() + u"/src/reports/forms/Reports/"_s + FormName,
                QDir(folders.program).filePath(FormName));
    return folders;
}

// Three products whose names differ, so a test can tell the labels apart. Prices are in kopecks
// and rise by 150: 10000, 10150 and 10300.
void fillProducts(TReportDataModule& dm)
{
    TProductCollection products;
    for (int i = 0; i < 3; ++i) {
        TProduct p;
        p.ID = i + 1;
        p.Code = i + 1;
        p.Name = u"Товар %1"_s.arg(i + 1);
        p.Barcode = u"4600000000015"_s;
        p.Price = Currency::fromKopecks(10000 + i * 150);
        products.Add(p);
    }
    dm.SetProducts(products);
}

// Collects the memo texts of all the prepared pages, with the data fields already filled in. Tests
// look for whole texts in this list, not for parts of them.
QStringList previewTexts(const TemplateDesigner& d)
{
    QStringList out;
    for (const reports::PreparedPage& page : d.previewReport().pages)
        for (const reports::PreparedItem& item : page.items)
            if (item.object.kind == reports::ObjectKind::Memo)
                out << item.object.text;
    return out;
}

// Accepts whatever dialog comes up, without needing to know the caption of its button.
ModalScript::Step closeBox()
{
    return [](QWidget* window) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->accept();
    };
}

}  // namespace

// Every test that touches files passes its own folder name to prepareFolders(), so the tests do
// not disturb each other's forms.
class TemplateDesignerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A memo text changed in the property editor is previewed with the data and saved to the user's copy; the
    // program's form stays as shipped.
    void editMemoPreviewAndSave()
    {
        const ReportFormFolders folders = prepareFolders(u"designer-edit"_s);
        const QString programFile = QDir(folders.program).filePath(FormName);
        const QByteArray shipped = readFile(programFile);
        TReportDataModule dm(nullptr);
        fillProducts(dm);
        TemplateDesigner d(&dm);
        QString error;
        QVERIFY2(d.open(reportFormPath(folders, FormName), reportFormSavePath(folders, FormName), error),
                 qPrintable(error));
        QCOMPARE(d.windowTitle(), u"Редактор печатной формы — Ценник 58x40"_s);
        QCOMPARE(d.Tree->accessibleName(), u"Объекты печатной формы"_s);
        QCOMPARE(d.PreviewImage->accessibleName(), u"Просмотр печатной формы"_s);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.previewReport().pages.size(), 3);  // one label per page, three products
        QVERIFY(previewTexts(d).contains(u"Товар 1"_s));
        QVERIFY(!d.PreviewImage->pixmap().isNull());

        d.selectItem(NameMemo);
        QCOMPARE(d.Tree->currentItem()->text(0), u"Name (Текст)"_s);
        auto* text = qobject_cast<QPlainTextEdit*>(d.Properties->editor(u"Text"_s));
        QVERIFY(text);
        text->setFocus();
        text->selectAll();
        // The text is selected, so the first key replaces it. The field expression is then
        // inserted in one piece after the typed prefix.
        QTest::keyClicks(text, u"SALE: "_s);
        text->insertPlainText(u"[<AJfrxDBDataset.\"PROD_NAME\">]"_s);
        // The preview may be rebuilt some time after the edit, so the check is repeated until the
        // new text appears.
        QTRY_VERIFY(previewTexts(d).contains(u"SALE: Товар 2"_s));
        // The list is searched for the whole text, so "SALE: Товар 2" does not count as "Товар 2";
        // this shows that the old memo is gone.
        QVERIFY(!previewTexts(d).contains(u"Товар 2"_s));

        // A length typed in millimetres reaches the template as pixels.
        d.selectItem(LabelBand);
        auto* height = qobject_cast<QDoubleSpinBox*>(d.Properties->editor(u"Height"_s));
        QVERIFY(height);
        QCOMPARE(height->value(), 40.0);
        // At 96 pixels to an inch of 25.4 mm, 38.5 mm is 38.5 * 96 / 25.4 = 145.51181, the height
        // expected in the saved file.
        height->setValue(38.5);
        // Compared with a tolerance, because the length may pass through pixels and back and need
        // not return exactly.
        QVERIFY(qAbs(d.editor().report().pages[0].bands[0].heightMm - 38.5) < 0.0001);

        QTest::mouseClick(d.SaveButton, Qt::LeftButton);
        const QString userFile = QDir(folders.user).filePath(FormName);
        QCOMPARE(d.savedFile(), userFile);
        const QString saved = QString::fromUtf8(readFile(userFile));
        // Inside an XML attribute the brackets and quotes of the field expression have to be
        // escaped, or the saved form could not be read again.
        QVERIFY(saved.contains(u"Text=\"SALE: [&lt;AJfrxDBDataset.&quot;PROD_NAME&quot;&gt;]\""_s));
        QVERIFY(saved.contains(u"Height=\"145.51181\""_s));
        QCOMPARE(readFile(programFile), shipped);
        // From now on the user's copy is the form printed and edited.
        QCOMPARE(reportFormPath(folders, FormName), userFile);
        QVERIFY(!d.editor().modified());
    }

    // Text that does not load is refused with the loader's message and the template stays as it was; text that
    // loads replaces it.
    void rawXmlTab()
    {
        const ReportFormFolders folders = prepareFolders(u"designer-xml"_s);
        // No data module is given: editing the template text does not depend on having products.
        TemplateDesigner d(nullptr);
        QString error;
        QVERIFY(d.open(reportFormPath(folders, FormName), reportFormSavePath(folders, FormName), error));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QString before = d.editor().xmlText();
        d.Tabs->setCurrentIndex(1);
        QCOMPARE(d.XmlEdit->toPlainText(), before);
        // The text breaks off on its third line, and that is the line the message has to name.
        d.XmlEdit->setPlainText(u"<TfrxReport>\n<TfrxReportPage Name=\"Page1\">\n<broken"_s);
        {
            ModalScript script({closeBox()});
            QTest::mouseClick(d.ApplyXmlButton, Qt::LeftButton);
            QTRY_VERIFY(script.finished());
            QCOMPARE(script.seen().size(), 1);
            QCOMPARE(script.seen()[0].title, u"Информация"_s);
            QVERIFY2(script.seen()[0].text.contains(u"Текст шаблона не загружен: строка 3"_s),
                     qPrintable(script.seen()[0].text));
        }
        // The refused text must leave no trace: the template, the modified mark and the tree are
        // all checked.
        QCOMPARE(d.editor().xmlText(), before);
        QVERIFY(!d.editor().modified());
        QCOMPARE(d.Tree->topLevelItemCount(), 1);

        QString edited = before;
        // A renamed object is an easy change to follow: the name shows in the template's item and
        // in the tree, which has to be rebuilt from the new text.
        edited.replace(u"Name=\"Price\""_s, u"Name=\"Cost\""_s);
        d.XmlEdit->setPlainText(edited);
        QTest::mouseClick(d.ApplyXmlButton, Qt::LeftButton);
        QVERIFY(d.editor().modified());
        QCOMPARE(d.editor().itemText(DesignItem{0, 0, 2}), u"Cost (Текст)"_s);
        QCOMPARE(d.Tree->topLevelItem(0)->child(0)->child(2)->text(0), u"Cost (Текст)"_s);

        // Closing with changes asks; "Нет" closes without saving.
        ModalScript script({ModalScript::press(u"Нет"_s)});
        QTest::mouseClick(d.CloseButton, Qt::LeftButton);
        QTRY_VERIFY(script.finished());
        QCOMPARE(script.seen()[0].text.trimmed(), u"Сохранить изменения печатной формы?"_s);
        QTRY_VERIFY(!d.isVisible());
        // The user's copy is created by saving alone, so its absence proves that the changes were
        // dropped.
        QVERIFY(!QFile::exists(QDir(folders.user).filePath(FormName)));
    }

    // An added memo is chosen in the tree and previewed; removing it asks first.
    void addAndRemoveObjects()
    {
        const ReportFormFolders folders = prepareFolders(u"designer-add"_s);
        TReportDataModule dm(nullptr);
        fillProducts(dm);
        TemplateDesigner d(&dm);
        QString error;
        QVERIFY(d.open(reportFormPath(folders, FormName), reportFormSavePath(folders, FormName), error));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // With the page itself chosen, a memo cannot be added and there is nothing to remove; a
        // memo needs a band to go into.
        d.selectItem(DesignItem{0});
        QVERIFY(!d.AddMemoButton->isEnabled());
        QVERIFY(!d.RemoveButton->isEnabled());
        d.selectItem(LabelBand);
        QVERIFY(d.AddMemoButton->isEnabled());
        QTest::mouseClick(d.AddMemoButton, Qt::LeftButton);
        QCOMPARE(d.Tree->currentItem()->text(0), u"Memo1 (Текст)"_s);
        // The label's band holds five objects as shipped, the new one makes six, and the removal
        // below brings it back to five.
        QCOMPARE(d.Tree->topLevelItem(0)->child(0)->childCount(), 6);
        QTRY_VERIFY(previewTexts(d).contains(u"Текст"_s));
        {
            ModalScript script({ModalScript::press(u"Да"_s)});
            // The script is already waiting, since the click opens a question that names the
            // object to be removed.
            QTest::mouseClick(d.RemoveButton, Qt::LeftButton);
            QTRY_VERIFY(script.finished());
            QCOMPARE(script.seen()[0].text.trimmed(), u"Удалить Memo1 (Текст)?"_s);
        }
        QCOMPARE(d.Tree->topLevelItem(0)->child(0)->childCount(), 5);
        QTRY_VERIFY(!previewTexts(d).contains(u"Текст"_s));
    }

    // "Изменить" of the print-forms window hands the chosen form to the designer and the window stays open.
    void editButtonOfTheFormsList()
    {
        ReportListWindow list({u"a.fr3"_s, u"b.fr3"_s}, 1);
        QVERIFY(list.EditButton->isEnabled());
        // Starts at -1, which is no valid row, so a callback that is never called cannot pass for
        // a choice.
        int edited = -1;
        list.editForm = [&](int index) { edited = index; };
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTest::mouseClick(list.EditButton, Qt::LeftButton);
        QCOMPARE(edited, 1);
        QVERIFY(list.isVisible());
        // With an empty list there is no form to hand over, so the button is disabled.
        ReportListWindow empty({}, 0);
        QVERIFY(!empty.EditButton->isEnabled());
    }

    // A form that is missing or broken is not opened; the message names the file.
    void openFailures()
    {
        const ReportFormFolders folders = prepareFolders(u"designer-broken"_s);
        const QString broken = QDir(folders.program).filePath(u"broken.fr3"_s);
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a template");
        // Closed before open() is tried, so that the text is flushed to disk and the designer
        // really meets a file with wrong contents.
        f.close();
        TemplateDesigner d(nullptr);
        QString error;
        QVERIFY(!d.open(broken, QString(), error));
        QCOMPARE(error, u"Не удалось загрузить файл отчета \"%1\""_s.arg(broken));
        const QString missing = QDir(folders.program).filePath(u"none.fr3"_s);
        // A missing file gets a message of its own, different from the one for a file that exists
        // but cannot be loaded.
        QVERIFY(!d.open(missing, QString(), error));
        QCOMPARE(error, u"Не найден файл отчета \"%1\""_s.arg(missing));
    }
};

VESTROLA_QTEST_MAIN(TemplateDesignerTest)
#include "templatedesigner_test.moc"
