/*
 * Joins three version numbers into the displayed text; the program's own version uses the same
 * path with its VESTROLA_VERSION constants.
 */
#include "util/version.h"

QString versionText(int major, int minor, int patch)
{
    QString text = QString::number(major) + u'.' + QString::number(minor);
    if (patch > 0)
        text += u'.' + QString::number(patch);
    return text + QStringLiteral(" RU");
}

QString GetProgramVersion()
{
    return versionText(VESTROLA_VERSION_MAJOR, VESTROLA_VERSION_MINOR, VESTROLA_VERSION_PATCH);
}
