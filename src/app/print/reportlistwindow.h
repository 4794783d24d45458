#pragma once

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;

// "Печатные формы": the caller's template names; "Выбрать" closes with the chosen index, "Изменить" hands the
// chosen index to the caller's designer and the window stays open.
class ReportListWindow : public QDialog {
    Q_OBJECT
public:
    ReportListWindow(const QStringList& names, int selected, QWidget* parent = nullptr);
    int selectedIndex() const;

    std::function<void(int index)> editForm;

    QListWidget* ListBox = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* SelectButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
