/*
 * Edits the settings of one cash register held in KKT, which the caller sets before showing the
 * card. The first show copies KKT into the controls, collect() builds a changed copy from them,
 * and accept() checks and saves that copy. KKT is replaced after a successful save, so a cancelled
 * or refused card leaves it untouched. The chosen exchange interface decides which groups of
 * fields are visible, and the list of product bases can be refilled while the card is open.
 */
#include "dialogs/kktcardwindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/prodbasewindows.h"
#include "services/registers/registersave.h"
#include "util/commonhelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The label's text also becomes the field's accessible name.
QLabel* buddyLabel(const QString& text, QWidget* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
}

// Creates the widgets and hands them out through the reference parameters, overwriting the
// pointers passed in. The group owns them; the caller connects the browse button.
QGroupBox* fileGroup(const QString& title, QLineEdit*& edit, QCheckBox*& check, QPushButton*& browse, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    edit = new QLineEdit(group);
    edit->setAccessibleName(title);
    browse = new QPushButton(u"..."_s, group);
    browse->setToolTip(u"Выбрать файл"_s);
    browse->setAccessibleName(u"Выбрать файл"_s);
    browse->setFixedWidth(32);
    check = new QCheckBox(u"Открывать диалог выбора файла"_s, group);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(row);
    layout->addWidget(check);
    return group;
}

}  // namespace

