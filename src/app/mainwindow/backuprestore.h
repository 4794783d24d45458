#pragma once

#include <QString>

class QWidget;

// Opening a backup (*.fbk) from the database dialogs: restores it into a new database file beside it, with a
// progress window, and returns that file's path to open; empty when refused or failed (the box already shown).
QString restoreBackupForOpening(QWidget* parent, const QString& backupPath, const QString& password);
