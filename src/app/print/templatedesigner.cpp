/*
 * Edits a report template through several views of one TemplateEditor: a tree, a property form, a
 * rendered preview and the raw XML. The tree's current row names the part that the property form,
 * the buttons and the frame in the preview refer to. Accepted edits end in changed, which
 * refreshes the visible XML and starts a timer that rebuilds the preview; edits that alter the
 * structure refill the tree first. m_xmlEdited marks typed XML that is not applied yet, so that
 * showXml does not overwrite it and closing asks about it.
 */
#include "print/templatedesigner.h"

#include "dialogs/appmessagebox.h"
#include "print/templatepropertyform.h"
#include "reports/engine/reportrender.h"
#include "reports/reportdatamodule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using reports::DesignItem;

namespace {

// Each tree row stores its template position under this role.
constexpr int ItemRole = Qt::UserRole;

// Packs a position as page, band, object. currentItem unpacks the list in the same order and
// selectItem compares whole lists, so the three places have to agree.
QVariant itemData(const DesignItem& item)
{
    return QVariantList{item.page, item.band, item.object};
}

QToolButton* toolButton(const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    return b;
}

}  // namespace

TemplateDesigner::TemplateDesigner(TReportDataModule* module, QWidget* parent) : QDialog(parent), m_module(module)
{
    // m_module is never null after this. The substitute has no database connection and is owned by
    // the dialog, while a module passed in stays the caller's and has to outlive the dialog.
    if (!m_module) {
        m_ownModule = std::make_unique<TReportDataModule>(nullptr);
        m_module = m_ownModule.get();
    }
    setWindowTitle(u"Редактор печатной формы"_s);
    resize(1200, 780);
    setSizeGripEnabled(true);

    Properties = new TemplatePropertyForm;
    auto* propertyScroll = new QScrollArea;
    propertyScroll->setWidgetResizable(true);
    propertyScroll->setWidget(Properties);
    propertyScroll->setMinimumWidth(320);
    Tabs = new QTabWidget;
    Tabs->addTab(makePreviewTab(), u"Просмотр"_s);
    Tabs->addTab(makeXmlTab(), u"XML"_s);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(makeTreePane());
    splitter->addWidget(propertyScroll);
    splitter->addWidget(Tabs);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({260, 340, 600});

    SaveButton = new QPushButton(u"Сохранить"_s);
    SaveButton->setShortcut(QKeySequence::Save);
    CloseButton = new QPushButton(u"Закрыть"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // Restarting the single-shot timer merges quick edits: changes at 0, 100 and 200 ms lead to
    // one rebuild at about 450 ms.
    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(250);
    connect(m_previewTimer, &QTimer::timeout, this, &TemplateDesigner::refreshPreview);
    connect(Tree, &QTreeWidget::currentItemChanged, this, &TemplateDesigner::showProperties);
    connect(Properties, &TemplatePropertyForm::edited, this, &TemplateDesigner::propertyEdited);
    // Index 1 is the XML tab because of the order of the addTab calls above; changed relies on the
    // same number. The text is refreshed on entering the tab, since changed leaves it alone while
    // the tab is hidden.
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            showXml();
    });
    connect(SaveButton, &QPushButton::clicked, this, &TemplateDesigner::save);
    connect(CloseButton, &QPushButton::clicked, this, &TemplateDesigner::reject);
}

// Defined here, where TReportDataModule is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TemplateDesigner::~TemplateDesigner() = default;

QWidget* TemplateDesigner::makeTreePane()
{
    auto* pane = new QWidget;
    AddMemoButton = toolButton(u"Текст"_s, u"Добавить текст"_s, pane);
    AddLineButton = toolButton(u"Линия"_s, u"Добавить линию"_s, pane);
    AddBarcodeButton = toolButton(u"Штрихкод"_s, u"Добавить штрихкод"_s, pane);
    AddBandButton = toolButton(u"Полоса"_s, u"Добавить полосу"_s, pane);
    RemoveButton = toolButton(u"Удалить"_s, u"Удалить полосу или объект"_s, pane);
    auto* bands = new QMenu(AddBandButton);
    for (const reports::BandKind kind : reports::TemplateEditor::addableBands())
        bands->addAction(reports::bandKindText(kind), this, [this, kind] { addBand(kind); });
    AddBandButton->setMenu(bands);
    AddBandButton->setPopupMode(QToolButton::InstantPopup);
    connect(AddMemoButton, &QToolButton::clicked, this, [this] { addObject(reports::ObjectKind::Memo); });
    connect(AddLineButton, &QToolButton::clicked, this, [this] { addObject(reports::ObjectKind::Line); });
    connect(AddBarcodeButton, &QToolButton::clicked, this, [this] { addObject(reports::ObjectKind::Barcode); });
    connect(RemoveButton, &QToolButton::clicked, this, &TemplateDesigner::removeItem);
    auto* tools = new QHBoxLayout;
    for (QToolButton* b : {AddMemoButton, AddLineButton, AddBarcodeButton, AddBandButton, RemoveButton})
        tools->addWidget(b);
    tools->addStretch();
    Tree = new QTreeWidget(pane);
    Tree->setHeaderHidden(true);
    Tree->setAccessibleName(u"Объекты печатной формы"_s);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(Tree, 1);
    return pane;
}

