// The pages of the settings window.
#include "dialogs/settingswindow.h"

#include "services/settings/settingsrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A field's label, which names the field for screen readers.
QLabel* labelFor(const QString& text, QWidget* field, QWidget* parent)
{
    // The caller still has to add the returned label to a layout; the parent only settles who
    // deletes it.
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    // This replaces a name the field was given earlier, for example by newSetupButton, so the
    // pages pass the same text to both.
    field->setAccessibleName(text);
    return label;
}

// A check box shows its own caption, so it gets its accessible name here and goes into a layout
// without labelFor.
QCheckBox* newCheck(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    return box;
}

// The section and key look up the allowed range in the settings rules, so a page never states the
// limits of a number itself.
QSpinBox* newSpin(const QString& section, const QString& key, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    const services::IntRange range = services::settingRange(section, key);
    spin->setRange(range.minimum, range.maximum);
    // An entry outside the range goes to the nearest limit when editing ends. The Qt default would
    // bring back the previous value instead.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return spin;
}

// A small button beside a field; its hint is its name.
QToolButton* newFieldButton(const QString& hint, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(u"..."_s);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    return button;
}

// These buttons share one caption, so `name` is what tells a screen reader which of them has the
// focus.
QPushButton* newSetupButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(u"Настроить"_s, parent);
    button->setAccessibleName(name);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter could then
    // press it in place of the dialog's own default button.
    button->setAutoDefault(false);
    return button;
}

// Puts widgets side by side in a layout without a parent; the layout or form it is added to takes
// it over. With `stretch` false the first widget gets factor 1 and fills the free width, as in
// row({IpEdit, IpPageButton}), where the button keeps its size. With `stretch` true no widget
// grows and an empty stretch at the end takes the space, as for a spin box.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = false)
{
    auto* layout = new QHBoxLayout;
    for (QWidget* w : widgets)
        layout->addWidget(w, w == *widgets.begin() && !stretch ? 1 : 0);
    if (stretch)
        layout->addStretch();
    return layout;
}

// The items keep the order of codePageNames(), so an index in this box is also an index in that
// list.
QComboBox* newCodePageBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(services::codePageNames());
    return box;
}

// The group " Формат CSV " of the import and the export page: quotes, separator and code page; the page adds its
// own rows to `form`.
struct CsvFormatGroup {
    QGroupBox* group;
    QFormLayout* form;
    // Despite its name this is the box for values in quotes; the separator has a field of its own.
    QCheckBox* comma;
    QLineEdit* separator;
    QComboBox* codePage;
};

// Builds a separate set of widgets at each call, so the import and the export page share the look
// but no state. The struct holds plain pointers: the group owns the widgets and the page owns the
// group, so the struct may go out of scope once the page has copied what it needs.
CsvFormatGroup newCsvFormatGroup(QWidget* page)
{
    CsvFormatGroup g{};
    g.group = new QGroupBox(u" Формат CSV "_s, page);
    // The title has a space at each end for the look of the frame; the name for screen readers
    // goes without them.
    g.group->setAccessibleName(u"Формат CSV"_s);
    g.comma = newCheck(u"Значения в кавычках"_s, g.group);
    g.separator = new QLineEdit(g.group);
    g.separator->setMaxLength(250);
    g.separator->setMaximumWidth(80);
    g.codePage = newCodePageBox(g.group);
    // Constructed with the group as parent, the form becomes its layout at once, so rows a page
    // adds later appear below the code page.
    g.form = new QFormLayout(g.group);
    g.form->addRow(g.comma);
    g.form->addRow(labelFor(u"Разделитель между полями"_s, g.separator, g.group), g.separator);
    g.form->addRow(labelFor(u"Кодировка символов"_s, g.codePage, g.group), row({g.codePage}, true));
    return g;
}

}  // namespace

// Makes an empty page with a bold header and a line below it, and hands its vertical layout back
// through `layout`; the caller's old pointer value is overwritten. `Pages` must exist before the
// first call, as it is the parent of each page.
QWidget* SettingsWindow::newPage(const QString& header, QVBoxLayout*& layout)
{
    auto* page = new QWidget(Pages);
    page->setAccessibleName(header);
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 0, 0, 0);
    auto* title = new QLabel(header, page);
    QFont f = title->font();
    f.setBold(true);
    // The header is a fifth larger than the normal text: 10 points become 12.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(title);
    layout->addWidget(line);
    // The page goes to the end of the stack, so the order in which the build methods run decides
    // the page indexes.
    Pages->addWidget(page);
    return page;
}

