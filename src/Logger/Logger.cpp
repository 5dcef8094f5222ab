#include "Logger.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<Logger *> Logger::s_active{nullptr};
std::atomic<quint64> Logger::s_generations{0};

namespace {

// Set while this thread is inside the handler: a message raised from within (a Qt warning about
// a file, say) must not come back in and wait for a lock this thread already holds.
thread_local bool t_inHandler = false;

const QByteArray kColorCritical = QByteArrayLiteral("\x1b[31;1m");
const QByteArray kColorWarning = QByteArrayLiteral("\x1b[33;1m");
const QByteArray kColorReset = QByteArrayLiteral("\x1b[0m");

QString levelMarker(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("[WARNING]");
    case QtCriticalMsg:
    case QtFatalMsg:
        return QStringLiteral("[ERROR]");
    default:
        return QString();
    }
}

// Console lines carry text that servers control: a planted escape sequence must not drive the
// terminal. Files keep the text verbatim.
inline bool isControl(QChar ch)
{
    const ushort u = ch.unicode();
    return (u < 0x20 && u != '\n' && u != '\t') || u == 0x7F || (u >= 0x80 && u < 0xA0);
}

QString neutralizeControls(const QString &line)
{
    // Most lines hold none: those are not copied.
    const QChar *begin = line.constData();
    const QChar *end = begin + line.size();
    const QChar *first = std::find_if(begin, end, [](QChar ch) { return isControl(ch); });
    if (first == end)
        return line;
    QString result = line;
    for (QChar *ch = result.data() + (first - begin); ch != result.data() + result.size(); ++ch) {
        if (isControl(*ch))
            *ch = QChar(0xFFFD);
    }
    return result;
}

// Colour codes are for a person's terminal; in a file or a pipe they are noise.
bool isTerminal(FILE *file)
{
    const int fd = ::fileno(file);
    return fd >= 0 && ::isatty(fd) == 1;
}

void writeRawToStderr(const QString &message)
{
    const QByteArray bytes = neutralizeControls(message).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The log holds the realm exchange and the account name: keep it as private as a password file.
bool makePrivateDir(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    return ::chmod(native.constData(), S_IRWXU) == 0;
}

// The local time of day as "hh:mm:ss.zzz". The offset from UTC is asked for once a minute per
// thread: the C library's local time re-reads the zone's state on every call, which cost more
// than all the rest of a line. Zone offsets change only on whole minutes, so this is exact.
QString timeOfDay()
{
    constexpr qint64 msPerMinute = 60 * 1000;
    constexpr qint64 msPerDay = 24 * 60 * msPerMinute;
    thread_local qint64 t_minute = std::numeric_limits<qint64>::min();
    thread_local qint64 t_offsetMs = 0;

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = now / msPerMinute;
    if (minute != t_minute) {
        t_offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
        t_minute = minute;
    }
    const qint64 ms = ((now + t_offsetMs) % msPerDay + msPerDay) % msPerDay;
    const int fields[] = {int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60)};
    QString text(12, QLatin1Char('0'));
    QChar *out = text.data();
    for (int field : fields) {
        *out++ = QLatin1Char(char('0' + field / 10));
        *out++ = QLatin1Char(char('0' + field % 10));
        *out++ = QLatin1Char(':');
    }
    out[-1] = QLatin1Char('.');
    const int millis = int(ms % 1000);
    out[0] = QLatin1Char(char('0' + millis / 100));
    out[1] = QLatin1Char(char('0' + millis / 10 % 10));
    out[2] = QLatin1Char(char('0' + millis % 10));
    return text;
}

} // namespace

Logger::Logger(const QString &logDir, QObject *parent)
    : QObject(parent)
    , m_logDir(logDir)
    , m_consoleIsTerminal(isTerminal(stdout))
{
    if (m_logDir.isEmpty()) {
        const QStringList locations =
            QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
        m_logDir =
            (locations.isEmpty() ? QDir::homePath() : locations.first()) + QStringLiteral("/log");
    }
    // Published before the handler is installed: a message raised while the logger is still
    // being built goes to the framework's default output instead.
    m_previousActive = s_active.exchange(this, std::memory_order_acq_rel);
    m_previousHandler = qInstallMessageHandler(&Logger::messageHandler);
}

