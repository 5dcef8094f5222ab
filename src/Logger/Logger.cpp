#include "Logger.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringView>
#include <QTextCodec>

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

QLatin1String levelMarker(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return QLatin1String("[WARNING]");
    case QtCriticalMsg:
    case QtFatalMsg:
        return QLatin1String("[ERROR]");
    default:
        return QLatin1String("", 0);
    }
}

// Console lines carry text that servers control: a planted escape sequence must not drive the
// terminal. Files keep the text verbatim.
inline bool isControl(ushort u)
{
    return (u < 0x20 && u != '\n' && u != '\t') || u == 0x7F || (u >= 0x80 && u < 0xA0);
}

QString neutralizeControls(const QString &line)
{
    // Most lines hold none: those are not copied.
    const QChar *begin = line.constData();
    const QChar *end = begin + line.size();
    const QChar *first = std::find_if(begin, end, [](QChar ch) { return isControl(ch.unicode()); });
    if (first == end)
        return line;
    QString result = line;
    for (QChar *ch = result.data() + (first - begin); ch != result.data() + result.size(); ++ch) {
        if (isControl(ch->unicode()))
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

// The local time of day as "hh:mm:ss.zzz", written to out (12 characters). The offset from UTC
// is asked for once a minute per thread: the C library's local time re-reads the zone's state on
// every call, which cost more than all the rest of a line. Zone offsets change only on whole
// minutes, so this is exact.
void writeTimeOfDay(char *out)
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
    for (int field : fields) {
        *out++ = char('0' + field / 10);
        *out++ = char('0' + field % 10);
        *out++ = ':';
    }
    out[-1] = '.';
    const int millis = int(ms % 1000);
    out[0] = char('0' + millis / 100);
    out[1] = char('0' + millis / 10 % 10);
    out[2] = char('0' + millis % 10);
}

// What the function part of a line shows of a function's name: the plain name, without return
// type and parameters; empty for the names that stand for none.
template<class View>
View plainFunctionName(View function)
{
    View name = function;
    const int paren = int(function.indexOf(QLatin1Char('(')));
    if (paren > 0) {
        int blank = -1;
        for (int i = paren - 1; i >= 1; --i) {
            if (QChar(function.at(i)) == QLatin1Char(' ')) {
                blank = i;
                break;
            }
        }
        name = blank >= 0 ? function.mid(blank + 1, paren - blank - 1) : function.left(paren);
    }
    if (name.isEmpty() || name == QLatin1String("err_method_notfound"))
        return View();
    return name;
}

// The names the compiler gives (__func__) are plain ASCII: those are shown as they are, without
// a detour through a string. Null for anything else.
QLatin1String asciiFunctionName(const char *function)
{
    int length = 0;
    for (; function[length]; ++length) {
        const auto byte = uchar(function[length]);
        if (byte < 0x20 || byte >= 0x7F)
            return QLatin1String();
    }
    return QLatin1String(function, length);
}

} // namespace

// One line's bytes as a destination takes them, on the stack while the line is short, as most
// are: every message of the process comes through here, and allocating its strings anew cost
// more than the rest of the line (Qt 5 encodes text only into new arrays).
class Logger::LineBytes
{
public:
    LineBytes() = default;
    LineBytes(const LineBytes &) = delete;
    LineBytes &operator=(const LineBytes &) = delete;

    void clear()
    {
        m_size = 0;
        m_altered = false;
    }
    void chop(int length) { m_size -= length; }
    // Whether the console's form of the text differs from the file's, byte for byte.
    bool isAltered() const { return m_altered; }
    const char *data() const { return m_data; }
    int size() const { return m_size; }

    void appendAscii(QLatin1String text)
    {
        if (!text.isEmpty())
            std::memcpy(grow(text.size()), text.data(), size_t(text.size()));
    }
    void appendAscii(char ch) { *grow(1) = ch; }

