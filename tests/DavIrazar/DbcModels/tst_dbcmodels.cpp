/*
 * Tests the row models and builders that read game-data tables through DbcConnection, which gives
 * each thread its own SQL connection to whatever file was last published. initTestCase writes two
 * small SQLite fixtures, one per build. Init publishes the 12340 one before each test and cleanup
 * withdraws it, so every test starts with a publication and leaves none behind. The tests cover
 * key and whole-table reads, columns that arrive as dynamic properties, misses that give empty
 * models and one critical log, race factions per build, and reads with nothing published or with
 * an unopenable file. They also cover connections across threads, republication over the same
 * path, template filling and resource path building.
 */
#include "DbcModels/BaseModelBuilder.h"
#include "DbcModels/ChrRacesBuilder.h"
#include "DbcModels/DbcConnection.h"
#include "DbcModels/DbcTemplate.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace {

// Two small game-data databases, one per build, that differ where the builds differ: 8606's
// race table has no faction column, and each file has rows the other lacks.
void writeFixture(const QString &path, int build)
{
    // A named connection keeps the fixture writer off the default connection, which noDatabase
    // sets up for itself.
    const QString name = QStringLiteral("fixture_writer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Inside this void helper QVERIFY only returns from the helper: the failure is recorded,
        // but initTestCase carries on.
        QVERIFY(db.open());
        const bool is8606 = build == 8606;
        // The ChrRaces schema differs by build: 12340 puts "alliance INTEGER NOT NULL," before
        // name, and 8606 leaves that slot empty. This is why the 8606 inserts below have one value
        // fewer.
        QStringList sql = {
            "CREATE TABLE ServerMessages (id INTEGER NOT NULL PRIMARY KEY, message TEXT NOT NULL)",
            "INSERT INTO ServerMessages VALUES (1, '[SERVER] Shutdown in %s')",
            "INSERT INTO ServerMessages VALUES (3, '%s')",
            QStringLiteral("CREATE TABLE ChrRaces (race_id INTEGER NOT NULL PRIMARY KEY, "
                           "flags INTEGER NOT NULL, base_lang INTEGER NOT NULL, %1 "
                           "name TEXT NOT NULL, name_female TEXT)")
                .arg(is8606 ? QString() : QStringLiteral("alliance INTEGER NOT NULL,")),
            "CREATE TABLE ChatChannels (id INTEGER NOT NULL PRIMARY KEY, flags INTEGER NOT NULL, "
            "name TEXT NOT NULL, name_short TEXT NOT NULL)",
            // Inserted out of key order: a whole-table read still comes back by key.
            "INSERT INTO ChatChannels VALUES (26, 262201, 'LookingForGroup', 'LFG')",
            "INSERT INTO ChatChannels VALUES (1, 524291, 'General - %s', 'General')",
            "INSERT INTO ChatChannels VALUES (22, 65539, 'LocalDefense - %s', 'Defense')",
            "CREATE TABLE AreaTable (id INTEGER NOT NULL PRIMARY KEY, "
            "continent_id INTEGER NOT NULL, parent_area_id INTEGER NOT NULL, "
            "area_bit INTEGER NOT NULL, flags INTEGER NOT NULL, area_name TEXT NOT NULL)",
            "INSERT INTO AreaTable VALUES (12, 0, 0, 40, 65, 'Elwynn Forest')",
            "INSERT INTO AreaTable VALUES (1519, 0, 1429, 1089, 1073741888, 'Stormwind City')",
        };
        // The 8606 file gets races without a faction value, and no message 6 or channel 25.
        if (is8606) {
            sql << "INSERT INTO ChrRaces VALUES (1, 12, 7, 'Human', NULL)"
                << "INSERT INTO ChrRaces VALUES (2, 12, 1, 'Orc', NULL)"
                << "INSERT INTO ChrRaces VALUES (9, 1, 7, 'Goblin', NULL)"
                << "INSERT INTO ChrRaces VALUES (12, 5, 7, 'FelOrc', NULL)";
        } else {
            // Only 12340 has ServerMessages 6 and ChatChannels 25, so reads of these keys tell the
            // two files apart.
            sql << "INSERT INTO ServerMessages VALUES (6, '[SERVER] Battleground shutdown in %s')"
                << "INSERT INTO ChrRaces VALUES (1, 12, 7, 0, 'Human', NULL)"
                << "INSERT INTO ChrRaces VALUES (2, 12, 1, 1, 'Orc', NULL)"
                << "INSERT INTO ChrRaces VALUES (9, 1, 7, 2, 'Goblin', NULL)"
                << "INSERT INTO ChrRaces VALUES (12, 5, 7, 2, 'FelOrc', NULL)"
                << "INSERT INTO ChatChannels VALUES (25, 131122, 'GuildRecruitment - %s', 'Guild')";
        }
        QSqlQuery query(db);
        for (const QString &statement : qAsConst(sql))
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    // Runs after the scope has closed, so no handle to the connection remains.
    QSqlDatabase::removeDatabase(name);
}

// The builders' critical text for a query that returns no row or cannot run. missingKey expects
// the whole message to be this text, a space, and the quoted query.
const QString retrieveFailure = QStringLiteral("Can't retrive DBC information, query:");

int criticalCount(const LogSpy &spy)
{
    // Counts only critical messages in the default category; warnings and other categories don't
    // count.
    return spy.messages(QStringLiteral("default"), QtCriticalMsg).size();
}

// Keeps the models' order, so comparing the result also checks the order the builder returned.
QList<uint> channelIds(const QList<QSharedPointer<ChatChannelsModel>> &channels)
{
    QList<uint> ids;
    for (const QSharedPointer<ChatChannelsModel> &channel : channels)
        ids.append(channel->id());
    return ids;
}

// A thread that runs functions on request, the way the chat thread runs its handlers.
class Worker
{
public:
    // After construction m_context belongs to m_thread, so functions invoked on it run in that
    // thread.
    Worker()
    {
        // The context is moved before start, so it already belongs to the thread when its event
        // loop begins.
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    // Stopping again after an explicit stop does nothing, because quit and wait on a finished
    // thread return at once.
    ~Worker() { stop(); }
    template<typename F>
    void run(F function)
    {
        // BlockingQueuedConnection returns only after the function has run in the worker thread,
        // so values it wrote through captures can be read right after run. Calling run from the
        // worker thread itself would deadlock.
        QMetaObject::invokeMethod(&m_context, function, Qt::BlockingQueuedConnection);
    }
    void stop()
    {
        // quit ends the event loop and wait blocks until the thread has finished, so whatever is
        // tied to the thread's end has happened by the time stop returns.
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QObject m_context;
};

} // namespace

// The row models and builders read through the per-thread game-data connections.
class TestDbcModels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyLookup_data();
    void keyLookup();
    void wholeTableInKeyOrder();
    void dynamicProperties();
    void missingKey_data();
    void missingKey();
    void raceFaction_data();
    void raceFaction();
    void noDatabase();
    void unopenableFile();
    void threadsFollowThePublication();
    void replacedFileIsReopened();
    void readsOnOneConnectionStayApart();
    void templateFill_data();
    void templateFill();
    void resourcePath_data();
    void resourcePath();

private:
    QTemporaryDir m_dir;
    QString m_fixture8606;
    QString m_fixture12340;
};

void TestDbcModels::initTestCase()
{
    // The fixtures are written once into m_dir, which lives as long as the test object, so every
    // test reads the same two files.
    QVERIFY(m_dir.isValid());
    m_fixture8606 = m_dir.filePath(QStringLiteral("fixture_8606.db"));
    m_fixture12340 = m_dir.filePath(QStringLiteral("fixture_12340.db"));
    writeFixture(m_fixture8606, 8606);
    writeFixture(m_fixture12340, 12340);
}

void TestDbcModels::init()
{
    // Every test starts with the 12340 fixture published; tests that need the other file publish
    // over it.
    DbcConnection::publish(m_fixture12340);
}

void TestDbcModels::cleanup()
{
    DbcConnection::withdraw();
}

void TestDbcModels::keyLookup_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("server message") << "ServerMessages" << 1 << "message"
                                    << QVariant(QStringLiteral("[SERVER] Shutdown in %s"));
    // Numeric columns are expected as unsigned values.
    QTest::newRow("race language") << "ChrRaces" << 2 << "base_lang" << QVariant(1u);
    QTest::newRow("race name") << "ChrRaces" << 9 << "name" << QVariant(QStringLiteral("Goblin"));
    QTest::newRow("race key") << "ChrRaces" << 12 << "race_id" << QVariant(12u);
    QTest::newRow("channel name") << "ChatChannels" << 22 << "name"
                                  << QVariant(QStringLiteral("LocalDefense - %s"));
    QTest::newRow("area name") << "AreaTable" << 1519 << "area_name"
                               << QVariant(QStringLiteral("Stormwind City"));
    // 1073741888 is 2^30 + 64; the flags must come back whole.
    QTest::newRow("area flags above 2^30")
        << "AreaTable" << 1519 << "flags" << QVariant(1073741888u);
}

