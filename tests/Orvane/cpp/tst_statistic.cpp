// The statistics driver against the fake game servers and the fake web service: what each world
// login records, in which order and with which bodies, the pings of its session and their end,
// a second login, and the logins that record nothing.

#include "ServerData.h"
#include "SessionTwin.h"
#include "SharedSessionObjects.h"
#include "Statistic.h"
#include "support/FakeWebService.h"
#include "support/GameSessionRun.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"
#include "support/ThreadHost.h"
#include "support/WebClientOnFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>

namespace {

// Short, so a test sees several pings; the driver's real one is 40 s.
constexpr int kPingIntervalMs = 150;
const QByteArray kSigningKey = "statistic-key";

using Request = FakeWebService::Request;

// A text as the JSON writer puts it between quotes.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray characterBody(const QString &realmlist, const QString &realmName, const char *guid,
                         const char *level, const char *name)
{
    return QByteArray("{\n"
                      "    \"account\": \"Test\",\n"
                      "    \"character\": {\n"
                      "        \"guid\": \"")
        + guid + "\",\n        \"level\": " + level + ",\n        \"name\": \"" + name
        + "\"\n    },\n"
          "    \"gamebuild\": 12340,\n"
          "    \"realmlist\": "
        + jsonString(realmlist) + ",\n    \"realmname\": " + jsonString(realmName) + "\n}\n";
}

// No screen here, as in the console client: the processor's name, density 0, "0x0".
QByteArray sessionBody()
{
    return "{\n"
           "    \"locale\": \"en_US\",\n"
           "    \"model\": "
        + jsonString(QSysInfo::currentCpuArchitecture())
        + ",\n"
          "    \"os\": "
        + jsonString(QSysInfo::prettyProductName())
        + ",\n"
          "    \"screen_density\": 0,\n"
          "    \"screen_resolution\": \"0x0\",\n"
          "    \"version_build\": 35,\n"
          "    \"version_str\": \"1.4.0\"\n"
          "}\n";
}

QStringList paths(const QList<Request> &requests)
{
    QStringList list;
    for (const Request &request : requests)
        list << QString::fromLatin1(request.method + ' ' + request.path);
    return list;
}

} // namespace

class TestStatistic : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recordsEveryLoginAndPingsItsSession();
    void handlerListAnnouncedTwiceRecordsOnce();
    void noWorldLoginRecordsNothing_data();
    void noWorldLoginRecordsNothing();

private:
    // Everything the sessions told the driver so far has been handled, and so has everything it
    // asked of the web client.
    void settle();
    int pingCount() const { return m_web->service().requests(FakeWebService::Ping).size(); }

    // The web client's backend stays the same for the whole test case.
    std::unique_ptr<WebClientOnFake> m_web;
    std::unique_ptr<FakeGameServers> m_servers;
    std::unique_ptr<ThreadHost> m_core;
    Statistic *m_statistic = nullptr;
};

void TestStatistic::initTestCase()
{
    m_web = std::make_unique<WebClientOnFake>(kSigningKey);
    QVERIFY(m_web->isListening());
}

void TestStatistic::cleanupTestCase()
{
    // Nothing of the web client or the sessions may still log once the test case is over.
    m_web.reset();
    QMetaObject::invokeMethod(
        sharedServerData(), [] {}, Qt::BlockingQueuedConnection);
}

void TestStatistic::init()
{
    m_web->service().resetAnswers();
    m_web->service().clearRecords();
    m_servers = std::make_unique<FakeGameServers>();
    m_servers->setUpStandardWorld();
    QVERIFY(m_servers->listen());
    m_core = std::make_unique<ThreadHost>();
    m_core->run([this] { m_statistic = new Statistic(nullptr, kPingIntervalMs); });
}

void TestStatistic::cleanup()
{
    m_core->run([this] { delete m_statistic; });
    m_statistic = nullptr;
    m_core.reset();
    m_servers.reset();
}

void TestStatistic::settle()
{
    // The sessions' news has been posted to every thread that hears it, the driver's too.
    QMetaObject::invokeMethod(
        sharedServerData(), [] {}, Qt::BlockingQueuedConnection);
    m_core->run([] {});
    m_web->settle();
}

