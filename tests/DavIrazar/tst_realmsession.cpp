#include "RealmAuthHandler.h"
#include "RealmAuthHandlerNotifier.h"
#include "RealmRealmlistHandler.h"
#include "RealmRealmlistHandlerNotifier.h"
#include "RealmRealmlistHandlerNotifierModel.h"
#include "RealmSessionBackend.h"
#include "RealmSessionFrontend.h"
#include "RealmSocket.h"
#include "SharedSessionObjects.h"
#include "TwinMgr.h"
#include "support/BackendsGone.h"
#include "support/FakeRealmServer.h"
#include "support/LogSpy.h"
#include "support/SessionEventLog.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"
#include "support/ThreadHost.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <memory>

namespace {

// What the realm session told the world side, in order.
struct Outcome
{
    QStringList events;
    QByteArray sessionKey;
    RealmInfo realm;
};

// A realm session frontend on the test's thread and its backend in the network thread, wired to
// record what the game session would receive.
struct RealmRun
{
    // Before the frontend: it waits once the frontend has gone.
    BackendsGone backends;
    FakeRealmServer server;
    std::unique_ptr<RealmSessionFrontend> frontend;
    RealmSessionBackend *backend = nullptr;
    std::unique_ptr<SessionEventLog> log;
    Outcome outcome;
    QObject receiver;

    RealmRun()
    {
        server.addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
        FakeRealm realm;
        realm.name = QStringLiteral("Fake Realm");
        realm.address = QStringLiteral("127.0.0.1:8085");
        server.setRealms({realm});
        frontend = std::make_unique<RealmSessionFrontend>();
        backend = qobject_cast<RealmSessionBackend *>(frontend->backend());
        backends.watch({frontend.get()});
        log = std::make_unique<SessionEventLog>(frontend.get());
        // Direct: recorded in the network thread in the order the session emits.
        QObject::connect(
            backend, &RealmSessionBackend::sessionKeyChanged, backend,
            [this](const QByteArray &key) {
                outcome.events << QStringLiteral("key");
                outcome.sessionKey = key;
            },
            Qt::DirectConnection);
        QObject::connect(
            backend, &RealmSessionBackend::realmChanged, backend,
            [this](const RealmInfo &realm) {
                outcome.events << QStringLiteral("realm");
                outcome.realm = realm;
            },
            Qt::DirectConnection);
        QObject::connect(
            backend, &RealmSessionTwin::finishedSuccess, backend,
            [this] { outcome.events << QStringLiteral("finished"); }, Qt::DirectConnection);
    }
    ~RealmRun()
    {
        log.reset();
        frontend.reset();
    }

    void start(Expansion::Addon build, const QString &password = QStringLiteral("test"),
               const QString &realmlist = QString())
    {
        frontend->setRealmlist(realmlist.isEmpty() ? server.address().toString() : realmlist);
        // Queued behind the address's write, as the game session's start is.
        SessionTest::runIn(backend, [this, build, password] {
            backend->setAccount(QStringLiteral("test"));
            backend->setPassword(password);
            backend->setExpansion(build);
        });
        QMetaObject::invokeMethod(backend, &RealmSessionBackend::start, Qt::QueuedConnection);
    }
    void stop()
    {
        QMetaObject::invokeMethod(backend, &RealmSessionBackend::stop, Qt::QueuedConnection);
    }
    bool backendActive() const { return backend->isSessionActive(); }
    bool waitUntilInactive()
    {
        return QTest::qWaitFor([this] { return log->count(QStringLiteral("active false")) > 0; },
                               TestWaits::scaled(15000));
    }
};

// When the fake realm server hangs up: never; after each answer that ends a connection (a
// challenge whose B has a zero top byte, a refused proof); or also on every later connection
// before it answers the challenge.
enum class HangUp { None, AfterEndingAnswers, NextConnectionLost };

} // namespace

Q_DECLARE_METATYPE(HangUp)