void TestDbcModels::keyLookup()
{
    QFETCH(QString, table);
    QFETCH(int, key);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    LogSpy spy;
    // One pointer type holds any model, and the column is read back by property name through the
    // meta-object system.
    QSharedPointer<QObject> model;
    if (table == QLatin1String("ServerMessages"))
        model = BaseModelBuilder<ServerMessagesModel>(12340).get(key);
    else if (table == QLatin1String("ChrRaces"))
        model = ChrRacesBuilder(12340).get(key);
    else if (table == QLatin1String("ChatChannels"))
        model = BaseModelBuilder<ChatChannelsModel>(12340).get(key);
    else
        model = BaseModelBuilder<AreaTableModel>(12340).get(key);

    QVERIFY(model);
    // property() takes a Latin-1 name, and each row names the column as a property.
    QCOMPARE(model->property(property.toLatin1().constData()), expected);
    // A hit logs no critical message.
    QCOMPARE(criticalCount(spy), 0);
}

void TestDbcModels::wholeTableInKeyOrder()
{
    LogSpy spy;
    const QList<QSharedPointer<ChatChannelsModel>> channels =
        BaseModelBuilder<ChatChannelsModel>(12340).get();
    // The rows were inserted as 26, 1, 22 (and 25 only in 12340) but must come back as 1, 22, 25,
    // 26.
    QCOMPARE(channelIds(channels), (QList<uint>{1, 22, 25, 26}));
    QCOMPARE(channels.at(0)->flags(), 524291u);
    QCOMPARE(channels.at(0)->name(), QStringLiteral("General - %s"));
    QCOMPARE(channels.at(0)->nameShort(), QStringLiteral("General"));
    QCOMPARE(channels.at(3)->name(), QStringLiteral("LookingForGroup"));
    // Each model is its own object, owned by its pointer alone.
    QVERIFY(channels.at(0).data() != channels.at(1).data());
    // Nothing parents the models, so only the shared pointer controls their life.
    QVERIFY(!channels.at(0)->parent());
    QCOMPARE(criticalCount(spy), 0);
}

