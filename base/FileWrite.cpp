#include "base/FileWrite.h"

#include "base/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int64_t> gFaultBytesLeft{-1};
std::atomic<int> gFaultError{ENOSPC};

// One write() call, through the injected fault when there is one.
ssize_t WriteOnce(int fd, const char* data, size_t size) {
    int64_t left = gFaultBytesLeft.load();
    if (left >= 0) {
        if (left == 0) {
            errno = gFaultError.load();
            return -1;
        }
        size = std::min<size_t>(size, size_t(left));
        gFaultBytesLeft.store(left - int64_t(size));
    }
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// All bytes, in as many calls as it takes; false with errno set.
bool WriteFully(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = WriteOnce(fd, data, size);
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Where a path that exists must be a regular file: an empty text, else why not.
QString ExistingTargetProblem(const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return SystemErrorText(EISDIR);
    if (!S_ISREG(info.st_mode))
        return NotRegularFileText();
    return {};
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The rename is only durable once the folder's entry is; some file systems cannot sync a
// folder (EINVAL), which is no failure of the write.
int SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

void InjectWriteFault(int64_t bytesLeft, int error) {
    gFaultError.store(error);
    gFaultBytesLeft.store(bytesLeft);
}

// ---- TReplaceFile ----------------------------------------------------------------------------

TReplaceFile::TReplaceFile(const QString& target) : target_(target) {}

TReplaceFile::~TReplaceFile() {
    Discard();
}

bool TReplaceFile::Fail(int error) {
    if (error_.isEmpty())
        error_ = SystemErrorText(error);
    Discard();
    return false;
}

void TReplaceFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.isEmpty()) {
        ::unlink(tempPath_.constData());
        tempPath_.clear();
    }
}

bool TReplaceFile::Open() {
    // Through a symbolic link the file it names is replaced, and the link stays.
    const QFileInfo link(target_);
    finalPath_ = QFile::encodeName(link.isSymLink() ? link.symLinkTarget() : target_);
    struct stat info {};
    mode_t mode = 0666; // the umask applies
    bool exists = false;
    if (::stat(finalPath_.constData(), &info) == 0) {
        exists = true;
        error_ = ExistingTargetProblem(info);
        if (!error_.isEmpty())
            return false;
        // Renaming would replace a file the user may not write; refuse as writing in place would.
        if (::access(finalPath_.constData(), W_OK) != 0)
            return Fail(errno);
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Fail(errno);
    }
    if (forcedMode_ >= 0)
        mode = mode_t(forcedMode_);
    const QByteArray folder = FolderOf(finalPath_);
    const QByteArray base = finalPath_.mid(finalPath_.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ = folder + "/." + base + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd_ = ::open(tempPath_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) {
            tempPath_.clear();
            return Fail(errno);
        }
    }
    if (fd_ < 0) {
        tempPath_.clear();
        return Fail(EEXIST);
    }
    if (forcedMode_ >= 0 && ::fchmod(fd_, mode) != 0)
        return Fail(errno); // the umask may not narrow it below what was asked: set it exactly
    if (exists) {
        // The replacement keeps the old file's permissions (the umask narrowed them at creation)
        // and, where the process may give it, its owner: root saving a user's file leaves it
        // the user's.
        if (::fchmod(fd_, mode) != 0)
            return Fail(errno);
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
            const int ignored = ::fchown(fd_, info.st_uid, info.st_gid);
            static_cast<void>(ignored); // not permitted for others: the file becomes theirs
        }
    }
    return true;
}

bool TReplaceFile::Write(QByteArrayView bytes) {
    if (fd_ < 0)
        return Fail(EBADF);
    if (!WriteFully(fd_, bytes.data(), size_t(bytes.size())))
        return Fail(errno);
    return true;
}

bool TReplaceFile::FailInUse() {
    error_ = FileInUseReason();
    Discard();
    return false;
}

