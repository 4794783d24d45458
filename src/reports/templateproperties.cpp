/*
 * Turns the pages, bands and objects of the engine's model into lists of DesignProperty that the
 * designer can show and edit. Three list builders compose each list from small helpers that fix a
 * property's kind, unit and choices. Kind and key later steer applyProperty, which validates by
 * kind and picks the attribute by key, so keys and choice values have to keep the spelling it
 * expects, while labels are only for the user. Nothing is cached: a list describes the template at
 * the moment of the call and must be built again after a change.
 */
#include "reports/templateproperties.h"
#include "reports/templatepropertyattrs.h"

#include <QColor>
#include <QRegularExpression>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace reports {

using namespace propertyattrs;

// Shares mmPerPixel with mmToPixels so that both directions use one scale: at 96 dpi, 96 pixels
// are 25.4 mm.
double pixelsToMm(double pixels)
{
    return pixels * mmPerPixel;
}

// Does not round: 10 mm gives 37.7952755… pixels, and pixelText limits the decimals when the
// number goes to the file.
double mmToPixels(double mm)
{
    return mm / mmPerPixel;
}

namespace {

// Lengths are shown to a hundredth of a millimetre.
double shownMm(double mm)
{
    // Hides the residue of the pixel conversion: 5 mm is stored as 18.89764 pixels, which is
    // slightly more than 5 mm when converted back, and the rounding shows 5 again.
    return std::round(mm * 100.0) / 100.0;
}

// Leaves choices empty and pixels false, so a Millimetres property built directly with it is
// written to the file in millimetres. The QVariant takes its type from the argument, which
// therefore has to fit the type PropertyKind names for the kind.
DesignProperty prop(const QString& key, const QString& label, PropertyKind kind, const QVariant& value)
{
    DesignProperty p;
    p.key = key;
    p.label = label;
    p.kind = kind;
    p.value = value;
    return p;
}

// For lengths the file keeps in pixels. The value is still in millimetres; the flag makes
// applyProperty write it with pixelText. Used on a page margin by mistake, it would store 10 mm as
// 37.79528 instead of 10.
DesignProperty lengthPx(const QString& key, const QString& label, double mm)
{
    DesignProperty p = prop(key, label, PropertyKind::Millimetres, shownMm(mm));
    p.pixels = true;
    return p;
}

// The current value is not checked against the choices here. applyProperty accepts just the values
// in this list, so a caller whose current value may be unusual has to add it to the list first.
DesignProperty choice(const QString& key, const QString& label, const QString& value, QList<PropertyChoice> choices)
{
    DesignProperty p = prop(key, label, PropertyKind::Choice, value);
    p.choices = std::move(choices);
    return p;
}

// The angle becomes text because the values of choices are strings and are compared as strings.
// Only the four quarter turns can be set.
DesignProperty rotation(int degrees)
{
    return choice(u"Rotation"_s, u"Поворот"_s, QString::number(degrees),
                  {{u"0"_s, u"0°"_s}, {u"90"_s, u"90°"_s}, {u"180"_s, u"180°"_s}, {u"270"_s, u"270°"_s}});
}

// The strings returned must match the HAlign choices in objectProperties letter for letter, or the
// current alignment would not be found among them.
QString hAlignValue(HAlign a)
{
    switch (a) {
        case HAlign::Right:
            return u"haRight"_s;
        case HAlign::Center:
            return u"haCenter"_s;
        case HAlign::Justify:
            return u"haBlock"_s;
        case HAlign::Left:
            break;
    }
    // Left arrives here by leaving the switch. With no default label, a compiler that checks
    // switches over enumerations can point out an enumerator added later and forgotten here.
    return u"haLeft"_s;
}

// Top is the fallback: whatever is neither Bottom nor Center gives vaTop.
QString vAlignValue(VAlign a)
{
    return a == VAlign::Bottom ? u"vaBottom"_s : a == VAlign::Center ? u"vaCenter"_s : u"vaTop"_s;
}

// Gives the file's word for the kind of display format; Text is the fallback. A new kind needs a
// case here and an entry in the DisplayFormat.Kind choices.
QString formatKindValue(FormatKind k)
{
    switch (k) {
        case FormatKind::Numeric:
            return u"fkNumeric"_s;
        case FormatKind::DateTime:
            return u"fkDateTime"_s;
        case FormatKind::Boolean:
            return u"fkBoolean"_s;
        case FormatKind::Text:
            break;
    }
    return u"fkText"_s;
}

// Pairs with the Shape choices in objectProperties, which have to list each word returned here;
// Rectangle is the fallback.
QString shapeValue(ShapeKind k)
{
    switch (k) {
        case ShapeKind::RoundRectangle:
            return u"skRoundRectangle"_s;
        case ShapeKind::Ellipse:
            return u"skEllipse"_s;
        case ShapeKind::Triangle:
            return u"skTriangle"_s;
        case ShapeKind::Diagonal1:
            return u"skDiagonal1"_s;
        case ShapeKind::Diagonal2:
            return u"skDiagonal2"_s;
        case ShapeKind::Rectangle:
            break;
    }
    return u"skRectangle"_s;
}

// Linear and two-dimensional codes are separate object kinds, so each gets its own list and a
// barcode cannot be switched from one family to the other through BarType.
QList<PropertyChoice> barTypeChoices(bool twoDimensional)
{
    if (twoDimensional)
        return {{u"bcCodeQR"_s, u"QR"_s},
                {u"bcCodeDataMatrix"_s, u"DataMatrix"_s},
                {u"bcCodePDF417"_s, u"PDF417"_s},
                {u"bcCodeAztec"_s, u"Aztec"_s}};
    // The first string of each pair is what goes into the BarType attribute, the second is only
    // shown.
    return {{u"bcCodeEAN13"_s, u"EAN-13"_s},
            {u"bcCodeEAN8"_s, u"EAN-8"_s},
            {u"bcCodeUPC_A"_s, u"UPC-A"_s},
            {u"bcCodeUPC_E0"_s, u"UPC-E"_s},
            {u"bcCode128"_s, u"Code 128"_s},
            {u"bcCodeEAN128"_s, u"GS1-128"_s},
            {u"bcCode39"_s, u"Code 39"_s},
            {u"bcCode2_5_interleaved"_s, u"2 из 5 чередующийся"_s},
            {u"bcCode2_5_industrial"_s, u"2 из 5 промышленный"_s},
            {u"bcCodeITF14"_s, u"ITF-14"_s}};
}

}  // namespace