void TestDbcModels::dynamicProperties()
{
    const QSharedPointer<AreaTableModel> area = BaseModelBuilder<AreaTableModel>(12340).get(1519);
    QCOMPARE(area->id(), 1519u);
    QCOMPARE(area->continentId(), 0u);
    QCOMPARE(area->areaName(), QStringLiteral("Stormwind City"));
    // Columns without a declared property still arrive, as dynamic properties.
    QCOMPARE(area->dynamicPropertyNames(), (QList<QByteArray>{"parent_area_id", "area_bit"}));
    QCOMPARE(area->property("parent_area_id").toInt(), 1429);
    QCOMPARE(area->property("area_bit").toInt(), 1089);

    // A nullable column that is null still becomes a (null) dynamic property.
    const QSharedPointer<ChrRacesModel> race = ChrRacesBuilder(12340).get(1);
    QVERIFY(race->dynamicPropertyNames().contains("name_female"));
    QVERIFY(race->property("name_female").isNull());
}

void TestDbcModels::missingKey_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("query");

    // Each row names the table and the exact SQL text the builder logs for a miss. ChrRaces is
    // keyed on race_id, the others on id, and the ? shows the key is bound rather than written
    // into the text.
    QTest::newRow("area") << "AreaTable"
                          << "SELECT * FROM AreaTable WHERE id = ?";
    QTest::newRow("server message") << "ServerMessages"
                                    << "SELECT * FROM ServerMessages WHERE id = ?";
    QTest::newRow("race") << "ChrRaces"
                          << "SELECT * FROM ChrRaces WHERE race_id = ?";
    QTest::newRow("channel") << "ChatChannels"
                             << "SELECT * FROM ChatChannels WHERE id = ?";
}

