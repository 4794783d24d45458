#pragma once

#include <QDialog>

class QLabel;

// "О программе": the program's icon, name, description and version text (filled each time it is shown).
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    QString versionText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_version = nullptr;
};
