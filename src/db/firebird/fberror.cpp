/*
 * Turns the status of a Firebird call into a C++ exception. An FbStatus owns the status object and
 * the wrapper that interface calls fill; check() builds an FbError through fromStatus, resets the
 * wrapper and throws. fromStatus has the client library format the text and walks the vector
 * itself for the codes that hasCode() searches.
 */
#include "db/firebird/fberror.h"

#include "db/firebird/fbapi.h"

#include <firebird/Interface.h>

using namespace Qt::StringLiterals;

namespace vestrola::db {

FbError::FbError(QString message, QList<long> codes)
    : m_message(std::move(message)), m_codes(std::move(codes)), m_utf8(m_message.toUtf8())
{}

FbError FbError::withMessage(QString message) const
{
    // Going through the constructor also rebuilds m_utf8, so what() returns the new text.
    FbError e(std::move(message), m_codes);
    e.m_unixError = m_unixError;
    e.m_windowsError = m_windowsError;
    e.m_systemErrorText = m_systemErrorText;
    return e;
}

FbError FbError::fromStatus(Firebird::IStatus* status)
{
    if (!status || !(status->getState() & Firebird::IStatus::STATE_ERRORS))
        return FbError(u"Ошибка Firebird"_s);
    char buffer[4096];
    const unsigned len = FbApi::util()->formatStatus(buffer, sizeof buffer, status);
    QString text = QString::fromUtf8(buffer, qsizetype(std::min<unsigned>(len, sizeof buffer)));
    // The engine ends every line with "\n"; the program shows the text in its own boxes.
    while (text.endsWith(u'\n'))
        text.chop(1);
    QList<long> codes;
    long unixError = 0;
    long windowsError = 0;
    QString systemErrorText;
    const ISC_STATUS* v = status->getErrors();
    // The vector: pairs (kind, value) ending with isc_arg_end; the codes are the isc_arg_gds values.
    for (int i = 0; v && v[i] != isc_arg_end && i < 64;) {
        const ISC_STATUS kind = v[i];
        if (kind == isc_arg_gds)
            codes.append(long(v[i + 1]));
        else if (kind == isc_arg_unix && unixError == 0)
            unixError = long(v[i + 1]);
        else if (kind == isc_arg_win32 && windowsError == 0)
            windowsError = long(v[i + 1]);
        else if (kind == isc_arg_interpreted && systemErrorText.isEmpty() && v[i + 1])
            systemErrorText = QString::fromUtf8(reinterpret_cast<const char*>(v[i + 1]));
        // A counted string takes three slots (kind, length, pointer), the other kinds two. For
        // gds, code, cstring, length, pointer, end the loop reads kinds at 0 and 2 and stops at 5;
        // a step of 2 throughout would take the pointer for a kind.
        if (kind == isc_arg_cstring)
            i += 3;
        else
            i += 2;
    }
    FbError e(text, codes);
    e.m_unixError = unixError;
    e.m_windowsError = windowsError;
    e.m_systemErrorText = systemErrorText;
    return e;
}

// The wrapper works on m_status, so m_status must stay declared first: it is built before the
// wrapper and destroyed after it.
FbStatus::FbStatus()
    : m_status(FbApi::master()->getStatus()), m_wrapper(std::make_unique<Firebird::CheckStatusWrapper>(m_status.get()))
{}

FbStatus::~FbStatus() = default;

bool FbStatus::failed() const
{
    return m_wrapper->getState() & Firebird::IStatus::STATE_ERRORS;
}

void FbStatus::check()
{
    if (failed()) {
        FbError e = FbError::fromStatus(m_wrapper.get());
        // The error already holds its own copies, so the status can be reset for a caller that
        // catches and goes on using it.
        m_wrapper->init();
        throw e;
    }
    m_wrapper->init();
}

void FbStatus::clear()
{
    m_wrapper->init();
}

}  // namespace vestrola::db