// The label stands above the field instead of beside it, which leaves a long path the full width
// of the page. The trailing stretch keeps the rows at the top.
void SettingsWindow::buildDatabasePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(u"База данных"_s, layout);
    DatabaseEdit = new QLineEdit(page);
    DatabaseButton = newFieldButton(u"Выбрать файл базы данных"_s, page);
    connect(DatabaseButton, &QToolButton::clicked, this, &SettingsWindow::chooseDatabaseFile);
    layout->addWidget(labelFor(u"Файл базы данных программы"_s, DatabaseEdit, page));
    layout->addLayout(row({DatabaseEdit, DatabaseButton}));
    layout->addStretch();
}

// The support line at the top is either plain text or a link, depending on whether the settings
// rules give an address. Widgets are created in the order they are shown, because Qt moves the Tab
// focus in order of creation; keep this when adding a field.
void SettingsWindow::buildDriverPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(u"Драйвер ККТ"_s, layout);
    auto* caption = new QLabel(u"Параметры подключения к драйверу ККТ"_s, page);
    const QString supportPage = services::driverSupportPage();
    // Without an address the text is shown as it is, with nothing to click.
    if (supportPage.isEmpty()) {
        DriverLink = new QLabel(services::driverSupportLinkText(), page);
    } else {
        // Both parts are escaped, so an "&" in the address becomes "&amp;" and cannot break the
        // markup. Passing both to one arg() call also matters: a "%20" in the address would be
        // taken for a place marker by a second, chained call.
        DriverLink = new QLabel(u"<a href=\"%1\">%2</a>"_s.arg(supportPage.toHtmlEscaped(),
                                                               services::driverSupportLinkText().toHtmlEscaped()),
                                page);
        DriverLink->setTextFormat(Qt::RichText);
        // Makes the link reachable by keyboard as well as by mouse.
        DriverLink->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // The label opens the address in the system's browser itself, so no slot is connected to
        // it.
        DriverLink->setOpenExternalLinks(true);
        DriverLink->setToolTip(supportPage);
    }
    // Set for both forms of the label, so that a screen reader gets the plain text and not the
    // markup.
    DriverLink->setAccessibleName(services::driverSupportLinkText());

    IpEdit = new QLineEdit(page);
    IpEdit->setMaxLength(250);
    IpPageButton = newFieldButton(u"Открыть web-страницу драйвера"_s, page);
    connect(IpPageButton, &QToolButton::clicked, this, &SettingsWindow::openDriverPage);
    PortSpin = newSpin(u"DriverKKT"_s, u"Port"_s, page);
    LogCheck = newCheck(u"Включить ведение log-файла"_s, page);
    LogFolderButton = new QPushButton(u"Открыть папку с log-файлами"_s, page);
    LogFolderButton->setAccessibleName(LogFolderButton->text());
    LogFolderButton->setAutoDefault(false);
    connect(LogFolderButton, &QPushButton::clicked, this, &SettingsWindow::openLogFolder);

    auto* form = new QFormLayout;
    form->addRow(labelFor(u"IP-адрес"_s, IpEdit, page), row({IpEdit, IpPageButton}));
    form->addRow(labelFor(u"TCP-порт (по умолчанию: 50009)"_s, PortSpin, page), row({PortSpin}, true));
    layout->addWidget(caption);
    layout->addWidget(DriverLink);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addWidget(LogCheck);
    layout->addLayout(row({LogFolderButton}, true));
    layout->addStretch();
}

// Both font fields only display the choice. They are read-only, and a change goes through
// chooseFont, whose argument is false for the products table and true for the sales journal.
void SettingsWindow::buildViewPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(u"Вид"_s, layout);
    ProdFontEdit = new QLineEdit(page);
    ProdFontEdit->setReadOnly(true);
    ProdFontButton = newFieldButton(u"Выбрать шрифт таблицы базы товаров"_s, page);
    connect(ProdFontButton, &QToolButton::clicked, this, [this] { chooseFont(false); });
    SalesFontEdit = new QLineEdit(page);
    SalesFontEdit->setReadOnly(true);
    SalesFontButton = newFieldButton(u"Выбрать шрифт таблицы журнала продаж"_s, page);
    connect(SalesFontButton, &QToolButton::clicked, this, [this] { chooseFont(true); });
    SalesFontLabel = labelFor(u"Шрифт таблицы журнала продаж"_s, SalesFontEdit, page);
    layout->addWidget(labelFor(u"Шрифт таблицы базы товаров"_s, ProdFontEdit, page));
    layout->addLayout(row({ProdFontEdit, ProdFontButton}));
    layout->addSpacing(6);
    layout->addWidget(SalesFontLabel);
    layout->addLayout(row({SalesFontEdit, SalesFontButton}));
    layout->addStretch();
}

