#pragma once

#include <QString>

class QApplication;

// Russian texts of Qt's own buttons and dialogs, the program's icon and the font the windows ask for by name.
void prepareApplication(QApplication& app);

// The family that stands in for a font the system does not have ("Tahoma"): an installed sans-serif family.
QString sansFallbackFamily();
