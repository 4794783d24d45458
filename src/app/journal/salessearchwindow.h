#pragma once

#include <QDialog>

class QComboBox;

// "Поиск в журнале продаж": which field (product code or name) and the text, with the texts searched before
// while the program runs.
class SalesSearchWindow : public QDialog {
    Q_OBJECT
public:
    explicit SalesSearchWindow(QWidget* parent = nullptr);

    QComboBox* FieldCombo = nullptr;
    QComboBox* FindCombo = nullptr;

    int field() const;
    QString text() const;

    void accept() override;  // "Найти": nothing while the text is empty

protected:
    void showEvent(QShowEvent* event) override;
};
