/*
 * Puts an editor on a product cell, carries the value between it and the model, and paints filter
 * matches over the cell text. createEditor() picks a drop-down or a line edit by the column's
 * editor kind in ProductTableModel; setEditorData() then fills it from EditRole, and
 * setModelData() writes it back if the value differs. A drop-down commits and closes itself on a
 * choice, while a line edit leaves this to the view. paint() works apart from the editors and is
 * driven by the ranges of HighlightRole.
 */
#include "products/producttabledelegate.h"

#include "products/producttablemodel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

using namespace Qt::StringLiterals;
using services::GridEditor;

ProductTableDelegate::ProductTableDelegate(ProductTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

QWidget* ProductTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    // A column without a field, such as the row number, gets no editor.
    const std::optional<ProductColumn> field = m_model->field(index.column());
    if (!field)
        return nullptr;
    const QString title = m_model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    if (m_model->editor(index.column()) == GridEditor::List) {
        auto* combo = new QComboBox(parent);
        combo->setAccessibleName(title);
        for (const services::GridListItem& item : services::productGridList(*field))
            combo->addItem(item.text, item.value);
        combo->setMaxVisibleItems(*field == ProductColumn::TypeCode ? 15 : *field == ProductColumn::TaxCode ? 12 : 10);
        // A choice is taken at once, as a click on a check box is.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // createEditor() is const but the signals are not, hence the casts. commitData has to
            // come first: it makes the view call setModelData() while the combo is still open;
            // closeEditor then lets the view dispose of it.
            Q_EMIT const_cast<ProductTableDelegate*>(this)->commitData(combo);
            Q_EMIT const_cast<ProductTableDelegate*>(this)->closeEditor(combo);
        });
        // Deferred to the event loop, when the view has placed and filled the combo; a popup
        // opened here would come before setEditorData(). With the combo as context the call is
        // dropped if the combo dies first.
        QTimer::singleShot(0, combo, &QComboBox::showPopup);
        m_editor = combo;
        return combo;
    }
    // The base class picks the widget by the type of the EditRole value; text gives a line edit.
    auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
    if (!edit)
        return nullptr;
    edit->setAccessibleName(title);
    m_editor = edit;
    if (*field == ProductColumn::Code || *field == ProductColumn::Barcode) {
        const bool code = *field == ProductColumn::Code;
        QAction* gen =
            edit->addAction(QApplication::style()->standardIcon(QStyle::SP_BrowserReload), QLineEdit::TrailingPosition);
        gen->setText(code ? u"Сгенерировать новый код"_s : u"Сгенерировать новый штрих-код"_s);
        gen->setToolTip(gen->text());
        const int row = index.row();
        // The row and field are fixed when the editor opens. A generated value stays in the editor
        // until the view commits it like typed text.
        connect(gen, &QAction::triggered, edit, [this, edit, row, f = *field] {
            if (!generate)
                return;
            const QString value = generate(row, f, edit->text());
            if (!value.isEmpty())
                edit->setText(value);
            edit->setFocus();
        });
    }
    return edit;
}

void ProductTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findData() gives -1 for a value missing from the list, which leaves the combo without a
        // choice; setModelData() then writes nothing unless the user picks an entry.
        combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole).toInt()));
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(index.data(Qt::EditRole).toString());
        edit->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ProductTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Comparing first keeps an unchanged editor from calling onEdit: a cell holding 3 with
        // entry 3 still chosen sends nothing.
        if (combo->currentIndex() >= 0 && combo->currentData().toInt() != index.data(Qt::EditRole).toInt())
            model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (edit->text() != index.data(Qt::EditRole).toString())
            model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void ProductTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto ranges = index.data(ProductTableModel::HighlightRole).value<QList<std::pair<int, int>>>();
    if (ranges.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell without its text, then the text with the matches on a yellow ground.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Emptied so that the style draws the ground and selection but no text, which layout.draw()
    // adds below.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(3, 0, -3, 0);
    QTextLayout layout(text, opt.font);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : ranges) {
        QTextLayout::FormatRange f;
        f.start = start;
        f.length = length;
        f.format.setBackground(QColor(255, 230, 80));
        f.format.setForeground(Qt::black);
        f.format.setFontWeight(QFont::Bold);
        formats.append(f);
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough to keep the text on one line; the clip below cuts what does not fit.
    line.setLineWidth(1e6);
    layout.endLayout();
    const qreal width = line.naturalTextWidth();
    qreal x = textRect.left();
    if (opt.displayAlignment & Qt::AlignRight)
        x = textRect.right() - width;
    // Centred by height: in a rect 24 high a line of 16 starts 4 below the top.
    const qreal y = textRect.top() + (textRect.height() - line.height()) / 2;
    painter->save();
    painter->setClipRect(textRect);
    // Colours the text outside the matches; within them the format's black foreground wins, on a
    // selected row too.
    painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                                       : opt.palette.color(QPalette::Text));
    layout.draw(painter, QPointF(x, y));
    painter->restore();
}
