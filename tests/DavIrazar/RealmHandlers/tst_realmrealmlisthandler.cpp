/*
 * Runs the realm list handler against a fake realm server, one scenario per test. ListSession
 * signs in with a test account and, when the session reports new backend handlers, attaches a
 * notifier model to the realm list handler before any list can arrive. Tests wait for
 * realmlistSuccess, compare the realms the handler delivered with the separate copies the model
 * holds, then choose a realm with chooseRealmLater and wait for the session to wind down. Per-test
 * onCommand overrides replace the server's list reply to make it truncated, empty or held back.
 * One test spreads server, session and model over three threads to check that the model keeps its
 * realms after the handler is deleted.
 */
#include "RealmRealmlistHandler.h"
#include "RealmRealmlistHandlerNotifierModel.h"
#include "RealmSocket.h"
#include "support/FakeRealmServer.h"
#include "support/LogSpy.h"
#include "support/RealmSessionHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <memory>

Q_DECLARE_METATYPE(QList<FakeRealm>)

namespace {

// The port is 8000 plus id, so id 2 gives 8002, the value indexOutOfRange and the cross-thread
// test check.
FakeRealm fakeRealm(const QString &name, quint8 flags = 0, quint8 lock = 0, quint8 id = 1)
{
    FakeRealm realm;
    realm.name = name;
    realm.address = QStringLiteral("127.0.0.1:") + QString::number(8000 + id);
    realm.flags = flags;
    realm.lock = lock;
    realm.id = id;
    return realm;
}

// Reads each object's realmName property in list order, so comparing with an expected list also
// checks ordering.
QStringList namesOf(const QList<QObject *> &objects)
{
    QStringList names;
    for (QObject *object : objects)
        names << object->property("realmName").toString();
    return names;
}

// Same walk as namesOf, reading isOnline instead.
QList<bool> onlineOf(const QList<QObject *> &objects)
{
    QList<bool> online;
    for (QObject *object : objects)
        online << object->property("isOnline").toBool();
    return online;
}

// Signed in to the fake realm server, the realm list handler asked for the realms; a model is
// attached as the realm list screen attaches it, before the list arrives.
struct ListSession
{
    FakeRealmServer realm;
    RealmSessionHarness session;
    std::unique_ptr<RealmRealmlistHandlerNotifierModel> model;

    explicit ListSession(const QList<FakeRealm> &realms)
    {
        realm.addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
        realm.setRealms(realms);
        // The model is created inside the backendHandlersChanged handler so it is attached to the
        // realm list handler before the server answers; start() reports success only if this ran
        // during session.start().
        QObject::connect(&session, &RealmSessionHarness::backendHandlersChanged, &session, [this] {
            model = std::make_unique<RealmRealmlistHandlerNotifierModel>();
            model->setHandler(session.realmlistHandler());
        });
    }
    bool start()
    {
        // The server must be listening before its address is handed to the session as the
        // realmlist.
        if (!realm.listen())
            return false;
        session.build = Expansion::WOTLK;
        session.account = QStringLiteral("test");
        session.password = QStringLiteral("test");
        session.realmlist = realm.address().toString();
        session.start();
        return model != nullptr;
    }
    RealmRealmlistHandler *handler() const { return session.realmlistHandler(); }
    bool waitUntilInactive()
    {
        // Returns at once when the session is already inactive; otherwise waits up to a scaled 10
        // s for sessionDeactivated.
        QSignalSpy done(&session, &RealmSessionHarness::sessionDeactivated);
        return !session.isActive() || done.wait(TestWaits::scaled(10000));
    }
};

} // namespace

// The realm list against the fake realm server: its shapes, the choice, and the model's copies.
class TestRealmRealmlistHandler : public QObject
{
    Q_OBJECT
private slots:
    void lists_data();
    void lists();
    void noRealms_data();
    void noRealms();
    void indexOutOfRange();
    void modelAttachedAfterTheList();
    void modelKeepsItsRealmsAfterTheHandlerDies();
    void restartDropsThePreviousRealms();
};

