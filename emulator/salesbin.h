#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace emu {

// The emulator's binary sales file (bin): the register's sales journal as a tagged value tree; layout in
// emulator/README.md. The journal is the JSON object that "GetSales" answers (without "result"/"description").
QByteArray encodeSalesBin(const QJsonObject& journal);
// Reads a sales file; on failure returns false with the reason in `error`.
bool decodeSalesBin(const QByteArray& data, QJsonObject& journal, QString& error);

}  // namespace emu
