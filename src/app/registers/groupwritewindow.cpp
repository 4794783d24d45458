/*
 * Shows the rows of a GroupWriteRunner in a table and drives its run. The model keeps no copy and
 * reads the runner's rows directly, so a change there reaches the view only through rowChanged()
 * or reset(). The window hangs its handlers on the runner, loads the rows with the stored ticks,
 * and execute() starts the run or, when called during one, asks it to stop. The handlers process
 * events, so slots of this window can be entered in the middle of run(); flip(), execute(),
 * reject() and closeEvent() therefore look at running() first.
 */
#include "registers/groupwritewindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "mainwindow/mainwindow.h"
#include "registers/operationscope.h"
#include "services/settings/localsettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using services::GroupWriteRow;

namespace {
const QSize designSize(560, 400);
}

GroupWriteModel::GroupWriteModel(services::GroupWriteRunner& runner, QObject* parent)
    : QAbstractTableModel(parent), m_runner(runner)
{}

int GroupWriteModel::rowCount(const QModelIndex& parent) const
{
    // The rows have no children; Qt asks a table model to answer 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_runner.rows().size());
}

int GroupWriteModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString GroupWriteModel::statusName(int status)
{
    switch (status) {
        case GroupWriteRow::Done:
            return u"Выполнено"_s;
        case GroupWriteRow::Failed:
            return u"Ошибка"_s;
        default:
            return u"Не выполнялось"_s;
    }
}

QVariant GroupWriteModel::data(const QModelIndex& index, int role) const
{
    // The rows belong to the runner, so an index handed out earlier may lie past their end; it
    // gets an empty value.
    if (!index.isValid() || index.row() >= m_runner.rows().size())
        return {};
    const GroupWriteRow& row = m_runner.rows().at(index.row());
    switch (index.column()) {
        case Selected:
            if (role == Qt::CheckStateRole)
                return row.selected ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole)
                return row.selected ? u"Отмечена"_s : u"Не отмечена"_s;
            break;
        case Register:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return row.displayName();
            break;
        case Action:
            // A cell shows the text on one line, so each "\r\n" becomes a space: "a\r\nb" reads "a
            // b". The tooltip and the screen reader get the text with its line breaks.
            if (role == Qt::DisplayRole)
                return QString(row.statusText).replace(u"\r\n"_s, u" "_s);
            if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
                return row.statusText;
            break;
        case Status:
            if (role == Qt::DecorationRole) {
                if (row.status == GroupWriteRow::Done)
                    return qApp->style()->standardIcon(QStyle::SP_DialogApplyButton);
                if (row.status == GroupWriteRow::Failed)
                    return qApp->style()->standardIcon(QStyle::SP_MessageBoxCritical);
                // A register not yet written has no picture; the tooltip and the accessible text
                // below still name its status.
                return {};
            }
            if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
                return statusName(row.status);
            break;
        default:
            break;
    }
    return {};
}

QVariant GroupWriteModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
            case Selected:
                return u"..."_s;
            case Register:
                return u"Касса"_s;
            case Action:
                return u"Действие"_s;
            default:
                return QString();
        }
    }
    if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        switch (section) {
            case Selected:
                return u"Загружать"_s;
            case Status:
                return u"Результат"_s;
            default:
                // For the other columns the spoken text is the shown one. The call with
                // DisplayRole ends in the branch above, so it nests only once.
                return headerData(section, orientation, Qt::DisplayRole);
        }
    }
    return {};
}

