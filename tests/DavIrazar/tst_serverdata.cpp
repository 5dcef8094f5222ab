/*
 * Tests the guid-to-player-name cache, ServerData, through its public calls. A lookup either
 * returns a cached name, rejects a guid outside the player range, or emits playerNameUnknown and
 * waits until addPlayerName supplies the name or nameWaitMsecs runs out. Most tests attach a
 * StandInNameResolver, which counts the requests it sees, so each test checks both the name
 * returned and how many times resolution was asked for. Further cases cover replacement on insert,
 * clearCache, eviction once maxNames entries are held, two threads waiting on one guid, and the
 * overdue bookkeeping of markNameOverdue and askAgainIfOverdue.
 */
#include "ServerData.h"
#include "support/LogSpy.h"
#include "support/StandInNameResolver.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

class TestServerData : public QObject
{
    Q_OBJECT
private slots:
    void nonPlayerGuidsAnswerAtOnce_data();
    void nonPlayerGuidsAnswerAtOnce();
    void missAnsweredByResolverIsCached();
    void insertReplacesAndClearEmpties();
    void leastRecentlyUsedNameIsDropped();
    void twoWaitersForOneGuidAreBothWoken();
    void unansweredMissTimesOutWithoutCaching();
    void overdueSenderIsRememberedUntilNamedOrCleared_data();
    void overdueSenderIsRememberedUntilNamedOrCleared();
};

// The rows pin both edges of the player range these results imply: 1 and 2^48 - 1 are player
// guids, while 0, 2^48 and the all-ones value are not.
void TestServerData::nonPlayerGuidsAnswerAtOnce_data()
{
    QTest::addColumn<quint64>("guid");
    QTest::addColumn<bool>("player");
    QTest::newRow("zero") << quint64(0) << false;
    QTest::newRow("2^48") << (quint64(1) << 48) << false;
    QTest::newRow("all bits") << ~quint64(0) << false;
    QTest::newRow("one") << quint64(1) << true;
    QTest::newRow("2^48 - 1") << ((quint64(1) << 48) - 1) << true;
}

void TestServerData::nonPlayerGuidsAnswerAtOnce()
{
    QFETCH(quint64, guid);
    QFETCH(bool, player);

    ServerData cache;
    StandInNameResolver resolver(&cache);
    LogSpy log;

    // Every lookup, player or not, must log exactly one debug line about a synchronous call in the
    // default category.
    QCOMPARE(ServerData::isPlayerGuid(guid), player);
    const QString name = cache.playerNameByGuid(guid);
    QCOMPARE(log.count(QStringLiteral("default"), QStringLiteral("Synchronous call from thread"),
                       QtDebugMsg),
             1);
    // A player guid misses and goes to the resolver once. A non-player guid gets "ERROR" without
    // any request and one critical line that gives the guid in decimal.
    if (player) {
        QCOMPARE(name, StandInNameResolver::defaultName(guid));
        QCOMPARE(resolver.requestCount(guid), 1);
    } else {
        QCOMPARE(name, QStringLiteral("ERROR"));
        QCOMPARE(resolver.requestCount(), 0);
        QCOMPARE(log.messages(QStringLiteral("default"), QtCriticalMsg),
                 QStringList{QStringLiteral("Not a player guid: ") + QString::number(guid)});
    }
}

void TestServerData::missAnsweredByResolverIsCached()
{
    ServerData cache;
    StandInNameResolver resolver(&cache);
    resolver.setName(42, QStringLiteral("Arthas"));
    QSignalSpy added(&cache, &ServerData::playerNameAdded);

    // The first lookup misses and asks the resolver. The second must be served from the cache, so
    // the request count for 42 stays at 1 and playerNameAdded fires only once.
    QCOMPARE(cache.playerNameByGuid(42), QStringLiteral("Arthas"));
    QCOMPARE(cache.playerNameByGuid(42), QStringLiteral("Arthas"));
    QCOMPARE(resolver.requestCount(42), 1);
    QCOMPARE(added.count(), 1);
    // The signal carries the guid as qulonglong, then the name.
    QCOMPARE(added.at(0), (QVariantList{qulonglong(42), QStringLiteral("Arthas")}));

    // A placeholder the resolution gave is a name like any other.
    StandInNameResolver::prefill(&cache, {{7, QStringLiteral("?????")}});
    // prefill puts the entry straight into the cache. The lookup reads it without a request, even
    // though the text equals what a timed-out lookup returns.
    QCOMPARE(cache.playerNameByGuid(7), QStringLiteral("?????"));
    QCOMPARE(resolver.requestCount(7), 0);
}

void TestServerData::insertReplacesAndClearEmpties()
{
    ServerData cache;
    StandInNameResolver resolver(&cache);
    cache.addPlayerName(5, QStringLiteral("Old"));
    // A second insert for the same guid overwrites the first name.
    cache.addPlayerName(5, QStringLiteral("New"));
    QCOMPARE(cache.playerNameByGuid(5), QStringLiteral("New"));

    // After clearCache the guid misses again, so the resolver is asked once and its default name
    // comes back.
    cache.clearCache();
    QCOMPARE(cache.playerNameByGuid(5), StandInNameResolver::defaultName(5));
    QCOMPARE(resolver.requestCount(5), 1);
}