void TestRealmRealmlistHandler::lists_data()
{
    QTest::addColumn<QList<FakeRealm>>("realms");
    QTest::addColumn<int>("extraCount");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("online");

    QTest::newRow("flags 4 entries")
        << QList<FakeRealm>{fakeRealm("A", 4, 0, 1), fakeRealm("B", 0, 0, 2),
                            fakeRealm("C", 4, 0, 3), fakeRealm("D", 4, 0, 4)}
        << 0 << QStringList{"A", "B", "C", "D"} << QList<bool>{true, true, true, true};
    // Only the realm with flags 0 and lock 0 counts as online here; flags 1, 2 and 6 and lock 1
    // each mark a realm offline.
    QTest::newRow("offline realms")
        << QList<FakeRealm>{fakeRealm("Up"), fakeRealm("Flag 1", 1), fakeRealm("Flag 2", 2),
                            fakeRealm("Locked", 0, 1), fakeRealm("Flag 6", 6)}
        << 0 << QStringList{"Up", "Flag 1", "Flag 2", "Locked", "Flag 6"}
        << QList<bool>{true, false, false, false, false};
    QList<FakeRealm> many;
    QStringList manyNames;
    // Every third realm gets flags 4; ids are cast to quint8, so from i = 256 they wrap back to 0
    // and ports repeat.
    for (int i = 0; i < 300; ++i) {
        many << fakeRealm(QStringLiteral("Realm %1").arg(i), quint8(i % 3 == 0 ? 4 : 0), 0,
                          quint8(i));
        manyNames << QStringLiteral("Realm %1").arg(i);
    }
    // The empty online list makes the test skip the online comparison for this row.
    QTest::newRow("300 entries") << many << 0 << manyNames << QList<bool>();
    // The count promises more than the data holds: the complete entries, no empty realms.
    QTest::newRow("truncated list") << QList<FakeRealm>{fakeRealm("A", 4), fakeRealm("B")} << 5
                                    << QStringList{"A", "B"} << QList<bool>{true, true};
}

void TestRealmRealmlistHandler::lists()
{
    QFETCH(QList<FakeRealm>, realms);
    QFETCH(int, extraCount);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, online);

    LogSpy logs;
    ListSession s(realms);
    if (extraCount > 0) {
        // The override takes the canned reply and raises byte 7 by extraCount; for the truncated
        // row that is 5 more entries than follow, and the handler is expected to keep the two
        // complete ones and log "Realm list ends after" once.
        s.realm.onCommand(FakeRealmServer::RealmList, [extraCount](FakeRealmExchange &exchange) {
            QByteArray reply = exchange.canned;
            reply[7] = char(quint8(reply.at(7)) + extraCount);
            exchange.reply.bytes(reply);
        });
    }
    QVERIFY(s.start());
    QSignalSpy listed(s.handler(), &RealmRealmlistHandlerNotifier::realmlistSuccess);
    QSignalSpy modelChanged(s.model.get(), &RealmRealmlistHandlerNotifierModel::realmsModelChanged);
    // Stops waiting as soon as the session ends, so a failed session fails the count check below
    // instead of running out the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0 || !s.session.isActive(), TestWaits::scaled(10000));
    QCOMPARE(listed.count(), 1);

    // First argument of the first emission: the list of realm objects the handler delivered.
    const QList<QObject *> delivered = listed.at(0).at(0).value<QList<QObject *>>();
    QCOMPARE(namesOf(delivered), names);
    // QTRY lets the model's copy arrive after the handler's signal.
    QTRY_COMPARE(namesOf(s.model->realmsModel()), names);
    if (!online.isEmpty())
        QCOMPARE(onlineOf(s.model->realmsModel()), online);
    // The model's realms are its own, not the handler's.
    for (QObject *object : s.model->realmsModel())
        QVERIFY(!delivered.contains(object));
    QCOMPARE(logs.count(QStringLiteral("handlers"), QStringLiteral("Realm list ends after")),
             extraCount > 0 ? 1 : 0);

    // The handler waits for the choice.
    QVERIFY(s.handler()->isHandlerRunning());
    QVERIFY(s.session.isActive());
    QSignalSpy chosen(s.handler(), &RealmRealmlistHandlerNotifier::realmChoosed);
    // Picks the last index; the choice must show both in realmChoosed and in the session's realm,
    // after which the session is expected to end.
    s.handler()->chooseRealmLater(uint(names.size() - 1));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).value<RealmInfo>().name, names.last());
    QCOMPARE(s.session.realm().name, names.last());
    QVERIFY(s.waitUntilInactive());
}

void TestRealmRealmlistHandler::noRealms_data()
{
    // Both raw replies, one with a nonzero count and no entries, must end in errorNoRealms and an
    // unsuccessful finish, with no list and no session success.
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("count 0") << QByteArray::fromHex("1008000000000000001000");
    QTest::newRow("count 3, no entries") << QByteArray::fromHex("1008000000000003001000");
}

