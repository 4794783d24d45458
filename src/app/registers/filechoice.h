#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Qt's own file dialog for the register operations and the base files: a title, a filter of description|pattern
// pairs, open (an existing file) or save (asks before overwriting).
class FileChoice {
public:
    FileChoice(QWidget* parent, const QString& title, const QString& filterPairs, bool save);
    ~FileChoice();
    FileChoice(const FileChoice&) = delete;
    FileChoice& operator=(const FileChoice&) = delete;

    void setDefaultSuffix(const QString& suffix);
    // The file (or its folder) the dialog starts at; a name without a folder is only proposed.
    void propose(const QString& path);
    // The save dialog's default suffix follows the filter entry in use (the kinds of the base files).
    void followFilterWithSuffix();

    // The chosen file, empty when cancelled; filterIndex() then tells the filter entry in use.
    QString run();
    int filterIndex() const { return m_filterIndex; }

    QFileDialog* dialog() const { return m_dialog; }

private:
    QFileDialog* m_dialog;
    int m_filterIndex = -1;
};
