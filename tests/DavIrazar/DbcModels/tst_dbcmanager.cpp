/*
 * Tests the manager that picks a game-data database from a build, a system locale and a realm
 * zone, copies the shipped resource into the temporary folder and publishes that copy for readers.
 * Each test gets its own temporary folder in init, and TempFolder is pointed at it before the
 * manager is built. Cleanup first destroys the manager and waits for the backends it held to go.
 * It then checks that nothing stays published and no default SQL connection is left, and only then
 * removes the folder. The tests cover the choice of locale and zone, the failure of an unknown
 * build, a fresh copy on every open, a temporary folder reached through a link, the copy helpers,
 * and a resource that is no database.
 */
#include "BaseModelBuilder.h"
#include "DbcConnection.h"
#include "DbcManager.h"
#include "ProgramTwins.h"
#include "TwinObject.h"
#include "Utilities/TempFolder.h"
#include "support/BackendsGone.h"
#include "support/LogSpy.h"
#include "support/NotADatabase.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

// The game-data database manager's choice of database, its working copies and its failures.
class TestDbcManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensTheDatabaseOfBuildAndLocale_data();
    void opensTheDatabaseOfBuildAndLocale();
    void unknownBuildCannotBeUnzipped();
    void eachOpenWorksOnAFreshCopy();
    void unusableTemporaryFolderFails();
    void copiesAreWholeAndStayInside();
    void resourceThatIsNoDatabaseCannotBeOpened();

private:
    std::unique_ptr<QTemporaryDir> m_temp;
    BackendsGone m_backends;
    std::unique_ptr<DbcManager> m_manager;
};

void TestDbcManager::initTestCase()
{
    // initTestCase runs once before all test functions, so this registration holds for every test
    // below.
    ProgramTwins::registerAll();
}

void TestDbcManager::init()
{
    // A new folder for each test keeps one test's copies out of the next. A failing QVERIFY here
    // fails the test before its body runs.
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    TempFolder::setUpPaths(m_temp->path());
    // The manager is created only after setUpPaths, so it starts with this test's folder already
    // in place.
    m_manager = std::make_unique<DbcManager>();
    // The session frontends it holds.
    m_backends.watch(m_manager->findChildren<TwinObject *>());
}

void TestDbcManager::cleanup()
{
    // The manager goes before the checks below, so they test what its destruction leaves behind.
    m_manager.reset();
    // wait returns false if the watched backends haven't gone, and that fails cleanup.
    QVERIFY(m_backends.wait());
    QVERIFY(DbcConnection::publishedPath().isEmpty());
    QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(QSqlDatabase::defaultConnection)));
    // The folder is removed last, after the connection that could still point at its copy is gone.
    m_temp.reset();
}

void TestDbcManager::opensTheDatabaseOfBuildAndLocale_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::addColumn<QString>("osLocale");
    QTest::addColumn<int>("zone");
    QTest::addColumn<QString>("file");
    // Going by these rows, zone 2 picks en_US and zone 12 picks ru_RU whatever the system says.
    // Zones 1 and 99 fall back to the system locale when a file is shipped for it (ru_RU) and to
    // en_US otherwise (de_DE).
    QTest::newRow("English zone over a Russian system")
        << Expansion::WOTLK << QStringLiteral("ru_RU") << 2 << QStringLiteral("12340_en_US.db");
    QTest::newRow("Russian zone over an English system")
        << Expansion::BC << QStringLiteral("en_US") << 12 << QStringLiteral("8606_ru_RU.db");
    QTest::newRow("unknown zone, German system")
        << Expansion::BC << QStringLiteral("de_DE") << 99 << QStringLiteral("8606_en_US.db");
    QTest::newRow("unknown zone, Russian system")
        << Expansion::WOTLK << QStringLiteral("ru_RU") << 1 << QStringLiteral("12340_ru_RU.db");
    // A system locale is outside text: it never shapes a path.
    QTest::newRow("locale that climbs") << Expansion::WOTLK << QStringLiteral("../../etc/x") << 1
                                        << QStringLiteral("12340_en_US.db");
}

void TestDbcManager::opensTheDatabaseOfBuildAndLocale()
{
    QFETCH(Expansion::Addon, build);
    QFETCH(QString, osLocale);
    QFETCH(int, zone);
    QFETCH(QString, file);
    LogSpy logs;
    // The int from the row is cast to Wow::RealmZone, so unlisted zones such as 99 reach the
    // manager unchanged.
    QVERIFY(m_manager->openDb(build, osLocale, Wow::RealmZone(zone)));
    const QString copy = tempDirPath() + QStringLiteral("/assets/dbc/") + file;
    QCOMPARE(DbcConnection::publishedPath(), copy);
    QVERIFY(QFileInfo(copy).isFile());
    // Opening must also set the global current expansion to the build it opened.
    QCOMPARE(currentDbcExpansion.load(), int(build));
    QVERIFY(logs.contains(QStringLiteral("default"),
                          QStringLiteral("Successfull connect to DBC database:")));
    // The manager's own default connection must be open on the copy.
    QCOMPARE(QSqlDatabase::database().databaseName(), copy);
}

