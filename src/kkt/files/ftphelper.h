#pragma once

#include "util/result.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// Progress of an FTP upload: bytes sent so far and the size of the file. Called on the thread that runs the
// transfer; returning false asks the transfer to stop.
using TFtpFileTransferProgress = std::function<bool(qint64 ProgressValue, qint64 MaxValue)>;

// Uploads a register's goods file to an FTP server. Every operation takes a complete URL
// "ftp://user:password@host[:port]/path", opens its own connection, logs out when done and reports a failure as
// a Result with the Russian message (and an error code beside it) instead of raising.
//
// The user name and password are handed to the FTP client as credentials; the URL sent to the client carries
// neither, and neither is ever written to a log or to an error message.
//
// Error codes: -1 for a bad URL or local file (and for a transfer stopped by the progress event), otherwise the
// server's last reply code, or 0 when the server did not answer.
class TFtpHelper {
public:
    TFtpHelper() = delete;

    // Splits an FTP URL. The path comes back without its leading "/" and without a trailing "/", with every
    // backslash turned into "/". The user part ends at the last "@" and the user name at the first ":" of it, so
    // passwords may hold "@", ":" and "/". Nothing is percent-decoded. Port is 21 when absent and -1 when it is
    // not a number from 1 to 65535.
    static void ParseFtpUrl(const QString& AUrl, QString& Host, QString& Login, QString& Password, QString& FilePath,
                            int& Port);

    // Logs in and changes to the folder of ADirName (the server root when the URL has no path). Used to test the
    // login before an upload.
    static Result<> ChangeWorkingDir(const QString& ADirName, int AReadTimeOutSec, int& AErrorCode);

    // Uploads the local file ASourceFileName to the file named by the URL ADestFileName. Missing folders are
    // created; the file is stored in the folder "_temp_" beside its destination first and renamed into place only
    // when complete, so the destination is never seen half-written. OnProgress may be empty.
    static Result<> WriteFileToFtpEx(const QString& ASourceFileName, const QString& ADestFileName, int AReadTimeOutSec,
                                     const TFtpFileTransferProgress& OnProgress, int& AErrorCode);
};

// Whether a register's own field may stand as one folder or file-name piece of an FTP path: not empty and without
// "/", "\", ".." or control characters (a piece like "../x" would lead the upload out of its folder).
bool isSafeFtpPathPiece(QStringView piece);

// The message for a register field ("ID кассы", "Заводской номер") that cannot be a piece of an FTP path.
QString unsafeFtpPathPieceMessage(const QString& fieldLabel);

// Path of a register's goods file on the FTP server, "OrbelixKKM/FTP/" + ID + "/" + factory number + "_BPC." +
// "cfg" or "csv". A failure when a piece is unsafe.
Result<QString> registerGoodsFtpPath(const QString& ftpKktID, const QString& factoryNum, bool csv);