// The realm session against the fake realm server: its wiring of socket and handlers, what it
// hands on, how each run ends, and what its frontends see.
class TestRealmSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void chosenRealmEndsTheSessionWithSuccess_data();
    void chosenRealmEndsTheSessionWithSuccess();
    void failuresEndInactive_data();
    void failuresEndInactive();
    void bothHashingHabitsSignIn_data();
    void bothHashingHabitsSignIn();
    void leavingTheRealmListStartsNothing();
    void stopWhileConnectingEnds();
    void unsupportedBuildCreatesNothing();
    void secondStartWhileActiveIsIgnored();
    void frontendStartAndStopStayOnTheFrontend();
    void setterEmissions();
    void lateFrontendGetsTheListButNotTheFlag();
    void backendReleasedDuringARunDeletesItsHandlers();
    void resultsBeforeTheNotifiersAttachAreNotLost();
    void notifierFollowsItsHandlerAcrossRuns();
};

void TestRealmSession::initTestCase()
{
    TwinMgr::instance()->registerFrontend<RealmSessionFrontend>(QStringLiteral("RealmSession"));
    TwinMgr::instance()->registerBackend<RealmSessionBackend>(QStringLiteral("RealmSession"));
    // The game session starts it in the program.
    networkThread()->start(QThread::LowPriority);
}

void TestRealmSession::chosenRealmEndsTheSessionWithSuccess_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::newRow("8606") << Expansion::BC;
    QTest::newRow("12340") << Expansion::WOTLK;
}

void TestRealmSession::chosenRealmEndsTheSessionWithSuccess()
{
    QFETCH(Expansion::Addon, build);
    RealmRun run;
    QVERIFY(run.server.listen());
    const int threadsBefore = SessionTest::threadCount();

    // Attached as the realm screen attaches it: when the list of handlers arrives.
    RealmRealmlistHandlerNotifierModel listNotifier;
    QSignalSpy chosen(&listNotifier, &RealmRealmlistHandlerNotifier::realmChoosed);
    QSignalSpy frontendRealm(run.frontend.get(), &RealmSessionFrontend::realmChanged);
    QObject::connect(run.frontend.get(), &SessionTwin::handlersChanged, &listNotifier,
                     [&run, &listNotifier] {
                         run.frontend->withHandler<RealmRealmlistHandler>(
                             RealmSessionBackend::RealmRealmlistHandlerId,
                             [&listNotifier](RealmRealmlistHandler *handler) {
                                 listNotifier.setHandler(handler);
                             });
                     });
    run.start(build);

    QTRY_COMPARE(run.log->count(QStringLiteral("active true")), 1);
    QCOMPARE(run.log->events().mid(0, 3), (QStringList{"handlers 2", "activated", "active true"}));
    QList<QPointer<QObject>> handlers;
    for (QObject *handler : run.frontend->handlers())
        handlers << handler;
    QVERIFY(qobject_cast<RealmAuthHandler *>(handlers.at(0)));
    QVERIFY(qobject_cast<RealmRealmlistHandler *>(handlers.at(1)));
    QCOMPARE(qobject_cast<HandlerOrNotifier *>(handlers.at(0))->expansion(), build);
    QTRY_COMPARE_WITH_TIMEOUT(listNotifier.realmsModel().size(), 1, TestWaits::scaled(10000));
    QVERIFY(run.frontend->withHandler<RealmRealmlistHandler>(
        RealmSessionBackend::RealmRealmlistHandlerId,
        [](RealmRealmlistHandler *handler) { handler->chooseRealmLater(0); }));
    QVERIFY(run.waitUntilInactive());

    // The key and the realm reached the world side before the success that starts it.
    QCOMPARE(run.outcome.events, (QStringList{"key", "realm", "finished"}));
    QCOMPARE(run.outcome.sessionKey, run.server.sessionKey(QByteArrayLiteral("TEST")));
    QCOMPARE(run.outcome.sessionKey.size(), 40);
    QCOMPARE(run.outcome.realm.name, QStringLiteral("Fake Realm"));
    QCOMPARE(chosen.count(), 1);
    QTRY_COMPARE(frontendRealm.count(), 1);
    QCOMPARE(run.frontend->realm().name, QStringLiteral("Fake Realm"));

    // The end of the run in the order every frontend relies on.
    QCOMPARE(run.log->events(),
             (QStringList{"handlers 2", "activated", "active true", "handlers 0", "deactivated",
                          "read active true", "active false"}));
    QVERIFY(!run.backendActive());
    QVERIFY(run.frontend->handlers().isEmpty());
    QTRY_VERIFY(handlers.at(0).isNull() && handlers.at(1).isNull());
    SessionTest::runIn(run.backend, [&run] { QVERIFY(!run.backend->socket()); });
    // The socket's TCP thread is gone with it.
    QTRY_COMPARE(SessionTest::threadCount(), threadsBefore);
}

