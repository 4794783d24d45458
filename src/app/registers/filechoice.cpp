/*
 * Wraps one QFileDialog for its whole life: the constructor fixes title, mode and filters,
 * propose() and the suffix calls adjust it, and run() shows it modally and returns the path,
 * storing the filter index on the way when a file was accepted.
 */
#include "registers/filechoice.h"

#include "services/registers/registerwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

FileChoice::FileChoice(QWidget* parent, const QString& title, const QString& filterPairs, bool save)
    : m_dialog(new QFileDialog(parent, title))
{
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    m_dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    m_dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    m_dialog->setNameFilter(services::qtFileFilter(filterPairs));
    m_dialog->setAccessibleName(title);
}

FileChoice::~FileChoice()
{
    delete m_dialog;
}

void FileChoice::setDefaultSuffix(const QString& suffix)
{
    m_dialog->setDefaultSuffix(suffix);
}

void FileChoice::propose(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo gives "." as the path of a bare name, so "goods.csv" leaves the dialog's folder
    // alone, while "/data/goods.csv" moves it to /data if that folder exists.
    if (!info.path().isEmpty() && info.path() != u"." && QFileInfo(info.path()).isDir())
        m_dialog->setDirectory(info.path());
    m_dialog->selectFile(info.fileName());
}

void FileChoice::followFilterWithSuffix()
{
    const auto apply = [this](const QString& filter) {
        if (const auto kind = services::baseFileKind(int(m_dialog->nameFilters().indexOf(filter))))
            m_dialog->setDefaultSuffix(services::baseFileSuffix(*kind));
    };
    QObject::connect(m_dialog, &QFileDialog::filterSelected, m_dialog, apply);
    // filterSelected comes only when the user picks an entry, so the one in use at the start is
    // applied by hand.
    apply(m_dialog->selectedNameFilter());
}

QString FileChoice::run()
{
    if (m_dialog->exec() != QDialog::Accepted || m_dialog->selectedFiles().isEmpty())
        return {};
    // A cancelled dialog returns before this line and leaves the index as it was, -1 on the first
    // run.
    m_filterIndex = int(m_dialog->nameFilters().indexOf(m_dialog->selectedNameFilter()));
    return QDir::toNativeSeparators(m_dialog->selectedFiles().constFirst());
}
