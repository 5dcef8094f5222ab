#include "DbcManager.h"

#include "BaseModelBuilder.h"
#include "DbcConnection.h"
#include "GameSessionFrontend.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SessionTwin.h"
#include "Utilities/TempFolder.h"
#include "WorldSessionFrontend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QSqlDatabase>
#include <QSqlQuery>

struct DbcManager::Awaited
{
    QMutex lock;
    QQueue<quint64> tokens;

    void push(quint64 token)
    {
        QMutexLocker locker(&lock);
        tokens.enqueue(token);
    }
    quint64 take()
    {
        QMutexLocker locker(&lock);
        return tokens.isEmpty() ? 0 : tokens.dequeue();
    }
};

DbcManager::DbcManager(QObject *parent)
    : QObject(parent)
    , m_worldSession(new WorldSessionFrontend(this))
    , m_gameSession(new GameSessionFrontend(this))
    , m_awaited(std::make_shared<Awaited>())
{
    TLOG_DEBUG(LogCat::Default) << "DBC Manager Initialized";
    connect(
        m_worldSession, &SessionTwin::sessionActivated, m_worldSession,
        [this] { onWorldSessionActivated(); }, Qt::DirectConnection);
    connect(
        m_worldSession, &SessionTwin::sessionDeactivated, m_worldSession,
        [this] { onWorldSessionDeactivated(); }, Qt::DirectConnection);
    connect(m_gameSession, &TwinObject::loadProperiesCompleted, this,
            &DbcManager::onGameSessionValues);
    if (auto *backend = qobject_cast<SessionTwin *>(m_worldSession->backend())) {
        // In the network thread, the moment the world session starts or ends: its handlers read
        // the game data in other threads, and must wait for this session's database, not find
        // none or the last one. Only the shared state is touched there, never this object.
        const std::shared_ptr<Awaited> awaited = m_awaited;
        connect(
            backend, &SessionTwin::sessionActivated, m_worldSession,
            [awaited] { awaited->push(DbcConnection::awaitDatabase()); }, Qt::DirectConnection);
        connect(
            backend, &SessionTwin::sessionDeactivated, m_worldSession,
            [] { DbcConnection::stopAwaiting(); }, Qt::DirectConnection);
    }
}

DbcManager::~DbcManager()
{
    // Nothing will answer what the readers still wait for.
    for (quint64 token = m_awaited->take(); token != 0; token = m_awaited->take())
        DbcConnection::giveUp(token);
    DbcConnection::withdraw();
    closeDefaultConnection();
}

void DbcManager::onWorldSessionActivated()
{
    // The build comes from the game session in the network thread. Asked for without waiting:
    // a blocking call would hang this thread once the network thread has ended, and a local
    // event loop could run this very object's deletion.
    if (m_gameSession->backend()) {
        ++m_valuesAsked;
        m_gameSession->loadPropertiesFromBackendQueued();
        return;
    }
    openForWorldSession();
}

void DbcManager::onGameSessionValues()
{
    if (m_valuesAsked == 0)
        return;
    --m_valuesAsked;
    openForWorldSession();
}

void DbcManager::openForWorldSession()
{
    // The network thread has answered, so the start that asked has been told already.
    const quint64 token = m_awaited->take();
    // A session that has ended meanwhile (a quick stop, a refused connection, the program
    // quitting and removing the temporary folder) needs no database: not an error.
    if (!isWorldSessionActive()) {
        TLOG_DEBUG(LogCat::Default) << "The world session ended before its game data was opened";
        DbcConnection::giveUp(token);
        return;
    }
    const Expansion::Addon build = m_gameSession->expansion();
    const QString osLocale = QLocale().name();
    const Wow::RealmZone realmZone = Wow::RealmZone(m_worldSession->realm().zone);
    const Outcome outcome = prepare(build, osLocale, realmZone, token);
    if (outcome.failure == Failure::None)
        return;
    DbcConnection::giveUp(token);
    if (!isWorldSessionActive()) {
        TLOG_DEBUG(LogCat::Default)
            << "The world session ended while its game data was being opened:" << outcome.subject;
        return;
    }
    logFailure(outcome);
    if (outcome.failure != Failure::Ending)
        emit errorCantOpenDB();
}

