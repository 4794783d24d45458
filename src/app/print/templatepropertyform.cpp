/*
 * Builds a form of editors from a list of property descriptions and turns the user's changes into
 * one signal. setProperties drops the old rows, asks makeEditor for a widget per property and
 * remembers each under its key, which editor then looks up. Each editor's handler carries the key
 * with it, so a change leaves as edited(key, value) and the property list itself is not written
 * to. Start values are set before the handlers are connected, so filling the form reports nothing.
 */
#include "print/templatepropertyform.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;
using reports::PropertyKind;

namespace {

// An invalid colour gets a word instead of a code. Alpha is not shown: pure red gives #FF0000
// whatever its opacity.
QString colorName(const QColor& c)
{
    return c.isValid() ? c.name(QColor::HexRgb).toUpper() : u"нет"_s;
}

}  // namespace

TemplatePropertyForm::TemplatePropertyForm(QWidget* parent) : QWidget(parent)
{
    m_layout = new QFormLayout(this);
    m_layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
}

QWidget* TemplatePropertyForm::editor(const QString& key) const
{
    // A linear search in form order; should a key be repeated, the first editor is found.
    for (const auto& [k, w] : m_editors)
        if (k == key)
            return w;
    return nullptr;
}

void TemplatePropertyForm::setProperties(const QList<reports::DesignProperty>& properties)
{
    // removeRow deletes the row's widgets at once, so the pointers in m_editors dangle until the
    // clear below. For the same reason this must not run directly from a slot of edited: the
    // emitting editor would be freed under its own signal.
    while (m_layout->rowCount() > 0)
        m_layout->removeRow(0);
    m_editors.clear();
    for (const reports::DesignProperty& p : properties) {
        QWidget* w = makeEditor(p);
        m_editors.append({p.key, w});
        // A check box carries its label text itself, so it takes the whole row.
        if (p.kind == PropertyKind::Bool) {
            m_layout->addRow(w);
            continue;
        }
        auto* label = new QLabel(p.label + u':', this);
        label->setBuddy(w);
        m_layout->addRow(label, w);
    }
}

QWidget* TemplatePropertyForm::makeEditor(const reports::DesignProperty& p)
{
    const QString key = p.key;
    // Despite its name this emits at once, inside the editor's own signal. The key is held by
    // value because the handlers outlive p.
    auto emitLater = [this, key](const QVariant& v) { Q_EMIT edited(key, v); };
    switch (p.kind) {
        case PropertyKind::Text:
        case PropertyKind::ReadOnly: {
            auto* e = new QLineEdit(p.value.toString(), this);
            e->setReadOnly(p.kind == PropertyKind::ReadOnly);
            // editingFinished also comes when the field merely loses focus, so only typed text
            // passes. The flag is cleared before the signal, so Enter followed by leaving the
            // field reports the text once.
            connect(e, &QLineEdit::editingFinished, this, [e, emitLater] {
                if (e->isModified()) {
                    e->setModified(false);
                    emitLater(e->text());
                }
            });
            return e;
        }
        case PropertyKind::MultiLineText: {
            auto* e = new QPlainTextEdit(p.value.toString(), this);
            e->setTabChangesFocus(true);
            e->setMinimumHeight(70);
            e->setMaximumHeight(120);
            // Reports after every change of the text, unlike the single line, which waits for the
            // end of editing.
            connect(e, &QPlainTextEdit::textChanged, this, [e, emitLater] { emitLater(e->toPlainText()); });
            return e;
        }
        case PropertyKind::Millimetres:
        case PropertyKind::Points:
        case PropertyKind::Number: {
            auto* e = new QDoubleSpinBox(this);
            // Only these two keys may go below zero: in millimetres Left takes -10000 to 10000, a
            // width starts at 0.
            const bool position = key == u"Left" || key == u"Top";
            if (p.kind == PropertyKind::Points) {
                e->setRange(1, 500);
                e->setDecimals(1);
            } else if (p.kind == PropertyKind::Number) {
                e->setRange(0.01, 100);
                e->setDecimals(2);
                e->setSingleStep(0.1);
            } else {
                e->setRange(position ? -10000 : 0, 10000);
                e->setDecimals(2);
            }
            // Comes after the range and the decimals, since the box fits the value to them: 0
            // points is shown as 1.0.
            e->setValue(p.value.toDouble());
            // While typing, valueChanged waits for Enter or loss of focus, so 125 is not reported
            // as 1, 12 and 125.
            e->setKeyboardTracking(false);
            connect(e, &QDoubleSpinBox::valueChanged, this, [emitLater](double v) { emitLater(v); });
            return e;
        }
        case PropertyKind::Integer: {
            auto* e = new QSpinBox(this);
            e->setRange(0, 100000);
            e->setValue(p.value.toInt());
            e->setKeyboardTracking(false);
            connect(e, &QSpinBox::valueChanged, this, [emitLater](int v) { emitLater(v); });
            return e;
        }
        case PropertyKind::Bool: {
            auto* e = new QCheckBox(p.label, this);
            e->setChecked(p.value.toBool());
            connect(e, &QCheckBox::toggled, this, [emitLater](bool v) { emitLater(v); });
            return e;
        }
        case PropertyKind::Choice: {
            auto* e = new QComboBox(this);
            for (const reports::PropertyChoice& c : p.choices)
                e->addItem(c.text, c.value);
            // A value that is not among the choices gives index -1 and leaves the list blank.
            e->setCurrentIndex(e->findData(p.value.toString()));
            connect(e, &QComboBox::activated, this, [e, emitLater](int i) { emitLater(e->itemData(i)); });
            return e;
        }
        case PropertyKind::Color: {
            auto* e = new QPushButton(colorName(p.value.value<QColor>()), this);
            const QString label = p.label;
            connect(e, &QPushButton::clicked, this, [this, e, label, emitLater] {
                const QColor c = QColorDialog::getColor(Qt::black, this, label, QColorDialog::DontUseNativeDialog);
                // A cancelled dialog returns an invalid colour. It is dropped here, because an
                // invalid colour sent out means that the fill was taken away.
                if (c.isValid()) {
                    e->setText(colorName(c));
                    emitLater(c);
                }
            });
            if (key == u"Color") {
                // A fill may be taken away: the object is then transparent.
                auto* none = new QAction(u"Без заливки"_s, e);
                connect(none, &QAction::triggered, this, [e, emitLater] {
                    e->setText(colorName(QColor()));
                    emitLater(QColor());
                });
                e->addAction(none);
                e->setContextMenuPolicy(Qt::ActionsContextMenu);
                e->setToolTip(u"Цвет заливки; без заливки — в контекстном меню"_s);
            }
            return e;
        }
    }
    // Reached by a kind the switch does not handle; the empty widget spares setProperties a null
    // check.
    return new QWidget(this);
}
