#include "FuzzEnvironment.h"

#include "DbcModels/BaseModelBuilder.h"
#include "DbcModels/DbcConnection.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "SqliteHeap.h"
#include "support/StandInNameResolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPair>
#include <QSemaphore>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

FILE *nullConsole()
{
    static FILE *const file = std::fopen("/dev/null", "w");
    return file;
}

} // namespace

namespace FuzzEnvironment {

void setUp(int *argc, char ***argv)
{
    // Before anything opens a database.
    if (!SqliteHeap::install())
        std::fprintf(stderr, "fuzz: SQLite keeps the sanitizer's allocator\n");
    // The application keeps a reference to its argument count for its whole life.
    static int appArgc = 1;
    static char *appArgv[] = {argc && *argc > 0 ? (*argv)[0] : const_cast<char *>("fuzz"), nullptr};
    static QCoreApplication *app = new QCoreApplication(appArgc, appArgv);
    Q_UNUSED(app)
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    qInstallMessageHandler(&dropMessage);
}

void drainPostedEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

QSemaphore &flushedEvents()
{
    static QSemaphore semaphore;
    return semaphore;
}

// Tells that it is gone once its memory is freed, not merely once it has been delivered: the
// receiving thread deletes each event before it delivers the next.
class FlushEvent : public QEvent
{
public:
    FlushEvent()
        : QEvent(type())
    { }

    static void operator delete(void *event)
    {
        ::operator delete(event);
        flushedEvents().release();
    }

private:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
};

} // namespace

void flushThread(QObject *inThread)
{
    QCoreApplication::postEvent(inThread, new FlushEvent);
    flushedEvents().acquire();
}

} // namespace FuzzEnvironment

namespace FuzzGameData {

bool use(int build, const QString &locale)
{
    static QTemporaryDir folder;
    // By build and locale: the resource's name is looked up once, not for every input.
    static QHash<QPair<int, QString>, QString> copies;
    static QString published;
    if (!folder.isValid())
        return false;
    QString copy = copies.value(qMakePair(build, locale));
    if (copy.isEmpty()) {
        const QString resource = DbcConnection::resourcePath(build, locale);
        if (resource.isEmpty())
            return false;
        copy = folder.filePath(QFileInfo(resource).fileName());
        if (!QFile::copy(resource, copy))
            return false;
        copies.insert(qMakePair(build, locale), copy);
    }
    if (published != copy) {
        DbcConnection::publish(copy);
        currentDbcExpansion = build;
        published = copy;
    }
    return true;
}

} // namespace FuzzGameData

namespace FuzzChat {

bool prepareInput(quint8 flags)
{
    static const QHash<quint64, QString> cachedNames = {
        {0x1234, QStringLiteral("Tiralo")},
        {Q_UINT64_C(0x0000FFFFFFFFFFFF), QStringLiteral("Дарья")},
        {5, QStringLiteral("Arthas")},
    };
    if (!FuzzGameData::use(flags & 0x02 ? 12340 : 8606,
                           flags & 0x04 ? QStringLiteral("ru_RU") : QStringLiteral("en_US")))
        return false;
    sharedServerData()->clearCache();
    StandInNameResolver::prefill(sharedServerData(), cachedNames);
    return true;
}

StandInNameResolver &nameResolver()
{
    static StandInNameResolver *const resolver = new StandInNameResolver(sharedServerData());
    return *resolver;
}

void finishInput()
{
    sharedServerData()->clearCache();
    nameResolver().forgetRequests();
}

namespace {

// The length of the font element of the conversion that starts at `at`, or 0.
int fontTagAt(QStringView text, int at)
{
    static const QLatin1String close("</font>");
    static const QLatin1String open("<font color=\"#");
    if (text.mid(at).startsWith(close))
        return close.size();
    if (!text.mid(at).startsWith(open) || text.size() - at < open.size() + 10)
        return 0;
    for (int i = at + open.size(); i < at + open.size() + 8; ++i) {
        const ushort u = text.at(i).unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return 0;
    }
    return text.mid(at + open.size() + 8, 2) == QLatin1String("\">") ? open.size() + 10 : 0;
}

} // namespace

bool onlyFontMarkup(QStringView text)
{
    for (int at = 0; at < text.size(); ++at) {
        const QChar ch = text.at(at);
        if (ch == QLatin1Char('<')) {
            const int tag = fontTagAt(text, at);
            if (tag == 0)
                return false;
            at += tag - 1;
        } else if (ch == QLatin1Char('>') || ch == QLatin1Char('"')) {
            return false;
        }
    }
    return true;
}

} // namespace FuzzChat

