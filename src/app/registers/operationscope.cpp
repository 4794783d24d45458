#include "registers/operationscope.h"

#include "mainwindow/mainwindow.h"

#include <QMenuBar>
#include <QToolBar>

namespace {

// The parts of the main window that take input; the window itself stays enabled so that the windows it owns
// (the progress window, the group writing) keep working.
void setInputEnabled(MainWindow* window, bool enabled)
{
    if (QWidget* menus = window->menuBar())
        menus->setEnabled(enabled);
    if (QWidget* centre = window->centralWidget())
        centre->setEnabled(enabled);
    for (QToolBar* bar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        bar->setEnabled(enabled);
}

}  // namespace

OperationScope::OperationScope(MainWindow* window) : m_window(window)
{
    if (!m_window)
        return;
    m_window->setOperationRunning(true);
    setInputEnabled(m_window, false);
}

OperationScope::~OperationScope()
{
    if (!m_window)
        return;
    m_window->setOperationRunning(false);
    if (!m_window->operationRunning())
        setInputEnabled(m_window, true);
}
