#pragma once

class MainWindow;
class QWidget;

// While a register operation runs: the main window refuses to close (and the session to end), and its menus, tool
// bar and table take no input, so the window thread does no database work until the worker has ended. Undone when
// the scope ends, whatever the result.
class OperationScope {
public:
    explicit OperationScope(MainWindow* window);
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    MainWindow* m_window;
};