// Used by applyProperty for properties flagged as pixels. Five decimals keep the stored number far
// finer than the hundredth of a millimetre on display, so writing and reading a length does not
// shift the shown value.
QString pixelText(double mm)
{
    return trimmedNumber(mmToPixels(mm), 5);
}

// Used by applyProperty for lengths without the pixels flag, such as page margins. Three decimals
// are one more than the designer shows.
QString millimetreText(double mm)
{
    return trimmedNumber(mm, 3);
}

// Checks the form only. Whether another part already has the name is not decided here.
bool validComponentName(const QString& name)
{
    // Built once and reused by later calls. The first class demands one character, so an empty
    // name fails, as do "1Memo" and names in Cyrillic letters.
    static const QRegularExpression re(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return re.match(name).hasMatch();
}

// Text for display only; it is not written to the file and must not be used to identify a band.
QString bandKindText(BandKind kind)
{
    switch (kind) {
        case BandKind::ReportTitle:
            return u"Заголовок отчета"_s;
        case BandKind::ReportSummary:
            return u"Подвал отчета"_s;
        case BandKind::PageHeader:
            return u"Заголовок страницы"_s;
        case BandKind::PageFooter:
            return u"Подвал страницы"_s;
        case BandKind::Header:
            return u"Заголовок данных"_s;
        case BandKind::Footer:
            return u"Подвал данных"_s;
        case BandKind::MasterData:
            return u"Данные 1 уровня"_s;
        case BandKind::DetailData:
            return u"Данные 2 уровня"_s;
        case BandKind::SubdetailData:
            return u"Данные 3 уровня"_s;
        case BandKind::GroupHeader:
            return u"Заголовок группы"_s;
        case BandKind::GroupFooter:
            return u"Подвал группы"_s;
        case BandKind::Child:
            return u"Дочерняя полоса"_s;
        case BandKind::ColumnHeader:
            return u"Заголовок колонки"_s;
        case BandKind::ColumnFooter:
            return u"Подвал колонки"_s;
        case BandKind::Overlay:
            return u"Фон страницы"_s;
        case BandKind::Unknown:
            break;
    }
    // Reached for Unknown, so the tree has a text even for a band the engine does not recognise.
    return u"Неизвестная полоса"_s;
}

// Like bandKindText, has no default label and lets Unknown fall through to the last return.
QString objectKindText(ObjectKind kind)
{
    switch (kind) {
        case ObjectKind::Memo:
            return u"Текст"_s;
        case ObjectKind::Line:
            return u"Линия"_s;
        case ObjectKind::Shape:
            return u"Фигура"_s;
        case ObjectKind::Picture:
            return u"Рисунок"_s;
        case ObjectKind::Barcode:
            return u"Штрихкод"_s;
        case ObjectKind::Barcode2D:
            return u"Двумерный штрихкод"_s;
        case ObjectKind::Unknown:
            break;
    }
    return u"Неизвестный объект"_s;
}

// Page lengths are built with prop and not lengthPx, because the file keeps them in millimetres
// while places inside bands are in pixels. PaperWidth, PaperHeight and Orientation depend on each
// other: applyProperty recognises these keys and rewrites the paper size as a whole.
QList<DesignProperty> pageProperties(const ReportPage& page)
{
    return {prop(u"Name"_s, u"Имя"_s, PropertyKind::Text, page.name),
            prop(u"PaperWidth"_s, u"Ширина бумаги, мм"_s, PropertyKind::Millimetres, shownMm(page.paperMm.width())),
            prop(u"PaperHeight"_s, u"Высота бумаги, мм"_s, PropertyKind::Millimetres, shownMm(page.paperMm.height())),
            choice(u"Orientation"_s, u"Ориентация"_s, page.landscape ? u"poLandscape"_s : u"poPortrait"_s,
                   {{u"poPortrait"_s, u"Книжная"_s}, {u"poLandscape"_s, u"Альбомная"_s}}),
            prop(u"LeftMargin"_s, u"Поле слева, мм"_s, PropertyKind::Millimetres, shownMm(page.leftMm)),
            prop(u"RightMargin"_s, u"Поле справа, мм"_s, PropertyKind::Millimetres, shownMm(page.rightMm)),
            prop(u"TopMargin"_s, u"Поле сверху, мм"_s, PropertyKind::Millimetres, shownMm(page.topMm)),
            prop(u"BottomMargin"_s, u"Поле снизу, мм"_s, PropertyKind::Millimetres, shownMm(page.bottomMm)),
            prop(u"Columns"_s, u"Колонок на странице"_s, PropertyKind::Integer, page.columns)};
}

// dataSets holds the names offered to data bands and is ignored for other kinds. The list depends
// on band.kind, so a caller should look a property up by key and not by position.
QList<DesignProperty> bandProperties(const ReportBand& band, const QStringList& dataSets)
{
    // Both entries are ReadOnly, which applyProperty refuses, so an unrecognised band cannot be
    // altered through its properties.
    if (band.kind == BandKind::Unknown)
        return {prop(u"Name"_s, u"Имя"_s, PropertyKind::ReadOnly, band.name),
                prop(u"Class"_s, u"Тип"_s, PropertyKind::ReadOnly, band.className)};
    QList<DesignProperty> list = {prop(u"Name"_s, u"Имя"_s, PropertyKind::Text, band.name),
                                  lengthPx(u"Height"_s, u"Высота, мм"_s, band.heightMm),
                                  prop(u"Visible"_s, u"Видимая"_s, PropertyKind::Bool, band.visible)};
    // Only these three kinds get the data set, row count, filter and column properties.
    const bool data =
        band.kind == BandKind::MasterData || band.kind == BandKind::DetailData || band.kind == BandKind::SubdetailData;
    if (data) {
        // The empty value comes first and stands for no data set. It has to be a real choice,
        // since applyProperty would otherwise refuse to clear the field.
        QList<PropertyChoice> sets = {{QString(), u"(нет)"_s}};
        QStringList names = dataSets;
        // Keeps a set the template names but the program does not offer, so that it stays
        // selectable. The comparison ignores case: with "Sales" offered, a band that reads "sales"
        // does not add a second entry.
        if (!band.dataSet.isEmpty() && !names.contains(band.dataSet, Qt::CaseInsensitive))
            names.append(band.dataSet);
        for (const QString& n : names)
            sets.append({n, n});
        list << choice(u"DataSet"_s, u"Набор данных"_s, band.dataSet, sets)
             << prop(u"RowCount"_s, u"Строк без набора данных"_s, PropertyKind::Integer, band.rowCount)
             << prop(u"Filter"_s, u"Фильтр"_s, PropertyKind::Text, band.filter)
             << prop(u"Columns"_s, u"Колонок"_s, PropertyKind::Integer, band.columns)
             << lengthPx(u"ColumnWidth"_s, u"Ширина колонки, мм"_s, band.columnWidthMm)
             << lengthPx(u"ColumnGap"_s, u"Промежуток между колонками, мм"_s, band.columnGapMm);
    }
    // The expression in Condition belongs to the group header alone; a group footer does not offer
    // it.
    if (band.kind == BandKind::GroupHeader)
        list << prop(u"Condition"_s, u"Условие группы"_s, PropertyKind::Text, band.condition);
    list << prop(u"StartNewPage"_s, u"С новой страницы"_s, PropertyKind::Bool, band.startNewPage)
         << prop(u"KeepTogether"_s, u"Не разрывать"_s, PropertyKind::Bool, band.keepTogether)
         << prop(u"Stretched"_s, u"Растягивается"_s, PropertyKind::Bool, band.stretched);
    return list;
}

// Most values come from the model object, but a barcode's Expression and Text are read from its
// element. The caller must pass the element of this very object; nothing here checks that the two
// belong together.
QList<DesignProperty> objectProperties(const ReportObject& o, const XmlNode& node)
{
    // Returning early also keeps position and size out of the list, so an unrecognised object
    // cannot be moved from here.
    if (o.kind == ObjectKind::Unknown)
        return {prop(u"Name"_s, u"Имя"_s, PropertyKind::ReadOnly, o.name),
                prop(u"Class"_s, u"Тип"_s, PropertyKind::ReadOnly, o.className)};
    // The rectangle is already in millimetres in the model; lengthPx marks it for conversion back
    // to pixels on writing.
    QList<DesignProperty> list = {prop(u"Name"_s, u"Имя"_s, PropertyKind::Text, o.name),
                                  lengthPx(u"Left"_s, u"Слева, мм"_s, o.rect.x()),
                                  lengthPx(u"Top"_s, u"Сверху, мм"_s, o.rect.y()),
                                  lengthPx(u"Width"_s, u"Ширина, мм"_s, o.rect.width()),
                                  lengthPx(u"Height"_s, u"Высота, мм"_s, o.rect.height()),
                                  prop(u"Visible"_s, u"Видимый"_s, PropertyKind::Bool, o.visible)};
    switch (o.kind) {
        case ObjectKind::Memo:
            // Font size is rounded to a tenth, so 9.75 pt shows as 9.8. The four frame sides are
            // bits of one mask; the cast to bool gives the QVariant a bool instead of an integer.
            // Several keys here, such as Stretch and the frame sides, are not attributes
            // themselves: applyProperty translates them.
            list << prop(u"Text"_s, u"Текст"_s, PropertyKind::MultiLineText, editorLines(o.text))
                 << prop(u"Font.Name"_s, u"Шрифт"_s, PropertyKind::Text, o.font.family)
                 << prop(u"Font.Size"_s, u"Размер шрифта, пт"_s, PropertyKind::Points,
                         std::round(o.font.pointSize * 10) / 10)
                 << prop(u"Font.Bold"_s, u"Жирный"_s, PropertyKind::Bool, o.font.bold)
                 << prop(u"Font.Italic"_s, u"Курсив"_s, PropertyKind::Bool, o.font.italic)
                 << prop(u"Font.Underline"_s, u"Подчеркнутый"_s, PropertyKind::Bool, o.font.underline)
                 << prop(u"Font.Color"_s, u"Цвет текста"_s, PropertyKind::Color, o.font.color)
                 << choice(u"HAlign"_s, u"По горизонтали"_s, hAlignValue(o.hAlign),
                           {{u"haLeft"_s, u"Влево"_s},
                            {u"haCenter"_s, u"По центру"_s},
                            {u"haRight"_s, u"Вправо"_s},
                            {u"haBlock"_s, u"По ширине"_s}})
                 << choice(u"VAlign"_s, u"По вертикали"_s, vAlignValue(o.vAlign),
                           {{u"vaTop"_s, u"Вверх"_s}, {u"vaCenter"_s, u"По центру"_s}, {u"vaBottom"_s, u"Вниз"_s}})
                 << prop(u"WordWrap"_s, u"Переносить слова"_s, PropertyKind::Bool, o.wordWrap)
                 << prop(u"Stretch"_s, u"Растягивать по тексту"_s, PropertyKind::Bool, o.stretch)
                 << rotation(o.rotation)
                 << prop(u"Frame.Left"_s, u"Рамка слева"_s, PropertyKind::Bool, bool(o.frame.sides & FrameLeft))
                 << prop(u"Frame.Right"_s, u"Рамка справа"_s, PropertyKind::Bool, bool(o.frame.sides & FrameRight))
                 << prop(u"Frame.Top"_s, u"Рамка сверху"_s, PropertyKind::Bool, bool(o.frame.sides & FrameTop))
                 << prop(u"Frame.Bottom"_s, u"Рамка снизу"_s, PropertyKind::Bool, bool(o.frame.sides & FrameBottom))
                 << lengthPx(u"Frame.Width"_s, u"Толщина рамки, мм"_s, o.frame.widthMm)
                 << prop(u"Frame.Color"_s, u"Цвет рамки"_s, PropertyKind::Color, o.frame.color)
                 << prop(u"Color"_s, u"Заливка"_s, PropertyKind::Color, o.fill)
                 << choice(u"DisplayFormat.Kind"_s, u"Формат значения"_s, formatKindValue(o.format.kind),
                           {{u"fkText"_s, u"Текст"_s},
                            {u"fkNumeric"_s, u"Число"_s},
                            {u"fkDateTime"_s, u"Дата и время"_s},
                            {u"fkBoolean"_s, u"Логическое"_s}})
                 << prop(u"DisplayFormat.FormatStr"_s, u"Строка формата"_s, PropertyKind::Text, o.format.format)
                 << prop(u"HideZeros"_s, u"Скрывать нули"_s, PropertyKind::Bool, o.hideZeros)
                 << prop(u"Highlight.Condition"_s, u"Условие выделения"_s, PropertyKind::Text, o.highlight.condition);
            break;
        case ObjectKind::Line:
            // A line draws with its frame settings, so thickness and colour use the same Frame
            // keys as a memo's border.
            list << lengthPx(u"Frame.Width"_s, u"Толщина линии, мм"_s, o.frame.widthMm)
                 << prop(u"Frame.Color"_s, u"Цвет линии"_s, PropertyKind::Color, o.frame.color)
                 << prop(u"Diagonal"_s, u"Диагональ"_s, PropertyKind::Bool, o.diagonal);
            break;
        case ObjectKind::Shape:
            list << choice(u"Shape"_s, u"Фигура"_s, shapeValue(o.shape),
                           {{u"skRectangle"_s, u"Прямоугольник"_s},
                            {u"skRoundRectangle"_s, u"Скругленный прямоугольник"_s},
                            {u"skEllipse"_s, u"Эллипс"_s},
                            {u"skTriangle"_s, u"Треугольник"_s},
                            {u"skDiagonal1"_s, u"Диагональ \\"_s},
                            {u"skDiagonal2"_s, u"Диагональ /"_s}})
                 << lengthPx(u"Frame.Width"_s, u"Толщина линии, мм"_s, o.frame.widthMm)
                 << prop(u"Frame.Color"_s, u"Цвет линии"_s, PropertyKind::Color, o.frame.color)
                 << prop(u"Color"_s, u"Заливка"_s, PropertyKind::Color, o.fill);
            break;
        case ObjectKind::Picture:
            list << prop(u"KeepAspectRatio"_s, u"Сохранять пропорции"_s, PropertyKind::Bool, o.keepAspect);
            break;
        case ObjectKind::Barcode:
        case ObjectKind::Barcode2D: {
            const bool twoD = o.kind == ObjectKind::Barcode2D;
            QList<PropertyChoice> types = barTypeChoices(twoD);
            // A type missing from the list is added under its own name. Without this the current
            // type would have no entry, and applyProperty would refuse it once the user had picked
            // another and wanted to return. An empty type adds nothing.
            if (!o.barType.isEmpty() && std::none_of(types.cbegin(), types.cend(),
                                                     [&](const PropertyChoice& c) { return c.value == o.barType; }))
                types.append({o.barType, o.barType});
            // Text is a one-line property here, unlike a memo's, so applyProperty writes it to the
            // Text attribute directly.
            list << prop(u"Expression"_s, u"Выражение"_s, PropertyKind::Text, node.attr(u"Expression"_s))
                 << prop(u"Text"_s, u"Текст без выражения"_s, PropertyKind::Text, node.attr(u"Text"_s))
                 << choice(u"BarType"_s, u"Тип штрихкода"_s, o.barType, types)
                 << prop(u"Zoom"_s, u"Масштаб"_s, PropertyKind::Number, o.zoom);
            // Caption, check digit and rotation are offered for linear codes only.
            if (!twoD)
                list << prop(u"ShowText"_s, u"Показывать текст"_s, PropertyKind::Bool, o.showText)
                     << prop(u"CalcCheckSum"_s, u"Дописывать контрольную цифру"_s, PropertyKind::Bool, o.calcCheckSum)
                     << rotation(o.rotation);
            break;
        }
        // Already handled by the early return; the label keeps the switch complete.
        case ObjectKind::Unknown:
            break;
    }
    return list;
}

}  // namespace reports