void TestRealmRealmlistHandler::noRealms()
{
    QFETCH(QByteArray, reply);
    ListSession s({fakeRealm("unused")});
    s.realm.onCommand(FakeRealmServer::RealmList,
                      [reply](FakeRealmExchange &exchange) { exchange.reply.bytes(reply); });
    // The session spy can exist before start, but the handler spies come after it, since
    // s.handler() only exists once start has run.
    QSignalSpy finished(&s.session, &RealmSessionHarness::finishedSuccess);
    QVERIFY(s.start());
    QSignalSpy noRealms(s.handler(), &RealmRealmlistHandlerNotifier::errorNoRealms);
    QSignalSpy listed(s.handler(), &RealmRealmlistHandlerNotifier::realmlistSuccess);
    QSignalSpy failed(s.handler(), &HandlerOrNotifier::handleFinishedUnsuccess);
    QVERIFY(s.waitUntilInactive());
    QCOMPARE(noRealms.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(listed.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestRealmRealmlistHandler::indexOutOfRange()
{
    LogSpy logs;
    ListSession s({fakeRealm("A"), fakeRealm("B", 0, 0, 2)});
    QVERIFY(s.start());
    QSignalSpy listed(s.handler(), &RealmRealmlistHandlerNotifier::realmlistSuccess);
    QVERIFY(listed.wait(TestWaits::scaled(10000)));
    QSignalSpy chosen(s.handler(), &RealmRealmlistHandlerNotifier::realmChoosed);
    // Index 2 is one past the last of two realms and uint(-1) is the largest unsigned value; both
    // must be ignored, leaving handler and session running, with the index logged.
    s.handler()->chooseRealmLater(2);
    s.handler()->chooseRealmLater(uint(-1));
    QCOMPARE(chosen.count(), 0);
    QVERIFY(s.handler()->isHandlerRunning());
    QVERIFY(s.session.isActive());
    QVERIFY(logs.contains(QStringLiteral("default"), QStringLiteral("Choosed realm index: 2")));

    // A valid choice after the rejected ones still works: realm B, id 2, so port 8002.
    s.handler()->chooseRealmLater(1);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(s.session.realm().port, quint16(8002));
    QVERIFY(s.waitUntilInactive());
}

void TestRealmRealmlistHandler::modelAttachedAfterTheList()
{
    ListSession s({fakeRealm("A"), fakeRealm("B", 2, 0, 2)});
    QVERIFY(s.start());
    QSignalSpy listed(s.handler(), &RealmRealmlistHandlerNotifier::realmlistSuccess);
    QVERIFY(listed.wait(TestWaits::scaled(10000)));

    // A second model attached after the list has already gone out is still expected to receive it,
    // with B offline from its flags 2.
    RealmRealmlistHandlerNotifierModel late;
    QSignalSpy lateChanged(&late, &RealmRealmlistHandlerNotifierModel::realmsModelChanged);
    late.setHandler(s.handler());
    QTRY_COMPARE(namesOf(late.realmsModel()), (QStringList{"A", "B"}));
    QCOMPARE(onlineOf(late.realmsModel()), (QList<bool>{true, false}));
    // The earlier model keeps its list.
    QCOMPARE(namesOf(s.model->realmsModel()), (QStringList{"A", "B"}));
}

void TestRealmRealmlistHandler::modelKeepsItsRealmsAfterTheHandlerDies()
{
    // The session and its handlers in a network thread, the fake in a thread of its own and the
    // model here, as the user interface has it. This thread turns no event loop until the
    // handlers are gone, so the list reaches the model only after their death.
    QThread serverThread;
    QThread network;
    serverThread.start();
    network.start();
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    FakeRealmServer *realm = nullptr;
    QString address;
    // BlockingQueuedConnection makes this thread wait until the server is built and listening in
    // serverThread, so address is set, or empty if listen failed, when the call returns.
    QMetaObject::invokeMethod(
        &serverContext,
        [&realm, &address] {
            realm = new FakeRealmServer;
            realm->addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
            realm->setRealms({fakeRealm("North", 0, 0, 1), fakeRealm("South", 4, 0, 2)});
            // The list waits until the model is attached.
            realm->onCommand(FakeRealmServer::RealmList, [](FakeRealmExchange &exchange) {
                exchange.reply.waitForGate(QStringLiteral("list")).bytes(exchange.canned);
            });
            if (realm->listen())
                address = realm->address().toString();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(!address.isEmpty());

    auto *session = new RealmSessionHarness;
    session->build = Expansion::BC;
    session->account = QStringLiteral("test");
    session->password = QStringLiteral("test");
    session->realmlist = address;
    // The session lives in the network thread; the start invocation below is queued there.
    session->moveToThread(&network);

    RealmRealmlistHandlerNotifierModel model;
    // These are atomics because the lambdas write them in the network thread while this thread
    // polls them.
    std::atomic<RealmRealmlistHandler *> handler{nullptr};
    std::atomic<bool> listed{false};
    std::atomic<bool> gone{false};
    // With session as context the lambda runs in the network thread; it links realmlistSuccess to
    // the listed flag before publishing the handler.
    QObject::connect(session, &RealmSessionHarness::backendHandlersChanged, session,
                     [&handler, &listed, session] {
                         QObject::connect(session->realmlistHandler(),
                                          &RealmRealmlistHandlerNotifier::realmlistSuccess, session,
                                          [&listed] { listed = true; });
                         handler = session->realmlistHandler();
                     });
    // DirectConnection sets gone in the deleting thread during destruction, without needing an
    // event loop here.
    QObject::connect(
        session, &QObject::destroyed, session, [&gone] { gone = true; }, Qt::DirectConnection);
    QMetaObject::invokeMethod(session, &RealmSessionHarness::start);

    // One scaled 10 s deadline is shared by all three polling loops below.
    QDeadlineTimer deadline(TestWaits::scaled(10000));
    // Polling with msleep instead of an event loop keeps this thread from delivering anything
    // queued to the model.
    while (!handler.load() && !deadline.hasExpired())
        QThread::msleep(1);
    QVERIFY(handler.load());
    model.setHandler(handler.load());
    realm->openGate(QStringLiteral("list"));
    while (!listed.load() && !deadline.hasExpired())
        QThread::msleep(1);
    QVERIFY(listed.load());
    // The handler has listed, but the model's update is still queued to this thread, which has not
    // run its event loop.
    QVERIFY(model.realmsModel().isEmpty());
    // The session is deleted in its own thread, taking its handlers with it.
    QMetaObject::invokeMethod(session, [session] { delete session; });
    while (!gone.load() && !deadline.hasExpired())
        QThread::msleep(1);
    QVERIFY(gone.load());

    // QTRY finally runs this thread's event loop, delivering the list after the handler is gone;
    // the port and flags read next show the model's copies are intact.
    QTRY_COMPARE(namesOf(model.realmsModel()), (QStringList{"North", "South"}));
    const QList<QObject *> realms = model.realmsModel();
    QCOMPARE(qobject_cast<RealmInfo *>(realms.at(1))->port, quint16(8002));
    QCOMPARE(qobject_cast<RealmInfo *>(realms.at(1))->flags, quint8(4));

    // The server is deleted in its own thread, and this waits for that before the threads are told
    // to quit.
    QMetaObject::invokeMethod(
        &serverContext, [realm] { delete realm; }, Qt::BlockingQueuedConnection);
    network.quit();
    serverThread.quit();
    QVERIFY(network.wait(TestWaits::scaled(10000)));
    QVERIFY(serverThread.wait(TestWaits::scaled(10000)));
}

void TestRealmRealmlistHandler::restartDropsThePreviousRealms()
{
    ListSession s({fakeRealm("A"), fakeRealm("B", 0, 0, 2)});
    QVERIFY(s.start());
    QSignalSpy listed(s.handler(), &RealmRealmlistHandlerNotifier::realmlistSuccess);
    QVERIFY(listed.wait(TestWaits::scaled(10000)));
    // QPointer turns null when that RealmInfo is deleted, which lets the test see the old realms
    // go.
    const QPointer<RealmInfo> first = s.handler()->realms.value(0);
    QVERIFY(first);

    s.realm.setRealms({fakeRealm("C", 0, 0, 3)});
    // Restarting must delete the previous realms and empty the list at once, before the new list
    // arrives as the second emission.
    s.handler()->startHandle();
    // Deleted before the new request goes out.
    QVERIFY(!first);
    QVERIFY(s.handler()->realms.isEmpty());
    QVERIFY(listed.wait(TestWaits::scaled(10000)));
    QCOMPARE(namesOf(listed.at(1).at(0).value<QList<QObject *>>()), QStringList{"C"});
    QTRY_COMPARE(namesOf(s.model->realmsModel()), QStringList{"C"});
    // Two RealmList requests show the restart really asked the server again.
    QCOMPARE(s.realm.receivedRequests(FakeRealmServer::RealmList).size(), 2);
}

TIRALO_TEST_MAIN(TestRealmRealmlistHandler)
#include "tst_realmrealmlisthandler.moc"
