/*
 * Shows one product as a scrolling form of rows and stores it on OK. load reads the product,
 * showEvent fills the form, and from then on m_edit holds the state while the widgets only display
 * it. Typed text, list choices, generated values and scanned codes go into m_edit, and report
 * redraws the form and shows a refusal. OK and closing commit pending text first, then go through
 * finishOk or tryClose. m_rows, m_widgets and the form's rows share one index, and m_busy stops a
 * message box from starting a second commit.
 */
#include "products/productcard.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "products/scannerdispatch.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using services::CardEnding;
using services::CardRowKind;

namespace {
// The default size for a window with no stored bounds; the constructor also centres the window by
// it.
constexpr int designWidth = 520;
constexpr int designHeight = 640;
constexpr int labelWidth = 185;
}  // namespace

// The constructor sets either edit or combo, never both, so focus returns the one editor of the
// row. The struct only points at the widgets; they belong to their Qt parents.
struct ProductCardWindow::RowWidgets {
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QComboBox* combo = nullptr;
    QToolButton* generate = nullptr;
    QWidget* field = nullptr;  // what the form holds beside the label
    QWidget* focus() const { return edit ? static_cast<QWidget*>(edit) : combo; }
};

ProductCardWindow::ProductCardWindow(TDBHelper& db, const services::DbSettings& settings,
                                     services::LocalSettings& local, QWidget* parent)
    : QDialog(parent), m_db(db), m_settings(settings), m_local(local)
{
    setWindowTitle(u"Карточка товара"_s);
    setAccessibleName(u"Карточка товара"_s);
    setMinimumSize(430, 410);

    // The base version is not known yet, so these are provisional rows; fill replaces them by
    // index. cardRows must therefore give the same rows in the same order for every version.
    m_rows = services::cardRows(QString());
    auto* rowsWidget = new QWidget;
    auto* form = new QFormLayout(rowsWidget);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int i = 0; i < m_rows.size(); ++i) {
        const services::CardRow& row = m_rows[i];
        auto* w = new RowWidgets;
        w->label = new QLabel(row.label, rowsWidget);
        w->label->setFixedWidth(labelWidth);
        w->label->setWordWrap(true);
        if (row.kind == CardRowKind::List) {
            w->combo = new QComboBox(rowsWidget);
            // Long entries widen the open list, never the row.
            w->combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            w->combo->setMinimumContentsLength(12);
            for (const services::CardListEntry& e : row.entries)
                w->combo->addItem(e.text, e.value);
            if (row.visibleEntries > 0)
                w->combo->setMaxVisibleItems(row.visibleEntries);
            // The open list becomes as wide as its longest entry plus 24 pixels, while the closed
            // box keeps its width.
            if (row.resizableList)
                w->combo->view()->setMinimumWidth(w->combo->view()->sizeHintForColumn(0) + 24);
            // activated is sent for the user's choices only, so the setCurrentIndex in refresh
            // does not come back as an edit.
            connect(w->combo, &QComboBox::activated, this,
                    [this, c = row.column](int index) { entryChosen(c, index); });
        } else {
            w->edit = new QLineEdit(rowsWidget);
            connect(w->edit, &QLineEdit::editingFinished, this, [this, c = row.column] { textLeft(c); });
        }
        QWidget* editorWidget = w->focus();
        // Lets eventFilter see Esc, Enter and double clicks before the editor or the dialog
        // handles them.
        editorWidget->installEventFilter(this);
        editorWidget->setAccessibleName(row.label);
        if (!row.hint.isEmpty()) {
            editorWidget->setToolTip(row.hint);
            w->label->setToolTip(row.hint);
        }
        w->label->setBuddy(editorWidget);
        w->field = editorWidget;
        if (!row.generateHint.isEmpty()) {
            w->generate = new QToolButton(rowsWidget);
            w->generate->setText(u"..."_s);
            w->generate->setToolTip(row.generateHint);
            w->generate->setAccessibleName(row.generateHint);
            // Any row with a generate hint other than Code gets the barcode generator, so a third
            // such row would need its own case here.
            connect(w->generate, &QToolButton::clicked, this,
                    row.column == ProductColumn::Code ? &ProductCardWindow::generateCode
                                                      : &ProductCardWindow::generateBarcode);
            auto* holder = new QWidget(rowsWidget);
            auto* h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(editorWidget, 1);
            h->addWidget(w->generate);
            w->field = holder;
        }
        form->addRow(w->label, w->field);
        m_widgets.append(w);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(rowsWidget);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAccessibleName(u"Параметры товара"_s);

    MarkedCheck = new QCheckBox(u"Отметка"_s, this);
    // clicked rather than toggled: the setChecked in fill must not count as a change by the user.
    connect(MarkedCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (m_edit)
            m_edit->setMarked(on);
    });

    OperationsButton = new QPushButton(u"Операции"_s, this);
    auto* menu = new QMenu(OperationsButton);
    menu->addAction(u"Сгенерировать новый код"_s, this, &ProductCardWindow::generateCode);
    menu->addAction(u"Сгенерировать новый штрих-код"_s, this, &ProductCardWindow::generateBarcode);
    OperationsButton->setMenu(menu);
    OkButton = new QPushButton(u"OK"_s, this);
    CancelButton = new QPushButton(u"Отмена"_s, this);
    // Without auto-default buttons Enter in the form cannot press one of them by accident; storing
    // from the keyboard takes Ctrl+Enter.
    OperationsButton->setAutoDefault(false);
    OkButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    connect(OkButton, &QPushButton::clicked, this, &ProductCardWindow::accept);
    connect(CancelButton, &QPushButton::clicked, this, &ProductCardWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OperationsButton);
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(MarkedCheck);
    layout->addLayout(buttons);

    const QSize screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableSize()
                                                       : QSize(designWidth * 2, designHeight * 2);
    // Centred when nothing is stored: an available area of 1920 by 1040 gives left (1920 - 520) /
    // 2 = 700 and top (1040 - 640) / 2 = 200.
    const services::WindowBounds b = m_local.windowBounds(
        services::LocalSettings::ProdPropForm,
        {(screen.width() - designWidth) / 2, (screen.height() - designHeight) / 2, designWidth, designHeight, 0});
    // Stored bounds may be smaller than the minimum size, so they are raised to it.
    resize(qMax(b.width, minimumWidth()), qMax(b.height, minimumHeight()));
    move(b.left, b.top);
    // Remembers the last row that had the focus. A button, a menu or another window taking the
    // focus matches no row and leaves m_lastRow as it was, so storeBounds can still save it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (int i = 0; i < m_widgets.size(); ++i) {
            if (now && (now == m_widgets[i]->focus()))
                m_lastRow = i;
        }
    });
}