// Builds and connects the controls without reading KKT; the values come with the first show event.
KktCardWindow::KktCardWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent)
    : QDialog(parent), m_db(db), m_settings(settings)
{
    setWindowTitle(u"Параметры ККТ"_s);
    setAccessibleName(u"Параметры ККТ"_s);

    NameEdit = new QLineEdit(this);
    NameEdit->setMinimumWidth(300);
    ModelCombo = new QComboBox(this);
    // The one model offered has index 0, which matches the 0 that collect() writes.
    ModelCombo->addItem(kktModelName());
    FactoryNumEdit = new QLineEdit(this);
    BaseVerCombo = new QComboBox(this);
    BaseVerCombo->addItems(BaseVersionList());
    BaseVerCombo->setToolTip(u"Версия базы товаров ККТ.\nМеню ККТ: \nПРОГРАММИРОВ. БАЗ -> ВЕРСИЯ БД"_s);
    BaseCombo = new QComboBox(this);
    // The width follows 38 characters rather than the longest entry, so a long base name does not
    // stretch the fixed-size dialog.
    BaseCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    BaseCombo->setMinimumContentsLength(38);
    AddBaseButton = new QPushButton(u"+"_s, this);
    AddBaseButton->setToolTip(u"Создать новую базу товаров"_s);
    AddBaseButton->setAccessibleName(u"Создать новую базу товаров"_s);
    AddBaseButton->setFixedWidth(32);
    OpenBasesButton = new QPushButton(u"..."_s, this);
    OpenBasesButton->setToolTip(u"Открыть справочник баз товаров"_s);
    OpenBasesButton->setAccessibleName(u"Открыть справочник баз товаров"_s);
    OpenBasesButton->setFixedWidth(32);
    InterfaceCombo = new QComboBox(this);
    // The order matters: the index is stored as InterfaceType and compared with kitSerialPort,
    // kitFile and kitFtp in showInterfaceGroups().
    InterfaceCombo->addItems({u"Последовательный порт"_s, u"Через файл"_s, u"FTP-сервер"_s});
    PortTypeCombo = new QComboBox(this);
    PortTypeCombo->addItems(services::registerPortTypes());
    PortNumSpin = new QSpinBox(this);
    PortNumSpin->setRange(0, services::MaxPortNum);
    FtpKktIDEdit = new QLineEdit(this);
    FtpKktIDEdit->setMaxLength(services::MaxFtpKktIDLength);
    FtpKktIDEdit->setToolTip(u"Меню ККТ:\nПРОГРАММИРОВАНИЕ->СЕРВ.FTP ККТ->ID КАССЫ"_s);
    FtpFileTypeCombo = new QComboBox(this);
    // The index is stored as FtpFileType: 0 for CFG, 1 for CSV.
    FtpFileTypeCombo->addItems({u"CFG"_s, u"CSV"_s});

    auto* form = new QFormLayout;
    form->addRow(buddyLabel(u"Наименование"_s, NameEdit, this), NameEdit);
    form->addRow(buddyLabel(u"Модель"_s, ModelCombo, this), ModelCombo);
    form->addRow(buddyLabel(u"Заводской номер"_s, FactoryNumEdit, this), FactoryNumEdit);
    form->addRow(buddyLabel(u"Версия базы ККТ"_s, BaseVerCombo, this), BaseVerCombo);
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(BaseCombo, 1);
    baseRow->addWidget(AddBaseButton);
    baseRow->addWidget(OpenBasesButton);
    form->addRow(buddyLabel(u"База товаров"_s, BaseCombo, this), baseRow);
    form->addRow(buddyLabel(u"Интерфейс обмена"_s, InterfaceCombo, this), InterfaceCombo);

    // These rows sit in a widget of their own so that one call hides them together with their
    // labels. The margins are zero to line them up with the main form.
    m_portRows = new QWidget(this);
    auto* portForm = new QFormLayout(m_portRows);
    portForm->setContentsMargins(0, 0, 0, 0);
    portForm->addRow(buddyLabel(u"Тип порта"_s, PortTypeCombo, m_portRows), PortTypeCombo);
    portForm->addRow(buddyLabel(u"Номер порта"_s, PortNumSpin, m_portRows), PortNumSpin);

    m_ftpRows = new QWidget(this);
    auto* ftpForm = new QFormLayout(m_ftpRows);
    ftpForm->setContentsMargins(0, 0, 0, 0);
    ftpForm->addRow(buddyLabel(u"ID кассы"_s, FtpKktIDEdit, m_ftpRows), FtpKktIDEdit);
    ftpForm->addRow(buddyLabel(u"Тип файла"_s, FtpFileTypeCombo, m_ftpRows), FtpFileTypeCombo);

    m_ftpGroup = new QGroupBox(u" Параметры FTP-сервера "_s, this);
    IPAddrEdit = new QLineEdit(m_ftpGroup);
    UserNameEdit = new QLineEdit(m_ftpGroup);
    UserPassEdit = new QLineEdit(m_ftpGroup);
    UserPassEdit->setEchoMode(QLineEdit::Password);
    auto* serverForm = new QFormLayout(m_ftpGroup);
    serverForm->addRow(buddyLabel(u"IP адрес [:Порт]"_s, IPAddrEdit, m_ftpGroup), IPAddrEdit);
    serverForm->addRow(buddyLabel(u"Пользователь"_s, UserNameEdit, m_ftpGroup), UserNameEdit);
    serverForm->addRow(buddyLabel(u"Пароль"_s, UserPassEdit, m_ftpGroup), UserPassEdit);

    // Local pointers are enough, as the browse buttons are needed just for the connections below.
    QPushButton* outputBrowse = nullptr;
    QPushButton* inputBrowse = nullptr;
    m_outputGroup =
        fileGroup(u"Исходящий файл (для загрузки в кассу)"_s, OutputFileEdit, OutputDialogCheck, outputBrowse, this);
    m_inputGroup =
        fileGroup(u"Входящий файл (для чтения из кассы)"_s, InputFileEdit, InputDialogCheck, inputBrowse, this);

    // The main rows and the rows of the interface share one label column.
    int labelWidth = 0;
    // The first pass finds the widest label and the second gives that width to the labels of all
    // three forms: 90, 120 and 70 all become 120. This must come after the rows are added. The
    // server form is left out because it has its own frame.
    for (QFormLayout* f : {form, portForm, ftpForm})
        for (int row = 0; row < f->rowCount(); ++row)
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                labelWidth = qMax(labelWidth, item->widget()->sizeHint().width());
    for (QFormLayout* f : {form, portForm, ftpForm})
        for (int row = 0; row < f->rowCount(); ++row)
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                item->widget()->setMinimumWidth(labelWidth);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &KktCardWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KktCardWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_portRows);
    layout->addWidget(m_ftpRows);
    layout->addWidget(m_ftpGroup);
    layout->addWidget(m_outputGroup);
    layout->addWidget(m_inputGroup);
    layout->addWidget(buttons);
    // The dialog follows its size hint, so it shrinks or grows when the interface groups are
    // switched.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(InterfaceCombo, &QComboBox::currentIndexChanged, this, &KktCardWindow::showInterfaceGroups);
    // The button that creates a base is offered while no base is selected.
    connect(BaseCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { AddBaseButton->setVisible(index < 0); });
    connect(AddBaseButton, &QPushButton::clicked, this, &KktCardWindow::createBase);
    connect(OpenBasesButton, &QPushButton::clicked, this, &KktCardWindow::openBaseDirectory);
    connect(outputBrowse, &QPushButton::clicked, this, [this] { chooseFile(OutputFileEdit, true); });
    connect(inputBrowse, &QPushButton::clicked, this, [this] { chooseFile(InputFileEdit, false); });
}

