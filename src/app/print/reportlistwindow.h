#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

// "Печатные формы": the caller's template names; "Выбрать" closes with the chosen index.
class ReportListWindow : public QDialog {
    Q_OBJECT
public:
    ReportListWindow(const QStringList& names, int selected, QWidget* parent = nullptr);
    int selectedIndex() const;

    QListWidget* ListBox = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* SelectButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
