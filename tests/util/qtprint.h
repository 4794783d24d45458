#pragma once

#include <QString>
#include <QStringView>

#include <ostream>

// Readable failure messages for Qt strings in GoogleTest assertions (found by argument-dependent lookup).
inline void PrintTo(QStringView text, std::ostream* os)
{
    *os << '"' << text.toString().toStdString() << '"';
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    PrintTo(QStringView(text), os);
}