    // The UTF-8 form of text, byte for byte what QString::toUtf8 makes of it (an unpaired
    // surrogate becomes '?'). For the console, controls become U+FFFD first, and the line ends
    // as the locale's UTF-8 encoder ends a string: an unpaired surrogate last is left out.
    void appendText(QStringView text, bool neutralize, bool lineEnd = false)
    {
        // At most three bytes per unit: a pair of units makes four.
        char *const start = grow(int(3 * text.size()));
        char *out = start;
        const QChar *in = text.begin();
        const QChar *const end = text.end();
        while (in != end) {
            // Runs of plain ASCII, the bulk of every line, go four characters at a time.
            while (end - in >= 4) {
                const quint64 units = quint64(in[0].unicode()) | quint64(in[1].unicode()) << 16
                    | quint64(in[2].unicode()) << 32 | quint64(in[3].unicode()) << 48;
                if (!isPlainAscii(units, neutralize))
                    break;
                out[0] = char(units);
                out[1] = char(units >> 16);
                out[2] = char(units >> 32);
                out[3] = char(units >> 48);
                out += 4;
                in += 4;
            }
            if (in == end)
                break;
            uint u = (in++)->unicode();
            if (neutralize && isControl(ushort(u))) {
                u = 0xFFFD;
                m_altered = true;
            }
            if (u < 0x80) {
                *out++ = char(u);
                continue;
            }
            if (QChar::isSurrogate(u)) {
                if (!QChar::isHighSurrogate(u) || in == end || !in->isLowSurrogate()) {
                    if (neutralize && lineEnd && in == end)
                        m_altered = true;
                    else
                        *out++ = '?';
                    continue;
                }
                u = QChar::surrogateToUcs4(ushort(u), (in++)->unicode());
                *out++ = char(0xF0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3F));
            } else if (u >= 0x800) {
                *out++ = char(0xE0 | (u >> 12));
            } else {
                *out++ = char(0xC0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3F));
                continue;
            }
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
        m_size = int(out - m_data);
    }

private:
    // Whether four UTF-16 units, one in each 16 bits, are ASCII that goes out as it is: below
    // 0x80, and for the console also no control (0x20 to 0x7E).
    static bool isPlainAscii(quint64 units, bool neutralize)
    {
        constexpr quint64 lanes = Q_UINT64_C(0x0001000100010001);
        if (units & (0xFF80 * lanes))
            return false;
        // Below 0x80 in every lane, so the sums stay within their lanes.
        return !neutralize
            || (((units + 0x60 * lanes) & (0x80 * lanes)) == 0x80 * lanes
                && ((units + lanes) & (0x80 * lanes)) == 0);
    }

    // Room for length more bytes at the end; they count once written.
    char *grow(int length)
    {
        if (m_size + length > m_capacity) {
            m_capacity = qMax(m_size + length, 2 * m_capacity);
            auto heap = std::make_unique<char[]>(size_t(m_capacity));
            std::memcpy(heap.get(), m_data, size_t(m_size));
            m_heap = std::move(heap);
            m_data = m_heap.get();
        }
        char *at = m_data + m_size;
        m_size += length;
        return at;
    }

    bool m_altered = false;
    char m_stack[4096];
    std::unique_ptr<char[]> m_heap;
    char *m_data = m_stack;
    int m_size = 0;
    int m_capacity = int(sizeof m_stack);
};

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

// The parts of one line: the destinations differ only in whether the category's prefix is shown,
// in how controls are shown and in the line's end.
struct Logger::Line
{
    // "[hh:mm:ss.zzz]" and the level's marker.
    char head[32];
    int headLength = 0;
    QStringView prefix;
    // The function's plain name when the compiler gave it; else the whole function part,
    // brackets included (possibly empty).
    bool hasAsciiFunction = false;
    QLatin1String asciiFunction;
    QString functionPart;
    QStringView text;

    void appendTo(LineBytes &out, bool withPrefix, bool neutralize) const
    {
        out.appendAscii(QLatin1String(head, headLength));
        if (withPrefix)
            out.appendText(prefix, neutralize);
        if (hasAsciiFunction) {
            if (!asciiFunction.isEmpty()) {
                out.appendAscii('[');
                out.appendAscii(asciiFunction);
                out.appendAscii(']');
            }
        } else {
            out.appendText(functionPart, neutralize);
        }
        out.appendAscii(' ');
        out.appendText(text, neutralize, true);
    }

    QString toString() const
    {
        const QString function = hasAsciiFunction && !asciiFunction.isEmpty()
            ? QLatin1Char('[') + asciiFunction + QLatin1Char(']')
            : functionPart;
        return QLatin1String(head, headLength) + prefix + function + QLatin1Char(' ') + text;
    }
};

