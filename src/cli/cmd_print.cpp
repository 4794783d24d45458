// vestrola-cli print: a print form built from the products of a base or the checks of a register's sales journal,
// written to a PDF file (or PNG pictures of its pages).

#include "cli/cli.h"
#include "cli/preamble.h"

#include "db/files/datadir.h"
#include "db/store/tdbhelper.h"
#include "reports/engine/reportrender.h"
#include "reports/reportdatamodule.h"
#include "reports/reportformfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Without the option the answer is today. An empty result means that the usage error is already
// reported and its code is in exitCode; on success exitCode is left as it was.
std::optional<QDate> dateValue(Invocation& inv, const QCommandLineOption& opt, int& exitCode)
{
    if (!inv.parser().isSet(opt))
        return QDate::currentDate();
    const QString text = inv.parser().value(opt);
    const QDate d = QDate::fromString(text, Qt::ISODate);
    // The length test admits just the ten characters of YYYY-MM-DD, so a date followed by more
    // text, such as a time, is refused whatever the parser makes of it.
    if (!d.isValid() || text.size() != 10) {
        exitCode = inv.usageError(u"Неверная дата: "_s + text + u" (ожидается ГГГГ-ММ-ДД)"_s);
        return std::nullopt;
    }
    return d;
}

// Same contract as dateValue: an empty result means that exitCode holds the code to return. The
// argument `what` is the beginning of the message, and the refused text is put directly after it,
// so it has to end with its own space.
std::optional<int> positiveOption(Invocation& inv, const QCommandLineOption& opt, int fallback, const QString& what,
                                  int& exitCode)
{
    if (!inv.parser().isSet(opt))
        return fallback;
    bool ok = false;
    const int v = inv.parser().value(opt).toInt(&ok);
    // toInt also fails on a number too large for int, so "0", "-2", "abc" and "99999999999" all
    // end in the usage error.
    if (!ok || v < 1) {
        exitCode = inv.usageError(what + inv.parser().value(opt));
        return std::nullopt;
    }
    return v;
}

// A bare template name is looked up among the print forms: the user's saved copy in the data folder first, then
// the program's folder.
QString templatePath(const QString& given, const QString& folder)
{
    // Anything with a slash is taken as a path even if no such file exists, so a mistyped path is
    // not replaced by a form of the same name from the folders.
    if (QFileInfo::exists(given) || given.contains(u'/'))
        return given;
    return reportFormPath(reportFormFolders(QCoreApplication::applicationDirPath(), vestrola::db::dataDir(), folder),
                          given);
}

// A single page goes to the given name. Several pages are numbered from 1 before the suffix:
// /tmp/labels.png with three pages gives labels-1.png, labels-2.png and labels-3.png in /tmp. The
// first page that can't be saved ends the work, and the pages written before it stay on the disk.
Result<> writeImages(const reports::PreparedReport& report, const QString& out)
{
    const QFileInfo fi(out);
    for (int i = 0; i < report.pages.size(); ++i) {
        const QString name =
            report.pages.size() == 1
                ? out
                : fi.dir().filePath(u"%1-%2.%3"_s.arg(fi.completeBaseName()).arg(i + 1).arg(fi.suffix()));
        if (!reports::renderPageImage(report.pages[i], 150).save(name))
            return Failure(u"Не удается записать файл \"%1\""_s.arg(name));
    }
    return {};
}