// The check boxes need no labels and go straight into the page layout; only the prefix, a number
// with a range from the settings rules, needs a form row.
void SettingsWindow::buildProductsPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(u"Товары"_s, layout);
    UniqueCodeCheck = newCheck(u"Уникальность кода товара"_s, page);
    UniqueBarCodeCheck = newCheck(u"Уникальность штрих-кода товара"_s, page);
    ConfirmDeleteCheck = newCheck(u"Подтверждение удаления товара"_s, page);
    ConfirmWriteCheck = newCheck(u"Подтверждение загрузки базы твоаров в ККТ"_s, page);
    ConfirmReadCheck = newCheck(u"Подтверждение чтения базы товаров из ККТ"_s, page);
    BcPrefSpin = newSpin(u"ProdBase"_s, u"BCPref"_s, page);
    // The order of this list is the order on the page and matches the order of creation, which
    // keeps Tab moving downwards.
    for (QCheckBox* box :
         {UniqueCodeCheck, UniqueBarCodeCheck, ConfirmDeleteCheck, ConfirmWriteCheck, ConfirmReadCheck})
        layout->addWidget(box);
    layout->addSpacing(6);
    auto* form = new QFormLayout;
    form->addRow(labelFor(u"Префикс локального штрих-кода"_s, BcPrefSpin, page), row({BcPrefSpin}, true));
    layout->addLayout(form);
    layout->addStretch();
}

// Lays out the scanner switch and the port box. No ports are added here, so the box is empty when
// the page is built.
void SettingsWindow::buildScannerPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(u"Сканер штрих-кода"_s, layout);
    ScannerCheck = newCheck(u"Использовать COM-портовый сканер"_s, page);
    ScannerPortCombo = new QComboBox(page);
    ScannerPortCombo->setMinimumContentsLength(22);
    // The width comes from the minimum of 22 characters and not from the items, so a long port
    // name does not widen the page.
    ScannerPortCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(ScannerCheck);
    auto* form = new QFormLayout;
    form->addRow(labelFor(u"Сканер подключен к порту COM"_s, ScannerPortCombo, page), row({ScannerPortCombo}, true));
    layout->addLayout(form);
    layout->addStretch();
}

// Takes the shared CSV group, keeps its widgets in the import members and adds a row for the field
// list. Settings that do not concern the format stand below the group.
void SettingsWindow::buildImportPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(u"Импорт из файла"_s, layout);
    const CsvFormatGroup csv = newCsvFormatGroup(page);
    ImpCommaCheck = csv.comma;
    ImpSeparatorEdit = csv.separator;
    ImpCodePageCombo = csv.codePage;
    ImpFieldsButton = newSetupButton(u"Список полей"_s, csv.group);
    // True selects the import field list; the export page calls the same method with false.
    connect(ImpFieldsButton, &QPushButton::clicked, this, [this] { editLayout(true); });
    csv.form->addRow(labelFor(u"Список полей"_s, ImpFieldsButton, csv.group), row({ImpFieldsButton}, true));

    ImpSkipCheck = newCheck(u"Пропускать записи с некорректными значениями"_s, page);
    ImpBeginSpin = newSpin(u"CsvImp"_s, u"CsvImpBeginStr"_s, page);
    ImpBeginSpin->setMinimumWidth(120);
    // A second form, since this row stands outside the group's frame and cannot join csv.form.
    auto* begin = new QFormLayout;
    begin->addRow(labelFor(u"Номер начальной строки"_s, ImpBeginSpin, page), row({ImpBeginSpin}, true));
    layout->addWidget(csv.group);
    layout->addWidget(ImpSkipCheck);
    layout->addLayout(begin);
    layout->addStretch();
}

// The counterpart of the import page: the same CSV group, kept in the export members, with a row
// for extra lines above the one for the field list.
void SettingsWindow::buildExportPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = newPage(u"Экспорт в файл"_s, layout);
    const CsvFormatGroup csv = newCsvFormatGroup(page);
    ExpCommaCheck = csv.comma;
    ExpSeparatorEdit = csv.separator;
    ExpCodePageCombo = csv.codePage;
    ExpLinesButton = newSetupButton(u"Дополнительные строки"_s, csv.group);
    connect(ExpLinesButton, &QPushButton::clicked, this, &SettingsWindow::editExtraLines);
    ExpFieldsButton = newSetupButton(u"Список полей"_s, csv.group);
    connect(ExpFieldsButton, &QPushButton::clicked, this, [this] { editLayout(false); });
    csv.form->addRow(labelFor(u"Дополнительные строки"_s, ExpLinesButton, csv.group), row({ExpLinesButton}, true));
    csv.form->addRow(labelFor(u"Список полей"_s, ExpFieldsButton, csv.group), row({ExpFieldsButton}, true));
    layout->addWidget(csv.group);
    layout->addStretch();
}
