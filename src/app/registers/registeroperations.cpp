/*
 * Carries out the register operations started from the menus and tool bar of the main window.
 * Writing a base, reading one and reading sales share one path: runRegisterOperation() collects a
 * request from the window and has it planned, walkSteps() puts the plan's questions and file
 * dialogs to the user, and runWorkflow() gives the work to m_helper while the progress window
 * follows it. The group writing borrows the same helper, so configureHelper() runs before either
 * use to bring in the current settings. idle() keeps a second operation from starting while one
 * runs.
 */
#include "registers/registeroperations.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/progresswindow.h"
#include "dialogs/selectkktwindow.h"
#include "mainwindow/mainwindow.h"
#include "registers/filechoice.h"
#include "registers/groupwritewindow.h"
#include "registers/operationscope.h"
#include "services/registers/registerwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

int messageIcon(services::QuestionIcon icon)
{
    // Without a default label, the question icon after the switch also serves a value outside the
    // enum.
    switch (icon) {
        case services::QuestionIcon::Warning:
            return services::MbIconWarning;
        case services::QuestionIcon::Error:
            return services::MbIconError;
        case services::QuestionIcon::Question:
            break;
    }
    return services::MbIconQuestion;
}

// The first menu the action was added to; its tool bars are passed over. Null when it is in no
// menu, which the callers test.
QMenu* menuOf(QAction* action)
{
    for (QObject* o : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu;
    return nullptr;
}

}  // namespace

RegisterOperations::RegisterOperations(MainWindow& window) : m_window(window)
{
    // Made once as a child of the main window and shown again for each operation.
    m_progress = new ProgressWindow(&m_window);
    connectActions();
}

RegisterOperations::~RegisterOperations() = default;

void RegisterOperations::connectActions()
{
    const MainActions& m = m_window.actions();
    const std::pair<QAction*, void (RegisterOperations::*)()> items[] = {
        {m.selectKkt, &RegisterOperations::selectKkt},   {m.writeBase, &RegisterOperations::writeBase},
        {m.readBase, &RegisterOperations::readBase},     {m.readSales, &RegisterOperations::readSales},
        {m.groupWrite, &RegisterOperations::groupWrite}, {m.importBase, &RegisterOperations::importBase},
        {m.exportBase, &RegisterOperations::exportBase},
    };
    for (const auto& [action, slot] : items) {
        connect(action, &QAction::triggered, this, slot);
        // The actions can stay enabled from here on, because each handler checks idle() itself
        // before doing anything.
        action->setEnabled(true);
    }
    // The captions depend on the chosen port, so they are renewed when it changes, and again when
    // the menu opens or the mouse enters one of the two buttons.
    connect(m_window.SelectPortCombo, &QComboBox::currentTextChanged, this, &RegisterOperations::updateCaptions);
    if (QMenu* operations = menuOf(m.writeBase))
        connect(operations, &QMenu::aboutToShow, this, [this] {
            m_window.actions().selectKkt->setText(u"Выбрать ККТ"_s);
            updateCaptions();
        });
    for (QAction* button : {m.writeBaseButton, m.readBaseButton})
        connect(button, &QAction::hovered, this, &RegisterOperations::updateCaptions);

    m_testBase = new QAction(u"Создать тестовую базу"_s, this);
    // Hidden until the products menu is opened with Shift held down. The key is looked at on each
    // opening, so the entry is gone again the next time without it.
    m_testBase->setVisible(false);
    connect(m_testBase, &QAction::triggered, this, &RegisterOperations::createTestBase);
    if (QMenu* products = menuOf(m.addProduct)) {
        products->addSeparator();
        products->addAction(m_testBase);
        connect(products, &QMenu::aboutToShow, this, [this] {
            // queryKeyboardModifiers() asks for the keys as they are at this moment, where
            // keyboardModifiers() would give the state of the last event received.
            m_testBase->setVisible(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
        });
    }
    // The signals above tell only of later changes, so the first captions are set here.
    updateCaptions();
}

void RegisterOperations::updateCaptions()
{
    const MainActions& m = m_window.actions();
    const services::PortTarget target = services::portTarget(m_window.SelectPortCombo->currentText());
    const QString write = services::writeBaseCaption(target);
    const QString read = services::readBaseCaption(target);
    m.writeBase->setText(write);
    m.readBase->setText(read);
    for (const auto& [button, text] : {std::pair{m.writeBaseButton, write}, std::pair{m.readBaseButton, read}}) {
        button->setText(text);
        button->setToolTip(text);
        // The tool button made for an action is a widget with an accessible name of its own, which
        // has to be set separately. widgetForAction() gives null for a bar without this action.
        for (QToolBar* bar : m_window.findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(button))
                w->setAccessibleName(text);
    }
}

bool RegisterOperations::idle() const
{
    // The entry points ask this first: their work needs an open database, and the event loop keeps
    // running during an operation, so an action could otherwise be triggered in the middle of one.
    return m_window.databaseOpen() && !m_window.operationRunning();
}

void RegisterOperations::refuse(const QString& text)
{
    ShowAppMessage(nullptr, text, u"Информация"_s, services::MbOk | services::MbIconError);
}

void RegisterOperations::selectKkt()
{
    if (!idle())
        return;
    QComboBox* box = m_window.SelectKktCombo;
    if (box->count() == 0) {
        refuse(services::registerListEmptyText());
        return;
    }
    SelectKktWindow choice(*m_window.m_db, m_window.localSettings(), &m_window);
    const std::optional<TQuarKKT> kkt = m_window.SelectedKkt();
    // 0 stands for no register selected.
    choice.SelectedKktID = kkt ? kkt->ID : 0;
    if (choice.exec() != QDialog::Accepted)
        return;
    // The entries are found by the register's ID, kept as their item data, so the order in the box
    // does not matter.
    box->setCurrentIndex(box->findData(choice.SelectedKktID));
    // setCurrentIndex() does not send activated(), and sends no change at all when the same
    // register is chosen again, so the window is told directly.
    m_window.onRegisterChanged();
}

void RegisterOperations::writeBase()
{
    runRegisterOperation(services::RegisterOperation::WriteBase);
}

void RegisterOperations::readBase()
{
    runRegisterOperation(services::RegisterOperation::ReadBase);
}

void RegisterOperations::readSales()
{
    runRegisterOperation(services::RegisterOperation::ReadSales);
}

// True only when the operation was carried out; a refusal, a No, a cancelled file dialog and an
// error all give false.
bool RegisterOperations::runRegisterOperation(services::RegisterOperation operation)
{
    if (!idle())
        return false;
    services::RegisterOpRequest request;
    request.operation = operation;
    request.registersExist = m_window.SelectKktCombo->count() > 0;
    request.kkt = m_window.SelectedKkt();
    request.portName = m_window.SelectPortCombo->currentText();
    // The base of the register is meant here, which need not be the one shown. It comes before the
    // planning, which works on the database, and is left out for sales.
    if (request.registersExist && request.kkt && operation != services::RegisterOperation::ReadSales && prepareTable)
        prepareTable(request.kkt->BaseID);
    services::RegisterOpPlan plan;
    {
        // Restored before the plan is looked at, so that the messages and dialogs that follow have
        // the normal cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const services::RegisterOpSettings settings = services::registerOpSettings(
            m_window.dbSettings(), m_window.localSettings().confirm(services::Confirm::ReplaceOnRead));
        plan = services::planRegisterOperation(*m_window.m_db, request, settings);
        QApplication::restoreOverrideCursor();
    }
    if (plan.refused) {
        // A refusal over one product names its ID; the table moves there before the message opens.
        if (plan.productID > 0 && goToProduct)
            goToProduct(plan.productID);
        refuse(plan.refusal);
        return false;
    }
    if (!walkSteps(plan))
        return false;
    return runWorkflow(plan);
}