ProductCardWindow::~ProductCardWindow()
{
    // Frees only the RowWidgets structs; the widgets they point at are deleted by Qt as children
    // of the window.
    qDeleteAll(m_widgets);
}

// Only reads the product; the form takes it over at the next show, because m_filled is cleared
// here. On failure m_loaded is emptied, so fill has nothing to show.
Result<> ProductCardWindow::load(const ProductCardTarget& target)
{
    m_target = target;
    m_filled = false;
    Result<TProduct> loaded = services::loadCardProduct(m_db, target.baseId, target.productId);
    if (!loaded) {
        m_loaded.reset();
        return failureOf(loaded);
    }
    m_loaded = std::move(loaded).value();
    return {};
}

QWidget* ProductCardWindow::editor(ProductColumn column) const
{
    const int i = services::cardRowIndex(column);
    return i < 0 ? nullptr : m_widgets[i]->focus();
}

QLabel* ProductCardWindow::label(ProductColumn column) const
{
    const int i = services::cardRowIndex(column);
    return i < 0 ? nullptr : m_widgets[i]->label;
}

void ProductCardWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event also comes when a minimised window is restored; the flag keeps that from
    // throwing away edits in progress.
    if (!m_filled)
        fill();
}

void ProductCardWindow::fill()
{
    m_filled = true;
    if (!m_loaded)
        return;
    services::ProductCardEdit::Context context{m_target.baseVer, m_settings.prodBase.uniqueBarCode,
                                               m_settings.prodBase.bcPref, m_today};
    TDBHelper* db = &m_db;
    // A new edit object for each filling, so changes made during an earlier showing do not carry
    // over.
    m_edit = std::make_unique<services::ProductCardEdit>(*m_loaded, context, services::ProductLookup::of(m_db),
                                                         [db](int baseId) { return db->GetUniqueProductCode(baseId); });
    // The two-entry list of piece goods speaks the base version's words.
    const QList<services::CardRow> versionRows = services::cardRows(m_target.baseVer);
    // The layout is reached through the parent of the first label. The cast holds because the
    // constructor gives rowsWidget a QFormLayout, and there must be at least one row.
    auto* form = static_cast<QFormLayout*>(m_widgets.first()->label->parentWidget()->layout());
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i] = versionRows[i];
        RowWidgets* w = m_widgets[i];
        w->label->setText(m_rows[i].label);
        w->focus()->setAccessibleName(m_rows[i].label);
        // The entries are renamed in place, not added again, so their number and order must be the
        // same in every version.
        if (w->combo && m_rows[i].column == ProductColumn::Undivided) {
            for (int e = 0; e < m_rows[i].entries.size(); ++e)
                w->combo->setItemText(e, m_rows[i].entries[e].text);
        }
        // Rows that do not apply to this version are hidden, not removed, which keeps the common
        // index valid.
        form->setRowVisible(i, services::cardRowShown(m_rows[i].column, m_target.baseVer));
    }
    MarkedCheck->setChecked(m_loaded->Marked);
    refresh();
    // The remembered row may be hidden in this base version; the focus then goes to Name. The
    // index is used unchecked, so cardSelectedIndex has to return a valid row.
    int index = services::cardSelectedIndex(m_local);
    if (!services::cardRowShown(m_rows[index].column, m_target.baseVer))
        index = services::cardRowIndex(ProductColumn::Name);
    m_lastRow = index;
    m_widgets[index]->focus()->setFocus();
}