void TestRealmSession::failuresEndInactive_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("wrong password") << QStringLiteral("password");
    QTest::newRow("unknown account") << QStringLiteral("account");
    QTest::newRow("empty realm list") << QStringLiteral("no realms");
    QTest::newRow("connection refused") << QStringLiteral("refused");
    QTest::newRow("server hangs up") << QStringLiteral("hang up");
}

void TestRealmSession::failuresEndInactive()
{
    QFETCH(QString, failure);
    RealmRun run;
    QVERIFY(run.server.listen());
    RealmAuthHandlerNotifier authNotifier;
    QSignalSpy authFailed(&authNotifier, &RealmAuthHandlerNotifier::authFailed);
    QObject::connect(run.frontend.get(), &SessionTwin::handlersChanged, &authNotifier,
                     [&run, &authNotifier] {
                         run.frontend->withHandler<RealmAuthHandler>(
                             RealmSessionBackend::RealmAuthHandlerId,
                             [&authNotifier](RealmAuthHandler *h) { authNotifier.setHandler(h); });
                     });

    QString password = QStringLiteral("test");
    QString realmlist;
    if (failure == QLatin1String("password"))
        password = QStringLiteral("wrong");
    else if (failure == QLatin1String("account"))
        run.server.removeAccount(QStringLiteral("TEST"));
    else if (failure == QLatin1String("no realms"))
        run.server.setRealms({});
    else if (failure == QLatin1String("hang up"))
        run.server.onCommand(FakeRealmServer::LogonProof,
                             [](FakeRealmExchange &x) { x.reply.close(); });
    if (failure == QLatin1String("refused")) {
        // An address of this test's own whose port 3724 has just been closed refuses for sure.
        realmlist = run.server.address().toString();
        run.server.stopListening();
    }
    run.start(Expansion::WOTLK, password, realmlist);

    QVERIFY(run.waitUntilInactive());
    QVERIFY(!run.outcome.events.contains(QStringLiteral("finished")));
    QCOMPARE(run.log->count(QStringLiteral("active false")), 1);
    QVERIFY(run.frontend->handlers().isEmpty());
    if (failure == QLatin1String("password") || failure == QLatin1String("account"))
        QTRY_COMPARE(authFailed.count(), 1);
    // The socket's error reaches the session on its own way: a handler that heard it first may
    // have ended the run already, so the word of it can come after the session's end.
    if (failure == QLatin1String("refused") || failure == QLatin1String("hang up"))
        QTRY_VERIFY(run.log->count(QStringLiteral("broken")) > 0);
    else
        QCOMPARE(run.log->count(QStringLiteral("broken")), 0);
}

