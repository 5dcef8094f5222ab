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
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

DbcManager::DbcManager(QObject *parent)
    : QObject(parent)
    , m_worldSession(new WorldSessionFrontend(this))
    , m_gameSession(new GameSessionFrontend(this))
{
    TLOG_DEBUG(LogCat::Default) << "DBC Manager Initialized";
    connect(
        m_worldSession, &SessionTwin::sessionActivated, m_worldSession,
        [this] { onWorldSessionActivated(); }, Qt::DirectConnection);
    connect(
        m_worldSession, &SessionTwin::sessionDeactivated, m_worldSession,
        [this] { onWorldSessionDeactivated(); }, Qt::DirectConnection);
}

DbcManager::~DbcManager()
{
    DbcConnection::withdraw();
    closeDefaultConnection();
}

void DbcManager::onWorldSessionActivated()
{
    // Blocks this thread while the network thread queues the values; the network thread never
    // waits on this one. Bounded all the same.
    QEventLoop loop;
    bool loaded = false;
    connect(m_gameSession, &TwinObject::loadProperiesCompleted, &loop, [&loop, &loaded] {
        loaded = true;
        loop.quit();
    });
    QTimer::singleShot(SessionTwin::kBoundedWaitMs, &loop, &QEventLoop::quit);
    m_gameSession->loadPropertiesFromBackendLater();
    if (!loaded)
        loop.exec();
    if (!loaded) {
        TLOG_WARNING(LogCat::Default) << "The game session's values did not arrive within"
                                      << SessionTwin::kBoundedWaitMs << "ms";
    }

    const Expansion::Addon build = m_gameSession->expansion();
    const QString osLocale = QLocale().name();
    const Wow::RealmZone realmZone = Wow::RealmZone(m_worldSession->realm().zone);
    if (!openDb(build, osLocale, realmZone))
        emit errorCantOpenDB();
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
    const QString locale = Wow::realmZoneLocales.contains(realmZone)
        ? Wow::realmZoneLocales.value(realmZone)
        : osLocale;
    // A locale that is not a plain name gives no path at all: no outside text shapes one.
    QString resource = DbcConnection::resourcePath(build, locale);
    if (resource.isEmpty() || !QFile::exists(resource))
        resource = DbcConnection::resourcePath(build, QStringLiteral("en_US"));

    const QString copy = copyResourceToTempDir(resource);
    if (copy.isEmpty()) {
        TLOG_CRITICAL(LogCat::Default) << "Can't unzip:" << resource;
        return false;
    }

    // The copy is new on every sign-in, so the connection is always made anew on it.
    DbcConnection::withdraw();
    closeDefaultConnection();
    bool opened = false;
    QString databaseName;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(copy);
        databaseName = db.databaseName();
        // SQLite opens any file lazily: a query proves it is a database.
        opened =
            db.open() && QSqlQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"), db).next();
    }
    if (!opened) {
        TLOG_CRITICAL(LogCat::Default) << "Can't open DBC DB:" << databaseName;
        closeDefaultConnection();
        return false;
    }
    currentDbcExpansion.store(build);
    TLOG_DEBUG(LogCat::Default) << "Successfull connect to DBC database:" << databaseName;
    DbcConnection::publish(copy);
    return true;
}

QString DbcManager::copyResourceToTempDir(const QString &resourcePath)
{
    const int colon = resourcePath.indexOf(QLatin1Char(':'));
    const QString relative = resourcePath.mid(colon + 1);
    // Only our own resource paths come here; anything that could climb out is refused.
    if (!relative.startsWith(QLatin1Char('/')) || relative.contains(QStringLiteral("..")))
        return QString();
    if (!TempFolder::ensureTempDir())
        return QString();
    const QString target = tempDirPath() + relative;
    if (!QDir().mkpath(QFileInfo(target).path()))
        return QString();
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        QFile::remove(target);
    return copyFile(resourcePath, target) ? target : QString();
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
