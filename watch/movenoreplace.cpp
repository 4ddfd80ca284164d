/*
 * Moves a file with system calls that themselves refuse an occupied target, so there is no
 * separate look beforehand that another process could slip past. Windows uses MoveFileExW; Linux
 * tries renameat2 where its flag is defined, and falls back, as other systems start, with a hard
 * link.
 */
#include "watch/movenoreplace.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

// `error` must point to a string: it is written only on Failed and left untouched for the other
// results.
MoveResult MoveNoReplace(const QString &from, const QString &to, QString *error) {
#if defined(Q_OS_WIN)
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(source.utf16()),
                    reinterpret_cast<const wchar_t *>(target.utf16()), 0))
        return MoveResult::Moved;
    // Read at once, since a later system call may overwrite the thread's last error.
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return MoveResult::TargetExists;
    *error = QStringLiteral("cannot move (error %1)").arg(code);
    return MoveResult::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return MoveResult::Moved;
    if (errno == EEXIST)
        return MoveResult::TargetExists;
    // Some file systems do not know the flag: a hard link is as atomic.
    if (errno != EINVAL && errno != ENOSYS) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return MoveResult::Failed;
    }
#endif
    // link() fails with EEXIST when the target name is taken, which gives the same refusal as the
    // flag. Until the unlink both names lead to the same file.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return MoveResult::Moved;
    }
    if (errno == EEXIST)
        return MoveResult::TargetExists;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return MoveResult::Failed;
#endif
}
