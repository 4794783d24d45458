/*
 * Starts programs that neither inherit this process's open files nor have to be waited for.
 * startDetachedClean() resolves the name, forks twice and learns the outcome over two pipes: one
 * brings the grandchild's id, the other an errno if chdir or exec failed, or just its end if exec
 * succeeded. The caller is blocked until that outcome is known, so a returned id belongs to a
 * program that did start. openWithDesktop() goes the same way with xdg-open.
 */
#include "services/mainwindow/childprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Closes every descriptor from `first` on, except `keep`. Runs between fork and exec: only async-signal-safe calls.
void closeDescriptorsFrom(int first, int keep)
{
#ifdef SYS_close_range
    // With `keep` below the range one call closes everything; otherwise the range is split around
    // it. For first 3 and keep 7 these are 3 to 6, then 8 upwards.
    if (keep < first) {
        if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0) == 0)
            return;
    } else {
        // When keep equals first the lower part is empty and must be skipped: its end would lie
        // before its start, which the kernel rejects.
        if ((keep == first ||
             syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0) == 0) &&
            syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0U, 0) == 0)
            return;
    }
#endif
    // Reached when close_range is not known at build time or the call fails, for example on an
    // older kernel. The cap bounds the loop when the limit is unknown or huge; closing a number
    // that is not open does no harm.
    long maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536)
        maxFd = 65536;
    for (int fd = first; fd < maxFd; ++fd)
        if (fd != keep)
            close(fd);
}

// write() may take fewer bytes than asked, so the rest is sent in further rounds. An interrupted
// call is repeated; another error gives false.
bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Result<qint64> startDetachedClean(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    QString resolved = program;
    // execv() does not search PATH, so a bare name is looked up here, before the fork. A name with
    // a slash is used as it stands.
    if (!program.contains(u'/')) {
        resolved = QStandardPaths::findExecutable(program);
        if (resolved.isEmpty())
            return Failure(u"Программа не найдена: "_s + program);
    }

    // Everything the child needs is prepared before fork: the child only calls async-signal-safe functions.
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(resolved));
    for (const QString& a : arguments)
        store.push_back(a.toLocal8Bit());
    // The pointers refer into `store`, so they are taken once it is complete, and it must not
    // change before execv(). The closing nullptr marks the end of the list.
    std::vector<char*> argv;
    for (QByteArray& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray dir = workingDir.isEmpty() ? QByteArray() : QFile::encodeName(workingDir);

    // The intermediate child reports the grandchild's id through `ids`; the grandchild reports a failed exec (its
    // errno) through `report`, which a successful exec closes.
    int ids[2];
    int report[2];
    if (pipe2(ids, O_CLOEXEC) != 0)
        return Failure(QString::fromLocal8Bit(strerror(errno)));
    if (pipe2(report, O_CLOEXEC) != 0) {
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        close(ids[0]);
        close(ids[1]);
        return Failure(reason);
    }

    const pid_t child = fork();
    if (child < 0) {
        // Saved first, because close() may overwrite errno.
        const int e = errno;
        for (int fd : {ids[0], ids[1], report[0], report[1]})
            close(fd);
        return Failure(QString::fromLocal8Bit(strerror(e)));
    }
    if (child == 0) {
        // Intermediate child: start the program in a grandchild and end at once, so that init adopts it.
        setsid();
        // setsid() made the intermediate child a session leader. The grandchild is not one, so it
        // cannot pick up a controlling terminal by opening a terminal device.
        const pid_t grandchild = fork();
        // Nothing is written to `ids` here, so the parent reads its end and takes the start as
        // failed.
        if (grandchild < 0)
            _exit(127);
        if (grandchild > 0) {
            writeAll(ids[1], &grandchild, sizeof grandchild);
            _exit(0);
        }
        closeDescriptorsFrom(3, report[1]);
        // A folder that cannot be entered is reported like a failed exec, and the program is not
        // run.
        if (!dir.isEmpty() && chdir(dir.constData()) != 0) {
            const int e = errno;
            writeAll(report[1], &e, sizeof e);
            _exit(127);
        }
        execv(argv[0], argv.data());
        const int e = errno;
        writeAll(report[1], &e, sizeof e);
        _exit(127);
    }

    // The parent must give up its own write ends before it reads. Otherwise the pipes would not
    // reach their end, and a successful start would block it for good.
    close(ids[1]);
    close(report[1]);
    int status = 0;
    // Collects the intermediate child, which ends at once. The id it wrote waits in the pipe
    // meanwhile.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const auto readFull = [](int fd, void* out, size_t size) {
        size_t have = 0;
        char* p = static_cast<char*>(out);
        while (have < size) {
            const ssize_t got = read(fd, p + have, size - have);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            have += static_cast<size_t>(got);
        }
        return have == size;
    };
    pid_t grandchild = 0;
    int execErrno = 0;
    const bool started = readFull(ids[0], &grandchild, sizeof grandchild);
    // Here the end of the pipe is the good case: exec closed it, readFull() gets no bytes and
    // returns false. A full errno means failure.
    const bool failed = started && readFull(report[0], &execErrno, sizeof execErrno);
    close(ids[0]);
    close(report[0]);
    if (!started || failed)
        return Failure(u"Не удается запустить "_s + resolved +
                       (execErrno ? u": "_s + QString::fromLocal8Bit(strerror(execErrno)) : QString()));
    return qint64(grandchild);
}

Result<> openWithDesktop(const QString& filePath)
{
    // The file's own folder becomes the working directory of the viewer.
    if (const Result<qint64> started = startDetachedClean(u"xdg-open"_s, {filePath}, QFileInfo(filePath).absolutePath());
        !started)
        return failureOf(started);
    return {};
}

}  // namespace services
