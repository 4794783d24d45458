#include "mainwindow/backuprestore.h"

#include "db/files/backupopen.h"
#include "dialogs/appmessagebox.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

using namespace Qt::StringLiterals;

QString restoreBackupForOpening(QWidget* parent, const QString& backupPath, const QString& password)
{
    const QString target = vestrola::db::restoredDatabasePath(backupPath);
    if (QFileInfo::exists(target)) {
        showErrorBox(parent, vestrola::db::restoreTargetExistsMessage(target));
        return {};
    }
    const QString title = u"Восстановление базы данных"_s;
    QProgressDialog progress(parent);
    progress.setWindowTitle(title);
    progress.setAccessibleName(title);
    progress.setLabelText(u"Восстановление базы данных из резервной копии\n"_s + backupPath);
    progress.setCancelButton(nullptr);  // a restore is not stopped half-way: it ends or fails on its own
    progress.setRange(0, 0);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();

    // The restore runs on a worker thread; its report lines come back to this window's thread.
    QPointer<QProgressDialog> shown(&progress);
    Result<> restored;
    const vestrola::db::ServiceLogin login{u"SYSDBA"_s, password};
    QThread* worker = QThread::create([&, backupPath, target, login] {
        restored = vestrola::db::restoreBackupAsDatabase(backupPath, target, login, [shown](const QString& line) {
            QMetaObject::invokeMethod(shown, [shown, line] {
                if (shown)
                    shown->setLabelText(u"Восстановление базы данных\n"_s + line);
            });
        });
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    // Finishing closes the window; close() also emits canceled(), which nothing here takes for a stop.
    progress.close();
    if (!restored) {
        showErrorBox(parent, restored.error());
        return {};
    }
    return target;
}