void TestDbcModels::missingKey()
{
    QFETCH(QString, table);
    QFETCH(QString, query);

    LogSpy spy;
    // 999999 is absent from every fixture table.
    if (table == QLatin1String("AreaTable")) {
        const QSharedPointer<AreaTableModel> area =
            BaseModelBuilder<AreaTableModel>(12340).get(999999);
        // A miss still returns a non-null model, with every field at its default.
        QVERIFY(area);
        QCOMPARE(area->id(), 0u);
        QCOMPARE(area->continentId(), 0u);
        QCOMPARE(area->flags(), 0u);
        QVERIFY(area->areaName().isEmpty());
    } else if (table == QLatin1String("ServerMessages")) {
        // Chaining on get relies on a miss returning a model rather than a null pointer.
        QVERIFY(BaseModelBuilder<ServerMessagesModel>(12340).get(999999)->message().isEmpty());
    } else if (table == QLatin1String("ChrRaces")) {
        const QSharedPointer<ChrRacesModel> race = ChrRacesBuilder(12340).get(999999);
        QCOMPARE(race->raceId(), 0u);
        QCOMPARE(race->baseLang(), 0u);
        QVERIFY(race->name().isEmpty());
        // Neutral is the initial faction on the 12340 path. In raceFaction the 8606 path gives
        // Alliance for a missing row.
        QCOMPARE(race->alliance(), Wow::Neutral);
    } else {
        const QSharedPointer<ChatChannelsModel> channel =
            BaseModelBuilder<ChatChannelsModel>(12340).get(999999);
        QCOMPARE(channel->id(), 0u);
        QVERIFY(channel->name().isEmpty());
    }

    QList<LogSpy::Entry> entries = spy.entries();
    // Debug messages are dropped first; exactly one entry, the critical, must remain.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const LogSpy::Entry &e) { return e.type == QtDebugMsg; }),
                  entries.end());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).type, QtCriticalMsg);
    QCOMPARE(entries.at(0).category, QStringLiteral("default"));
    QCOMPARE(entries.at(0).function, QStringLiteral("get"));
    // For example: Can't retrive DBC information, query: "SELECT * FROM AreaTable WHERE id = ?".
    QCOMPARE(entries.at(0).message, retrieveFailure + QStringLiteral(" \"") + query + '"');
}

void TestDbcModels::raceFaction_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("race");
    QTest::addColumn<uint>("baseLang");
    QTest::addColumn<int>("faction");

    // 8606 has no faction column: the faction comes from the client's race table by the row's
    // race id, Alliance (0) for a race that table lacks or a missing row.
    QTest::newRow("8606 orc") << "8606" << 8606 << 2 << 1u << int(Wow::Horde);
    QTest::newRow("8606 human") << "8606" << 8606 << 1 << 7u << int(Wow::Alliance);
    QTest::newRow("8606 goblin") << "8606" << 8606 << 9 << 7u << int(Wow::Neutral);
    QTest::newRow("8606 race unknown to the client")
        << "8606" << 8606 << 12 << 7u << int(Wow::Alliance);
    QTest::newRow("8606 missing row") << "8606" << 8606 << 16 << 0u << int(Wow::Alliance);
    // 12340 carries the faction in its own column; a missing row keeps the initial Neutral.
    QTest::newRow("12340 orc") << "12340" << 12340 << 2 << 1u << int(Wow::Horde);
    QTest::newRow("12340 human") << "12340" << 12340 << 1 << 7u << int(Wow::Alliance);
    // Fel orc holds 2 in the 12340 column and so is Neutral, while in 8606 the same race is
    // Alliance.
    QTest::newRow("12340 fel orc") << "12340" << 12340 << 12 << 7u << int(Wow::Neutral);
    QTest::newRow("12340 missing row") << "12340" << 12340 << 16 << 0u << int(Wow::Neutral);
}

