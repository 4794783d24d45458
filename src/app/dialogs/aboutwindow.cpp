/*
 * Builds a small dialog whose icon, name and description are fixed in the constructor, while the
 * version label stays empty until the window is shown. versionText() therefore returns an empty
 * string before the first show.
 */
#include "dialogs/aboutwindow.h"

#include "util/version.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"О программе"_s);
    setAccessibleName(u"О программе"_s);

    auto* icon = new QLabel(this);
    // The application's window icon has to be set before this window is built; otherwise the label
    // stays blank.
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAccessibleName(u"Значок программы"_s);
    auto* name = new QLabel(u"Vestrola"_s, this);
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);
    auto* description = new QLabel(u"Vestrola"_s, this);
    auto* versionLabel = new QLabel(u"Версия"_s, this);
    m_version = new QLabel(this);
    m_version->setAccessibleName(u"Версия"_s);
    auto* ok = new QPushButton(u"OK"_s, this);
    ok->setDefault(true);
    ok->setAccessibleName(u"OK"_s);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1, 1, 2);
    layout->addWidget(description, 1, 1, 1, 2);
    layout->addWidget(versionLabel, 2, 1);
    layout->addWidget(m_version, 2, 2);
    layout->addWidget(ok, 3, 0, 1, 3, Qt::AlignHCenter);
    layout->setHorizontalSpacing(16);
    // The layout keeps the dialog at its size hint, so the window grows to fit once the version
    // text arrives.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString AboutWindow::versionText() const
{
    return m_version->text();
}

void AboutWindow::showEvent(QShowEvent* event)
{
    // Filled before the base class handles the event.
    m_version->setText(GetProgramVersion());
    QDialog::showEvent(event);
}
