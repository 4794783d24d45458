#pragma once

#include "reports/engine/reportlayout.h"
#include "reports/engine/reporttemplate.h"

#include <QString>

#include <gtest/gtest.h>

namespace reports::test {

// A template around the bands of one page: A4 portrait with 10 mm margins, or the page attributes given.
inline QByteArray templateText(const QString& bands, QString pageAttributes = {}, const QString& script = {})
{
    if (pageAttributes.isEmpty())
        pageAttributes = QStringLiteral(
            "PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" RightMargin=\"10\" "
            "TopMargin=\"10\" BottomMargin=\"10\"");
    QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"6\"");
    if (!script.isEmpty())
        s += QStringLiteral(" ScriptText.Text=\"%1\"")
                 .arg(script.toHtmlEscaped().replace(u'\n', QStringLiteral("&#10;")));
    s += QStringLiteral(">\n<TfrxReportPage Name=\"Page1\" %1>\n%2\n</TfrxReportPage>\n</TfrxReport>\n")
             .arg(pageAttributes, bands);
    return s.toUtf8();
}

// Millimetres as pixels at 96 dpi, the unit of object places in template files.
inline QString px(double mm)
{
    return QString::number(mm / mmPerPixel, 'f', 6);
}

inline ReportTemplate loadTemplate(const QByteArray& text)
{
    ReportTemplate t;
    QString error;
    EXPECT_TRUE(t.loadFromData(text, error)) << error.toStdString();
    return t;
}

// Texts of the memos of one page in drawing order.
inline QStringList pageTexts(const PreparedPage& page)
{
    QStringList out;
    for (const PreparedItem& item : page.items)
        if (item.object.kind == ObjectKind::Memo)
            out << item.object.text;
    return out;
}

}  // namespace reports::test