void TestServerData::leastRecentlyUsedNameIsDropped()
{
    ServerData cache;
    StandInNameResolver resolver(&cache);
    // Fills the cache to exactly maxNames with guids counted from 1. No requests are made, because
    // every name is inserted directly.
    for (quint64 guid = 1; guid <= ServerData::maxNames; ++guid)
        cache.addPlayerName(guid, QStringLiteral("Name") + QString::number(guid));

    // The oldest entry becomes the most recent by being read, so the next oldest goes.
    QCOMPARE(cache.playerNameByGuid(1), QStringLiteral("Name1"));
    // Adding a guid not yet held to the full cache evicts one entry. Guid 1 was just read, so the
    // least recently used entry is now 2.
    cache.addPlayerName(101, QStringLiteral("Name101"));
    QCOMPARE(resolver.requestCount(), 0);

    // Reads of 1, 101 and 3 must all hit with no request, which shows that only one entry went.
    QCOMPARE(cache.playerNameByGuid(1), QStringLiteral("Name1"));
    QCOMPARE(cache.playerNameByGuid(101), QStringLiteral("Name101"));
    QCOMPARE(cache.playerNameByGuid(3), QStringLiteral("Name3"));
    QCOMPARE(resolver.requestCount(), 0);
    // Guid 2 was evicted, so it alone goes to the resolver.
    QCOMPARE(cache.playerNameByGuid(2), StandInNameResolver::defaultName(2));
    QCOMPARE(resolver.requestCount(2), 1);
}

void TestServerData::twoWaitersForOneGuidAreBothWoken()
{
    ServerData cache;
    StandInNameResolver resolver(&cache);
    resolver.setName(9, QStringLiteral("Jaina"));
    // The answer comes with the second request, so both waiters are blocked by then.
    resolver.setAnswerEvery(2);

    QString first;
    QString second;
    // Both threads run the blocking lookup for guid 9 at the same time, each through its own
    // request.
    QThread *a = QThread::create([&] { first = cache.playerNameByGuid(9); });
    QThread *b = QThread::create([&] { second = cache.playerNameByGuid(9); });
    a->start();
    b->start();
    // If a wait runs out here, one waiter was never woken when the name arrived.
    QVERIFY(a->wait(TestWaits::scaled(20000)));
    QVERIFY(b->wait(TestWaits::scaled(20000)));
    delete a;
    delete b;
    QCOMPARE(first, QStringLiteral("Jaina"));
    QCOMPARE(second, QStringLiteral("Jaina"));
    // Each waiter made its own request, so there are two requests for one guid, and both threads
    // read the same name.
    QCOMPARE(resolver.requestCount(9), 2);
}

void TestServerData::unansweredMissTimesOutWithoutCaching()
{
    ServerData cache;
    QSignalSpy unknown(&cache, &ServerData::playerNameUnknown);
    // Whoever answers, answers for another player: that must not end the wait.
    QObject answerer;
    // The direct connection runs the handler inside the emit, so the insert for 78 lands while the
    // lookup for 77 is still waiting.
    connect(
        &cache, &ServerData::playerNameUnknown, &answerer,
        [&cache](qulonglong guid) { cache.addPlayerName(guid + 1, QStringLiteral("Other")); },
        Qt::DirectConnection);
    LogSpy log;

    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(cache.playerNameByGuid(77), QStringLiteral("?????"));
    // Allows 50 ms below nameWaitMsecs for timer granularity, and prints the measured time on
    // failure.
    QVERIFY2(elapsed.elapsed() >= ServerData::nameWaitMsecs - 50,
             qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(unknown.count(), 1);
    QCOMPARE(unknown.at(0).at(0).toULongLong(), 77ULL);
    QVERIFY(log.contains(QStringLiteral("default"),
                         QStringLiteral("Resolve player name request aborted by timeout"),
                         QtCriticalMsg));

    // Nothing was cached: the next lookup asks again.
    QObject::disconnect(&cache, nullptr, &answerer, nullptr);
    // A fresh resolver sees one request for 77, which shows the timeout cached nothing. The
    // unrelated insert for 78 was kept.
    StandInNameResolver resolver(&cache);
    QCOMPARE(cache.playerNameByGuid(77), StandInNameResolver::defaultName(77));
    QCOMPARE(resolver.requestCount(77), 1);
    QCOMPARE(cache.playerNameByGuid(78), QStringLiteral("Other"));
}

// Tests the two ways an overdue mark ends: a name arrives, or clearCache runs.
void TestServerData::overdueSenderIsRememberedUntilNamedOrCleared_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("a name comes") << true;
    QTest::newRow("the stay ends") << false;
}

void TestServerData::overdueSenderIsRememberedUntilNamedOrCleared()
{
    QFETCH(bool, named);
    ServerData cache;
    QSignalSpy asked(&cache, &ServerData::playerNameUnknown);
    // Before any mark, no guid is overdue and no signal fires.
    QVERIFY(!cache.askAgainIfOverdue(7));

    cache.markNameOverdue(7);
    // The request that ran out is a whole wait old: the next line asks again at once, and the
    // lines right after it do not.
    QVERIFY(cache.askAgainIfOverdue(7));
    QVERIFY(cache.askAgainIfOverdue(7));
    // Only the first of the two calls emits playerNameUnknown again. The second still reports the
    // guid overdue but does not ask.
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toULongLong(), 7ULL);
    // Nothing stands in for the name.
    QVERIFY(cache.cachedPlayerName(7).isNull());

    // After either event the guid no longer reports overdue and nothing more is asked.
    if (named)
        cache.addPlayerName(7, QStringLiteral("Late"));
    else
        cache.clearCache();
    QVERIFY(!cache.askAgainIfOverdue(7));
    QCOMPARE(asked.count(), 1);

    // A wait that runs out just as the name has come leaves nothing to remember.
    cache.addPlayerName(8, QStringLiteral("Just"));
    cache.markNameOverdue(8);
    QVERIFY(!cache.askAgainIfOverdue(8));
}

TIRALO_TEST_MAIN(TestServerData)
#include "tst_serverdata.moc"
