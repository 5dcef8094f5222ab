#include "PacketBacklog.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldChatHandler.h"
#include "WorldChatHandlerNotifier.h"
#include "WorldSessionBackend.h"
#include "WorldSocket.h"
#include "support/FakeBytes.h"
#include "support/GameSessionRun.h"
#include "support/LogSpy.h"
#include "support/ProgramCore.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Nobody the fake world knows: its name queries go unanswered.
constexpr quint64 kNobodyGuid = 0x777;

FakeWorldPacket say(quint64 sender, const QString &text)
{
    FakeChatMessage message;
    message.type = 1;
    message.language = 7;
    message.sender = sender;
    message.text = text;
    return FakeWorldPackets::messageChat(message);
}

// A line in the first of the standard world's channels, which the client joins on entering.
FakeWorldPacket inGeneral(quint64 sender, const QString &text)
{
    FakeChatMessage message;
    message.type = 17;
    message.language = 7;
    message.sender = sender;
    message.channel = QStringLiteral("General - Elwynn Forest");
    message.text = text;
    return FakeWorldPackets::messageChat(message);
}

int nameWaitsRunOut(const LogSpy &log)
{
    return log.count(QStringLiteral("default"),
                     QStringLiteral("Resolve player name request aborted by timeout"));
}

QString floodText(int index)
{
    return QStringLiteral("flood ") + QString::number(index);
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).count());
}

// Holds a thread inside one queued call until released; releases on every way out of a test.
class ThreadHold
{
public:
    void holdThreadOf(QObject *object)
    {
        QMetaObject::invokeMethod(
            object,
            [this] {
                m_holding.store(true);
                m_release.tryAcquire(1, TestWaits::scaled(120000));
            },
            Qt::QueuedConnection);
    }
    bool isHolding() const { return m_holding.load(); }
    void release() { m_release.release(); }
    ~ThreadHold() { release(); }

private:
    std::atomic<bool> m_holding{false};
    QSemaphore m_release;
};

} // namespace

// Chat through the game session's own wiring against the fake servers when the server sends
// more, or sooner, than a user would: a flood, the message of the day in the login's own write,
// lines of a sender the server never names.
class TestChatUnderLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void unpacedFloodWaitsForTheHeldChatThread_data();
    void unpacedFloodWaitsForTheHeldChatThread();
    void floodThenStopWhileTheListenerHoldsLinesBack_data();
    void floodThenStopWhileTheListenerHoldsLinesBack();
    void stopDropsThePacketsQueuedToTheChatThread_data();
    void stopDropsThePacketsQueuedToTheChatThread();
    void motdInTheLoginWriteBeforeTheChatThreadStarts();
    void unnamedSenderWaitsOnceAndHoldsNobodyElse();
    void unnamedSenderWaitsOnceInTheStay();
    void nameLearntLaterNamesTheLinesAfterIt_data();
    void nameLearntLaterNamesTheLinesAfterIt();

private:
    // Signs in with the standard world's first character and opens the chat form.
    bool enterWorld(GameSessionRun &run, Expansion::Addon build);

    std::unique_ptr<ProgramCore> m_program;
    std::unique_ptr<FakeGameServers> m_servers;
};

void TestChatUnderLoad::initTestCase()
{
    m_program = std::make_unique<ProgramCore>();
    QVERIFY(m_program->isValid());
}

void TestChatUnderLoad::cleanupTestCase()
{
    m_program.reset();
}

void TestChatUnderLoad::init()
{
    m_servers = std::make_unique<FakeGameServers>();
    m_servers->setUpStandardWorld();
    QVERIFY(m_servers->listen());
}

void TestChatUnderLoad::cleanup()
{
    m_servers.reset();
}

bool TestChatUnderLoad::enterWorld(GameSessionRun &run, Expansion::Addon build)
{
    run.start(build);
    if (!run.waitForRealms())
        return false;
    run.chooseRealm(0);
    if (!run.waitForCharacters())
        return false;
    run.chooseCharacter(0);
    if (!run.waitForWorld())
        return false;
    run.enableChatBroadcast();
    // The message of the day, kept until the chat form listened: from here on lines go out live.
    return run.waitForLine(QStringLiteral("chat: System : Nothing here is real."));
}