// Overwrites every row from m_edit, including text typed but not committed. That is why textLeft
// and commitPending hand the text to m_edit before report calls this.
void ProductCardWindow::refresh()
{
    if (!m_edit)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        RowWidgets* w = m_widgets[i];
        if (w->combo) {
            w->combo->setCurrentIndex(services::cardEntryIndex(m_rows[i], m_edit->row()));
        } else {
            w->edit->setText(services::cardValueText(m_rows[i], m_edit->row()));
            // The modified flag stands for typed but not committed, and this text has just come
            // from m_edit.
            w->edit->setModified(false);
        }
    }
}

int ProductCardWindow::currentRow() const
{
    return m_lastRow;
}

bool ProductCardWindow::report(const services::CardOutcome& outcome, ProductColumn column)
{
    // Redraws before the message, so that the form behind the box already shows what m_edit holds
    // after the refusal.
    refresh();
    if (outcome.accepted())
        return true;
    showErrorBox(this, outcome.message);
    // For these two endings the user is taken back to the row to enter the value again; after
    // other refusals the focus stays where it is.
    if (outcome.ending == CardEnding::Cut || outcome.ending == CardEnding::Undo) {
        if (QWidget* e = editor(column))
            e->setFocus();
    }
    return false;
}

void ProductCardWindow::textLeft(ProductColumn column)
{
    auto* edit = qobject_cast<QLineEdit*>(editor(column));
    // The message box in report takes the focus from the field and can fire editingFinished again;
    // m_busy stops that second round. Rows that were only passed through are not modified and end
    // here too.
    if (m_busy || !m_edit || !edit || !edit->isModified())
        return;
    m_busy = true;
    edit->setModified(false);
    report(m_edit->typeText(column, edit->text()), column);
    m_busy = false;
}

void ProductCardWindow::entryChosen(ProductColumn column, int index)
{
    const int row = services::cardRowIndex(column);
    // The index counts the entries of m_rows, which the combo box lists in the same order, so the
    // value is taken from there.
    if (m_busy || !m_edit || row < 0 || index < 0 || index >= m_rows[row].entries.size())
        return;
    m_busy = true;
    report(m_edit->chooseValue(column, m_rows[row].entries[index].value), column);
    m_busy = false;
}

// A row left in editing is committed first: its typed text, else the check of the current row.
bool ProductCardWindow::commitPending()
{
    if (!m_edit)
        return true;
    // Normally one row at most is modified, since leaving a row commits it through textLeft.
    // Shortcuts and scans do not move the focus first, and this catches the text they would skip.
    for (int i = 0; i < m_rows.size(); ++i) {
        QLineEdit* edit = m_widgets[i]->edit;
        if (edit && edit->isModified()) {
            edit->setModified(false);
            m_busy = true;
            const bool ok = report(m_edit->typeText(m_rows[i].column, edit->text()), m_rows[i].column);
            m_busy = false;
            // A refusal has been shown by report already; false tells the caller to drop its own
            // action, be it generating, saving or closing.
            if (!ok)
                return false;
        }
    }
    return true;
}

void ProductCardWindow::generateCode()
{
    // Pending text is committed first, because the refresh in report would otherwise wipe it out.
    if (!m_edit || !commitPending())
        return;
    report(m_edit->generateCode(), ProductColumn::Code);
}