void TestDbcModels::raceFaction()
{
    QFETCH(QString, file);
    QFETCH(int, build);
    QFETCH(int, race);
    QFETCH(uint, baseLang);
    QFETCH(int, faction);

    // Publishing over init's publication is allowed; cleanup withdraws whichever one is current.
    DbcConnection::publish(file == QLatin1String("8606") ? m_fixture8606 : m_fixture12340);
    // Each row pairs the builder's build with the file of that build, since only 12340 has the
    // alliance column.
    const QSharedPointer<ChrRacesModel> model = ChrRacesBuilder(build).get(race);
    QCOMPARE(model->baseLang(), baseLang);
    QCOMPARE(int(model->alliance()), faction);
}

void TestDbcModels::noDatabase()
{
    // The manager's own default connection in this thread must not be read in its place.
    {
        // addDatabase without a name makes the default connection. It is opened on the 12340
        // fixture, so a read that went through it would succeed and show.
        QSqlDatabase manager = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        manager.setDatabaseName(m_fixture12340);
        QVERIFY(manager.open());
    }
    // The withdraw removes init's publication, leaving only the default connection.
    DbcConnection::withdraw();

    LogSpy spy;
    // A whole-table read with nothing published gives an empty list and one critical.
    QVERIFY(BaseModelBuilder<ChatChannelsModel>(12340).get().isEmpty());
    QCOMPARE(spy.count(QStringLiteral("default"), retrieveFailure, QtCriticalMsg), 1);

    spy.clear();
    // Key 12 exists in the fixture, so any value here would mean the default connection had been
    // read.
    const QSharedPointer<AreaTableModel> area = BaseModelBuilder<AreaTableModel>(12340).get(12);
    QCOMPARE(area->id(), 0u);
    QVERIFY(area->areaName().isEmpty());
    QCOMPARE(spy.count(QStringLiteral("default"), retrieveFailure, QtCriticalMsg), 1);

    const QSharedPointer<ChrRacesModel> race = ChrRacesBuilder(12340).get(2);
    // The race builder also gives a default model when it cannot read.
    QCOMPARE(race->baseLang(), 0u);

    // cleanup only withdraws, so the default connection is removed here before a later test could
    // find it.
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

void TestDbcModels::unopenableFile()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.db"));
    // Publishing doesn't check the file; the failure shows only on the first read.
    DbcConnection::publish(missing);

    LogSpy spy;
    QVERIFY(BaseModelBuilder<ServerMessagesModel>(12340).get().isEmpty());
    // Failing to open logs its own text, once, rather than the retrieval failure.
    QCOMPARE(spy.count(QStringLiteral("default"), QStringLiteral("Can't open game-data database:"),
                       QtCriticalMsg),
             1);
    // Read-only: SQLite must not have made an empty database in the copy's place.
    QVERIFY(!QFile::exists(missing));
}