void KktCardWindow::showEvent(QShowEvent* event)
{
    // Filling happens once, so a later show event does not overwrite what the user has entered.
    if (!m_filled) {
        m_filled = true;
        fillControls();
    }
    QDialog::showEvent(event);
}

void KktCardWindow::fillControls()
{
    NameEdit->setText(KKT.Name);
    ModelCombo->setCurrentIndex(0);
    FactoryNumEdit->setText(KKT.FactoryNum);
    // A version missing from the list gives -1, no selection, and collect() then returns an empty
    // version.
    BaseVerCombo->setCurrentIndex(BaseVersionList().indexOf(KKT.KktBaseVer));
    fillBases(KKT.BaseID);
    // A value out of range is pulled to the nearest entry: 7 becomes 2, -1 becomes 0.
    InterfaceCombo->setCurrentIndex(qBound(0, KKT.InterfaceType, 2));
    // An unknown port type gives -1 and falls back to the first entry.
    PortTypeCombo->setCurrentIndex(qMax(0, services::registerPortTypes().indexOf(KKT.PortType)));
    PortNumSpin->setValue(KKT.PortNum);
    FtpKktIDEdit->setText(KKT.FtpKktID);
    FtpFileTypeCombo->setCurrentIndex(KKT.FtpFileType == 1 ? 1 : 0);
    IPAddrEdit->setText(KKT.IPAddr);
    UserNameEdit->setText(KKT.UserName);
    // KKT holds the password in its stored form; the field gets the readable one, and accept()
    // converts it back.
    UserPassEdit->setText(TCommonHelper::UnscramblePassword(KKT.UserPass));
    OutputFileEdit->setText(KKT.OutputFileName);
    OutputDialogCheck->setChecked(KKT.OutputFileDialog);
    InputFileEdit->setText(KKT.InputFileName);
    InputDialogCheck->setChecked(KKT.InputFileDialog);
    // Needed although the combo box is connected: it starts at index 0, so setting 0 again emits
    // no signal and the groups would all stay visible.
    showInterfaceGroups();
    NameEdit->setFocus();
}

// Refills the list and selects the given base, with 0 meaning none. If the list cannot be read,
// the error is shown, the combo box is left empty and the result is false.
bool KktCardWindow::fillBases(int selectedID)
{
    const Result<TProdBaseCollection> bases = m_db.GetProdBaseList();
    const bool ok = bool(bases);
    if (!ok)
        showErrorBox(this, bases.error());
    // Clearing and adding items changes the current index several times; with signals blocked, the
    // button's visibility is set once below.
    const QSignalBlocker block(BaseCombo);
    BaseCombo->clear();
    for (const TProdBase& base : bases.value_or(TProdBaseCollection()))
        BaseCombo->addItem(services::prodBaseChoiceText(base), base.ID);
    // Set even when nothing is to be selected, because a combo box selects the first item added to
    // it. An ID that is not in the list also ends as -1.
    BaseCombo->setCurrentIndex(selectedID > 0 ? BaseCombo->findData(selectedID) : -1);
    AddBaseButton->setVisible(BaseCombo->currentIndex() < 0);
    return ok;
}

// The groups exclude one another, and with no interface selected all of them are hidden. Hidden
// fields keep their values, and collect() still reads them.
void KktCardWindow::showInterfaceGroups()
{
    const int kind = InterfaceCombo->currentIndex();
    m_portRows->setVisible(kind == kitSerialPort);
    m_outputGroup->setVisible(kind == kitFile);
    m_inputGroup->setVisible(kind == kitFile);
    m_ftpRows->setVisible(kind == kitFtp);
    m_ftpGroup->setVisible(kind == kitFtp);
}

TQuarKKT KktCardWindow::collect() const
{
    // Starting from KKT keeps what the card has no control for. UserPass also stays as stored
    // here; accept() replaces it with the typed one.
    TQuarKKT kkt = KKT;
    kkt.Name = NameEdit->text();
    kkt.Model = 0;
    kkt.FactoryNum = FactoryNumEdit->text();
    kkt.KktBaseVer = BaseVerCombo->currentIndex() < 0 ? QString() : BaseVerCombo->currentText();
    // 0 stands for no base, the value accept() tests before proposing to create one.
    kkt.BaseID = BaseCombo->currentIndex() < 0 ? 0 : BaseCombo->currentData().toInt();
    kkt.InterfaceType = InterfaceCombo->currentIndex();
    kkt.PortType = PortTypeCombo->currentText();
    kkt.PortNum = PortNumSpin->value();
    kkt.FtpKktID = FtpKktIDEdit->text();
    kkt.FtpFileType = FtpFileTypeCombo->currentIndex();
    kkt.IPAddr = IPAddrEdit->text();
    kkt.UserName = UserNameEdit->text();
    kkt.OutputFileName = OutputFileEdit->text();
    kkt.OutputFileDialog = OutputDialogCheck->isChecked();
    kkt.InputFileName = InputFileEdit->text();
    kkt.InputFileDialog = InputDialogCheck->isChecked();
    return kkt;
}

