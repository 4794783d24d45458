#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QRadioButton;

// The search window of the product table: the text (with the texts searched before while the program runs), whole
// word or part, case, and whether to start at the first position.
class SearchWindow : public QDialog {
    Q_OBJECT
public:
    explicit SearchWindow(QWidget* parent = nullptr);

    QComboBox* FindCombo = nullptr;
    QRadioButton* IncludeRadio = nullptr;
    QRadioButton* WordRadio = nullptr;
    QCheckBox* CaseCheckBox = nullptr;
    QCheckBox* FromBeginingCB = nullptr;

    QString text() const;
    QStringList history() const;

    // A scanned barcode while the window is shown: it replaces the text, which is selected.
    void setScannedText(const QString& code);

    void accept() override;  // "Найти"

protected:
    void showEvent(QShowEvent* event) override;
};