void TestRealmSession::bothHashingHabitsSignIn_data()
{
    // The server hashes B and the salt at 32 bytes (fixed) or without a zero top byte (minimal);
    // zero B: how many challenges bring a B with a zero top byte (-1: all); then how many
    // challenges and proofs the sign-in takes, each challenge on a connection of its own.
    QTest::addColumn<Expansion::Addon>("build");
    QTest::addColumn<FakeCrypto::HashWidth>("width");
    QTest::addColumn<int>("zeroB");
    QTest::addColumn<bool>("zeroSalt");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("challenges");
    QTest::addColumn<int>("proofs");
    QTest::addColumn<QString>("result");
    QTest::addColumn<HangUp>("hangUp");
    const auto fixed = FakeCrypto::HashWidth::Fixed;
    const auto minimal = FakeCrypto::HashWidth::Minimal;
    const auto bc = Expansion::BC;
    const auto wotlk = Expansion::WOTLK;
    const auto none = HangUp::None;
    const auto ending = HangUp::AfterEndingAnswers;
    const auto lost = HangUp::NextConnectionLost;
    QTest::newRow("fixed") << bc << fixed << 0 << false << true << 1 << 1 << "ok" << none;
    QTest::newRow("fixed, zero B")
        << wotlk << fixed << 1 << false << true << 2 << 1 << "ok" << none;
    QTest::newRow("fixed, zero salt") << bc << fixed << 0 << true << true << 1 << 1 << "ok" << none;
    QTest::newRow("fixed, zero B and salt")
        << wotlk << fixed << 1 << true << true << 2 << 1 << "ok" << none;
    QTest::newRow("minimal") << wotlk << minimal << 0 << false << true << 1 << 1 << "ok" << none;
    QTest::newRow("minimal, zero B")
        << bc << minimal << 1 << false << true << 2 << 1 << "ok" << none;
    QTest::newRow("minimal, zero salt")
        << wotlk << minimal << 0 << true << true << 2 << 2 << "ok" << none;
    QTest::newRow("minimal, zero B and salt")
        << bc << minimal << 1 << true << true << 3 << 2 << "ok" << none;
    // Three new challenges at most, then the fixed-width proof all the same.
    QTest::newRow("fixed, B always zero")
        << wotlk << fixed << -1 << false << true << 4 << 1 << "ok" << none;
    QTest::newRow("minimal, B always zero")
        << bc << minimal << -1 << false << true << 4 << 1 << "failed 4" << none;
    QTest::newRow("minimal, B always zero, zero salt")
        << wotlk << minimal << -1 << true << true << 5 << 2 << "ok" << none;
    // A wrong password stays refused, after one more proof where the salt allows doubt.
    QTest::newRow("fixed, wrong password")
        << bc << fixed << 0 << false << false << 1 << 1 << "failed 4" << none;
    QTest::newRow("fixed, wrong password, zero salt")
        << wotlk << fixed << 0 << true << false << 2 << 2 << "failed 4" << none;
    QTest::newRow("minimal, wrong password, zero salt")
        << bc << minimal << 0 << true << false << 2 << 2 << "failed 4" << none;
    // Servers that hang up after an answer that ends the exchange: the end of the connection
    // that the client replaces anyway ends nothing, but the loss of its new one ends the run.
    QTest::newRow("minimal, zero salt, hang-up after the refusal")
        << wotlk << minimal << 0 << true << true << 2 << 2 << "ok" << ending;
    QTest::newRow("minimal, zero B, hang-up after the challenge")
        << bc << minimal << 1 << false << true << 2 << 1 << "ok" << ending;
    QTest::newRow("minimal, zero B and salt, hang-ups")
        << wotlk << minimal << 1 << true << true << 3 << 2 << "ok" << ending;
    QTest::newRow("fixed, three zero Bs, hang-ups")
        << bc << fixed << 3 << false << true << 4 << 1 << "ok" << ending;
    QTest::newRow("minimal, zero salt, hang-up, next connection lost")
        << wotlk << minimal << 0 << true << true << 2 << 1 << "broken" << lost;
}

