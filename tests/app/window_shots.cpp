// Pictures of the program's windows at their default sizes, for a person to look at: window_shots <folder>
#include "dialogs/aboutwindow.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/progresswindow.h"
#include "dialogs/searchwindow.h"
#include "dialogs/splashwindow.h"
#include "dialogs/textwindow.h"
#include "mainwindow/mainwindow.h"
#include "startup/appenvironment.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
void shoot(QWidget& w, const QString& folder, const QString& name)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    QApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name));
    w.hide();
}
}  // namespace

int main(int argc, char** argv)
{
    vestrola::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    prepareApplication(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    SplashWindow splash;
    shoot(splash, folder, u"splash.png"_s);
    AppMessageBox box(nullptr, u"Порт COM3 сканера ШК недоступен               \r\n\r\nОтключить использование сканера?"_s,
                      u"Информация"_s, 35, true);
    box.setMessageFont(Qt::black, false, 9, u"Tahoma"_s);
    shoot(box, folder, u"message-box.png"_s);
    ProgressWindow progress;
    progress.begin(u"Запись базы товаров в ККТ"_s, ProgressWindow::Picture::Write);
    progress.setText(u"Загрузка данных в ККТ: 1200 из 5000"_s);
    progress.setProgress(1200, 5000);
    shoot(progress, folder, u"progress.png"_s);
    SearchWindow search;
    shoot(search, folder, u"search.png"_s);
    TextWindow text(nullptr, u"Дополнительные строки"_s);
    text.setLines({u"Первая строка"_s, u"Вторая строка"_s});
    shoot(text, folder, u"text.png"_s);
    AboutWindow about;
    shoot(about, folder, u"about.png"_s);
    MainWindow window(QDir(vestrola::test::testRootDir()).filePath(u"data/"_s));
    window.resize(1024, 768);
    shoot(window, folder, u"main-window-empty.png"_s);
    return 0;
}