void TestChatUnderLoad::floodThenStopWhileTheListenerHoldsLinesBack_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::newRow("8606") << Expansion::BC;
    QTest::newRow("12340") << Expansion::WOTLK;
}

void TestChatUnderLoad::floodThenStopWhileTheListenerHoldsLinesBack()
{
    QFETCH(Expansion::Addon, build);
    constexpr int kLines = 3000;
    constexpr int kHeldAt = 10;
    const int threadsBefore = threadCount();
    GameSessionRun run(m_servers.get());
    QVERIFY(enterWorld(run, build));

    // A listener of the chat form's kind that, at the tenth line, asks for the stop and then
    // holds every later line back until the session has ended.
    WorldChatHandlerNotifier listener;
    QStringList received;
    bool bound = false;
    bool endedWhileHeld = false;
    QObject context;
    connect(&listener, &WorldChatHandlerNotifier::messagePosted, &context,
            [&](int, const QString &, const QString &text) {
                bound = true;
                if (!text.startsWith(QLatin1String("flood ")))
                    return;
                received << text;
                if (received.size() != kHeldAt)
                    return;
                run.stop();
                const QDeadlineTimer deadline(TestWaits::scaled(120000));
                while (run.isBackendActive() && !deadline.hasExpired())
                    QThread::msleep(5);
                endedWhileHeld = !run.isBackendActive();
            });
    QVERIFY(run.world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId,
        [&listener](WorldChatHandler *handler) { listener.setHandler(handler); }));
    run.sendChat(WorldChatHandler::Say, QStringLiteral("ready"));
    QTRY_VERIFY_WITH_TIMEOUT(bound, TestWaits::scaled(10000));

    FakeScript flood;
    for (int i = 0; i < kLines; ++i)
        flood.packet(say(FakeGameServers::BobGuid, floodText(i)));
    m_servers->world().push(flood);

    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= kHeldAt, TestWaits::scaled(60000));
    QVERIFY(endedWhileHeld);
    QVERIFY(run.waitUntilInactive());
    // What was relayed before the end reaches the listener now: still the first lines, in order.
    QTest::qWait(200);
    QVERIFY(received.size() >= kHeldAt);
    QVERIFY(received.size() <= kLines);
    for (int i = 0; i < received.size(); ++i)
        QCOMPARE(received.at(i), floodText(i));
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, TestWaits::scaled(30000));
}

void TestChatUnderLoad::stopDropsThePacketsQueuedToTheChatThread_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::newRow("8606") << Expansion::BC;
    QTest::newRow("12340") << Expansion::WOTLK;
}

// The user stops while the chat thread is thousands of packets behind an unpaced flood and the
// network thread, which carries the stop to the handlers, is busy: none of those packets is
// handled after the stop, so the window's leave of the world does not wait behind them.
void TestChatUnderLoad::stopDropsThePacketsQueuedToTheChatThread()
{
    QFETCH(Expansion::Addon, build);
    constexpr int kLines = 20000;
    m_servers->world().setSayFlood(kLines, false);
    GameSessionRun run(m_servers.get());
    QVERIFY(enterWorld(run, build));
    // The flood's sender named beforehand: no line waits for its name.
    m_servers->world().push(say(FakeGameServers::EchoGuid, QStringLiteral("named")));
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say Echo: named")));
    run.stopRecordingChat();

    // Counted as the chat thread handles them.
    std::atomic<int> handled{0};
    QObject context;
    WorldSocket *socket = nullptr;
    ThreadHold chatHold;
    QVERIFY(run.world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId, [&](WorldChatHandler *handler) {
            socket = handler->socket<WorldSocket>();
            connect(
                handler, &WorldChatHandlerNotifier::messagePosted, &context,
                [&handled](int, const QString &, const QString &text) {
                    if (text.startsWith(QLatin1String("flood ")))
                        ++handled;
                },
                Qt::DirectConnection);
        }));
    QVERIFY(socket);
    // The say sets the flood off, and the chat thread is held behind it.
    run.sendChat(WorldChatHandler::Say, QStringLiteral("go"));
    QVERIFY(run.world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId,
        [&chatHold](WorldChatHandler *handler) { chatHold.holdThreadOf(handler); }));
    QTRY_VERIFY_WITH_TIMEOUT(chatHold.isHolding(), TestWaits::scaled(10000));
    QTRY_VERIFY_WITH_TIMEOUT(socket->handedOnBacklog() >= PacketBacklog::kLimit,
                             TestWaits::scaled(60000));

    ThreadHold networkHold;
    networkHold.holdThreadOf(run.game.backend());
    QTRY_VERIFY_WITH_TIMEOUT(networkHold.isHolding(), TestWaits::scaled(10000));
    const int handledBefore = handled.load();
    run.stop();
    chatHold.release();
    // Behind every packet queued to the chat thread before: once it has run, those are done.
    std::atomic<bool> drained{false};
    QVERIFY(run.world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId, [&drained](WorldChatHandler *handler) {
            QMetaObject::invokeMethod(
                handler, [&drained] { drained.store(true); }, Qt::QueuedConnection);
        }));
    QTRY_VERIFY_WITH_TIMEOUT(drained.load(), TestWaits::scaled(60000));
    QCOMPARE(handled.load(), handledBefore);

    networkHold.release();
    QVERIFY(run.waitUntilInactive(60000));
    QCOMPARE(handled.load(), handledBefore);
}

