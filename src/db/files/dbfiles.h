#pragma once

#include "util/result.h"

#include <QString>

#include <optional>

class TDBHelper;

namespace vestrola::db {

// Copies `source` to `target` through a temporary file beside the target that takes the target's name only when it
// is complete and on disk; an older target is replaced as a whole or left as it was. A failure says why (a full
// disk included).
Result<> copyFileSafely(const QString& source, const QString& target);

// Renames a complete file into place (replacing `to`) after its content is on disk, and makes the rename itself
// durable.
Result<> replaceFile(const QString& from, const QString& to);

// Whether two paths name the same existing file (links and different spellings of one path included).
bool sameFile(const QString& a, const QString& b);

// "Сохранить базу данных как ...": what the chosen name holds.
enum class SaveAsTarget {
    Free,      // nothing there: the copy can be made
    Exists,    // another file: ask saveAsReplaceQuestion() first
    OpenFile,  // the open database itself: refused with saveAsOpenFileMessage()
};
SaveAsTarget checkSaveAsTarget(const QString& openPath, const QString& target);

// Whether the open database can be saved as a file here: nullopt, or the refusal to show (a server's database).
std::optional<QString> checkSaveAsSource(const QString& openPath);

QString saveAsReplaceQuestion();  // "Указанный файл уже существует\r\n\r\nЗаменить?"
QString saveAsOpenFileMessage();  // the chosen name is the open database
QString saveAsNoAccessMessage();  // "Нет доступа к файлу"
QString saveAsCopyFailedMessage();  // "Нет удается сохранить файл"

// Copies the open database to `target`: the connection is closed for the copy and opened again afterwards (the
// open file stays current; the caller then switches to the copy). The copy is written beside the target and takes
// its name only when complete, so a failed copy leaves an older file there as it was. An existing target is
// replaced only with `replace`; the open file itself is refused. A failure carries the message to show.
Result<> SaveDatabaseAs(TDBHelper& db, const QString& target, bool replace);

}  // namespace vestrola::db