namespace {

// Opening the log files costs more than most inputs: they stay open for this many inputs that
// build every line, and are then opened anew (emptied), so a campaign's files stay small.
constexpr int s_inputsPerLogFiles = 1000;

QString logFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

} // namespace

FuzzLogScope::FuzzLogScope(bool everyLine)
{
    if (!everyLine) {
        // Without files and console nothing is opened: cheap enough to build per input. Its
        // categories would only say which console and file each line goes to, and it has
        // neither: it drops the same lines without them, and registering them was a third of
        // an empty input's cost.
        m_logger = std::make_unique<Logger>(logFolder() + QStringLiteral("/quiet"));
        m_logger->setConsoleDiscarded(true);
        return;
    }
    // The logger of such inputs takes the process's messages whenever no quiet one is in scope.
    static std::unique_ptr<Logger> everyLineLogger;
    static int inputs = 0;
    if (!everyLineLogger || ++inputs % s_inputsPerLogFiles == 0) {
        everyLineLogger.reset();
        everyLineLogger = std::make_unique<Logger>(logFolder() + QStringLiteral("/log"));
        registerLogCategories(everyLineLogger.get());
        // Every category then has a taker: each line is built, formatted, neutralised for the
        // console and written.
        everyLineLogger->setConsoleFile(nullConsole());
        everyLineLogger->enableLogFiles();
    }
}

FuzzLogScope::~FuzzLogScope() = default;

namespace FuzzInput {

QList<QByteArray> reads(const QByteArray &stream, quint8 split)
{
    if (split == 0 || stream.isEmpty())
        return {stream};
    QList<QByteArray> pieces;
    quint32 state = 0x9E3779B9u ^ split;
    for (int from = 0; from < stream.size();) {
        // xorshift32: cheap, and the same cuts on every run.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int length = 1 + int(state % split);
        pieces.append(stream.mid(from, length));
        from += length;
    }
    return pieces;
}

QByteArray encode(const QByteArray &stream, quint8 split, quint8 flags)
{
    QByteArray bytes = stream;
    bytes.append(char(split));
    bytes.append(char(flags));
    return bytes;
}

QByteArray sessionKey()
{
    return QByteArray::fromHex(
        "0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627FF");
}

Decoded decode(const uint8_t *data, size_t size)
{
    Decoded input;
    if (size >= 1)
        input.flags = data[size - 1];
    if (size >= 2)
        input.split = data[size - 2];
    if (size > 2)
        input.stream = QByteArray(reinterpret_cast<const char *>(data), int(size - 2));
    return input;
}

Records decodeRecords(const uint8_t *data, size_t size)
{
    Records input;
    if (size == 0)
        return input;
    input.flags = data[size - 1];
    const size_t end = size - 1;
    for (size_t at = 0; at < end;) {
        Record record;
        record.selector = data[at++];
        size_t length = 0;
        if (at < end)
            length = data[at++];
        if (at < end)
            length |= size_t(data[at++]) << 8;
        length = qMin(length, end - at);
        record.body = QByteArray(reinterpret_cast<const char *>(data + at), int(length));
        at += length;
        input.records.append(record);
    }
    return input;
}

QByteArray encodeRecords(const QList<Record> &records, quint8 flags)
{
    QByteArray bytes;
    for (const Record &record : records) {
        const int length = qMin(record.body.size(), 0xFFFF);
        bytes.append(char(record.selector));
        bytes.append(char(length & 0xFF));
        bytes.append(char(length >> 8));
        bytes.append(record.body.left(length));
    }
    bytes.append(char(flags));
    return bytes;
}

} // namespace FuzzInput