void TestChatUnderLoad::unpacedFloodWaitsForTheHeldChatThread_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::addColumn<bool>("stopWhilePaused");
    QTest::newRow("8606") << Expansion::BC << false;
    QTest::newRow("12340") << Expansion::WOTLK << false;
    QTest::newRow("12340, stopped while paused") << Expansion::WOTLK << true;
}

void TestChatUnderLoad::unpacedFloodWaitsForTheHeldChatThread()
{
    QFETCH(Expansion::Addon, build);
    QFETCH(bool, stopWhilePaused);
    // Far more than the backlog's limit, the read buffer and the framing's input together.
    constexpr int kLines = 20000;
    // The echo of the first say is followed by the flood, written as fast as the client reads.
    m_servers->world().setSayFlood(kLines, false);
    const int threadsBefore = threadCount();
    GameSessionRun run(m_servers.get());
    QVERIFY(enterWorld(run, build));
    // The flood's sender named beforehand: however slow this build, no line waits for its name.
    m_servers->world().push(say(FakeGameServers::EchoGuid, QStringLiteral("named")));
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say Echo: named")));
    WorldSocket *socket = nullptr;
    QVERIFY(run.world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId,
        [&socket](WorldChatHandler *handler) { socket = handler->socket<WorldSocket>(); }));
    QVERIFY(socket);
    const auto setLossInterval = [socket](int ms) {
        QMetaObject::invokeMethod(
            socket, [socket, ms] { socket->setConnectionLostInterval(ms); },
            Qt::BlockingQueuedConnection);
    };

    ThreadHold hold;
    run.sendChat(WorldChatHandler::Say, QStringLiteral("go"));
    QVERIFY(run.world.withHandler<WorldChatHandler>(
        WorldSessionBackend::WorldChatHandlerId,
        [&hold](WorldChatHandler *handler) { hold.holdThreadOf(handler); }));
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHolding(), TestWaits::scaled(10000));

    // The packets handed on to the held thread pile up to the limit, and no further.
    QTRY_VERIFY_WITH_TIMEOUT(socket->handedOnBacklog() >= PacketBacklog::kLimit,
                             TestWaits::scaled(30000));
    // A paused reader is no silent server: the loss time-out must not end the connection. Short
    // only while nothing is read: a busy reader (the packet dumps of this build) may take longer
    // than this between two reads.
    setLossInterval(300);
    int most = 0;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1500) {
        most = qMax(most, socket->handedOnBacklog());
        QTest::qWait(10);
    }
    QVERIFY2(most <= PacketBacklog::kLimit, qPrintable(QString::number(most)));
    QVERIFY(socket->isReadingPaused());
    QVERIFY(run.isBackendActive());
    QCOMPARE(socket->tcpState(), QAbstractSocket::ConnectedState);
    setLossInterval(WowSocket::kConnectionLostMs);

    if (stopWhilePaused) {
        run.stop();
        hold.release();
        QVERIFY(run.waitUntilInactive(5000));
    } else {
        hold.release();
        // Every line once the thread is free, in the order sent.
        QTRY_COMPARE_WITH_TIMEOUT(
            run.lines().filter(QStringLiteral("chat: Say Echo: flood ")).size(), kLines,
            TestWaits::scaled(120000));
        const QStringList flood = run.lines().filter(QStringLiteral("chat: Say Echo: flood "));
        for (int i = 0; i < kLines; ++i)
            QCOMPARE(flood.at(i),
                     QStringLiteral("chat: Say Echo: ")
                         + FakeWorldServer::floodText(i + 1, kLines));
        QVERIFY(!socket->isReadingPaused());
        QVERIFY(run.isBackendActive());
        run.stop();
        QVERIFY(run.waitUntilInactive());
    }
    // Neither the pause nor a stop during it leaves a thread behind.
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, TestWaits::scaled(30000));
}

