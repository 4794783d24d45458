// "Файл" / "Импорт базы товаров", "Экспорт базы товаров" and "Товары" / "Создать тестовую базу".

#include "registers/registeroperations.h"

#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "mainwindow/mainwindow.h"
#include "registers/filechoice.h"
#include "services/mainwindow/childprocess.h"
#include "services/mainwindow/shellrules.h"
#include "services/registers/registerwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Shows the wait cursor for as long as the object lives, on every way out of the block. Override
// cursors form a stack, so each set needs its restore. The users below put it in a block of its
// own that ends before any message box opens, or the box would come up under the wait cursor.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

void showInfo(const QString& text, const QString& caption = u"Информация"_s)
{
    ShowAppMessage(nullptr, text, caption, services::MbOk | services::MbIconInformation);
}

}  // namespace

// The number of products in the shown base, which decides whether a replace question is asked. A
// count that fails reads as 0, like an empty base.
int RegisterOperations::shownBaseCount()
{
    return m_window.m_db->GetProductsCount(m_window.SelectedBaseID).value_or(0);
}

bool RegisterOperations::baseFileHelper(TBaseFileHelper& files)
{
    // Run on each newly made helper before its import or export, so that it works with the
    // settings of that moment.
    services::configureBaseFileHelper(files, m_window.m_db.get(), m_window.dataDir(), m_window.dbSettings());
    return true;
}

void RegisterOperations::importBase()
{
    if (!idle())
        return;
    if (m_window.SelectKktCombo->count() == 0) {
        refuse(services::registersMissingText());
        return;
    }
    const int baseID = m_window.SelectedBaseID;
    if (baseID < 1) {
        refuse(services::noBaseShownText());
        return;
    }
    // prepareTable, reloadProducts, goToProduct and currentView are hooks that may be unset, so
    // each is tested before it is called.
    if (prepareTable)
        prepareTable(baseID);
    FileChoice choice(&m_window, u"Импорт из файла"_s, services::baseFileFilter(), false);
    const QString file = choice.run();
    // Asked after run(), which sets the index. The kind follows the filter entry in use and not
    // the file's ending: a .json file picked under the CSV entry is read as CSV.
    const auto kind = services::baseFileKind(choice.filterIndex());
    if (file.isEmpty() || !kind)
        return;
    // CSV leaves here because it can also add to a base and asks its own question; the one below,
    // replace or give up, is for the other two kinds.
    if (*kind == services::BaseFileKind::Csv) {
        importCsv(file, baseID);
        return;
    }
    if (shownBaseCount() > 0 && ShowAppMessage(nullptr, services::importReplaceQuestion(), u"Подтверждение"_s,
                                               services::MbYesNo | services::MbIconQuestion) != services::MrYes)
        return;
    QLabel* panel = m_window.m_panels[3];
    panel->setText(services::importInProgressText());
    TKKTHelper::pause(500);
    // The import runs in this thread and blocks it, so the panel's text has to be painted now.
    QCoreApplication::processEvents();
    TBaseFileHelper files;
    baseFileHelper(files);
    Result<> imported;
    {
        WaitCursor wait;
        imported = *kind == services::BaseFileKind::Json ? files.ImportFromJson(baseID, file)
                                                         : files.ImportFromCfg(baseID, file);
    }
    panel->clear();
    // Done whatever the result, so that the table shows the base as the import left it.
    if (reloadProducts)
        reloadProducts();
    if (imported)
        showInfo(services::importDoneText());
    else
        refuse(imported.error());
}

void RegisterOperations::importCsv(const QString& file, int baseID)
{
    bool clearFirst = false;
    if (shownBaseCount() > 0) {
        // Yes empties the base first, No adds to what is there, and Cancel gives up. An empty base
        // skips the question and clearFirst stays false.
        const int answer = ShowAppMessage(nullptr, services::importCsvClearQuestion(), u"Информация"_s,
                                          services::MbYesNoCancel | services::MbIconInformation);
        if (answer != services::MrYes && answer != services::MrNo)
            return;
        clearFirst = answer == services::MrYes;
    }
    QLabel* panel = m_window.m_panels[3];
    panel->setText(services::importInProgressText());
    TKKTHelper::pause(500);
    QCoreApplication::processEvents();
    const services::DbSettings& s = m_window.dbSettings();
    const services::CsvImportSettings& imp = s.csvImport;
    // Filled beside the result: an import can succeed and still leave messages here. So a failed
    // result is handled first, then an empty list means full success, and only then are the
    // messages offered.
    QStringList errors;
    Result<int> imported = 0;
    {
        WaitCursor wait;
        imported =
            m_window.m_db->ImportFromCSV(baseID, file, imp.fields, imp.separator, imp.commaValues, imp.codePage,
                                         imp.skipRecords, clearFirst, s.prodBase.uniqueBarCode, imp.beginStr, errors);
    }
    panel->clear();
    if (reloadProducts)
        reloadProducts();
    if (!imported) {
        refuse(operationFailed(imported.error()));
        return;
    }
    if (errors.isEmpty()) {
        showInfo(services::importDoneText());
        return;
    }
    const QString path = services::importErrorsFilePath(m_window.dataDir());
    // The messages are written before the question, because the question names the file and offers
    // to open it. If it cannot be written there is nothing to open, and the failure is reported
    // instead.
    if (Result<> saved = services::saveImportErrors(path, errors); !saved) {
        refuse(operationFailed(saved.error()));
        return;
    }
    // Any answer but Yes leaves the file in place for later.
    if (ShowAppMessage(nullptr, services::importErrorsQuestion(imp.skipRecords, path), u"Импорт из файла"_s,
                       services::MbYesNo | services::MbIconInformation) != services::MrYes)
        return;
    if (Result<> opened = services::openWithDesktop(path); !opened)
        refuse(opened.error());
}