QWidget* TemplateDesigner::makePreviewTab()
{
    auto* tab = new QWidget;
    PageBox = new QSpinBox(tab);
    PageBox->setRange(1, 1);
    auto* pageLabel = new QLabel(u"Страница:"_s, tab);
    pageLabel->setBuddy(PageBox);
    PreviewStatus = new QLabel(tab);
    PreviewStatus->setWordWrap(true);
    PreviewStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PreviewImage = new QLabel;
    PreviewImage->setAccessibleName(u"Просмотр печатной формы"_s);
    PreviewImage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* scroll = new QScrollArea(tab);
    scroll->setWidget(PreviewImage);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);
    m_previewScroll = scroll;
    // The viewport is watched rather than the dialog, because dragging the splitter changes its
    // width without resizing the window.
    scroll->viewport()->installEventFilter(this);
    auto* top = new QHBoxLayout;
    top->addWidget(pageLabel);
    top->addWidget(PageBox);
    top->addWidget(PreviewStatus, 1);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(top);
    layout->addWidget(scroll, 1);
    connect(PageBox, &QSpinBox::valueChanged, this, &TemplateDesigner::showPage);
    return tab;
}

QWidget* TemplateDesigner::makeXmlTab()
{
    auto* tab = new QWidget;
    XmlEdit = new QPlainTextEdit(tab);
    XmlEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    XmlEdit->setFont(QFont(u"Monospace"_s));
    auto* label = new QLabel(u"Текст шаблона:"_s, tab);
    label->setBuddy(XmlEdit);
    ApplyXmlButton = new QPushButton(u"Применить"_s, tab);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(label);
    buttons->addStretch();
    buttons->addWidget(ApplyXmlButton);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(buttons);
    layout->addWidget(XmlEdit, 1);
    // textChanged also fires when showXml fills the editor; m_settingXml tells that apart from
    // typing.
    connect(XmlEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingXml)
            m_xmlEdited = true;
    });
    connect(ApplyXmlButton, &QPushButton::clicked, this, &TemplateDesigner::applyXml);
    return tab;
}

bool TemplateDesigner::open(const QString& fileName, const QString& savePath, QString& error)
{
    if (!m_editor.open(fileName, error))
        return false;
    // Without a separate save path the template is written back to the file it was read from.
    m_savePath = savePath.isEmpty() ? fileName : savePath;
    setWindowTitle(u"Редактор печатной формы — %1"_s.arg(ReportCaption(fileName)));
    fillTree();
    showXml();
    // Built at once rather than through the timer, so the opened form is seen without delay.
    refreshPreview();
    return true;
}

// Rebuilds the tree from the editor and keeps the selection by position. Positions rather than
// names are compared, so after a removal the entry that now has the same position is chosen, or
// the first page when there is none.
void TemplateDesigner::fillTree()
{
    const DesignItem keep = currentItem();
    // Clearing and refilling would otherwise emit currentItemChanged and run showProperties on a
    // half-built tree.
    QSignalBlocker block(Tree);
    Tree->clear();
    QList<QTreeWidgetItem*> parents;
    QTreeWidgetItem* select = nullptr;
    for (const reports::DesignTreeEntry& e : m_editor.tree()) {
        // parents holds the path to the current row, one entry per depth. For depths 0, 1, 2, 1
        // the fourth entry cuts the list back to the page alone and becomes its second child. The
        // entries have to come parent first, without skipping a depth.
        parents.resize(e.depth);
        auto* item = e.depth == 0 ? new QTreeWidgetItem(Tree) : new QTreeWidgetItem(parents.last());
        item->setText(0, e.text);
        item->setData(0, ItemRole, itemData(e.item));
        parents.append(item);
        // The first top-level row is the fallback; a later match with the kept position replaces
        // it.
        if (e.item == keep || (!select && e.depth == 0))
            select = item;
    }
    Tree->expandAll();
    Tree->setCurrentItem(select);
    block.unblock();
    // The signal was blocked while the row was set, so the dependent views are updated by hand.
    showProperties();
}

// Returns a default DesignItem when no row is current or the tree has not been made yet.
DesignItem TemplateDesigner::currentItem() const
{
    const QTreeWidgetItem* item = Tree ? Tree->currentItem() : nullptr;
    if (!item)
        return {};
    const QVariantList v = item->data(0, ItemRole).toList();
    return v.size() == 3 ? DesignItem{v[0].toInt(), v[1].toInt(), v[2].toInt()} : DesignItem{};
}

