#include "TempFolder.h"
#include "TempFolder_p.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QMutex s_pathLock;
QString s_tempRootPath;
QString s_tempDirPath;

// Held while a folder is made and written, and while it is removed at the end, so that no thread
// makes it again once its removal has begun.
QMutex s_useLock;
bool s_ending = false; // under s_useLock
std::function<void()> s_usedHook; // under s_useLock

// Our own folders are two levels deep (assets/dbc); anything far deeper is not ours and would
// only use up descriptors.
constexpr int kMaxDepth = 16;

class FdCloser
{
public:
    explicit FdCloser(int fd)
        : m_fd(fd)
    { }
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool isProcessAlive(pid_t pid)
{
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) == 0)
        return true;
    // A process of another user answers EPERM: it lives.
    return errno != ESRCH;
}

// A folder name that is a process id in plain decimal, else -1.
pid_t pidFromName(const char *name)
{
    if (!*name || std::strlen(name) > 10)
        return -1;
    long long value = 0;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
        value = value * 10 + (*c - '0');
    }
    if (value <= 0 || value > INT_MAX)
        return -1;
    return pid_t(value);
}

// Removes the entry `name` of the folder open as dirFd; a folder with everything in it, a link
// or file as itself. Every step is relative to an open descriptor and refuses links, so a link
// planted (or swapped in) anywhere below can never lead outside.
void removeEntryAt(int dirFd, const char *name, int depth)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirFd, name, 0);
        return;
    }
    if (depth >= kMaxDepth)
        return;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Names first, removal after: removing while reading may skip entries.
    QList<QByteArray> names;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.append(QByteArray(entry->d_name));
    }
    for (const QByteArray &child : qAsConst(names))
        removeEntryAt(fd, child.constData(), depth + 1);
    ::closedir(dir); // closes fd
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// Opens `path` as a folder that is really a folder (not a link) owned by this user.
int openOwnFolder(const QByteArray &path, QString *why)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (why) {
            *why = error == ELOOP || error == ENOTDIR ? QStringLiteral("not a folder")
                                                      : QString::fromLocal8Bit(strerror(error));
        }
        errno = error;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        if (why)
            *why = QStringLiteral("owned by another user");
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Makes `path` a private folder of this user: creates it with 0700, or accepts an existing one
// that is really ours (and makes it private).
bool makeOwnFolder(const QString &path)
{
    const QByteArray native = encoded(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        TLOG_CRITICAL(LogCat::Default)
            << "Can't create temp folder" << path << ":" << QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    QString why;
    const int fd = openOwnFolder(native, &why);
    if (fd < 0) {
        TLOG_CRITICAL(LogCat::Default) << "Temp folder not usable:" << path << why;
        return false;
    }
    FdCloser closer(fd);
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    return true;
}

bool isUsableTempPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return false;
    struct stat st;
    return ::stat(encoded(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString tempRootPath()
{
    QMutexLocker locker(&s_pathLock);
    return s_tempRootPath;
}

QString tempDirPath()
{
    QMutexLocker locker(&s_pathLock);
    return s_tempDirPath;
}

void setTempRootPath(const QString &path)
{
    QMutexLocker locker(&s_pathLock);
    s_tempRootPath = path;
}

void setTempDirPath(const QString &path)
{
    QMutexLocker locker(&s_pathLock);
    s_tempDirPath = path;
}

void removeTempRoot()
{
    const QString root = tempRootPath();
    // An empty path would name the working directory.
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        return;
    const QByteArray native = encoded(root);
    QString why;
    const int rootFd = openOwnFolder(native, &why);
    if (rootFd < 0) {
        if (errno != ENOENT) {
            TLOG_WARNING(LogCat::Default) << "Temp root left alone:" << root << why;
        }
        return;
    }
    FdCloser closer(rootFd);
    const int listFd = ::dup(rootFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    QList<QByteArray> doomed;
    const pid_t self = ::getpid();
    while (dirent *entry = ::readdir(dir)) {
        const pid_t pid = pidFromName(entry->d_name);
        if (pid < 0)
            continue;
        if (pid == self || !isProcessAlive(pid))
            doomed.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    for (const QByteArray &name : qAsConst(doomed))
        removeEntryAt(rootFd, name.constData(), 0);
    // Fails while a live instance's folder (or anything not ours to judge) is inside.
    ::rmdir(native.constData());
}

namespace TempFolder {

QString systemTempPath()
{
    const QString path = QDir::tempPath();
    if (isUsableTempPath(path))
        return QDir::cleanPath(path);
    // Qt hands the canonical path of TMPDIR, empty for a folder that does not exist: the value
    // refused is named as the person gave it.
    const QString given =
        qEnvironmentVariableIsEmpty("TMPDIR") ? path : qEnvironmentVariable("TMPDIR");
    TLOG_WARNING(LogCat::Default) << "Temp path" << given << "is not usable; using /tmp";
    return QStringLiteral("/tmp");
}

QString chooseRootPath(const QString &tempPath)
{
    const QString root = tempPath + QStringLiteral("/Tiralo");
    struct stat st;
    if (::lstat(encoded(root).constData(), &st) != 0)
        return root; // not there yet: made private on first use
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        return root;
    const QString own = tempPath + QStringLiteral("/Tiralo-") + QString::number(::geteuid());
    TLOG_WARNING(LogCat::Default) << "Temp root" << root << "is not a folder of this user; using"
                                  << own;
    return own;
}

void setUpPaths(const QString &tempPath)
{
    {
        QMutexLocker locker(&s_useLock);
        s_ending = false;
    }
    const QString base = isUsableTempPath(tempPath) ? QDir::cleanPath(tempPath) : systemTempPath();
    const QString root = chooseRootPath(base);
    setTempRootPath(root);
    setTempDirPath(root + QLatin1Char('/') + QString::number(::getpid()));
}

bool ensureTempDir()
{
    const QString root = tempRootPath();
    const QString dir = tempDirPath();
    if (root.isEmpty() || dir.isEmpty() || !QDir::isAbsolutePath(dir)) {
        TLOG_CRITICAL(LogCat::Default) << "Temp folder paths are not set";
        return false;
    }
    return makeOwnFolder(root) && makeOwnFolder(dir);
}

Result withTempDir(const std::function<bool(const QString &dir)> &write)
{
    std::function<void()> hook;
    Result result = Result::EndBegun;
    {
        // Why it refused is known only here: once the lock is gone, the end may begin at any
        // moment, also right after a write that failed for a reason of its own.
        QMutexLocker locker(&s_useLock);
        hook = s_usedHook;
        if (s_ending) {
            TLOG_DEBUG(LogCat::Default)
                << "The temporary folder is being removed: nothing is written";
        } else {
            result =
                ensureTempDir() && write(tempDirPath()) ? Result::Written : Result::WriteFailed;
        }
    }
    if (hook)
        hook();
    return result;
}

void removeAtEnd()
{
    QMutexLocker locker(&s_useLock);
    s_ending = true;
    removeTempRoot();
}

void setUsedHook(std::function<void()> hook)
{
    QMutexLocker locker(&s_useLock);
    s_usedHook = std::move(hook);
}

} // namespace TempFolder