// A test's own logger hands the process back to whatever logged before it.
Logger::~Logger()
{
    qInstallMessageHandler(m_previousHandler);
    Logger *self = this;
    s_active.compare_exchange_strong(self, m_previousActive);
}

Logger *Logger::instance()
{
    return Singleton<Logger>::instance();
}

void SingletonTraits<Logger>::destroy(Logger *logger)
{
    qInstallMessageHandler(nullptr);
    Logger::s_active.compare_exchange_strong(logger, nullptr);
}

void Logger::addCategory(const QString &name, const QString &prefix, const QString &fileName,
                         bool prefixInFile, bool toConsole)
{
    LogFile *file = m_files.value(fileName);
    if (!file) {
        m_fileStore.push_back(std::make_unique<LogFile>());
        file = m_fileStore.back().get();
        file->path = m_logDir + fileName;
        file->file = std::make_unique<QFile>(file->path);
        m_files.insert(fileName, file);
    }
    auto category = std::make_unique<LogCategory>();
    category->name = name.toUtf8();
    category->prefix = prefix;
    category->file = file;
    category->toConsole = toConsole;
    category->prefixInFile = prefixInFile;
    // A new table for the lookups each thread remembers.
    m_generation = s_generations.fetch_add(1, std::memory_order_relaxed) + 1;
    for (auto &existing : m_categories) {
        if (existing->name == category->name) {
            existing = std::move(category);
            return;
        }
    }
    m_categories.push_back(std::move(category));
}