// The command checks its options, fills a data module from either the sales journal or a product
// base, lets the module build the report and writes the pages. The two sources differ just in how
// the module and its context are filled; everything after that is common.
int runPrint(Invocation& inv)
{
    const QCommandLineOption base(QStringList{u"base"_s}, u"Товары этой базы (ID базы товаров)."_s, u"id"_s);
    const QCommandLineOption marked(QStringList{u"marked"_s}, u"Только отмеченные товары."_s);
    const QCommandLineOption sales(QStringList{u"sales"_s}, u"Чеки журнала продаж этой ККТ (номер ККТ)."_s, u"kkt"_s);
    const QCommandLineOption from(QStringList{u"from"_s},
                                  u"Начало периода журнала, ГГГГ-ММ-ДД (по умолчанию сегодня)."_s, u"date"_s);
    const QCommandLineOption to(QStringList{u"to"_s}, u"Конец периода журнала, ГГГГ-ММ-ДД (по умолчанию сегодня)."_s,
                                u"date"_s);
    const QCommandLineOption copies(QStringList{u"copies"_s},
                                    u"Экземпляров: каждой этикетки на листе или всего отчета (по умолчанию 1)."_s,
                                    u"n"_s);
    const QCommandLineOption start(QStringList{u"start"_s},
                                   u"Первая свободная этикетка на начатом листе (по умолчанию 1)."_s, u"k"_s);
    const QCommandLineOption out(QStringList{u"out"_s}, u"Файл PDF (или PNG: по рисунку на страницу)."_s, u"file"_s);
    inv.parser().addOptions({base, marked, sales, from, to, copies, start, out});
    inv.parser().addPositionalArgument(
        u"template"_s, u"Печатная форма .fr3: путь или имя в каталоге Reports (ReportsSales с --sales)."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Печать по печатной форме в файл PDF."_s, 1, u"Нужна печатная форма."_s))
        return pre.exitCode();
    const bool bySales = inv.parser().isSet(sales);
    // The two flags are equal both when neither option is given and when both are, so one
    // comparison refuses both cases.
    if (bySales == inv.parser().isSet(base))
        return inv.usageError(u"Укажите одно из --base и --sales."_s);
    if (!inv.parser().isSet(out))
        return inv.usageError(u"Нужен файл результата --out."_s);
    // Shared by the option helpers below. Its value matters when a helper returns nothing; until
    // then it stays ExitOk.
    int exitCode = ExitOk;
    reports::LayoutOptions options;
    const auto copyCount = positiveOption(inv, copies, 1, u"Неверное число экземпляров: "_s, exitCode);
    if (!copyCount)
        return exitCode;
    const auto startItem = positiveOption(inv, start, 1, u"Неверный номер первой этикетки: "_s, exitCode);
    if (!startItem)
        return exitCode;
    options.copies = *copyCount;
    options.startItem = *startItem;
    // The program may run with a plain QCoreApplication, but drawing text and pages in Qt needs a
    // QGuiApplication. Testing it here ends the command before a database is opened.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return inv.fail(u"Печать недоступна: не запущена графическая подсистема Qt"_s);

    const QString file = templatePath(
        pre.args().value(0), bySales ? TReportDataModule::SalesReportDir : TReportDataModule::ProductReportDir);
    // Declared after pre and therefore destroyed before it. Keep this order, because the module is
    // given the address of the connection obtained through pre.
    std::unique_ptr<TReportDataModule> dm;
    if (bySales) {
        bool ok = false;
        // The register number and both dates are checked before pre.open(), so a mistyped option
        // is reported without touching the database.
        const int kktId = inv.parser().value(sales).toInt(&ok);
        if (!ok || kktId <= 0)
            return inv.usageError(u"Неверный номер ККТ: "_s + inv.parser().value(sales));
        const auto begin = dateValue(inv, from, exitCode);
        if (!begin)
            return exitCode;
        const auto end = dateValue(inv, to, exitCode);
        if (!end)
            return exitCode;
        if (!pre.open())
            return pre.exitCode();
        TDBHelper& db = pre.db();
        // Two separate outcomes are tested below: a failed read is an error of the Result, while a
        // register that does not exist is a successful read with an empty optional.
        const Result<std::optional<TQuarKKT>> found = db.GetKkt(kktId);
        if (!found)
            return inv.fail(forTerminal(operationFailed(found.error())));
        const std::optional<TQuarKKT>& kkt = *found;
        if (!kkt)
            return inv.fail(u"ККТ %1 не найдена в справочнике касс"_s.arg(kktId));
        TSalesJournalQuery query;
        query.kktId = kktId;
        query.begin = *begin;
        query.end = *end;
        QList<TSalesJournalRow> checks;
        if (Result<> read = db.GetSalesJournalChecks(query, checks); !read)
            return inv.fail(forTerminal(operationFailed(read.error())));
        dm = std::make_unique<TReportDataModule>(&db.connection());
        dm->SetSalesChecks(checks);
        // A reference, so the assignments below change the module's own context, which has to be
        // complete before BuildReport runs.
        ReportContext& c = dm->Host().context;
        c.salesKktId = kktId;
        c.salesKktName = kktDisplayName(*kkt);
        // The dates become date-times at the first moment of their day, so with --from and --to on
        // the same day the two values are equal.
        c.salesBeginDate = begin->startOfDay();
        c.salesEndDate = end->startOfDay();
    } else {
        bool ok = false;
        const int baseId = inv.parser().value(base).toInt(&ok);
        if (!ok || baseId <= 0)
            return inv.usageError(u"Неверный номер базы товаров: "_s + inv.parser().value(base));
        if (!pre.openBase(baseId))
            return pre.exitCode();
        TDBHelper& db = pre.db();
        const Result<std::optional<TProdBase>> found = db.GetProdBase(baseId);
        if (!found || !*found)
            return inv.fail(forTerminal(operationFailed(found.error())));
        const std::optional<TProdBase>& record = *found;
        // Sorted by PROD_NAME, which also decides the current product below: it is the first row
        // of this list.
        const Result<TProductCollection> products =
            db.GetProdList(baseId, QString(), inv.parser().isSet(marked), u"PROD_NAME"_s, false);
        if (!products)
            return inv.fail(forTerminal(operationFailed(products.error())));
        // An empty list is an error just with --marked; an empty base printed without it goes on
        // to the report.
        if (inv.parser().isSet(marked) && products->Count() == 0)
            return inv.fail(u"Нет отмеченных товаров"_s);  // an empty print of labels helps nobody
        dm = std::make_unique<TReportDataModule>(&db.connection());
        dm->SetProducts(*products);
        ReportContext& c = dm->Host().context;
        c.baseId = baseId;
        c.baseName = record->Name;
        c.baseVersion = record->BaseVer;
        // Marked products become the selection of the report with or without --marked, so a form
        // printed for the whole base can still tell them apart.
        for (int i = 0; i < products->Count(); ++i)
            if (products->Items(i).Marked)
                c.selectedProducts.insert(products->Items(i).ID);
        // An empty base has no item 0 to read, so the current product keeps its default.
        if (products->Count() > 0)
            c.currentProductId = products->Items(0).ID;
    }

    reports::PreparedReport report;
    QString error;
    // On failure the reason is in error, and the module may hold further detail on loading, which
    // is added on a line of its own.
    if (!dm->BuildReport(file, report, error, options)) {
        if (!dm->LoadDetail().isEmpty())
            error += u"\r\n"_s + dm->LoadDetail();
        return inv.fail(forTerminal(error));
    }
    // Warnings go to the error stream and do not change the exit code; the standard output carries
    // just the page count.
    for (const QString& w : report.warnings)
        inv.err() << w << Qt::endl;
    const QString target = inv.parser().value(out);
    // writePdf answers with a bool and an error text, writeImages with a Result. The lambda brings
    // the first to the type of the second, which lets the conditional below choose between them.
    const auto pdfWritten = [&]() -> Result<> {
        if (!reports::writePdf(report, target, ReportCaption(file), error))
            return Failure(error);
        return {};
    };
    // The suffix alone decides, in any letter case: Labels.PNG gives pictures, and every other
    // name, labels.jpg included, is written as PDF.
    const Result<> written =
        target.endsWith(u".png"_s, Qt::CaseInsensitive) ? writeImages(report, target) : pdfWritten();
    if (!written)
        return inv.fail(forTerminal(written.error()));
    inv.out() << u"Страниц: "_s << report.pages.size() << Qt::endl;
    return ExitOk;
}

}  // namespace

void addPrintCommands(QList<Command>& commands)
{
    // The first list holds the words of the command as typed, here just one, followed by the help
    // text and the handler.
    commands.append({{u"print"_s}, u"печать по печатной форме в файл PDF"_s, runPrint});
}

}  // namespace cli
