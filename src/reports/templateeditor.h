#pragma once

#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportxml.h"
#include "reports/templateproperties.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace reports {

// The designer previews a template with the first rows of the data the print would use.
inline constexpr int DesignerSampleRows = 20;

// A part of the open template: a page, a band of a page or an object of a band (indices into the model's lists).
struct DesignItem {
    int page = -1, band = -1, object = -1;

    bool isPage() const { return page >= 0 && band < 0; }
    bool isBand() const { return band >= 0 && object < 0; }
    bool isObject() const { return object >= 0; }
    bool operator==(const DesignItem&) const = default;
};

// One line of the object tree: pages, their bands, the bands' objects.
struct DesignTreeEntry {
    DesignItem item;
    QString text;
    int depth = 0;  // 0 page, 1 band, 2 object
};

// The template a designer edits: the element tree of the file and the model the engine reads from it. Every change
// is written into the element tree and the model is read back, so what is previewed is what will be saved; elements
// the engine does not know are kept as they were.
class TemplateEditor {
public:
    // Bands may read the program's data sets: the product table, the sales table and the script query.
    TemplateEditor();

    // Reads a template file. Missing: "Не найден файл отчета \"…\""; not a template: "Не удалось загрузить файл
    // отчета \"…\"" (the reason in loadDetail()).
    bool open(const QString& fileName, QString& error);
    // Reads template bytes (the same reasons as the engine's loader).
    bool load(const QByteArray& bytes, QString& error);
    const QString& fileName() const { return m_fileName; }
    const QString& loadDetail() const { return m_loadDetail; }

    const ReportTemplate& report() const { return m_report; }
    bool modified() const { return m_modified; }

    QList<DesignTreeEntry> tree() const;
    QString itemText(const DesignItem& item) const;
    bool contains(const DesignItem& item) const;

    // The data sets a band may read: the program's and those the template names.
    void setDataSetNames(const QStringList& names) { m_dataSetNames = names; }
    QStringList dataSetNames() const;

    QList<DesignProperty> properties(const DesignItem& item) const;
    // Sets one property; a value equal to the current one changes nothing. False with a message when refused
    // (the template is then unchanged).
    bool setProperty(const DesignItem& item, const QString& key, const QVariant& value, QString& error);

    // Objects and bands the designer can add.
    static QList<ObjectKind> addableObjects() { return {ObjectKind::Memo, ObjectKind::Line, ObjectKind::Barcode}; }
    static QList<BandKind> addableBands();
    // A new object in a band (or the band of an object), placed at its top left corner with a name of its own.
    bool addObject(const DesignItem& where, ObjectKind kind, DesignItem& added, QString& error);
    // A new band at the end of a page (or of the page of a band or object).
    bool addBand(const DesignItem& where, BandKind kind, DesignItem& added, QString& error);
    // Removes a band (with its objects) or an object; a page is not removed.
    bool remove(const DesignItem& item, QString& error);

    // The file's text as it would be saved.
    QString xmlText() const;
    // Replaces the template by an edited text. False with the loader's message; the template is then unchanged.
    bool applyXmlText(const QString& text, QString& error);

    // Writes the template to a file (its folder made when missing) and makes that the file being edited.
    bool save(const QString& fileName, QString& error);

private:
    // The element of an item in an element tree of the template (the model's or a copy being changed).
    XmlNode* node(XmlNode& root, const DesignItem& item) const;
    const XmlNode* node(const DesignItem& item) const;
    // Reads the model back from a changed element tree.
    bool reread(XmlNode root, QString& error);
    bool nameTaken(const QString& name, const XmlNode* except) const;
    QString freeName(const QString& base) const;

    ReportTemplate m_report;
    QString m_fileName;
    QString m_loadDetail;
    QStringList m_dataSetNames;
    bool m_modified = false;
};

}  // namespace reports