void TestDbcModels::threadsFollowThePublication()
{
    LogSpy spy;
    Worker worker;
    QString workerConnection;
    QList<uint> workerIds;
    // 99 is a marker that no read returns, so a read that never ran would show.
    uint workerLanguage = 99;
    // Captures by reference. run blocks until the lambda has finished in the worker, so the
    // results are read after it has written them.
    auto readInWorker = [&] {
        // threadDatabase gives the calling thread's connection, and the name is compared with the
        // main thread's.
        workerConnection = DbcConnection::threadDatabase().connectionName();
        workerIds = channelIds(BaseModelBuilder<ChatChannelsModel>(12340).get());
        workerLanguage = ChrRacesBuilder(12340).get(2)->baseLang();
    };

    // The publishing thread reads the 8606 file and keeps its connection open meanwhile.
    DbcConnection::publish(m_fixture8606);
    // The 8606 file has no channel 25.
    QCOMPARE(channelIds(BaseModelBuilder<ChatChannelsModel>(8606).get()), (QList<uint>{1, 22, 26}));
    QString mainConnection = DbcConnection::threadDatabase().connectionName();

    worker.run(readInWorker);
    QCOMPARE(workerIds, (QList<uint>{1, 22, 26}));
    // Orc's base_lang is 1 in both fixtures, so this shows the read happened, not which file was
    // read.
    QCOMPARE(workerLanguage, 1u);
    QVERIFY(workerConnection != mainConnection);

    // Closed: both threads now fail their reads.
    DbcConnection::withdraw();
    worker.run(readInWorker);
    // The withdraw reaches the worker's connection too: its next reads give an empty list and a
    // default race with baseLang 0.
    QVERIFY(workerIds.isEmpty());
    QCOMPARE(workerLanguage, 0u);
    QVERIFY(BaseModelBuilder<ChatChannelsModel>(8606).get().isEmpty());

    // Reopened on the other build's file.
    DbcConnection::publish(m_fixture12340);
    worker.run(readInWorker);
    QCOMPARE(workerIds, (QList<uint>{1, 22, 25, 26}));
    QCOMPARE(workerLanguage, 1u);
    QCOMPARE(channelIds(BaseModelBuilder<ChatChannelsModel>(12340).get()),
             (QList<uint>{1, 22, 25, 26}));
    // Read again after the republication, since the main thread's connection may have been
    // replaced.
    mainConnection = DbcConnection::threadDatabase().connectionName();

    // No thread ever touched another thread's connection.
    QCOMPARE(spy.count(QStringLiteral("default"), QStringLiteral("does not belong")), 0);
    QCOMPARE(spy.count(QStringLiteral("default"), QStringLiteral("still in use")), 0);

    // A finished thread takes its connection with it.
    QVERIFY(QSqlDatabase::connectionNames().contains(workerConnection));
    // stop waits until the thread has finished, so its end-of-thread cleanup has run before the
    // check below.
    worker.stop();
    QVERIFY(!QSqlDatabase::connectionNames().contains(workerConnection));
    QVERIFY(QSqlDatabase::connectionNames().contains(mainConnection));

    // Dropping a thread's connection early is safe; the next read opens a new one.
    DbcConnection::releaseThreadDatabase();
    QVERIFY(!QSqlDatabase::connectionNames().contains(mainConnection));
    // Message 3 is "%s" in both fixtures. This read has to open a new connection for the main
    // thread.
    QCOMPARE(BaseModelBuilder<ServerMessagesModel>(12340).get(3)->message(), QStringLiteral("%s"));
}

void TestDbcModels::replacedFileIsReopened()
{
    // The manager copies the shipped file afresh on each open, to the same path: publishing it
    // again must make readers drop the connection to the old file.
    const QString copy = m_dir.filePath(QStringLiteral("working_copy.db"));
    // QFile::copy won't overwrite an existing file, so any file left over is removed first.
    QFile::remove(copy);
    QVERIFY(QFile::copy(m_fixture8606, copy));
    DbcConnection::publish(copy);
    // The 8606 file has no message 6, so the message is empty.
    QVERIFY(BaseModelBuilder<ServerMessagesModel>(8606).get(6)->message().isEmpty());

    // Same path with new content: if the old connection were kept, the read below would still see
    // the 8606 file.
    QVERIFY(QFile::remove(copy));
    QVERIFY(QFile::copy(m_fixture12340, copy));
    DbcConnection::publish(copy);
    // Message 6 exists only in 12340, so its text proves the new file is being read.
    QCOMPARE(BaseModelBuilder<ServerMessagesModel>(12340).get(6)->message(),
             QStringLiteral("[SERVER] Battleground shutdown in %s"));
}

