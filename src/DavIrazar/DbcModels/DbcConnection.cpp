#include "DbcConnection.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QThreadStorage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerDbcResources()
{
    Q_INIT_RESOURCE(dbc);
}

// The databases are archived in tiralo_core, a static library: referencing their initialiser
// from this file makes every executable that reads or publishes game data carry them,
// registered before main.
Q_CONSTRUCTOR_FUNCTION(registerDbcResources)

namespace {

struct Publication
{
    // The standard ones: a wait releases and takes the lock again where the thread checkers see
    // it.
    std::mutex lock;
    QString path;
    quint64 generation = 0;
    // The token of the database a world session waits for; 0 when none is awaited.
    quint64 awaited = 0;
    quint64 lastToken = 0;
    std::condition_variable settled;

    // Under the lock: the readers waiting for that database wait no longer.
    void settle(quint64 token)
    {
        if (token != 0 && awaited == token) {
            awaited = 0;
            settled.notify_all();
        }
    }
};

Publication &publication()
{
    static Publication instance;
    return instance;
}

std::atomic<quint64> nextConnectionNumber{0};

// One thread's connection. QThreadStorage destroys it in that thread when the thread finishes
// (for the main thread, when the application object goes), so the connection is removed where
// it was made.
struct ThreadConnection
{
    QString name; // empty while the thread has no connection
    quint64 generation = 0;

    ThreadConnection() = default;
    ThreadConnection(const ThreadConnection &) = delete;
    ThreadConnection &operator=(const ThreadConnection &) = delete;
    ~ThreadConnection() { release(); }

    void release()
    {
        if (name.isEmpty())
            return;
        // Removing the last handle closes the database.
        QSqlDatabase::removeDatabase(name);
        name.clear();
    }
};

QThreadStorage<ThreadConnection> &threadConnections()
{
    static QThreadStorage<ThreadConnection> storage;
    return storage;
}

} // namespace

void DbcConnection::publish(const QString &path, quint64 token)
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    p.path = path;
    ++p.generation;
    p.settle(token);
}

quint64 DbcConnection::awaitDatabase()
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    p.awaited = ++p.lastToken;
    return p.awaited;
}

void DbcConnection::giveUp(quint64 token)
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    p.settle(token);
}

void DbcConnection::stopAwaiting()
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    p.settle(p.awaited);
}

bool DbcConnection::isAwaiting()
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    return p.awaited != 0;
}

void DbcConnection::withdraw()
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    p.path.clear();
    ++p.generation;
}

QString DbcConnection::publishedPath()
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    return p.path;
}

quint64 DbcConnection::generation()
{
    Publication &p = publication();
    std::lock_guard<std::mutex> locker(p.lock);
    return p.generation;
}

QSqlDatabase DbcConnection::threadDatabase()
{
    QString path;
    quint64 generation = 0;
    bool awaited = false;
    Publication &p = publication();
    {
        std::lock_guard<std::mutex> locker(p.lock);
        awaited = p.awaited != 0;
        path = p.path;
        generation = p.generation;
    }
    if (awaited) {
        // The world session's database is being prepared in the core thread: a read now would
        // find none, or the previous session's.
        TLOG_DEBUG(LogCat::Default) << "Waiting for the game data of the world session";
        bool timedOut = false;
        {
            std::unique_lock<std::mutex> locker(p.lock);
            timedOut = !p.settled.wait_for(locker, std::chrono::milliseconds(kAwaitMs),
                                           [&p] { return p.awaited == 0; });
            path = p.path;
            generation = p.generation;
        }
        if (timedOut) {
            TLOG_WARNING(LogCat::Default)
                << "The game data was not ready within" << kAwaitMs << "ms; reading without it";
        }
    }

    ThreadConnection &own = threadConnections().localData();
    if (!own.name.isEmpty() && own.generation == generation)
        return QSqlDatabase::database(own.name, false);

    own.release();
    own.name = QStringLiteral("tiralo_dbc_") + QString::number(nextConnectionNumber++);
    own.generation = generation;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), own.name);
    if (!db.isValid()) {
        TLOG_CRITICAL(LogCat::Default) << "SQLite driver not available:" << db.lastError().text();
        return db;
    }
    if (path.isEmpty())
        return db;

    // Read-only also keeps SQLite from creating an empty file where the copy is missing.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.setDatabaseName(path);
    if (db.open()) {
        TLOG_DEBUG(LogCat::Default) << "Game-data connection" << own.name << "opened on" << path;
    } else {
        TLOG_CRITICAL(LogCat::Default)
            << "Can't open game-data database:" << path << db.lastError().text();
    }
    return db;
}

void DbcConnection::releaseThreadDatabase()
{
    QThreadStorage<ThreadConnection> &storage = threadConnections();
    if (storage.hasLocalData())
        storage.localData().release();
}

QString DbcConnection::resourcePath(int build, const QString &locale)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plainName.match(locale).hasMatch())
        return QString();
    registerDbcResources();
    return QStringLiteral(":/assets/dbc/") + QString::number(build) + QLatin1Char('_') + locale
        + QStringLiteral(".db");
}