void TestChatUnderLoad::motdInTheLoginWriteBeforeTheChatThreadStarts()
{
    FakeWorldServer &world = m_servers->world();
    // The sign-in waits until the chat thread is held, so the hold comes before the chat
    // handler's start in that thread's queue.
    world.onOpcode(FakeOpcode::CMSG_AUTH_SESSION, [](FakeWorldExchange &exchange) {
        exchange.reply.waitForGate(QStringLiteral("chat thread held"));
        exchange.answerCanned();
    });
    ThreadHold hold;
    GameSessionRun run(m_servers.get());
    QObject context;
    connect(&run.world, &SessionTwin::handlersChanged, &context, [&run, &hold, &world] {
        const bool held = run.world.withHandler<WorldChatHandler>(
            WorldSessionBackend::WorldChatHandlerId,
            [&hold](WorldChatHandler *handler) { hold.holdThreadOf(handler); });
        if (held)
            world.openGate(QStringLiteral("chat thread held"));
    });

    run.start(Expansion::WOTLK);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHolding(), TestWaits::scaled(30000));
    QVERIFY(run.waitForCharacters());
    run.chooseCharacter(0);
    QVERIFY(run.waitForWorld());
    // The answer to the time request, the last packet of the login's write, has gone out: the
    // client has read the whole write, the message of the day included, while the chat handler
    // had still not started.
    QTRY_VERIFY_WITH_TIMEOUT(!world.receivedPackets(FakeOpcode::CMSG_TIME_SYNC_RESP).isEmpty(),
                             TestWaits::scaled(30000));
    hold.release();

    run.enableChatBroadcast();
    QVERIFY(run.waitForLine(QStringLiteral("chat: System : Nothing here is real.")));
    QCOMPARE(run.lines().filter(QStringLiteral("chat: System : ")),
             (QStringList{QStringLiteral("chat: System : Welcome to the fake realm."),
                          QStringLiteral("chat: System : Nothing here is real.")}));
}

void TestChatUnderLoad::unnamedSenderWaitsOnceAndHoldsNobodyElse()
{
    FakeWorldServer &world = m_servers->world();
    GameSessionRun run(m_servers.get());
    QVERIFY(enterWorld(run, Expansion::BC));
    // Echo's name comes into the cache with the answer to a say.
    run.sendChat(WorldChatHandler::Say, QStringLiteral("hello"));
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say Echo: hello")));
    world.onOpcode(FakeOpcode::CMSG_NAME_QUERY, [](FakeWorldExchange &exchange) {
        if (FakeWorldServer::queriedGuid(exchange.request.body) != kNobodyGuid)
            exchange.answerCanned();
    });

    LogSpy log;
    FakeScript lines;
    for (int i = 0; i < 10; ++i)
        lines.packet(say(kNobodyGuid, QStringLiteral("unnamed ") + QString::number(i)));
    lines.packet(say(FakeGameServers::EchoGuid, QStringLiteral("named")));
    world.push(lines);

    QTRY_VERIFY_WITH_TIMEOUT(run.lines().filter(QStringLiteral("unnamed")).size() == 10,
                             TestWaits::scaled(60000));
    const QStringList unnamed = run.lines().filter(QStringLiteral("unnamed"));
    for (int i = 0; i < unnamed.size(); ++i)
        QCOMPARE(unnamed.at(i), QStringLiteral("chat: Say ?????: unnamed ") + QString::number(i));
    // The known sender's line did not wait behind the unknown one's.
    const int named = run.lines().indexOf(QStringLiteral("chat: Say Echo: named"));
    QVERIFY(named >= 0);
    QVERIFY(named < run.lines().indexOf(unnamed.first()));
    QCOMPARE(world.nameQueriesFor(kNobodyGuid), 1);
    QCOMPARE(nameWaitsRunOut(log), 1);
}