void RegisterOperations::exportBase()
{
    if (!idle())
        return;
    if (m_window.SelectKktCombo->count() == 0) {
        refuse(services::registersMissingText());
        return;
    }
    const int baseID = m_window.SelectedBaseID;
    if (baseID < 1) {
        refuse(services::noBaseShownText());
        return;
    }
    FileChoice choice(&m_window, u"Экспорт в файл"_s, services::baseFileFilter(), true);
    // Sets the suffix of the current entry at once and follows later changes, so a name typed
    // without an ending gets the one that fits the chosen kind.
    choice.followFilterWithSuffix();
    choice.propose(TBaseFileHelper::ProposedFileName(m_window.SelectedBaseName));
    const QString file = choice.run();
    const auto kind = services::baseFileKind(choice.filterIndex());
    if (file.isEmpty() || !kind)
        return;
    TBaseFileProductView view;
    // The export follows the table as shown, with its filter and order. Without the hook only the
    // stored sort order is taken over, and the other fields of the view keep their defaults.
    if (currentView) {
        view = currentView();
    } else {
        const services::GridSort sort = m_window.localSettings().productGridSort();
        view.sortField = sort.field;
        view.sortDesc = sort.descending;
    }
    // CSV is written by the database class itself, from its own group of settings. Its errors are
    // worded by operationFailed(), while those of the file helper further down are shown as they
    // come.
    if (*kind == services::BaseFileKind::Csv) {
        const services::CsvExportSettings& exp = m_window.dbSettings().csvExport;
        Result<int> exported = 0;
        {
            WaitCursor wait;
            exported = m_window.m_db->ExportToCSV(baseID, file, view.filterText, view.onlyMarked, exp.fields,
                                                  exp.separator, exp.commaValues, exp.codePage, exp.extraLines,
                                                  view.sortField, view.sortDesc);
        }
        if (exported)
            showInfo(services::exportDoneText());
        else
            refuse(operationFailed(exported.error()));
        return;
    }
    TBaseFileHelper files;
    baseFileHelper(files);
    Result<> exported;
    {
        WaitCursor wait;
        exported = *kind == services::BaseFileKind::Json ? files.ExportToJson(baseID, file, view)
                                                         : files.ExportToCfg(baseID, file, view);
    }
    if (exported) {
        showInfo(services::exportDoneText());
        return;
    }
    // An ID above 0 means the helper tied the failure to one product. The table goes there before
    // the message opens, so the user sees both together.
    if (files.OffendingProductID() > 0 && goToProduct)
        goToProduct(files.OffendingProductID());
    refuse(exported.error());
}

void RegisterOperations::createTestBase()
{
    if (!idle())
        return;
    const int baseID = m_window.SelectedBaseID;
    if (baseID < 1) {
        refuse(services::noBaseShownText());
        return;
    }
    QInputDialog input(&m_window);
    input.setWindowTitle(services::testBaseCaption());
    input.setAccessibleName(services::testBaseCaption());
    input.setLabelText(services::testBasePrompt());
    input.setInputMode(QInputDialog::TextInput);
    input.setOkButtonText(u"OK"_s);
    input.setCancelButtonText(u"Отмена"_s);
    if (input.exec() != QDialog::Accepted)
        return;
    // The dialog takes free text and the number is checked here, so that a bad entry gets the
    // program's own message. The operation then ends; the prompt does not come up again.
    const std::optional<int> count = productgroups::testBaseCountFromText(input.textValue());
    if (!count) {
        refuse(productgroups::testBaseCountMessage());
        return;
    }
    // One count serves both the question and CreateTestBase(): with 0 products nothing is asked
    // and replace is false, with 5 the user must agree and replace is true.
    const bool replace = shownBaseCount() > 0;
    if (replace && ShowAppMessage(nullptr, services::testBaseReplaceQuestion(), u"Подтверждение"_s,
                                  services::MbYesNo | services::MbIconQuestion) != services::MrYes)
        return;
    Result<> created;
    {
        WaitCursor wait;
        created = productgroups::CreateTestBase(*m_window.m_db, baseID, *count, replace);
    }
    if (reloadProducts)
        reloadProducts();
    // Only a failure is reported; on success the reloaded table is the answer.
    if (!created)
        refuse(operationFailed(created.error()));
}