// Takes the steps in the plan's order. The first No or cancelled dialog ends the whole operation,
// which is still free of consequences for the register, as runWorkflow() has not been called yet.
// The chosen file goes into plan.fileName, where the workflow picks it up.
bool RegisterOperations::walkSteps(services::RegisterOpPlan& plan)
{
    for (const services::PreflightStep& step : std::as_const(plan.steps)) {
        if (step.kind == services::PreflightStep::ChooseFile) {
            const services::PreflightFileDialog& d = step.dialog;
            FileChoice choice(&m_window, d.title, d.filter, d.save);
            choice.setDefaultSuffix(d.defaultSuffix);
            // Saving proposes the register's output file and opening its input file; if that name
            // is empty the dialog starts without a proposal.
            const QString known = d.save ? plan.kkt.OutputFileName : plan.kkt.InputFileName;
            if (!known.isEmpty())
                choice.propose(known);
            const QString chosen = choice.run();
            if (chosen.isEmpty())
                return false;
            plan.fileName = chosen;
            continue;
        }
        const services::PreflightQuestion& q = step.question;
        bool dontAsk = false;
        const int answer = ShowAppMessage(nullptr, q.text, q.caption, services::MbYesNo | messageIcon(q.icon), &dontAsk,
                                          q.offersDontAskAgain);
        // Handled before the answer is tested, so the tick is kept with a No as well. If the
        // settings cannot be saved, that is reported and the operation goes on by the answer.
        if (q.offersDontAskAgain && dontAsk) {
            m_window.localSettings().setConfirm(services::Confirm::ReplaceOnRead, false);
            if (Result<> saved = m_window.m_settings.saveLocal(); !saved)
                showErrorBox(&m_window, saved.error());
        }
        if (answer != services::MrYes)
            return false;
    }
    return true;
}