void TestDbcManager::unknownBuildCannotBeUnzipped()
{
    LogSpy logs;
    // For an unknown build the open fails at the copy step. It logs a critical "Can't unzip:" and
    // publishes nothing.
    QVERIFY(!m_manager->openDb(Expansion::UNKNOWN, QStringLiteral("en_US"), 2));
    QVERIFY(
        logs.contains(QStringLiteral("default"), QStringLiteral("Can't unzip:"), QtCriticalMsg));
    QVERIFY(DbcConnection::publishedPath().isEmpty());
}

void TestDbcManager::eachOpenWorksOnAFreshCopy()
{
    QVERIFY(m_manager->openDb(Expansion::WOTLK, QStringLiteral("en_US"), 2));
    const QString copy = DbcConnection::publishedPath();
    // The generation is kept so the last check can tell a republication of the same path from no
    // republication at all.
    const quint64 generation = DbcConnection::generation();
    QVERIFY(m_manager->openDb(Expansion::BC, QStringLiteral("en_US"), 2));
    QCOMPARE(currentDbcExpansion.load(), int(Expansion::BC));
    // A different build publishes a different copy file.
    QVERIFY(DbcConnection::publishedPath() != copy);
    QVERIFY(m_manager->openDb(Expansion::WOTLK, QStringLiteral("en_US"), 2));
    // Back on WOTLK with the same locale, the path matches the first one, because the name depends
    // only on build and locale.
    QCOMPARE(DbcConnection::publishedPath(), copy);
    // Readers reopen on a new publication even when the path is the same.
    QVERIFY(DbcConnection::generation() > generation);
}

void TestDbcManager::unusableTemporaryFolderFails()
{
    // A second temporary folder outside this test's tree; the link made to it becomes the temp
    // root.
    QTemporaryDir victim;
    const QString planted = m_temp->path() + QStringLiteral("/Tiralo-link");
    QVERIFY(QFile::link(victim.path(), planted));
    setTempRootPath(planted);
    // The working folder sits under the link, as <link>/42.
    setTempDirPath(planted + QStringLiteral("/42"));
    LogSpy logs;
    QVERIFY(!m_manager->openDb(Expansion::WOTLK, QStringLiteral("en_US"), 2));
    QVERIFY(
        logs.contains(QStringLiteral("default"), QStringLiteral("Can't unzip:"), QtCriticalMsg));
    // The open fails without writing anything into the folder the link points at.
    QVERIFY(QDir(victim.path()).isEmpty());
}

void TestDbcManager::copiesAreWholeAndStayInside()
{
    const QString damaged = m_temp->path() + QStringLiteral("/damaged.db");
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4096 bytes of one repeated value: copyFile must succeed on a readable file whatever its
    // content.
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    QVERIFY(DbcManager::copyFile(damaged, m_temp->path() + QStringLiteral("/copy.db")));
    // A missing source makes copyFile return false.
    QVERIFY(!DbcManager::copyFile(m_temp->path() + QStringLiteral("/missing.db"),
                                  m_temp->path() + QStringLiteral("/copy2.db")));
    // A resource path with ".." components yields an empty string, not a path.
    QCOMPARE(DbcManager::copyResourceToTempDir(QStringLiteral(":/../../etc/passwd")), QString());
}

void TestDbcManager::resourceThatIsNoDatabaseCannotBeOpened()
{
    // The registered resource is found under the 12340 name for NotADatabase::locale(), so the
    // open gets as far as copying it.
    NotADatabase::registerResource();
    LogSpy logs;
    QVERIFY(!m_manager->openDb(Expansion::WOTLK, NotADatabase::locale(), Wow::RealmZone(1)));
    const QString copy =
        tempDirPath() + QStringLiteral("/assets/dbc/12340_") + NotADatabase::locale() + ".db";
    QVERIFY(QFileInfo(copy).isFile());
    // Exactly one critical message, naming the copy in double quotes. The copy succeeded, the open
    // of the copy failed, and nothing was published.
    QCOMPARE(logs.messages(QStringLiteral("default"), QtCriticalMsg),
             QStringList{QStringLiteral("Can't open DBC DB: \"") + copy + QLatin1Char('"')});
    QVERIFY(DbcConnection::publishedPath().isEmpty());
}

TIRALO_TEST_MAIN(TestDbcManager)
#include "tst_dbcmanager.moc"