// Moves the focus to the control of the field that a check or a save has refused. A field without
// a case here leaves the focus where it is.
void KktCardWindow::focusField(services::CardField field)
{
    using services::CardField;
    QWidget* w = nullptr;
    switch (field) {
        case CardField::Name:
            w = NameEdit;
            break;
        case CardField::FactoryNum:
            w = FactoryNumEdit;
            break;
        case CardField::KktBaseVer:
            w = BaseVerCombo;
            break;
        case CardField::Base:
            w = BaseCombo;
            break;
        case CardField::InterfaceType:
            w = InterfaceCombo;
            break;
        case CardField::PortType:
            w = PortTypeCombo;
            break;
        case CardField::PortNum:
            w = PortNumSpin;
            break;
        case CardField::InputFileName:
            w = InputFileEdit;
            break;
        case CardField::OutputFileName:
            w = OutputFileEdit;
            break;
        case CardField::FtpKktID:
            w = FtpKktIDEdit;
            break;
        case CardField::FtpFileType:
            w = FtpFileTypeCombo;
            break;
        case CardField::IPAddr:
            w = IPAddrEdit;
            break;
        case CardField::UserName:
            w = UserNameEdit;
            break;
        case CardField::UserPass:
            w = UserPassEdit;
            break;
        case CardField::Model:
            w = ModelCombo;
            break;
        default:
            break;
    }
    // A control in a hidden interface group cannot take the focus, so it is skipped.
    if (w && w->isVisible())
        w->setFocus();
}

// Creates a base from the card's current, still unsaved values and selects it in the list. On
// refusal it shows the reason and moves to the field concerned. The register itself is not saved
// here.
bool KktCardWindow::createBase()
{
    TProdBase base;
    const services::SaveResult r = services::createRegisterBase(m_db, collect(), base);
    if (!r.ok()) {
        showErrorBox(this, r.message);
        focusField(r.field);
        return false;
    }
    fillBases(base.ID);
    return true;
}

void KktCardWindow::openBaseDirectory()
{
    ProdBaseListWindow directory(m_db, m_settings, this);
    directory.exec();
    // The list is read again only when the directory reports a change.
    if (directory.ChangeFlag)
        fillBases(KKT.BaseID);
}

// Lets the user pick a path for the given edit; cancelling leaves its text as it was. forSaving
// accepts a file that does not exist yet, which suits the outgoing file, while the incoming one is
// opened.
void KktCardWindow::chooseFile(QLineEdit* edit, bool forSaving)
{
    QFileDialog dialog(this, windowTitle(), edit->text());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setNameFilters({u"*.cfg (*.cfg)"_s, u"*.* (*)"_s});
    // Added when the typed name has no extension: "goods" becomes "goods.cfg".
    dialog.setDefaultSuffix(u"cfg"_s);
    if (!edit->text().isEmpty())
        dialog.selectFile(edit->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().constFirst());
}

// Works in a fixed order: convert the password, check the values, save, then update KKT and close.
// A failure at any step shows a message and leaves the card open with its input.
void KktCardWindow::accept()
{
    TQuarKKT kkt = collect();
    // Converted first, because the check and the save work on the register with its password in
    // stored form.
    const Result<QString> stored = services::storeFtpPassword(UserPassEdit->text());
    if (!stored) {
        showErrorBox(this, stored.error());
        UserPassEdit->setFocus();
        return;
    }
    kkt.UserPass = *stored;
    services::SaveResult r = services::checkRegister(kkt);
    // Applies when the check refuses the card for lack of a base. A refusal of a base that is
    // selected goes to the general error message below instead.
    if (r.status == services::SaveResult::Refused && r.field == services::CardField::Base && kkt.BaseID == 0) {
        // The card stays open either way: a new base is only proposed here.
        if (askOkCancel(this, r.message, u"Подтверждение"_s))
            createBase();
        // After the new base is created the user presses OK again, and the whole check runs anew.
        return;
    }
    // The save's outcome replaces the check's, so the test below handles a failure of either.
    if (r.ok())
        r = services::saveRegister(m_db, kkt);
    if (!r.ok()) {
        showErrorBox(this, r.message);
        focusField(r.field);
        return;
    }
    // Set before closing, so the caller finds the saved values in KKT once exec() returns.
    KKT = kkt;
    QDialog::accept();
}