void TestRealmSession::bothHashingHabitsSignIn()
{
    QFETCH(Expansion::Addon, build);
    QFETCH(FakeCrypto::HashWidth, width);
    QFETCH(int, zeroB);
    QFETCH(bool, zeroSalt);
    QFETCH(bool, rightPassword);
    QFETCH(int, challenges);
    QFETCH(int, proofs);
    QFETCH(QString, result);
    QFETCH(HangUp, hangUp);

    RealmRun run;
    run.server.setHashWidth(width);
    run.server.setZeroTopByteB(zeroB);
    run.server.setZeroTopByteSalt(zeroSalt);
    if (hangUp != HangUp::None) {
        // Hooks run one after another in the server's thread.
        auto challengesSeen = std::make_shared<int>(0);
        run.server.onCommand(
            FakeRealmServer::LogonChallenge, [hangUp, challengesSeen](FakeRealmExchange &x) {
                if (hangUp == HangUp::NextConnectionLost && ++*challengesSeen > 1) {
                    x.reply.close();
                    return;
                }
                x.answerCanned();
                // Command, unused byte, result, then B little-endian.
                const int topOfB = 3 + 31;
                if (x.canned.size() > topOfB && x.canned.at(2) == 0 && x.canned.at(topOfB) == 0)
                    x.reply.close();
            });
        run.server.onCommand(FakeRealmServer::LogonProof, [](FakeRealmExchange &x) {
            x.answerCanned();
            if (x.canned.size() > 1 && x.canned.at(1) != 0)
                x.reply.close();
        });
    }
    QVERIFY(run.server.listen());
    // Heard in the network thread as the handler emits, before any notifier could attach.
    QStringList auth;
    SessionTest::onRealmAuthHandler(run.backend, run.backend, [&auth](RealmAuthHandler *handler) {
        QObject::connect(
            handler, &RealmAuthHandler::sessionKeyCreated, handler,
            [&auth] { auth << QStringLiteral("key"); }, Qt::DirectConnection);
        QObject::connect(
            handler, &RealmAuthHandlerNotifier::authSuccessfull, handler,
            [&auth] { auth << QStringLiteral("ok"); }, Qt::DirectConnection);
        QObject::connect(
            handler, &RealmAuthHandlerNotifier::authFailed, handler,
            [&auth](AuthResult code) { auth << "failed " + QString::number(code); },
            Qt::DirectConnection);
    });

    run.start(build, rightPassword ? QStringLiteral("test") : QStringLiteral("wrong"));
    if (result == QLatin1String("ok")) {
        QVERIFY(run.server.waitForRequests(FakeRealmServer::RealmList, 1, 15000));
        run.stop();
    }
    QVERIFY(run.waitUntilInactive());

    // A lost connection ends the sign-in with no result of its own.
    const bool broken = result == QLatin1String("broken");
    QStringList expected;
    for (int i = 0; i < proofs; ++i)
        expected << QStringLiteral("key");
    if (!broken)
        expected << result;
    QCOMPARE(auth, expected);
    // One run from start to end, however many connections it took.
    QCOMPARE(run.log->count(QStringLiteral("active true")), 1);
    QCOMPARE(run.log->count(QStringLiteral("broken")), broken ? 1 : 0);
    const QList<FakeRealmRequest> sent =
        run.server.receivedRequests(FakeRealmServer::LogonChallenge);
    QCOMPARE(sent.size(), challenges);
    QCOMPARE(run.server.receivedRequests(FakeRealmServer::LogonProof).size(), proofs);
    QCOMPARE(run.server.connectionCount(), challenges);
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sent.at(i).connection, sent.at(0).connection + i);
    if (result == QLatin1String("ok"))
        QCOMPARE(run.outcome.sessionKey, run.server.sessionKey(QByteArrayLiteral("TEST")));
}