// Making the row current triggers showProperties through the signal. A position without a row
// leaves the selection as it was.
void TemplateDesigner::selectItem(const DesignItem& item)
{
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->data(0, ItemRole) == itemData(item)) {
            Tree->setCurrentItem(*it);
            return;
        }
}

void TemplateDesigner::showProperties()
{
    const DesignItem item = currentItem();
    Properties->setProperties(m_editor.properties(item));
    // Redraws the page from the preview already built, so the frame moves to the new selection
    // without running the report again.
    showPage();
    // A page row has no band index, so pages cannot be removed here, and new objects need a band
    // to go into.
    RemoveButton->setEnabled(item.band >= 0);
    for (QToolButton* b : {AddMemoButton, AddLineButton, AddBarcodeButton})
        b->setEnabled(item.band >= 0);
}

void TemplateDesigner::propertyEdited(const QString& key, const QVariant& value)
{
    const DesignItem item = currentItem();
    QString error;
    if (!m_editor.setProperty(item, key, value, error)) {
        showErrorBox(this, error, u"Информация"_s);
        // Deferred to the event loop, so the form is not refilled while its own edited signal is
        // still being handled.
        QTimer::singleShot(0, this, &TemplateDesigner::showProperties);  // the editor shows the kept value again
        return;
    }
    // The name is part of the row's text; relabelling the row avoids rebuilding the tree.
    if (key == u"Name")
        Tree->currentItem()->setText(0, m_editor.itemText(item));
    if (key == u"Orientation")
        QTimer::singleShot(0, this, &TemplateDesigner::showProperties);  // the paper sizes turned
    changed();
}

// Common last step of an accepted edit. The flag is cleared first, because showXml does nothing
// while it is set; from here on the text follows the template again.
void TemplateDesigner::changed()
{
    m_xmlEdited = false;
    if (Tabs->currentIndex() == 1)
        showXml();
    m_previewTimer->start();
}

void TemplateDesigner::refreshPreview()
{
    // A pending timer would only repeat the build that is done now.
    m_previewTimer->stop();
    m_preview = {};
    QString error;
    if (!m_module->BuildTemplate(m_editor.report(), m_preview, error, {}, reports::DesignerSampleRows)) {
        // Drops whatever a failed build left behind, so showPage clears the picture and the status
        // shows the error.
        m_preview = {};
        PreviewStatus->setText(error);
    } else if (m_preview.pages.isEmpty()) {
        PreviewStatus->setText(u"Нет ни одной страницы: в наборе данных нет строк"_s);
    } else {
        QString text = u"Образец: первые строки данных (не больше %1)"_s.arg(reports::DesignerSampleRows);
        if (!m_preview.warnings.isEmpty())
            text += u"\n"_s + m_preview.warnings.join(u"\n"_s);
        PreviewStatus->setText(text);
    }
    // The chosen page survives a rebuild where it can: page 5 becomes page 3 when the new preview
    // has three pages. An empty preview still gets the range 1 to 1, and showPage then finds no
    // page to draw.
    const int page = PageBox->value();
    {
        // Without the block, changing the range or value would call showPage in between; it is
        // called once below.
        QSignalBlocker block(PageBox);
        PageBox->setRange(1, std::max<int>(1, int(m_preview.pages.size())));
        PageBox->setSuffix(u" из %1"_s.arg(std::max<int>(1, int(m_preview.pages.size()))));
        PageBox->setValue(std::min<int>(page, int(PageBox->maximum())));
    }
    showPage();
}

void TemplateDesigner::showPage()
{
    const int index = PageBox->value() - 1;
    if (index < 0 || index >= m_preview.pages.size()) {
        PreviewImage->setPixmap(QPixmap());
        return;
    }
    const reports::PreparedPage& page = m_preview.pages[index];
    // The page fills the width of the view: small labels drawn larger, wide pages smaller.
    m_renderedWidth = m_previewScroll->viewport()->width();
    // Room is left for a scroll bar and a 16 pixel margin. With a view of 800 pixels and a 14
    // pixel bar, 770 remain, and a 210 mm page gives 770 * 25.4 / 210 = about 93 dpi.
    const int room = m_renderedWidth - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 16;
    const double fit = room * 25.4 / std::max(1.0, page.paperMm.width());
    const double scale = devicePixelRatioF();
    // The limits apply before screen scaling: a 58 mm label in the same view would need 337 dpi
    // and gets 288, or 576 on a screen with a ratio of 2.
    const double dpi = std::clamp(fit, 40.0, 288.0) * scale;
    QImage image = reports::renderPageImage(page, dpi);
    // The chosen object is framed wherever it was printed.
    const DesignItem item = currentItem();
    // The position is checked before it is used as an index into the template's lists.
    if (m_editor.contains(item) && (item.isObject() || item.isBand())) {
        const reports::ReportBand& band = m_editor.report().pages[item.page].bands[item.band];
        const QString object = item.isObject() ? band.objects[item.object].name : QString();
        QPainter p(&image);
        p.setPen(QPen(QColor(0, 120, 215), 1.5 * scale, Qt::DashLine));
        const double k = dpi / 25.4;
        // Printed items are matched by band and object name, so an object repeated for many rows
        // is framed each time. For a chosen band the object name is empty and every item of the
        // band matches.
        for (const reports::PreparedItem& it : page.items)
            if (it.band == band.name && (object.isEmpty() || it.object.name == object))
                p.drawRect(QRectF(it.rect.x() * k, it.rect.y() * k, it.rect.width() * k, it.rect.height() * k));
    }
    // Set after the frames are drawn: until then the painter works in raw image pixels, which is
    // what the factor k gives.
    image.setDevicePixelRatio(scale);
    PreviewImage->setPixmap(QPixmap::fromImage(image));
}