void RegisterOperations::configureHelper()
{
    services::configureKktHelper(m_helper, m_window.m_db.get(), m_window.dataDir(), m_window.dbSettings(),
                                 m_window.localSettings().productGridSort());
}

void RegisterOperations::onProgress(int value, int maxValue, const QString& message, bool& stopFlag)
{
    // With the window hidden nothing is shown and stopFlag keeps the caller's value.
    if (!m_progress || !m_progress->isVisible())
        return;
    m_progress->setText(message);
    m_progress->setProgress(value, maxValue);
    // Whether the stop button may be used depends on the step named in the message, so it is
    // decided anew on each call.
    m_progress->setStopEnabled(services::progressStopAllowed(message));
    // The way back to the helper: a stop asked for in the window reaches it with the next progress
    // call.
    stopFlag = m_progress->StopFlag;
}

void RegisterOperations::onFtpProgress(qint64 value, qint64 maxValue)
{
    if (!m_progress || !m_progress->isVisible())
        return;
    // The previous position goes into the calculation of the new one, so it is kept in m_ftpBar
    // between calls; runWorkflow() sets it to 0 for each run.
    const services::ProgressBarState bar = services::ftpProgressBar(value, maxValue, m_ftpBar);
    m_ftpBar = bar.value;
    m_progress->setProgress(bar.value, bar.maximum);
}

bool RegisterOperations::runWorkflow(const services::RegisterOpPlan& plan)
{
    using services::RegisterOperation;
    configureHelper();
    // The helper lives longer than one run, so every handler is set or cleared here and none is
    // left over from the operation before.
    m_helper.setOnProgress([this](const TQuarKKT&, int value, int maxValue, const QString& message, bool& stop) {
        onProgress(value, maxValue, message, stop);
    });
    m_ftpBar = 0;
    if (plan.operation == RegisterOperation::WriteBase)
        m_helper.setFtpWriteBaseOnPregress([this](qint64 value, qint64 maxValue) {
            onFtpProgress(value, maxValue);
            return true;
        });
    else
        m_helper.setFtpWriteBaseOnPregress({});
    m_helper.setFtpReadBaseOnPregress({});

    Result<> done;
    {
        // The block ends the scope before the table is reloaded and the result shown. The main
        // window then counts as idle again and takes input.
        OperationScope scope(&m_window);
        m_progress->begin(plan.progressTitle, plan.operation == RegisterOperation::WriteBase
                                                  ? ProgressWindow::Picture::Write
                                                  : ProgressWindow::Picture::Read);
        // Stopping is off until a progress message arrives for which onProgress() allows it.
        m_progress->setStopEnabled(false);
        m_progress->setProgress(0, 100);
        m_progress->show();
        // The helper is given a pointer, so a copy is kept here that lasts until the waiting call
        // has returned.
        const TQuarKKT kkt = plan.kkt;
        switch (plan.operation) {
            case RegisterOperation::WriteBase:
                done = m_helper.WriteBaseThreaded(&kkt, plan.portName, plan.fileName, TKktWaitMode::EventLoop);
                break;
            case RegisterOperation::ReadBase:
                done = m_helper.ReadBaseThreaded(&kkt, plan.portName, plan.fileName, TKktWaitMode::EventLoop);
                break;
            case RegisterOperation::ReadSales:
                done = m_helper.ReadSalesThreaded(&kkt, plan.portName, plan.fileName, TKktWaitMode::EventLoop);
                break;
        }
        // Comes on success and failure alike, before the result's message box opens.
        m_progress->finish();
    }
    // m_helper is lent to the group writing too, so the handlers that lead to this progress window
    // are taken off.
    m_helper.setOnProgress({});
    m_helper.setFtpWriteBaseOnPregress({});
    // Writing sends the base to the register, so only the two reading operations need the table
    // loaded again.
    if (done && plan.operation != RegisterOperation::WriteBase && reloadProducts)
        reloadProducts();
    if (done)
        ShowAppMessage(nullptr, services::operationDoneText(), u"Информация"_s,
                       services::MbOk | services::MbIconInformation);
    else
        refuse(done.error());
    return bool(done);
}

void RegisterOperations::groupWrite()
{
    if (!idle())
        return;
    if (m_window.SelectKktCombo->count() == 0) {
        refuse(services::registersMissingText());
        return;
    }
    if (m_window.SelectedBaseID > 0 && prepareTable)
        prepareTable(m_window.SelectedBaseID);
    // The window gets the helper ready for use and only adds its own rows and ticks, so the
    // settings must be in place before it is made.
    configureHelper();
    GroupWriteWindow window(*m_window.m_db, m_helper, m_window.localSettings(), &m_window);
    window.setUniqueBarCode(m_window.dbSettings().prodBase.uniqueBarCode);
    window.exec();
    // Closing the window put its ticks and size into the local settings; they are saved here even
    // if no run was started.
    if (Result<> saved = m_window.m_settings.saveLocal(); !saved)
        showErrorBox(&m_window, saved.error());
}