void GroupWriteModel::rowChanged(int row)
{
    // The whole row is announced, since a tick, a step and a result each touch different columns.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void GroupWriteModel::reset()
{
    // By now the runner already holds the new rows, so nothing happens between the two calls. The
    // reset makes the view read everything anew and drops its current row, which is why the caller
    // selects one afterwards.
    beginResetModel();
    endResetModel();
}

GroupWriteWindow::GroupWriteWindow(TDBHelper& db, TKKTHelper& helper, services::LocalSettings& settings,
                                   MainWindow* mainWindow)
    : QDialog(mainWindow ? static_cast<QWidget*>(mainWindow) : mainWindowForMessages()),
      m_db(db),
      m_settings(settings),
      m_mainWindow(mainWindow),
      m_runner(db, helper)
{
    setWindowTitle(u"Групповая загрузка товаров в ККТ"_s);
    setAccessibleName(windowTitle());
    setMinimumSize(400, 330);
    const services::WindowBounds b = m_settings.windowBounds(services::LocalSettings::GroupWriteBaseForm,
                                                             {0, 0, designSize.width(), designSize.height(), 0});
    // A stored size below the minimum is raised in each direction by itself: 300 x 500 opens as
    // 400 x 500.
    resize(QSize(b.width, b.height).expandedTo(minimumSize()));

    m_model = new GroupWriteModel(m_runner, this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setAccessibleName(u"Кассы"_s);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(GroupWriteModel::Selected, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(GroupWriteModel::Register, QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(GroupWriteModel::Action, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(GroupWriteModel::Status, QHeaderView::ResizeToContents);
    m_table->setColumnWidth(GroupWriteModel::Register, 200);
    // The model does not declare its ticks as user-checkable, so the view would not change them on
    // its own; the mouse and the space key both go through flip().
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == GroupWriteModel::Selected)
            flip(index.row());
    });
    // WidgetShortcut limits the key to the table having the focus, so Space still presses a
    // focused button.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), m_table, nullptr, nullptr, Qt::WidgetShortcut);
    // Without a current row the number is -1, which flip() turns away.
    connect(space, &QShortcut::activated, this, [this] { flip(m_table->currentIndex().row()); });

    m_details = new QPlainTextEdit(this);
    m_details->setReadOnly(true);
    m_details->setAccessibleName(u"Подробности"_s);
    m_details->setMaximumHeight(110);
    m_details->hide();

    m_detailsButton = new QPushButton(u"Детали"_s, this);
    m_detailsButton->setAccessibleName(u"Детали"_s);
    // With auto-default off here and on the close button, Enter stays with the run button even
    // when one of these two has the focus.
    m_detailsButton->setAutoDefault(false);
    connect(m_detailsButton, &QPushButton::clicked, this, [this] { m_details->setVisible(!m_details->isVisible()); });
    m_run = new QPushButton(u"Выполнить загрузку"_s, this);
    m_run->setAccessibleName(m_run->text());
    m_run->setDefault(true);
    connect(m_run, &QPushButton::clicked, this, &GroupWriteWindow::execute);
    m_close = new QPushButton(u"Закрыть"_s, this);
    m_close->setAccessibleName(m_close->text());
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &GroupWriteWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_detailsButton);
    buttons->addStretch(1);
    buttons->addWidget(m_run);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_details);
    layout->addLayout(buttons);

    m_runner.setWaitMode(TKktWaitMode::EventLoop);
    m_runner.onRowChanged = [this](int row) {
        m_model->rowChanged(row);
        // The details belong to the current row; a change in another row must not overwrite them.
        if (row == m_table->currentIndex().row())
            showRowText();
        // Lets the row be repainted and clicks come through during the run. A click on the run
        // button enters execute() from here, with run() still on the stack.
        QCoreApplication::processEvents();
    };
    m_runner.onCurrentRow = [this](int row) {
        m_table->selectRow(row);
        showRowText();
    };
    m_runner.onDetail = [this](const QString& text) {
        m_details->setPlainText(text);
        QCoreApplication::processEvents();
    };

    // The ticks are looked up by register id, the same key storeSettings() writes them under. A
    // failed load is reported and the window still opens.
    if (Result<> loaded = m_runner.load([this](int id) { return m_settings.groupWriteChecked(id); }); !loaded)
        showErrorBox(this, operationFailed(loaded.error()));
    m_model->reset();
    // Connected after setModel(), which creates the selection model, and before the first row is
    // selected, so that this selection already fills the details.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &GroupWriteWindow::showRowText);
    if (m_model->rowCount() > 0)
        m_table->selectRow(0);
}

GroupWriteWindow::~GroupWriteWindow()
{
    // The runner's handlers point at this window.
    m_runner.onRowChanged = {};
    m_runner.onCurrentRow = {};
    m_runner.onDetail = {};
}

void GroupWriteWindow::flip(int row)
{
    // The ticks stay fixed during a run, and a click or key without a valid row changes nothing.
    if (running() || row < 0 || row >= m_runner.rows().size())
        return;
    // The new value goes into the runner first, because rowChanged() makes the view read it back
    // from there.
    m_runner.setSelected(row, !m_runner.rows().at(row).selected);
    m_model->rowChanged(row);
}

void GroupWriteWindow::showRowText()
{
    const int row = m_table->currentIndex().row();
    if (row >= 0 && row < m_runner.rows().size())
        m_details->setPlainText(m_runner.rows().at(row).statusText);
}

void GroupWriteWindow::execute()
{
    if (running()) {
        m_runner.requestStop();  // the write in hand is asked to stop; no further register is started
        return;
    }
    // The run button stays enabled, since it is the one that stops the run. Disabling the table
    // takes the focus from it; it is given back at the end.
    m_table->setEnabled(false);
    m_close->setEnabled(false);
    m_run->setText(u"Прервать"_s);
    m_run->setAccessibleName(m_run->text());
    // Paints the disabled table and the new button text before the run begins.
    QCoreApplication::processEvents();
    {
        // The braces end the scope as soon as run() returns, so the main window takes input again
        // before this window is set back. The scope accepts a null main window and then does
        // nothing.
        OperationScope scope(m_mainWindow);
        m_runner.run();
    }
    m_table->setEnabled(true);
    m_close->setEnabled(true);
    m_run->setText(u"Выполнить загрузку"_s);
    m_run->setAccessibleName(m_run->text());
    m_table->selectRow(m_runner.currentRow());
    m_table->setFocus();
}

void GroupWriteWindow::storeSettings()
{
    // Changes only the settings object; RegisterOperations::groupWrite() saves it after exec() has
    // returned. The ticks of all rows are stored, cleared ones too, so that a register unticked
    // now comes up unticked next time.
    for (const GroupWriteRow& row : m_runner.rows())
        m_settings.setGroupWriteChecked(row.kktID, row.selected);
    m_settings.setWindowBounds(services::LocalSettings::GroupWriteBaseForm, {0, 0, width(), height(), 0},
                               services::WindowSize);
}

void GroupWriteWindow::reject()
{
    if (running())
        return;  // Esc and "Закрыть" wait for the run to end
    // Esc, the close button and the title bar all arrive here, so this one place is enough for
    // storing.
    storeSettings();
    QDialog::reject();
}

void GroupWriteWindow::closeEvent(QCloseEvent* event)
{
    if (running()) {
        // Ignoring the event keeps the window open, as the runner and the handlers in use during
        // run() belong to it.
        event->ignore();
        return;
    }
    // For a visible dialog this calls reject(), which stores the settings; storing them here as
    // well would do it twice.
    QDialog::closeEvent(event);
}

void GroupWriteWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_table->setFocus();
}