void ProductCardWindow::generateBarcode()
{
    if (!m_edit || !commitPending())
        return;
    const QString barcode = m_edit->generatedBarcodeText();
    // Any answer but Yes, closing the box included, leaves the barcode unchanged. The new text is
    // prepared before the question but handed to m_edit only after it.
    if (m_edit->barcodeQuestionNeeded() &&
        ShowAppMessage(this, u"Сгенерировать для данного товара новый штрих-код?"_s, u"Подтверждение"_s,
                       services::MbYesNo | services::MbIconQuestion) != services::MrYes)
        return;
    report(m_edit->setBarcode(barcode), ProductColumn::Barcode);
}

void ProductCardWindow::takeScannedCode(const QString& code)
{
    // A scan may arrive while any row is being edited; if the pending text there is refused, the
    // scan is dropped.
    if (!m_edit || !commitPending())
        return;
    if (QWidget* e = editor(ProductColumn::Barcode))
        e->setFocus();
    // Set by hand as well, since focusChanged need not follow setFocus at once, for instance while
    // the window is not active.
    m_lastRow = services::cardRowIndex(ProductColumn::Barcode);
    report(m_edit->setBarcode(code), ProductColumn::Barcode);
}

void ProductCardWindow::receiveScansFrom(ScannerDispatcher* dispatcher)
{
    // Without a dispatcher the card simply gets no scans.
    if (dispatcher)
        dispatcher->setReceiver(services::ScanReceiver::Card, this, [this](const QString& c) { takeScannedCode(c); });
}

bool ProductCardWindow::finishOk()
{
    if (!m_edit)
        return false;
    TProduct product = m_edit->result();
    // Saves without asking changed(), so OK writes the product even when nothing was edited. On
    // failure the card stays open with the edits kept, and m_stored is left as it was.
    if (Result<> saved = services::saveCardProduct(m_db, product); !saved) {
        showErrorBox(this, saved.error());
        return false;
    }
    m_stored = product;
    storeBounds();
    // Calls done of the base class directly: going through reject would lead back into tryClose
    // and its question.
    QDialog::done(QDialog::Accepted);
    return true;
}

void ProductCardWindow::accept()
{
    if (commitPending())
        finishOk();
}

// Returns true only when the window has been closed. Yes saves and closes with Accepted, No closes
// with Rejected, and Cancel, a refused pending entry or a failed save keep the card open.
bool ProductCardWindow::tryClose()
{
    if (!commitPending())
        return false;
    if (m_edit && m_edit->changed()) {
        const int answer = ShowAppMessage(this, u"Сохранить изменения?"_s, u"Подтверждение"_s,
                                          services::MbYesNoCancel | services::MbIconQuestion);
        if (answer == services::MrYes)
            return finishOk();
        if (answer != services::MrNo)
            return false;
    }
    // Position, size and row are remembered even when the changes are thrown away.
    storeBounds();
    QDialog::done(QDialog::Rejected);
    return true;
}

// The Cancel button and Esc both end up here, so neither loses changes without the question.
void ProductCardWindow::reject()
{
    tryClose();
}

void ProductCardWindow::closeEvent(QCloseEvent* event)
{
    // A window that is already hidden is closed without asking; otherwise the event is accepted
    // only if tryClose really closed the card.
    if (!isVisible() || tryClose())
        event->accept();
    else
        event->ignore();
}

bool ProductCardWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (key->key() == Qt::Key_Escape && edit && edit->isModified()) {
            // Esc with a pending edit undoes only that edit.
            refresh();
            // Swallowing the key keeps the dialog from taking Esc as reject. A second Esc finds no
            // pending text and does close the card.
            return true;
        }
        // Must be tested before the plain Enter below, which matches the same keys and would
        // swallow the combination in a text field. It works from the lists as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            accept();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && edit) {
            // Enter commits the row and stays.
            for (int i = 0; i < m_widgets.size(); ++i) {
                if (m_widgets[i]->edit == edit)
                    textLeft(m_rows[i].column);
            }
            // The field never sees the key and so sends no editingFinished of its own; that is why
            // textLeft is called by hand above.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto* combo = qobject_cast<QComboBox*>(watched)) {
            combo->showPopup();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ProductCardWindow::storeBounds()
{
    // x and y include the window frame, as the move in the constructor expects, while width and
    // height leave it out, as resize does. Restoring therefore puts the window back in the same
    // place.
    services::WindowBounds b;
    b.left = x();
    b.top = y();
    b.width = width();
    b.height = height();
    m_local.setWindowBounds(services::LocalSettings::ProdPropForm, b, services::WindowSize | services::WindowPosition);
    if (m_lastRow >= 0)
        services::setCardSelectedIndex(m_local, m_lastRow);
    // Makes the next show fill the form again from m_loaded instead of keeping the widgets as they
    // were left.
    m_filled = false;
}