bool TemplateDesigner::eventFilter(QObject* watched, QEvent* event)
{
    // The page follows the width of the view.
    if (m_previewScroll && watched == m_previewScroll->viewport() && event->type() == QEvent::Resize &&
        std::abs(m_previewScroll->viewport()->width() - m_renderedWidth) > 16)
        QTimer::singleShot(0, this, &TemplateDesigner::showPage);
    return QDialog::eventFilter(watched, event);
}

void TemplateDesigner::addObject(reports::ObjectKind kind)
{
    DesignItem added;
    QString error;
    if (!m_editor.addObject(currentItem(), kind, added, error)) {
        showErrorBox(this, error, u"Информация"_s);
        return;
    }
    // The new object has no row until the tree is refilled, so selecting it has to come second.
    fillTree();
    selectItem(added);
    changed();
}

void TemplateDesigner::addBand(reports::BandKind kind)
{
    DesignItem where = currentItem();
    // With nothing selected the band goes to the first page.
    if (where.page < 0)
        where = DesignItem{0};
    DesignItem added;
    QString error;
    if (!m_editor.addBand(where, kind, added, error)) {
        showErrorBox(this, error, u"Информация"_s);
        return;
    }
    fillTree();
    selectItem(added);
    changed();
}

void TemplateDesigner::removeItem()
{
    const DesignItem item = currentItem();
    if (!askYesNo(this, u"Удалить %1?"_s.arg(m_editor.itemText(item)), u"Подтверждение"_s))
        return;
    QString error;
    if (!m_editor.remove(item, error)) {
        showErrorBox(this, error, u"Информация"_s);
        return;
    }
    // The old position may now belong to another entry or to none; fillTree settles the selection.
    fillTree();
    changed();
}

void TemplateDesigner::showXml()
{
    if (m_xmlEdited)
        return;  // the user's unapplied text stays
    // Keeps the textChanged handler from taking this fill for typing.
    m_settingXml = true;
    XmlEdit->setPlainText(m_editor.xmlText());
    m_settingXml = false;
}

void TemplateDesigner::applyXml()
{
    QString error;
    if (!m_editor.applyXmlText(XmlEdit->toPlainText(), error)) {
        // The typed text and its flag stay, so the user can correct it and apply again.
        showErrorBox(this, u"Текст шаблона не загружен: %1"_s.arg(error), u"Информация"_s);
        return;
    }
    m_xmlEdited = false;
    fillTree();
    changed();
}

bool TemplateDesigner::save()
{
    QString error;
    if (!m_editor.save(m_savePath, error)) {
        showErrorBox(this, error, u"Информация"_s);
        return false;
    }
    // Recorded only after a successful write, so savedFile stays empty when nothing was saved.
    m_savedFile = m_savePath;
    return true;
}

// Closing the window and pressing Escape also arrive here, as QDialog routes both to reject.
// Answering No discards the changes and closes; Cancel, or a failure to apply or save, returns
// early and leaves the window open.
void TemplateDesigner::reject()
{
    if (m_editor.modified() || m_xmlEdited) {
        const int answer = ShowAppMessage(this, u"Сохранить изменения печатной формы?"_s, u"Подтверждение"_s,
                                          services::MbYesNoCancel | services::MbIconQuestion);
        if (answer == services::MrCancel)
            return;
        if (answer == services::MrYes) {
            QString error;
            // Typed XML has to reach the editor first, because save writes the editor's template
            // and not the text box.
            if (m_xmlEdited && !m_editor.applyXmlText(XmlEdit->toPlainText(), error)) {
                showErrorBox(this, u"Текст шаблона не загружен: %1"_s.arg(error), u"Информация"_s);
                return;
            }
            if (!save())
                return;
        }
    }
    QDialog::reject();
}
