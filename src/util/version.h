#pragma once

#include <QString>

// The program's version text: major.minor, then .patch when it is above 0, then " RU" ("1.0 RU", "2.7.3 RU").
QString GetProgramVersion();

// Builds the version text from the numbers of a file version.
QString versionText(int major, int minor, int patch);
