/*
 * Sets up what the whole application shares before its windows appear: identity, Russian locale,
 * Qt's translated texts and a replacement for Tahoma. It needs a living QApplication.
 */
#include "startup/appenvironment.h"

#include "util/version.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

QString sansFallbackFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const QString& f : {u"Tahoma"_s, u"DejaVu Sans"_s, u"Liberation Sans"_s, u"Noto Sans"_s}) {
        if (families.contains(f))
            return f;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

void prepareApplication(QApplication& app)
{
    // Registers the resource explicitly, as Qt requires when it is linked from a static library;
    // the icon path below depends on it.
    Q_INIT_RESOURCE(vestrola);
    QApplication::setApplicationName(u"Vestrola"_s);
    QApplication::setApplicationVersion(GetProgramVersion());
    QApplication::setDesktopFileName(u"vestrola"_s);
    QApplication::setWindowIcon(QIcon(u":/vestrola/vestrola.svg"_s));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    auto* qtTranslator = new QTranslator(&app);
    // If loading fails, Qt's own texts simply stay untranslated.
    if (qtTranslator->load(u"qtbase_ru"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTranslator);

    const QString sans = sansFallbackFamily();
    // An installed Tahoma is its own fallback, so no substitution is made.
    if (sans != u"Tahoma"_s)
        QFont::insertSubstitution(u"Tahoma"_s, sans);
}