void TestRealmSession::leavingTheRealmListStartsNothing()
{
    RealmRun run;
    QVERIFY(run.server.listen());
    run.start(Expansion::BC);
    QVERIFY(run.server.waitForRequests(FakeRealmServer::RealmList, 1, 10000));
    // The list is on its way back; the user leaves before choosing.
    const int requests = run.server.receivedRequests().size();

    run.stop();
    QVERIFY(run.waitUntilInactive());
    // The running list finished with success, yet no realm went on to a world session.
    QCOMPARE(run.outcome.events, QStringList{"key"});
    QCOMPARE(run.server.receivedRequests().size(), requests);
}

void TestRealmSession::stopWhileConnectingEnds()
{
    // The stop is queued right behind the start, so the close reaches the TCP thread while the
    // connection is still being made: no disconnected() ever comes.
    RealmRun run;
    QVERIFY(run.server.listen());
    run.start(Expansion::WOTLK);
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QCOMPARE(run.outcome.events, QStringList());
}

void TestRealmSession::unsupportedBuildCreatesNothing()
{
    RealmRun run;
    QVERIFY(run.server.listen());
    LogSpy logs;
    QSignalSpy backendChanges(run.backend, &SessionTwin::backendHandlersChanged);
    run.start(Expansion::UNKNOWN);
    SessionTest::runIn(run.backend, [] {});
    QTRY_VERIFY(logs.contains(QStringLiteral("default"), QStringLiteral("Unsupported build: 0"),
                              QtCriticalMsg));
    SessionTest::runIn(run.backend, [&run] {
        QVERIFY(!run.backend->socket());
        QVERIFY(run.backend->handlers().isEmpty());
    });
    QVERIFY(!run.backendActive());
    QCOMPARE(backendChanges.count(), 0);
    QCOMPARE(run.log->events(), QStringList());
    QCOMPARE(run.server.receivedRequests().size(), 0);
}

void TestRealmSession::secondStartWhileActiveIsIgnored()
{
    RealmRun run;
    QVERIFY(run.server.listen());
    run.start(Expansion::WOTLK);
    QTRY_COMPARE(run.log->count(QStringLiteral("active true")), 1);
    QList<QObject *> first;
    SessionTest::runIn(run.backend, [&] { first = run.backend->handlers(); });
    QSignalSpy changes(run.backend, &SessionTwin::backendSessionActiveChanged);
    LogSpy logs;
    QMetaObject::invokeMethod(run.backend, &RealmSessionBackend::start, Qt::QueuedConnection);
    SessionTest::runIn(run.backend, [&] { QCOMPARE(run.backend->handlers(), first); });
    // The same value again is logged and announces nothing.
    QVERIFY(QMetaObject::invokeMethod(run.backend, "setSessionActive", Qt::BlockingQueuedConnection,
                                      Q_ARG(bool, true)));
    QCOMPARE(logs.count(QStringLiteral("default"),
                        QStringLiteral("RealmSessionBackend session active: true")),
             1);
    QCOMPARE(changes.count(), 0);
    run.stop();
    QVERIFY(run.waitUntilInactive());
}

void TestRealmSession::frontendStartAndStopStayOnTheFrontend()
{
    RealmRun run;
    QSignalSpy changed(run.frontend.get(), &SessionTwin::sessionActiveChanged);
    run.frontend->start();
    QVERIFY(run.frontend->isSessionActive());
    QCOMPARE(changed.count(), 1);
    SessionTest::runIn(run.backend, [] {});
    QVERIFY(!run.backendActive());
    run.frontend->stop();
    QVERIFY(!run.frontend->isSessionActive());
    QCOMPARE(changed.count(), 2);
}

