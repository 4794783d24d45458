#pragma once

#include <QString>

namespace vestrola::db {

class FbError;

// Failures that come from another operator writing the same rows at the same time, and their messages.
namespace conflict {

// An update conflict, a deadlock, a lock conflict or a lock wait that timed out: another transaction holds or has
// changed the row.
bool isConcurrentWrite(const FbError& error);
// The wait for a row or key that another transaction holds timed out.
bool isLockTimeout(const FbError& error);
// The product code index refused a code that another product of the base already holds.
bool isRepeatedCode(const FbError& error);
// A write refused for want of rights (the user lacks the operator role).
bool isNoRights(const FbError& error);
// A conflict or a repeated code that did not already wait out its timeout: repeating the whole transaction may
// succeed.
bool isRetryable(const FbError& error);

// "База изменяется другим оператором. Повторите действие позже."
QString concurrentWriteMessage();
// The code index refused a code (after the repeats ran out, or in an operation that is not repeated).
QString repeatedCodeMessage();
// The product row was changed or deleted by another operator after it was read.
QString productChangedMessage();
// The user has no right to the operation.
QString noRightsMessage();

// The message the program shows for a failure: the texts above for the failures they describe, the server's
// own text for any other.
QString messageFor(const FbError& error);

}  // namespace conflict

}  // namespace vestrola::db
