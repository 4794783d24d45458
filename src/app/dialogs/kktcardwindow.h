#pragma once

#include "model/records.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDBHelper;
namespace services {
class LocalSettings;
enum class CardField;
}  // namespace services

// The register card: every parameter of one register. OK runs the register save of the services (checks, base
// version, conversion of the base's goods and the row in one transaction) and closes only when it succeeded; KKT
// then holds the stored register.
class KktCardWindow : public QDialog {
    Q_OBJECT
public:
    KktCardWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent = nullptr);

    TQuarKKT KKT;

    QLineEdit* NameEdit = nullptr;
    QComboBox* ModelCombo = nullptr;
    QLineEdit* FactoryNumEdit = nullptr;
    QComboBox* BaseVerCombo = nullptr;
    QComboBox* BaseCombo = nullptr;
    QPushButton* AddBaseButton = nullptr;
    QPushButton* OpenBasesButton = nullptr;
    QComboBox* InterfaceCombo = nullptr;
    QComboBox* PortTypeCombo = nullptr;
    QSpinBox* PortNumSpin = nullptr;
    QLineEdit* FtpKktIDEdit = nullptr;
    QComboBox* FtpFileTypeCombo = nullptr;
    QLineEdit* IPAddrEdit = nullptr;
    QLineEdit* UserNameEdit = nullptr;
    QLineEdit* UserPassEdit = nullptr;
    QLineEdit* OutputFileEdit = nullptr;
    QCheckBox* OutputDialogCheck = nullptr;
    QLineEdit* InputFileEdit = nullptr;
    QCheckBox* InputDialogCheck = nullptr;

    void accept() override;  // OK

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillControls();
    bool fillBases(int selectedID);
    void showInterfaceGroups();
    TQuarKKT collect() const;
    bool createBase();
    void openBaseDirectory();
    void chooseFile(QLineEdit* edit, bool forSaving);
    void focusField(services::CardField field);

    TDBHelper& m_db;
    services::LocalSettings& m_settings;
    bool m_filled = false;
    QWidget* m_portRows = nullptr;
    QWidget* m_ftpRows = nullptr;
    QGroupBox* m_ftpGroup = nullptr;
    QGroupBox* m_outputGroup = nullptr;
    QGroupBox* m_inputGroup = nullptr;
};