bool DbcManager::isWorldSessionActive() const
{
    const auto *backend = qobject_cast<const SessionTwin *>(m_worldSession->backend());
    return backend && backend->isSessionActive();
}

void DbcManager::onWorldSessionDeactivated()
{
    DbcConnection::withdraw();
    closeDefaultConnection();
}

void DbcManager::closeDefaultConnection()
{
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool DbcManager::openDb(Expansion::Addon build, QString osLocale, Wow::RealmZone realmZone)
{
    const Outcome outcome = prepare(build, osLocale, realmZone, 0);
    if (outcome.failure == Failure::None)
        return true;
    logFailure(outcome);
    return false;
}

void DbcManager::logFailure(const Outcome &outcome)
{
    // The program quits, and its temporary folder goes with it: no error.
    if (outcome.failure == Failure::Ending)
        TLOG_DEBUG(LogCat::Default)
            << "The program is ending; game data not opened:" << outcome.subject;
    else if (outcome.failure == Failure::Copy)
        TLOG_CRITICAL(LogCat::Default) << "Can't unzip:" << outcome.subject;
    else
        TLOG_CRITICAL(LogCat::Default) << "Can't open DBC DB:" << outcome.subject;
}

DbcManager::Outcome DbcManager::prepare(Expansion::Addon build, const QString &osLocale,
                                        Wow::RealmZone realmZone, quint64 token)
{
    const QString locale = Wow::realmZoneLocales.contains(realmZone)
        ? Wow::realmZoneLocales.value(realmZone)
        : osLocale;
    // A locale that is not a plain name gives no path at all: no outside text shapes one.
    QString resource = DbcConnection::resourcePath(build, locale);
    if (resource.isEmpty() || !QFile::exists(resource))
        resource = DbcConnection::resourcePath(build, QStringLiteral("en_US"));

    TempFolder::Result copied = TempFolder::Result::WriteFailed;
    const QString copy = copyResourceToTempDir(resource, &copied);
    if (copy.isEmpty()) {
        return {copied == TempFolder::Result::EndBegun ? Failure::Ending : Failure::Copy, resource};
    }

    // The copy is new on every sign-in, so the connection is always made anew on it.
    DbcConnection::withdraw();
    closeDefaultConnection();
    QString databaseName = copy;
    // Opened while the removal at quit waits: a copy that does not open then is damaged, not
    // removed under it. Once that removal has begun, it is not opened at all.
    const TempFolder::Result opened = TempFolder::withTempDir([&](const QString &) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(copy);
        databaseName = db.databaseName();
        // SQLite opens any file lazily: a query proves it is a database.
        return db.open()
            && QSqlQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"), db).next();
    });
    if (opened != TempFolder::Result::Written) {
        closeDefaultConnection();
        return {opened == TempFolder::Result::EndBegun ? Failure::Ending : Failure::Open,
                databaseName};
    }
    currentDbcExpansion.store(build);
    TLOG_DEBUG(LogCat::Default) << "Successfull connect to DBC database:" << databaseName;
    DbcConnection::publish(copy, token);
    return {};
}

QString DbcManager::copyResourceToTempDir(const QString &resourcePath, TempFolder::Result *result)
{
    if (result)
        *result = TempFolder::Result::WriteFailed;
    const int colon = resourcePath.indexOf(QLatin1Char(':'));
    const QString relative = resourcePath.mid(colon + 1);
    // Only our own resource paths come here; anything that could climb out is refused.
    if (!relative.startsWith(QLatin1Char('/')) || relative.contains(QStringLiteral("..")))
        return QString();
    QString target;
    // Made and written while the removal at quit waits, and never once it has begun.
    const TempFolder::Result copied = TempFolder::withTempDir([&](const QString &dir) {
        target = dir + relative;
        if (!QDir().mkpath(QFileInfo(target).path()))
            return false;
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            QFile::remove(target);
        return copyFile(resourcePath, target);
    });
    if (result)
        *result = copied;
    return copied == TempFolder::Result::Written ? target : QString();
}

bool DbcManager::copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = in.readAll();
    return out.write(content) == content.size() && out.flush();
}