void Logger::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Line line;
    line.text = message;
    QString categoryName;

    const char *contextCategory = context.category;
    if (contextCategory
        && (std::strcmp(contextCategory, "qml") == 0 || std::strcmp(contextCategory, "js") == 0)) {
        const QStringList pieces = message.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (pieces.size() >= 3 && pieces.at(0) == QLatin1String("qmlLogger")) {
            categoryName = pieces.at(1);
            line.functionPart = formatFunctionName(pieces.at(2));
            const int head = pieces.at(0).size() + pieces.at(1).size() + pieces.at(2).size() + 3;
            line.text = head <= message.size() ? QStringView(message).mid(head) : QStringView();
        }
    }
    QByteArray categoryBytes;
    const char *categoryKey = nullptr;
    if (categoryName.isEmpty()) {
        categoryKey = contextCategory ? contextCategory : "";
        const char *function = context.function ? context.function : "";
        const QLatin1String ascii = asciiFunctionName(function);
        line.hasAsciiFunction = ascii.data() != nullptr;
        if (line.hasAsciiFunction)
            line.asciiFunction = plainFunctionName(ascii);
        else
            line.functionPart = formatFunctionName(QString::fromUtf8(function));
    } else {
        categoryBytes = categoryName.toUtf8();
        categoryKey = categoryBytes.constData();
    }

    const LogCategory *category = findCategory(categoryKey);
    const bool toConsole = !m_consoleDiscarded.load(std::memory_order_acquire)
        && (!category || type == QtCriticalMsg || category->toConsole);
    const bool toFiles = m_filesEnabled.load(std::memory_order_acquire);
    if (!toConsole && !toFiles)
        return;
    if (category)
        line.prefix = category->prefix;

    char *head = line.head;
    *head++ = '[';
    writeTimeOfDay(head);
    head += 12;
    *head++ = ']';
    const QLatin1String marker = levelMarker(type);
    std::memcpy(head, marker.data(), size_t(marker.size()));
    line.headLength = int(head - line.head) + marker.size();

    LineBytes bytes;
    const bool consoleLineKept = toConsole && writeToConsole(line, type, bytes);
    if (toFiles)
        writeToFile(category, line, type, bytes, consoleLineKept);
}

QString Logger::formatFunctionName(const QString &function)
{
    const QStringView name = plainFunctionName(QStringView(function));
    if (name.isEmpty())
        return QString();
    return QLatin1Char('[') + name + QLatin1Char(']');
}

bool Logger::writeToConsole(const Line &line, QtMsgType type, LineBytes &lineBytes)
{
    // The console takes the locale's encoding; UTF-8, the usual one, is built in place.
    QByteArray converted;
    const char *bytes = nullptr;
    int size = 0;
    const QTextCodec *codec = QTextCodec::codecForLocale();
    if (codec && codec->mibEnum() == 106) {
        lineBytes.clear();
        line.appendTo(lineBytes, true, true);
        lineBytes.appendAscii('\n');
        bytes = lineBytes.data();
        size = lineBytes.size();
    } else {
        converted = neutralizeControls(line.toString()).toLocal8Bit();
        converted.append('\n');
        bytes = converted.constData();
        size = converted.size();
    }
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
        const QByteArray coloured =
            *colour + QByteArray::fromRawData(bytes, size - 1) + kColorReset + '\n';
        std::fwrite(coloured.constData(), 1, size_t(coloured.size()), out);
    } else {
        // One write per line: the lock is held for as short a time as the flush allows.
        std::fwrite(bytes, 1, size_t(size), out);
    }
    std::fflush(out);
    return bytes == lineBytes.data();
}

void Logger::writeToFile(const LogCategory *category, const Line &line, QtMsgType type,
                         LineBytes &out, bool consoleLineKept)
{
    if (category && category->hasStream.load(std::memory_order_acquire)) {
        // Most lines hold no control and their files show the prefix too: the console's bytes,
        // but for the line end, are then the file's.
        if (consoleLineKept && !out.isAltered()
            && (category->prefixInFile || line.prefix.isEmpty())) {
            out.chop(1);
        } else {
            out.clear();
            line.appendTo(out, category->prefixInFile, false);
        }
        out.appendAscii(QLatin1String("\r\n"));
        writeLine(category->file, out);
        if (type != QtCriticalMsg || category->name == "default")
            return;
    }
    const LogCategory *fallback = findCategory("default");
    if (fallback && fallback->hasStream.load(std::memory_order_acquire)) {
        out.clear();
        line.appendTo(out, true, false);
        out.appendAscii(QLatin1String("\r\n"));
        writeLine(fallback->file, out);
    }
}

void Logger::writeLine(LogFile *file, const LineBytes &bytes)
{
    QMutexLocker locker(&file->lock);
    file->file->write(bytes.data(), bytes.size());
    file->file->flush();
}
