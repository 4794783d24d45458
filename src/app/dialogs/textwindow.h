#pragma once

#include <QDialog>

class QPlainTextEdit;

// A multi-line text for the caller to edit: OK (default) and "Отмена" (also Esc).
class TextWindow : public QDialog {
    Q_OBJECT
public:
    explicit TextWindow(QWidget* parent = nullptr, const QString& caption = QStringLiteral("Текст"));

    void setLines(const QStringList& lines);
    QStringList lines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_edit = nullptr;
};