void TestChatUnderLoad::unnamedSenderWaitsOnceInTheStay()
{
    FakeWorldServer &world = m_servers->world();
    GameSessionRun run(m_servers.get());
    // On this build the fake leaves a query for a player it does not know unanswered.
    QVERIFY(enterWorld(run, Expansion::BC));
    LogSpy log;

    // Each line comes once the one before has been shown, so none waits behind another's wait;
    // the last in a channel, whose lines another handler names.
    QElapsedTimer sinceFirstShown;
    for (int i = 0; i < 4; ++i) {
        const QString text = QStringLiteral("spread ") + QString::number(i);
        const bool last = i == 3;
        world.push(last ? inGeneral(kNobodyGuid, text) : say(kNobodyGuid, text));
        QVERIFY(run.waitForLine((last ? QStringLiteral("chat: Channel [1. General] ?????: ")
                                      : QStringLiteral("chat: Say ?????: "))
                                    + text,
                                20000));
        if (i == 0) {
            sinceFirstShown.start();
            QTRY_COMPARE(world.nameQueriesFor(kNobodyGuid), 1);
        }
    }
    QCOMPARE(nameWaitsRunOut(log), 1);
    // The second line asked again without waiting, its sender's request being a whole wait old;
    // later lines ask at most once per wait.
    QTRY_VERIFY(world.nameQueriesFor(kNobodyGuid) >= 2);
    QVERIFY(world.nameQueriesFor(kNobodyGuid)
            <= 2 + sinceFirstShown.elapsed() / ServerData::nameWaitMsecs);
    // Nothing stood in for the name: a lookup still misses.
    QVERIFY(sharedServerData()->cachedPlayerName(kNobodyGuid).isNull());
}

void TestChatUnderLoad::nameLearntLaterNamesTheLinesAfterIt_data()
{
    // Which request for the sender's name the server answers: the first, only after its wait
    // has run out; or the one that the sender's next line sends.
    QTest::addColumn<int>("answered");
    QTest::newRow("late reply to the request that ran out") << 1;
    QTest::newRow("reply to the request of a later line") << 2;
}

void TestChatUnderLoad::nameLearntLaterNamesTheLinesAfterIt()
{
    QFETCH(int, answered);
    FakeWorldServer &world = m_servers->world();
    GameSessionRun run(m_servers.get());
    QVERIFY(enterWorld(run, Expansion::BC));
    FakeCharacter latecomer;
    latecomer.guid = kNobodyGuid;
    latecomer.name = QStringLiteral("Latecomer");
    // Hooks run in the server's thread.
    auto queries = std::make_shared<std::atomic<int>>(0);
    world.onOpcode(
        FakeOpcode::CMSG_NAME_QUERY, [answered, queries, latecomer](FakeWorldExchange &exchange) {
            if (FakeWorldServer::queriedGuid(exchange.request.body) != kNobodyGuid) {
                exchange.answerCanned();
                return;
            }
            const int query = ++*queries;
            if (query != answered)
                return;
            if (query == 1)
                exchange.reply.waitForGate(QStringLiteral("late"));
            exchange.reply.packet(FakeWorldPackets::nameQueryResponse(exchange.build, latecomer));
        });
    LogSpy log;

    world.push(say(kNobodyGuid, QStringLiteral("first")));
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say ?????: first"), 20000));
    if (answered == 1) {
        world.openGate(QStringLiteral("late"));
    } else {
        world.push(say(kNobodyGuid, QStringLiteral("second")));
        QVERIFY(run.waitForLine(QStringLiteral("chat: Say ?????: second")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(sharedServerData()->cachedPlayerName(kNobodyGuid),
                              QStringLiteral("Latecomer"), TestWaits::scaled(10000));
    world.push(say(kNobodyGuid, QStringLiteral("named")));
    QVERIFY(run.waitForLine(QStringLiteral("chat: Say Latecomer: named")));
    QCOMPARE(world.nameQueriesFor(kNobodyGuid), answered);
    QCOMPARE(nameWaitsRunOut(log), 1);
}

TIRALO_TEST_MAIN(TestChatUnderLoad)
#include "tst_chatunderload.moc"