void TestStatistic::recordsEveryLoginAndPingsItsSession()
{
    const QString realmlist = m_servers->realm().address().toString();
    {
        GameSessionRun run(m_servers.get());
        // The account as typed: the web service gets it so, not upper-cased.
        run.start(Expansion::WOTLK, QStringLiteral("Test"), QStringLiteral("test"));
        QVERIFY(run.waitForRealms());
        run.chooseRealm(0);
        QVERIFY(run.waitForCharacters());
        run.chooseCharacter(0);
        QVERIFY(run.waitForWorld());
        QTRY_VERIFY_WITH_TIMEOUT(pingCount() >= 2, TestWaits::scaled(20000));

        const QList<Request> requests = m_web->service().requests();
        QCOMPARE(
            paths(requests.mid(0, 4)),
            (QStringList{"PUT /internalapi/characters", "POST /internalapi/characters/42/sessions",
                         "POST /internalapi/characters/42/sessions/7/ping",
                         "POST /internalapi/characters/42/sessions/7/ping"}));
        QCOMPARE(requests.at(0).body,
                 characterBody(realmlist, QStringLiteral("Fake Realm"), "1", "80", "Tester"));
        QCOMPARE(requests.at(1).body, sessionBody());
        for (const Request &request : requests) {
            QCOMPARE(request.signature, FakeWebService::Signature::Ok);
            if (request.endpoint == FakeWebService::Ping) {
                QCOMPARE(request.header("Content-Length"), QByteArray("0"));
                QVERIFY(request.body.isEmpty());
            }
        }

        // The server ends the stay: no ping after the game session has ended.
        m_servers->world().abortClient();
        QVERIFY(run.waitUntilInactive());
        settle();
        const int pingsAtTheEnd = pingCount();
        QTest::qWait(4 * kPingIntervalMs);
        settle();
        QCOMPARE(pingCount(), pingsAtTheEnd);
    }

    // A second login in the same run: the other realm at the same address, another character,
    // new ids for the pings.
    m_web->service().clearRecords();
    GameSessionRun run(m_servers.get());
    m_web->service().queueAnswer(FakeWebService::Characters, FakeWebService::Answer::ok("43"));
    m_web->service().queueAnswer(FakeWebService::Sessions, FakeWebService::Answer::ok("8"));
    run.start(Expansion::WOTLK, QStringLiteral("Test"), QStringLiteral("test"));
    QVERIFY(run.waitForRealms());
    run.chooseRealm(1);
    QVERIFY(run.waitForCharacters());
    run.chooseCharacter(1);
    QTRY_VERIFY_WITH_TIMEOUT(pingCount() >= 1, TestWaits::scaled(20000));
    const QList<Request> second = m_web->service().requests();
    QCOMPARE(paths(second.mid(0, 3)),
             (QStringList{"PUT /internalapi/characters", "POST /internalapi/characters/43/sessions",
                          "POST /internalapi/characters/43/sessions/8/ping"}));
    QCOMPARE(second.at(0).body,
             characterBody(realmlist, QStringLiteral("Closed Realm"), "2", "70", "Grunt"));
    run.stop();
    QVERIFY(run.waitUntilInactive());
}

void TestStatistic::handlerListAnnouncedTwiceRecordsOnce()
{
    GameSessionRun run(m_servers.get());
    run.start(Expansion::WOTLK, QStringLiteral("Test"), QStringLiteral("test"));
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    // The same handlers announced once more, and heard by the driver, before the login.
    auto *world = qobject_cast<SessionTwin *>(run.world.backend());
    QVERIFY(world);
    QMetaObject::invokeMethod(
        world, [world] { world->publishHandlers(); }, Qt::BlockingQueuedConnection);
    settle();
    run.chooseCharacter(0);
    QVERIFY(run.waitForWorld());
    QTRY_VERIFY_WITH_TIMEOUT(!m_web->service().requests(FakeWebService::Sessions).isEmpty(),
                             TestWaits::scaled(20000));
    run.stop();
    QVERIFY(run.waitUntilInactive());
    settle();
    QCOMPARE(m_web->service().requests(FakeWebService::Characters).size(), 1);
    QCOMPARE(m_web->service().requests(FakeWebService::Sessions).size(), 1);
}

void TestStatistic::noWorldLoginRecordsNothing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("realm sign-in refused") << QStringLiteral("wrong password");
    QTest::newRow("world sign-in refused") << QStringLiteral("world refuses");
    QTest::newRow("left at the character list") << QStringLiteral("back");
}

void TestStatistic::noWorldLoginRecordsNothing()
{
    QFETCH(QString, ending);
    GameSessionRun run(m_servers.get());
    if (ending == QLatin1String("world refuses"))
        m_servers->world().setAuthResponse(21);
    run.start(Expansion::WOTLK, QStringLiteral("Test"),
              ending == QLatin1String("wrong password") ? QStringLiteral("wrong")
                                                        : QStringLiteral("test"));
    if (ending != QLatin1String("wrong password")) {
        QVERIFY(run.waitForRealms());
        run.chooseRealm(0);
    }
    if (ending == QLatin1String("back")) {
        QVERIFY(run.waitForCharacters());
        run.stop();
    }
    QVERIFY(run.waitUntilInactive());
    settle();
    QCOMPARE(m_web->service().requestCount(), 0);
}

TIRALO_TEST_MAIN(TestStatistic)
#include "tst_statistic.moc"
