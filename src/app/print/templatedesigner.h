#pragma once

#include "reports/engine/reportlayout.h"
#include "reports/templateeditor.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class TemplatePropertyForm;
class TReportDataModule;

// The print-form designer: the tree of the template's pages, bands and objects, the properties of the chosen part
// in millimetres, a preview drawn from the first rows of the data after every change and the file's text. The
// template is saved to the file given when it was opened (the user's copy of a program's form).
class TemplateDesigner : public QDialog {
    Q_OBJECT
public:
    // `module` gives the data of the preview; null: the preview runs without data.
    explicit TemplateDesigner(TReportDataModule* module, QWidget* parent = nullptr);
    ~TemplateDesigner() override;

    // Reads the template; false with the message of a missing or broken file.
    bool open(const QString& fileName, const QString& savePath, QString& error);
    // The file saved to; empty when nothing was saved.
    const QString& savedFile() const { return m_savedFile; }

    reports::TemplateEditor& editor() { return m_editor; }
    const reports::PreparedReport& previewReport() const { return m_preview; }
    // Draws the preview now (it is otherwise drawn shortly after a change).
    void refreshPreview();
    void selectItem(const reports::DesignItem& item);
    bool save();
    void applyXml();

    void reject() override;  // asks about unsaved changes

    QTreeWidget* Tree = nullptr;
    TemplatePropertyForm* Properties = nullptr;
    QTabWidget* Tabs = nullptr;
    QLabel* PreviewImage = nullptr;
    QLabel* PreviewStatus = nullptr;
    QSpinBox* PageBox = nullptr;
    QPlainTextEdit* XmlEdit = nullptr;
    QPushButton* ApplyXmlButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QToolButton* AddMemoButton = nullptr;
    QToolButton* AddLineButton = nullptr;
    QToolButton* AddBarcodeButton = nullptr;
    QToolButton* AddBandButton = nullptr;
    QToolButton* RemoveButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeTreePane();
    QWidget* makePreviewTab();
    QWidget* makeXmlTab();
    void fillTree();
    reports::DesignItem currentItem() const;
    void showProperties();
    void propertyEdited(const QString& key, const QVariant& value);
    void changed();
    void showPage();
    void addObject(reports::ObjectKind kind);
    void addBand(reports::BandKind kind);
    void removeItem();
    void showXml();

    std::unique_ptr<TReportDataModule> m_ownModule;
    TReportDataModule* m_module;
    reports::TemplateEditor m_editor;
    reports::PreparedReport m_preview;
    QString m_savePath;
    QString m_savedFile;
    QTimer* m_previewTimer = nullptr;
    QScrollArea* m_previewScroll = nullptr;
    int m_renderedWidth = 0;
    bool m_xmlEdited = false;
    bool m_settingXml = false;
};
