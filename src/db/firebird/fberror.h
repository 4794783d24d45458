#pragma once

#include "db/firebird/fbowned.h"

#include <QList>
#include <QString>

#include <exception>
#include <memory>

namespace Firebird {
class IStatus;
class CheckStatusWrapper;
}  // namespace Firebird

namespace vestrola::db {

// A failure of the Firebird layer: the server's own text (as IUtil::formatStatus renders it) and the error codes
// of the status vector. Thrown inside the layer only; TDBHelper turns it into a failed Result.
class FbError : public std::exception {
public:
    explicit FbError(QString message, QList<long> codes = {});

    const QString& message() const { return m_message; }
    // Status-vector codes (isc_...), first the main one.
    const QList<long>& codes() const { return m_codes; }
    bool hasCode(long code) const { return m_codes.contains(code); }
    // The operating system's error that the status carries (errno of a Unix server, GetLastError() of a Windows
    // one; 0: none), e.g. why a file could not be opened.
    long unixError() const { return m_unixError; }
    long windowsError() const { return m_windowsError; }
    // The system's error as text, as a server sends it over the network (e.g. "No such file or directory").
    const QString& systemErrorText() const { return m_systemErrorText; }

    // The same error (codes and system error kept) with another text for the user.
    FbError withMessage(QString message) const;

    const char* what() const noexcept override { return m_utf8.constData(); }

    // The error of a status (nullptr or no error: a generic text).
    static FbError fromStatus(Firebird::IStatus* status);

private:
    QString m_message;
    QList<long> m_codes;
    long m_unixError = 0;
    long m_windowsError = 0;
    QString m_systemErrorText;
    QByteArray m_utf8;
};

// A status vector for one call sequence: pass it to interface calls, then check().
class FbStatus {
public:
    FbStatus();
    ~FbStatus();
    FbStatus(const FbStatus&) = delete;
    FbStatus& operator=(const FbStatus&) = delete;

    Firebird::CheckStatusWrapper* get() { return m_wrapper.get(); }
    operator Firebird::CheckStatusWrapper*() { return m_wrapper.get(); }

    bool failed() const;
    // Throws FbError when the last call failed; clears the status otherwise.
    void check();
    void clear();

private:
    FbOwned<Firebird::IStatus> m_status;
    std::unique_ptr<Firebird::CheckStatusWrapper> m_wrapper;
};

}  // namespace vestrola::db