void TestRealmSession::setterEmissions()
{
    RealmRun run;
    QSignalSpy keys(run.backend, &RealmSessionBackend::sessionKeyChanged);
    QSignalSpy realms(run.backend, &RealmSessionBackend::realmChanged);
    QSignalSpy frontendRealms(run.frontend.get(), &RealmSessionFrontend::realmChanged);
    const QByteArray key(40, '\x11');
    RealmInfo realm(QStringLiteral("One"), QStringLiteral("127.0.0.9:8085"), 0, 1, 0, 1);
    RealmInfo renamed(QStringLiteral("Renamed"), QStringLiteral("127.0.0.9:8085"), 0, 1, 0, 1);
    SessionTest::runIn(run.backend, [&] {
        run.backend->setSessionKey(key);
        run.backend->setSessionKey(key);
        run.backend->setRealm(realm);
        run.backend->setRealm(realm);
        // Same host and port: the frontends keep the realm they have.
        run.backend->setRealm(renamed);
    });
    QCOMPARE(keys.count(), 1);
    QCOMPARE(realms.count(), 3);
    QTRY_COMPARE(frontendRealms.count(), 1);
    QTest::qWait(50);
    QCOMPARE(frontendRealms.count(), 1);
    QCOMPARE(run.frontend->realm().name, QStringLiteral("One"));

    // The address typed into a frontend reaches the backend and the other frontends.
    RealmSessionFrontend other;
    QSignalSpy otherAddress(&other, &RealmSessionFrontend::realmlistChanged);
    run.frontend->setRealmlist(QStringLiteral("logon.example"));
    QTRY_COMPARE(other.realmlist(), QStringLiteral("logon.example"));
    SessionTest::runIn(run.backend, [&] {
        QCOMPARE(run.backend->property("realmlist").toString(), QStringLiteral("logon.example"));
    });
}

void TestRealmSession::lateFrontendGetsTheListButNotTheFlag()
{
    RealmRun run;
    QVERIFY(run.server.listen());
    run.start(Expansion::WOTLK);
    QTRY_COMPARE(run.log->count(QStringLiteral("active true")), 1);
    RealmSessionFrontend late;
    QCOMPARE(late.handlers().size(), 2);
    QVERIFY(!late.isSessionActive());
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QTRY_VERIFY(late.handlers().isEmpty());
}

void TestRealmSession::backendReleasedDuringARunDeletesItsHandlers()
{
    RealmRun run;
    QVERIFY(run.server.listen());
    run.start(Expansion::WOTLK);
    QTRY_COMPARE(run.log->count(QStringLiteral("active true")), 1);
    QList<QPointer<QObject>> handlers;
    for (QObject *handler : run.frontend->handlers())
        handlers << handler;
    QPointer<QObject> backend = run.backend;
    run.log.reset();
    run.frontend.reset();
    QTRY_VERIFY(backend.isNull());
    QTRY_VERIFY(handlers.at(0).isNull() && handlers.at(1).isNull());
}