bool TReplaceFile::RenameUnlessLocked() {
    // The target is locked while it is renamed over, so no writer can take it meanwhile; a
    // writer that opened it before sees, once it has the lock, that its file is gone.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int target =
            ::open(finalPath_.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (target < 0) {
            if (errno == ENOENT) {
                // No file yet: one that appears meanwhile is not replaced unchecked.
                if (::renameat2(AT_FDCWD, tempPath_.constData(), AT_FDCWD, finalPath_.constData(),
                                RENAME_NOREPLACE) == 0)
                    return true;
                if (errno == EEXIST)
                    continue;
                if (errno != EINVAL && errno != ENOSYS) // a file system without the flag
                    return Fail(errno);
            } else if (errno != EACCES && errno != EPERM) { // write-only: no lock to look at
                return Fail(errno);
            }
            if (::rename(tempPath_.constData(), finalPath_.constData()) != 0)
                return Fail(errno);
            return true;
        }
        const bool own = heldLock_ && heldLock_->SameFileAs(target);
        if (!own && ::flock(target, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(target);
            return error == EWOULDBLOCK ? FailInUse() : Fail(error);
        }
        const int renamed = ::rename(tempPath_.constData(), finalPath_.constData());
        const int error = errno;
        ::close(target); // releases the lock
        if (renamed != 0)
            return Fail(error);
        return true;
    }
    return Fail(EBUSY);
}

bool TReplaceFile::Commit() {
    if (fd_ < 0)
        return Fail(EBADF);
    // A write the system took may still fail on its way to the disk: fsync and close report it.
    if (::fsync(fd_) != 0)
        return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    if (!RenameUnlessLocked())
        return false;
    tempPath_.clear();
    if (const int error = SyncFolder(FolderOf(finalPath_)))
        return Fail(error);
    return true;
}

QString WriteWholeFile(const QString& target, QByteArrayView bytes) {
    TReplaceFile file(target);
    if (file.Open() && file.Write(bytes) && file.Commit())
        return {};
    return file.Error();
}

// ---- TAppendFile -----------------------------------------------------------------------------

QString FileInUseReason() {
    return QStringLiteral("the file is in use by another program (a recording, a conversion or "
                          "a save)");
}

QString FileInUseMessage(const QString& path) {
    return QStringLiteral("%1: %2").arg(path, FileInUseReason());
}

bool TAppendFile::SameFileAs(int fd) const {
    struct stat mine {
    }, other{};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::fstat(fd, &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

TAppendFile::~TAppendFile() {
    Close();
}

void TAppendFile::Close() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
    fd_ = -1;
}

bool TAppendFile::Open(const QString& path, QString& error) {
    Close();
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    const auto refuse = [&](const QString& reason) {
        error = QStringLiteral("%1: %2").arg(path, reason);
        Close();
        return false;
    };
    struct stat info {};
    // Device nodes and FIFOs are refused before they are opened: opening one can block or act.
    if (::stat(name.constData(), &info) == 0) {
        if (const QString problem = ExistingTargetProblem(info); !problem.isEmpty())
            return refuse(problem);
    }
    fd_ = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0666);
    if (fd_ < 0)
        return refuse(SystemErrorText(errno));
    // The path may have changed between the two looks.
    if (::fstat(fd_, &info) != 0)
        return refuse(SystemErrorText(errno));
    if (const QString problem = ExistingTargetProblem(info); !problem.isEmpty())
        return refuse(problem);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int lockError = errno;
        Close();
        error = lockError == EWOULDBLOCK
                    ? FileInUseMessage(path)
                    : QStringLiteral("%1: %2").arg(path, SystemErrorText(lockError));
        return false;
    }
    // A writer that replaced the file between the open and the lock leaves this descriptor on a
    // file no longer under the name: open the one that is.
    struct stat named {};
    if (::stat(name.constData(), &named) != 0 || named.st_dev != info.st_dev ||
        named.st_ino != info.st_ino) {
        Close();
        if (++reopens_ > 100)
            return refuse(SystemErrorText(EBUSY));
        return Open(path, error);
    }
    reopens_ = 0;
    return true;
}

int64_t TAppendFile::Size(QString& error) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        error = QStringLiteral("%1: %2").arg(path_, SystemErrorText(errno));
        return -1;
    }
    return int64_t(info.st_size);
}

int64_t TAppendFile::ReadAt(int64_t offset, char* data, int64_t size, QString& error) const {
    ssize_t n;
    do {
        n = ::pread(fd_, data, size_t(size), off_t(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        error = QStringLiteral("%1: %2").arg(path_, SystemErrorText(errno));
    return int64_t(n);
}

bool TAppendFile::Append(QByteArrayView bytes, QString& error) {
    const int64_t before = Size(error);
    if (before < 0)
        return false;
    const auto size = size_t(bytes.size());
    const ssize_t n = WriteOnce(fd_, bytes.data(), size);
    // A short write is followed by one for the rest, which either completes the record or
    // gives the reason (ENOSPC, EFBIG, EDQUOT).
    const bool written =
        n >= 0 && (size_t(n) == size || WriteFully(fd_, bytes.data() + n, size - size_t(n)));
    const int writeError = written ? 0 : errno;
    if (written && ::fdatasync(fd_) == 0)
        return true;
    const int reason = written ? errno : writeError;
    // Cut back to the last whole record. The lock keeps other writers of this program away.
    const bool cut = n <= 0 || ::ftruncate(fd_, off_t(before)) == 0;
    error = QStringLiteral("%1: %2").arg(path_, SystemErrorText(reason));
    if (!cut)
        error +=
            QStringLiteral(" (the last line may be incomplete: %1)").arg(SystemErrorText(errno));
    return false;
}
