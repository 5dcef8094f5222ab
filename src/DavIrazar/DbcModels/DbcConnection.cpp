#include "DbcConnection.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QThreadStorage>

#include <atomic>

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
    QMutex lock;
    QString path;
    quint64 generation = 0;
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

void DbcConnection::publish(const QString &path)
{
    Publication &p = publication();
    QMutexLocker locker(&p.lock);
    p.path = path;
    ++p.generation;
}

void DbcConnection::withdraw()
{
    Publication &p = publication();
    QMutexLocker locker(&p.lock);
    p.path.clear();
    ++p.generation;
}

QString DbcConnection::publishedPath()
{
    Publication &p = publication();
    QMutexLocker locker(&p.lock);
    return p.path;
}

quint64 DbcConnection::generation()
{
    Publication &p = publication();
    QMutexLocker locker(&p.lock);
    return p.generation;
}

QSqlDatabase DbcConnection::threadDatabase()
{
    QString path;
    quint64 generation = 0;
    {
        Publication &p = publication();
        QMutexLocker locker(&p.lock);
        path = p.path;
        generation = p.generation;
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