void TestRealmSession::resultsBeforeTheNotifiersAttachAreNotLost()
{
    // A server on the loopback answers within a millisecond: the sign-in can be over before the
    // interface has even seen the session's handlers. Here it certainly is: this thread, where
    // the frontend and the notifiers live, handles nothing until the handler has finished (the
    // server answers from a thread of its own).
    ThreadHost serverThread;
    const auto inItsThread = [&serverThread](FakeRealmServer *fake) {
        serverThread.run([fake] { delete fake; });
    };
    std::unique_ptr<FakeRealmServer, decltype(inItsThread)> server(nullptr, inItsThread);
    QString address;
    serverThread.run([&] {
        server.reset(new FakeRealmServer);
        server->addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
        FakeRealm realm;
        realm.name = QStringLiteral("Fake Realm");
        realm.address = QStringLiteral("127.0.0.1:8085");
        server->setRealms({realm});
        if (server->listen())
            address = server->address().toString();
    });
    QVERIFY(!address.isEmpty());
    RealmRun run;
    run.start(Expansion::WOTLK, QStringLiteral("test"), address);
    const auto authState = [&run] {
        HandlerOrNotifier::HandleState state = HandlerOrNotifier::HandleIdle;
        run.backend->withHandler<RealmAuthHandler>(
            RealmSessionBackend::RealmAuthHandlerId,
            [&state](RealmAuthHandler *handler) { state = handler->handleState(); });
        return state;
    };
    QDeadlineTimer deadline(TestWaits::scaled(20000));
    while (authState() != HandlerOrNotifier::HandleSucceeded && !deadline.hasExpired())
        QThread::msleep(2);
    QCOMPARE(authState(), HandlerOrNotifier::HandleSucceeded);
    QVERIFY(run.frontend->handlers().isEmpty());

    // The forms attach when the list reaches them.
    RealmAuthHandlerNotifier auth;
    RealmRealmlistHandlerNotifierModel list;
    QStringList heard;
    QObject context;
    QObject::connect(&auth, &RealmAuthHandlerNotifier::authSuccessfull, &context,
                     [&heard] { heard << QStringLiteral("ok"); });
    QObject::connect(&auth, &HandlerOrNotifier::handleFinishedSuccess, &context,
                     [&heard] { heard << QStringLiteral("success"); });
    QObject::connect(&auth, &HandlerOrNotifier::handleFinished, &context,
                     [&heard] { heard << QStringLiteral("finished"); });
    QObject::connect(run.frontend.get(), &SessionTwin::handlersChanged, &context, [&] {
        const QList<QObject *> handlers = run.frontend->handlers();
        auth.setHandler(qobject_cast<HandlerOrNotifier *>(handlers.value(0)));
        list.setHandler(qobject_cast<HandlerOrNotifier *>(handlers.value(1)));
    });
    QTRY_COMPARE_WITH_TIMEOUT(list.realmsModel().size(), 1, TestWaits::scaled(10000));
    QTRY_COMPARE(heard, (QStringList{"ok", "finished", "success"}));
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QCOMPARE(heard.size(), 3);
}

void TestRealmSession::notifierFollowsItsHandlerAcrossRuns()
{
    // The handlers die with their run, in their own threads, while the notifier lives on: it
    // lets go of its handler when that goes, never follows a stale pointer, and attaches to the
    // next run's handler.
    RealmRun run;
    QVERIFY(run.server.listen());
    RealmAuthHandlerNotifier notifier;
    QSignalSpy signedIn(&notifier, &RealmAuthHandlerNotifier::authSuccessfull);
    QSignalSpy changed(&notifier, &HandlerOrNotifier::handlerChanged);

    run.start(Expansion::WOTLK);
    QTRY_COMPARE(run.log->count(QStringLiteral("active true")), 1);
    HandlerOrNotifier *first = qobject_cast<HandlerOrNotifier *>(run.frontend->handlers().at(0));
    QVERIFY(first);
    notifier.setHandler(first);
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 1, TestWaits::scaled(10000));
    run.stop();
    QTRY_COMPARE(run.log->count(QStringLiteral("active false")), 1);
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().value<HandlerOrNotifier *>(), nullptr);
    QCOMPARE(notifier.handler(), nullptr);

    // What a list copy that lags its session still holds.
    notifier.setHandler(first);
    QCOMPARE(notifier.handler(), nullptr);
    QCOMPARE(changed.count(), 2);

    run.start(Expansion::WOTLK);
    QTRY_COMPARE(run.log->count(QStringLiteral("active true")), 2);
    auto *second = qobject_cast<HandlerOrNotifier *>(run.frontend->handlers().at(0));
    QVERIFY(second);
    notifier.setHandler(second);
    QCOMPARE(notifier.handler(), second);
    QTRY_COMPARE_WITH_TIMEOUT(signedIn.count(), 2, TestWaits::scaled(10000));
    run.stop();
    QTRY_COMPARE(run.log->count(QStringLiteral("active false")), 2);
    QTRY_COMPARE(notifier.handler(), nullptr);
    QCOMPARE(signedIn.count(), 2);
}

TIRALO_TEST_MAIN(TestRealmSession)
#include "tst_realmsession.moc"
