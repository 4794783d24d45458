#pragma once

#include "services/products/groupscope.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TDBHelper;
namespace services {
struct DbSettings;
}

// "Групповая обработка товаров": one parameter set to one value for all, the marked or the selected products of
// the shown base. "Выполнить" checks the value (services::checkGroupFieldChange), asks before a change of every
// product, and makes the change in one transaction over the scope's identities; the window closes with OK once
// it has been made. The caller then reloads the table keeping its position.
class GroupSetWindow : public QDialog {
    Q_OBJECT
public:
    GroupSetWindow(TDBHelper& db, const services::DbSettings& settings, QWidget* parent = nullptr);

    // The products and the field to open on (empty or not offered: none); the scope preselected from them.
    void setTarget(const services::GroupIds& ids, const QString& selectedField = {});
    void setToday(const QDate& today) { m_today = today; }

    QString SelectedField;
    QVariant SelectedValue;
    services::GroupScope SelectedMode = services::GroupScope::All;
    int changedCount() const { return m_changed; }

    QComboBox* ParameterCombo = nullptr;
    QLabel* ValueLabel = nullptr;
    QLineEdit* TextEdit = nullptr;
    QSpinBox* NumberSpin = nullptr;
    QComboBox* ValueCombo = nullptr;
    QRadioButton* ScopeRadios[3] = {};
    QPushButton* RunButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void accept() override;  // "Выполнить"

private:
    void parameterChosen(int index);
    QVariant editorValue() const;

    TDBHelper& m_db;
    const services::DbSettings& m_settings;
    services::GroupIds m_ids;
    QList<services::GroupParameter> m_parameters;
    QStackedWidget* m_editors = nullptr;
    QDate m_today;
    int m_changed = 0;
};

// "Групповая обработка - удаление товаров": all, the marked or the selected products deleted in one transaction.
class GroupDeleteWindow : public QDialog {
    Q_OBJECT
public:
    explicit GroupDeleteWindow(TDBHelper& db, QWidget* parent = nullptr);

    void setTarget(const services::GroupIds& ids);
    services::GroupScope SelectedMode = services::GroupScope::All;
    int deletedCount() const { return m_deleted; }

    QRadioButton* ScopeRadios[3] = {};
    QPushButton* RunButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void accept() override;  // "Выполнить"

private:
    TDBHelper& m_db;
    services::GroupIds m_ids;
    int m_deleted = 0;
};

// The menu commands: refuse an empty base or table with its message, else show the window. True when products
// were changed or deleted (the caller reloads).
bool runGroupSetParameter(QWidget* parent, TDBHelper& db, const services::DbSettings& settings,
                          const services::GroupIds& ids, const QString& currentField);
bool runGroupDelete(QWidget* parent, TDBHelper& db, const services::GroupIds& ids);
