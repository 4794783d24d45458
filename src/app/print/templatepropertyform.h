#pragma once

#include "reports/templateproperties.h"

#include <QWidget>

class QFormLayout;

// The properties of the part chosen in the designer, one editor each: a line for texts, a box of several lines for
// memo texts, number boxes for millimetres and points, check boxes, lists of choices and a colour button. It only
// shows them and reports what the user changed.
class TemplatePropertyForm : public QWidget {
    Q_OBJECT
public:
    explicit TemplatePropertyForm(QWidget* parent = nullptr);

    void setProperties(const QList<reports::DesignProperty>& properties);
    // The editor of a property (tests), null when it is not shown.
    QWidget* editor(const QString& key) const;

Q_SIGNALS:
    void edited(const QString& key, const QVariant& value);

private:
    QWidget* makeEditor(const reports::DesignProperty& p);

    QFormLayout* m_layout = nullptr;
    QList<QPair<QString, QWidget*>> m_editors;
};