void Logger::enableLogFiles()
{
    const bool dirReady = makePrivateDir(m_logDir);
    for (auto &category : m_categories) {
        LogFile *file = category->file;
        if (!file->opened && dirReady) {
            file->opened = file->file->open(QIODevice::WriteOnly | QIODevice::Truncate
                                            | QIODevice::Unbuffered);
            if (file->opened)
                file->file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // A category whose file did not open keeps no stream; its lines then go to the general
        // file, if that one opened.
        category->hasStream.store(file->opened, std::memory_order_release);
    }
    m_filesEnabled.store(true, std::memory_order_release);
    QMessageLogger(nullptr, 0, nullptr, "default").debug()
        << "Log files initialized in dir:" << m_logDir;
    if (!dirReady) {
        QMessageLogger(nullptr, 0, nullptr, "default").warning()
            << "Can't create log folder" << m_logDir;
    } else {
        for (LogFile *file : qAsConst(m_files)) {
            if (!file->opened) {
                QMessageLogger(nullptr, 0, nullptr, "default").warning()
                    << "Can't open log file" << file->path;
            }
        }
    }
}

void Logger::setConsoleFile(FILE *file)
{
    FILE *console = file ? file : stdout;
    const bool terminal = isTerminal(console);
    QMutexLocker locker(&m_consoleLock);
    m_console.store(console, std::memory_order_release);
    m_consoleIsTerminal = terminal;
}

void Logger::setConsoleDiscarded(bool discarded)
{
    m_consoleDiscarded.store(discarded, std::memory_order_release);
}

const Logger::LogCategory *Logger::findCategory(const char *name) const
{
    if (!name)
        return nullptr;
    // Log statements name their category by the same few constants: a thread remembers where it
    // found each, by address, for this logger's table as it stands.
    struct Found
    {
        const Logger *logger;
        quint64 generation;
        const char *name;
        const LogCategory *category;
    };
    thread_local Found t_found[8] = {};
    thread_local unsigned t_next = 0;
    const quint64 generation = m_generation;
    for (const Found &found : t_found) {
        if (found.name == name && found.logger == this && found.generation == generation)
            return found.category;
    }
    const LogCategory *result = nullptr;
    for (const auto &category : m_categories) {
        if (std::strcmp(category->name.constData(), name) == 0) {
            result = category.get();
            break;
        }
    }
    t_found[t_next++ % 8] = Found{this, generation, name, result};
    return result;
}

bool Logger::isEnabled(const char *category, QtMsgType type)
{
    const Logger *logger = s_active.load(std::memory_order_acquire);
    if (!logger || type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    // With files on, every line lands in some file (its own, or the general one).
    if (logger->m_filesEnabled.load(std::memory_order_acquire))
        return true;
    if (logger->m_consoleDiscarded.load(std::memory_order_acquire))
        return false;
    const LogCategory *record = logger->findCategory(category);
    return !record || record->toConsole;
}

void Logger::messageHandler(QtMsgType type, const QMessageLogContext &context,
                            const QString &message)
{
    Logger *logger = s_active.load(std::memory_order_acquire);
    if (!logger || t_inHandler) {
        writeRawToStderr(message);
        return;
    }
    t_inHandler = true;
    logger->handle(type, context, message);
    t_inHandler = false;
}

void Logger::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = message;
    QString categoryName;
    QString function;

    const char *contextCategory = context.category;
    if (contextCategory
        && (std::strcmp(contextCategory, "qml") == 0 || std::strcmp(contextCategory, "js") == 0)) {
        const QStringList pieces = message.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (pieces.size() >= 3 && pieces.at(0) == QLatin1String("qmlLogger")) {
            categoryName = pieces.at(1);
            function = pieces.at(2);
            const int head = pieces.at(0).size() + pieces.at(1).size() + pieces.at(2).size() + 3;
            text = head <= message.size() ? message.mid(head) : QString();
        }
    }
    QByteArray categoryBytes;
    const char *categoryKey = nullptr;
    if (categoryName.isEmpty()) {
        categoryKey = contextCategory ? contextCategory : "";
        function = QString::fromUtf8(context.function);
    } else {
        categoryBytes = categoryName.toUtf8();
        categoryKey = categoryBytes.constData();
    }

    const LogCategory *category = findCategory(categoryKey);
    const QString prefix = category ? category->prefix : QString();

    const QString head = QLatin1Char('[') + timeOfDay() + QLatin1Char(']') + levelMarker(type);
    const QString tail = formatFunctionName(function) + QLatin1Char(' ') + text;

    // The console's line is built only when the console takes it.
    if (!m_consoleDiscarded.load(std::memory_order_acquire)
        && (!category || type == QtCriticalMsg || category->toConsole)) {
        writeToConsole(head + prefix + tail, type);
    }
    writeToFile(category, head, tail, prefix, type);
}

QString Logger::formatFunctionName(const QString &function)
{
    if (function.isEmpty())
        return QString();
    QString name = function;
    const int paren = function.indexOf(QLatin1Char('('));
    if (paren > 0) {
        int blank = -1;
        for (int i = paren - 1; i >= 1; --i) {
            if (function.at(i) == QLatin1Char(' ')) {
                blank = i;
                break;
            }
        }
        name = blank >= 0 ? function.mid(blank + 1, paren - blank - 1) : function.left(paren);
    }
    if (name.isEmpty() || name == QLatin1String("err_method_notfound"))
        return QString();
    return QLatin1Char('[') + name + QLatin1Char(']');
}

void Logger::writeToConsole(const QString &line, QtMsgType type)
{
    QByteArray bytes = neutralizeControls(line).toLocal8Bit();
    bytes.append('\n');
    const QByteArray *colour = nullptr;
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg:
        colour = &kColorCritical;
        break;
    case QtWarningMsg:
        colour = &kColorWarning;
        break;
    default:
        break;
    }
    QMutexLocker locker(&m_consoleLock);
    FILE *out = m_console.load(std::memory_order_acquire);
    if (colour && m_consoleIsTerminal) {
        // Rare (a warning on a terminal): the codes go around the text, before its line end.
        bytes.chop(1);
        bytes = *colour + bytes + kColorReset + '\n';
    }
    // One write per line: the lock is held for as short a time as the flush allows.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

void Logger::writeToFile(const LogCategory *category, const QString &head, const QString &tail,
                         const QString &prefix, QtMsgType type)
{
    if (!m_filesEnabled.load(std::memory_order_acquire))
        return;
    if (category && category->hasStream.load(std::memory_order_acquire)) {
        writeLine(category->file, head + (category->prefixInFile ? prefix : QString()) + tail);
        if (type != QtCriticalMsg || category->name == "default")
            return;
    }
    const LogCategory *fallback = findCategory("default");
    if (fallback && fallback->hasStream.load(std::memory_order_acquire))
        writeLine(fallback->file, head + prefix + tail);
}

void Logger::writeLine(LogFile *file, const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append("\r\n", 2);
    QMutexLocker locker(&file->lock);
    file->file->write(bytes);
    file->file->flush();
}