void TestDbcModels::readsOnOneConnectionStayApart()
{
    // Reads one after another on one connection: each sees its own key and its own rows, a miss
    // carries nothing over from the hit before it, and a new publication is read through the new
    // connection.
    LogSpy spy;
    // One builder object serves every race read below.
    ChrRacesBuilder races(12340);
    QCOMPARE(races.get(2)->baseLang(), 1u);
    const QSharedPointer<ChrRacesModel> missing = races.get(999999);
    QCOMPARE(missing->raceId(), 0u);
    // The miss must not keep base_lang 1 from the race 2 read before it.
    QCOMPARE(missing->baseLang(), 0u);
    QVERIFY(missing->name().isEmpty());
    QCOMPARE(spy.count(QStringLiteral("default"), retrieveFailure, QtCriticalMsg), 1);
    // A hit after the miss reads normally again.
    QCOMPARE(races.get(9)->name(), QStringLiteral("Goblin"));
    QCOMPARE(BaseModelBuilder<AreaTableModel>(12340).get(12)->areaName(),
             QStringLiteral("Elwynn Forest"));
    QCOMPARE(BaseModelBuilder<AreaTableModel>(12340).get(1519)->areaName(),
             QStringLiteral("Stormwind City"));
    // Two whole-table reads in a row return the same list, so the first leaves nothing behind that
    // shortens the second.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(channelIds(BaseModelBuilder<ChatChannelsModel>(12340).get()),
                 (QList<uint>{1, 22, 25, 26}));
    }

    DbcConnection::publish(m_fixture8606);
    QCOMPARE(channelIds(BaseModelBuilder<ChatChannelsModel>(8606).get()), (QList<uint>{1, 22, 26}));
    QCOMPARE(int(ChrRacesBuilder(8606).get(2)->alliance()), int(Wow::Horde));
    // The 8606 file has no message 6. This is the second critical, hence the count of 2 below.
    QCOMPARE(BaseModelBuilder<ServerMessagesModel>(8606).get(6)->message(), QString());
    QCOMPARE(spy.count(QStringLiteral("default"), retrieveFailure, QtCriticalMsg), 2);
    // The old connection went without a statement of its still in use.
    QCOMPARE(spy.count(QStringLiteral("default"), QStringLiteral("still in use")), 0);
}

void TestDbcModels::templateFill_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // Going by these rows, fill replaces only the first %s, with the value as plain text.
    QTest::newRow("channel") << "General - %s"
                             << "Elwynn Forest"
                             << "General - Elwynn Forest";
    QTest::newRow("whole text") << "%s"
                                << "Hello"
                                << "Hello";
    QTest::newRow("no placeholder") << "LookingForGroup"
                                    << "Elwynn Forest"
                                    << "LookingForGroup";
    QTest::newRow("empty value") << "[SERVER] Shutdown in %s"
                                 << ""
                                 << "[SERVER] Shutdown in ";
    // The second %s stays as written.
    QTest::newRow("only the first") << "%s and %s"
                                    << "a"
                                    << "a and %s";
    // The value is not read as a format: %s, %n, %x and %1 inside it come out unchanged.
    QTest::newRow("value is not a format") << "%s"
                                           << "%s %n %x %1"
                                           << "%s %n %x %1";
    // Other % sequences in the pattern stay as text.
    QTest::newRow("other conversions stay text") << "%d%% %s"
                                                 << "x"
                                                 << "%d%% x";
    // Non-Latin text passes through on both sides.
    QTest::newRow("unicode") << "Общий: %s"
                             << "Элвиннский лес"
                             << "Общий: Элвиннский лес";
}

void TestDbcModels::templateFill()
{
    QFETCH(QString, pattern);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(DbcTemplate::fill(pattern, value), expected);
}

void TestDbcModels::resourcePath_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    // The form is :/assets/dbc/<build>_<locale>.db.
    QTest::newRow("12340 en_US") << 12340 << "en_US"
                                 << ":/assets/dbc/12340_en_US.db";
    QTest::newRow("8606 ru_RU") << 8606 << "ru_RU"
                                << ":/assets/dbc/8606_ru_RU.db";
    // The path is built even for a locale no file is shipped for; whether the file exists is left
    // to the caller.
    QTest::newRow("unshipped locale") << 8606 << "de_DE"
                                      << ":/assets/dbc/8606_de_DE.db";
    // A locale containing "..", a separator, "%1", or an empty locale gives an empty string
    // instead of a path.
    QTest::newRow("climbing") << 12340 << "../../x"
                              << "";
    QTest::newRow("separator") << 12340 << "en/US"
                               << "";
    QTest::newRow("placeholder") << 12340 << "%1"
                                 << "";
    QTest::newRow("empty") << 12340 << ""
                           << "";
}

void TestDbcModels::resourcePath()
{
    QFETCH(int, build);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(DbcConnection::resourcePath(build, locale), expected);
}

TIRALO_TEST_MAIN(TestDbcModels)
#include "tst_dbcmodels.moc"
