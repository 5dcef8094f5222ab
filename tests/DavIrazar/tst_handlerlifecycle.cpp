#include "ChatChannelsHandler.h"
#include "HandlerHandOff.h"
#include "HandlerNotifier.h"
#include "RealmAuthHandler243.h"
#include "RealmAuthHandler335.h"
#include "RealmAuthHandlerNotifier.h"
#include "RealmRealmlistHandler.h"
#include "RealmRealmlistHandlerNotifierModel.h"
#include "RealmSocket.h"
#include "Utilities/ThreadReaper.h"
#include "WorldAuthHandler243.h"
#include "WorldAuthHandler335.h"
#include "WorldCharListHandler243.h"
#include "WorldCharListHandler335.h"
#include "WorldCharListHandlerNotifierModel.h"
#include "WorldChatHandler.h"
#include "WorldIngameHandler.h"
#include "WorldResolveHandler243.h"
#include "WorldResolveHandler335.h"
#include "WorldSocket.h"
#include "support/LogSpy.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <iterator>
#include <memory>
#include <thread>

namespace {

template<class T>
HandlerOrNotifier *make()
{
    return new T;
}

struct ClassRow
{
    const char *name;
    HandlerOrNotifier *(*make)();
};

// Every handler and notifier class that QML or a session makes, each a most-derived class.
const ClassRow everyClass[] = {
    {"RealmAuthHandlerNotifier", &make<RealmAuthHandlerNotifier>},
    {"RealmRealmlistHandlerNotifier", &make<RealmRealmlistHandlerNotifier>},
    {"RealmRealmlistHandlerNotifierModel", &make<RealmRealmlistHandlerNotifierModel>},
    {"WorldAuthHandlerNotifier", &make<WorldAuthHandlerNotifier>},
    {"WorldCharListHandlerNotifier", &make<WorldCharListHandlerNotifier>},
    {"WorldCharListHandlerNotifierModel", &make<WorldCharListHandlerNotifierModel>},
    {"WorldIngameHandlerNotifier", &make<WorldIngameHandlerNotifier>},
    {"WorldChatHandlerNotifier", &make<WorldChatHandlerNotifier>},
    {"ChatChannelsHandlerNotifier", &make<ChatChannelsHandlerNotifier>},
    {"WorldResolveHandlerNotifier", &make<WorldResolveHandlerNotifier>},
    {"RealmAuthHandler243", &make<RealmAuthHandler243>},
    {"RealmAuthHandler335", &make<RealmAuthHandler335>},
    {"RealmRealmlistHandler", &make<RealmRealmlistHandler>},
    {"WorldAuthHandler243", &make<WorldAuthHandler243>},
    {"WorldAuthHandler335", &make<WorldAuthHandler335>},
    {"WorldCharListHandler243", &make<WorldCharListHandler243>},
    {"WorldCharListHandler335", &make<WorldCharListHandler335>},
    {"WorldIngameHandler", &make<WorldIngameHandler>},
    {"WorldChatHandler", &make<WorldChatHandler>},
    {"ChatChannelsHandler", &make<ChatChannelsHandler>},
    {"WorldResolveHandler243", &make<WorldResolveHandler243>},
    {"WorldResolveHandler335", &make<WorldResolveHandler335>},
};

// A handler whose hooks count their calls and whose first protocol step is wired, as every
// handler's is, to handleStarted.
class LifecycleHandler : public HandlerOrNotifier
{
    Q_OBJECT
public:
    LifecycleHandler()
        : HandlerOrNotifier(nullptr, RoleHandler)
    { }

    std::atomic<int> cleared{0};
    std::atomic<int> wired{0};
    std::atomic<int> stopped{0};
    std::atomic<int> firstSteps{0};
    std::atomic<int> socketSignals{0};
    std::atomic<QThread *> stepThread{nullptr};
    std::atomic<QThread *> movedTo{nullptr};

signals:
    void askToClose();

protected:
    void clearData() override { ++cleared; }
    void initConnections() override
    {
        ++wired;
        connect(this, &HandlerOrNotifier::handleStarted, this, &LifecycleHandler::firstStep,
                Qt::UniqueConnection);
        if (socket()) {
            connect(socket(), &WowSocket::connecting, this, &LifecycleHandler::onSocketSignal,
                    Qt::UniqueConnection);
            connect(this, &LifecycleHandler::askToClose, socket(), &WowSocket::closeConnectionLater,
                    Qt::UniqueConnection);
        }
    }
    void onStopHandle() override { ++stopped; }
    void onMovedToThread() override { movedTo = QThread::currentThread(); }

private slots:
    void firstStep()
    {
        ++firstSteps;
        stepThread = QThread::currentThread();
    }
    void onSocketSignal() { ++socketSignals; }
};

// Tells how many connections reach the socket's failure signal.
class ProbeSocket : public RealmSocket
{
    Q_OBJECT
public:
    // As every most-derived socket does: the TCP thread may still report while the bases go.
    ~ProbeSocket() override { stopTransport(); }
    int failureListeners() const { return receivers(SIGNAL(socketError())); }
};

// Records the lifecycle signals of a handler in the order its listeners hear them.
struct SignalLog
{
    QStringList names;
    QObject context;
    explicit SignalLog(HandlerOrNotifier *handler)
    {
        QObject::connect(handler, &HandlerOrNotifier::handleStarted, &context,
                         [this] { names << QStringLiteral("started"); });
        QObject::connect(handler, &HandlerOrNotifier::handleFinished, &context,
                         [this] { names << QStringLiteral("finished"); });
        QObject::connect(handler, &HandlerOrNotifier::handleFinishedSuccess, &context,
                         [this] { names << QStringLiteral("success"); });
        QObject::connect(handler, &HandlerOrNotifier::handleFinishedUnsuccess, &context,
                         [this] { names << QStringLiteral("unsuccess"); });
    }
};

// A socket connected to a listening server on the loopback.
struct ConnectedSocket
{
    QTcpServer server;
    ProbeSocket socket;
    QTcpSocket *peer = nullptr;

    bool connect()
    {
        if (!server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
            return false;
        socket.openConnectionLater(QStringLiteral("127.0.0.1"), server.serverPort());
        if (!server.waitForNewConnection(TestWaits::scaled(10000)))
            return false;
        peer = server.nextPendingConnection();
        return QTest::qWaitFor(
            [this] { return socket.tcpState() == QAbstractSocket::ConnectedState; },
            TestWaits::scaled(10000));
    }
};

// The thread in which an object was destroyed, once it has been.
struct DeathWatch
{
    std::atomic<QThread *> diedIn{nullptr};
    explicit DeathWatch(QObject *object)
    {
        QObject::connect(
            object, &QObject::destroyed, object, [this] { diedIn = QThread::currentThread(); },
            Qt::DirectConnection);
    }
};

// Runs `call` in `object`'s thread and returns once it has run there: everything queued to that
// thread before has run too.
template<class Call>
void runIn(QObject *object, Call call)
{
    QMetaObject::invokeMethod(object, call, Qt::BlockingQueuedConnection);
}

// A running thread with an object of its own to run calls in; ended with the test.
struct WorkerThread
{
    QThread thread;
    QObject *resident = new QObject;
    WorkerThread()
    {
        resident->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, resident, &QObject::deleteLater);
        thread.start();
    }
    ~WorkerThread()
    {
        thread.quit();
        thread.wait();
    }
};

void startIn(HandlerOrNotifier &handler, const QString &state)
{
    if (state == QLatin1String("idle"))
        return;
    handler.startHandle();
    if (state == QLatin1String("succeeded"))
        handler.stopHandleSuccess();
    else if (state == QLatin1String("failed"))
        handler.stopHandleUnsuccess();
}

} // namespace

class TestHandlerLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void stateTable_data();
    void stateTable();
    void startTwiceWiresOnce();
    void failureListenerOrderWithConnectedSocket();
    void failureLeavesUnconnectedSocketAlone();
    void linksAreCutByEveryStop();
    void socketFailureEndsRunningHandler();
    void setSocketCases();
    void ownedWorkerThread();
    void ownedWorkerThreadEndsWithHandlerInIt();
    void sharedWorkerThread();
    void laterCallsRunInWorkerThread();
    void handlerPropertyChangesOnlyOnNewValue();
    void guardRetiresBeforeAnyPartGoes_data();
    void guardRetiresBeforeAnyPartGoes();
    void handlersAreReadyForTheInterfaceAtBirth();
    void endedHandlerDiesInTheInterfaceThread_data();
    void endedHandlerDiesInTheInterfaceThread();
    void handedOverHandlerIsDoneWith();
    void takenHandlerIsLetGoBeforeItsDeletion_data();
    void takenHandlerIsLetGoBeforeItsDeletion();
};

void TestHandlerLifecycle::stateTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("heard");

    const QStringList states{QStringLiteral("idle"), QStringLiteral("started"),
                             QStringLiteral("succeeded"), QStringLiteral("failed")};
    const int stateValues[] = {HandlerOrNotifier::HandleIdle, HandlerOrNotifier::HandleStarted,
                               HandlerOrNotifier::HandleSucceeded, HandlerOrNotifier::HandleFailed};
    for (int i = 0; i < states.size(); ++i) {
        const QString &from = states.at(i);
        const bool running = from == QLatin1String("started");
        QTest::newRow(qPrintable(from + " start"))
            << from << "start" << int(HandlerOrNotifier::HandleStarted)
            << QStringList{QStringLiteral("started")};
        QTest::newRow(qPrintable(from + " stopSuccess"))
            << from << "stopSuccess"
            << (running ? int(HandlerOrNotifier::HandleSucceeded) : stateValues[i])
            << (running ? QStringList{QStringLiteral("finished"), QStringLiteral("success")}
                        : QStringList());
        QTest::newRow(qPrintable(from + " stopUnsuccess"))
            << from << "stopUnsuccess"
            << (running ? int(HandlerOrNotifier::HandleFailed) : stateValues[i])
            << (running ? QStringList{QStringLiteral("finished"), QStringLiteral("unsuccess")}
                        : QStringList());
    }
}

void TestHandlerLifecycle::stateTable()
{
    QFETCH(QString, from);
    QFETCH(QString, operation);
    QFETCH(int, state);
    QFETCH(QStringList, heard);

    LifecycleHandler handler;
    startIn(handler, from);
    const int cleared = handler.cleared;
    const int wired = handler.wired;
    const int stopped = handler.stopped;
    SignalLog log(&handler);
    LogSpy lines;

    if (operation == QLatin1String("start"))
        handler.startHandle();
    else if (operation == QLatin1String("stopSuccess"))
        handler.stopHandleSuccess();
    else
        handler.stopHandleUnsuccess();

    QCOMPARE(int(handler.handleState()), state);
    QCOMPARE(handler.isHandlerRunning(), state == HandlerOrNotifier::HandleStarted);
    QCOMPARE(log.names, heard);

    const bool started = operation == QLatin1String("start");
    const bool didStop = !started && !heard.isEmpty();
    QCOMPARE(handler.cleared - cleared, started ? 1 : 0);
    QCOMPARE(handler.wired - wired, started ? 1 : 0);
    QCOMPARE(handler.stopped - stopped, didStop ? 1 : 0);
    QCOMPARE(lines.count(QStringLiteral("handlers"),
                         QStringLiteral("LifecycleHandler started in thread: QThread(")),
             started ? 1 : 0);
    QCOMPARE(
        lines.count(QStringLiteral("handlers"), QStringLiteral("LifecycleHandler about to stop")),
        didStop ? 1 : 0);
    // Ignored stops leave no line at all.
    if (!started && !didStop)
        QCOMPARE(lines.entries().size(), 0);
}

void TestHandlerLifecycle::startTwiceWiresOnce()
{
    LifecycleHandler handler;
    handler.startHandle();
    handler.startHandle();
    QCOMPARE(handler.cleared.load(), 2);
    QCOMPARE(handler.wired.load(), 2);
    QCOMPARE(handler.firstSteps.load(), 2);
    QVERIFY(handler.isHandlerRunning());
}

void TestHandlerLifecycle::failureListenerOrderWithConnectedSocket()
{
    ConnectedSocket link;
    QVERIFY(link.connect());
    LifecycleHandler handler;
    handler.setSocket<WowSocket>(&link.socket);
    SignalLog log(&handler);
    handler.startHandle();
    // The session connects its stop after the handler exists, as the sessions do.
    QObject session;
    connect(&handler, &HandlerOrNotifier::handleFinishedUnsuccess, &session,
            [&log] { log.names << QStringLiteral("session stop"); });

    QSignalSpy disconnected(&link.socket, &WowSocket::disconnected);
    handler.stopHandleUnsuccess();
    QCOMPARE(log.names,
             (QStringList{QStringLiteral("started"), QStringLiteral("finished"),
                          QStringLiteral("unsuccess"), QStringLiteral("session stop")}));
    // The close was asked for through the link the failure made, and the connection ends.
    QVERIFY(QObject::disconnect(&handler, &HandlerOrNotifier::handleFinishedUnsuccess, &link.socket,
                                &WowSocket::closeConnectionLater));
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, TestWaits::scaled(10000));
    QCOMPARE(link.socket.tcpState(), QAbstractSocket::UnconnectedState);
}

void TestHandlerLifecycle::failureLeavesUnconnectedSocketAlone()
{
    ProbeSocket socket;
    LifecycleHandler handler;
    handler.setSocket<WowSocket>(&socket);
    handler.startHandle();
    handler.stopHandleUnsuccess();
    QCOMPARE(handler.handleState(), HandlerOrNotifier::HandleFailed);
    QVERIFY(!QObject::disconnect(&handler, &HandlerOrNotifier::handleFinishedUnsuccess, &socket,
                                 &WowSocket::closeConnectionLater));
}

void TestHandlerLifecycle::linksAreCutByEveryStop()
{
    for (const bool success : {true, false}) {
        ProbeSocket socket;
        LifecycleHandler handler;
        handler.setSocket<WowSocket>(&socket);
        handler.startHandle();
        emit socket.connecting();
        QCOMPARE(handler.socketSignals.load(), 1);

        if (success)
            handler.stopHandleSuccess();
        else
            handler.stopHandleUnsuccess();
        const HandlerOrNotifier::HandleState ended = handler.handleState();

        // Neither direction survives: not the socket's signals, not the handler's links to the
        // socket, and not the failure link either.
        emit socket.connecting();
        emit socket.socketError();
        QCOMPARE(handler.socketSignals.load(), 1);
        QCOMPARE(handler.handleState(), ended);
        QCOMPARE(socket.failureListeners(), 0);
        QVERIFY(!QObject::disconnect(&handler, &LifecycleHandler::askToClose, &socket,
                                     &WowSocket::closeConnectionLater));

        // The next start wires everything again, the failure link included.
        handler.startHandle();
        emit socket.connecting();
        QCOMPARE(handler.socketSignals.load(), 2);
        QCOMPARE(socket.failureListeners(), 1);
        emit socket.socketError();
        QCOMPARE(handler.handleState(), HandlerOrNotifier::HandleFailed);
    }
}

void TestHandlerLifecycle::socketFailureEndsRunningHandler()
{
    ConnectedSocket link;
    QVERIFY(link.connect());
    LifecycleHandler handler;
    handler.setSocket<WowSocket>(&link.socket);
    handler.startHandle();
    QSignalSpy failed(&handler, &HandlerOrNotifier::handleFinishedUnsuccess);
    QSignalSpy finished(&handler, &HandlerOrNotifier::handleFinished);

    // The server goes away: one socket error, one failed run.
    link.peer->abort();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, TestWaits::scaled(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(handler.handleState(), HandlerOrNotifier::HandleFailed);
}

void TestHandlerLifecycle::setSocketCases()
{
    ProbeSocket first;
    ProbeSocket second;
    LifecycleHandler handler;
    LogSpy log;

    handler.setSocket<WowSocket>(&first);
    handler.setSocket<WowSocket>(&first);
    QCOMPARE(first.failureListeners(), 1);
    QCOMPARE(handler.socket(), static_cast<WowSocket *>(&first));

    QObject notASocket;
    handler.setSocket<WowSocket>(&notASocket);
    handler.setSocket<WowSocket>(nullptr);
    QCOMPARE(handler.socket(), static_cast<WowSocket *>(&first));
    QCOMPARE(handler.socket<RealmSocket>(), static_cast<RealmSocket *>(&first));
    QCOMPARE(handler.socket<WorldSocket>(), nullptr);

    QStringList refusals;
    for (const LogSpy::Entry &entry : log.entries()) {
        if (entry.type == QtCriticalMsg && entry.category == QLatin1String("default")
            && entry.message == QLatin1String("Unsupported socket type!"))
            refusals << entry.function;
    }
    QCOMPARE(refusals.size(), 3);
    QVERIFY(refusals.at(0).contains(QLatin1String("setSocket")));
    QVERIFY(refusals.at(1).contains(QLatin1String("setSocket")));
    QVERIFY(refusals.at(2).contains(QLatin1String("socket")));
    QVERIFY(!refusals.at(2).contains(QLatin1String("setSocket")));

    // Moving to another socket leaves the first one's failure behind.
    handler.setSocket<WowSocket>(&second);
    QCOMPARE(first.failureListeners(), 0);
    QCOMPARE(second.failureListeners(), 1);
    handler.startHandle();
    emit first.socketError();
    QVERIFY(handler.isHandlerRunning());
    emit second.socketError();
    QCOMPARE(handler.handleState(), HandlerOrNotifier::HandleFailed);
}

void TestHandlerLifecycle::ownedWorkerThread()
{
    LogSpy log;
    auto *handler = new LifecycleHandler;
    handler->enableThreading();
    QPointer<QThread> worker = handler->workerThread();
    QVERIFY(worker);
    QVERIFY(worker != QThread::currentThread());
    QCOMPARE(handler->thread(), worker.data());
    QVERIFY(worker->isRunning());
    QCOMPARE(worker->priority(), QThread::LowPriority);
    QTRY_COMPARE(handler->movedTo.load(), worker.data());
    QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("Create thread QThread(")), 1);
    QVERIFY(
        log.contains(QStringLiteral("handlers"), QStringLiteral("for handler LifecycleHandler(")));

    // Owned: ended and deleted with the handler, here from another thread.
    delete handler;
    QVERIFY(worker.isNull());
}

void TestHandlerLifecycle::ownedWorkerThreadEndsWithHandlerInIt()
{
    auto *handler = new LifecycleHandler;
    handler->enableThreading();
    QPointer<QThread> worker = handler->workerThread();

    // Re-threading away from an owned thread ends that thread once the handler has left it.
    handler->enableThreading();
    QTRY_VERIFY(worker.isNull());
    worker = handler->workerThread();
    QVERIFY(worker);
    QCOMPARE(handler->thread(), worker.data());

    // Deleted through its own thread's queue: the thread ends, and whoever ends the process
    // joins and deletes it.
    handler->deleteLater();
    QTRY_VERIFY(worker->isFinished());
    QVERIFY(ThreadReaper::reap(5000));
    QVERIFY(worker.isNull());
}

void TestHandlerLifecycle::sharedWorkerThread()
{
    QThread shared;
    LogSpy log;
    auto *first = new LifecycleHandler;
    auto *second = new LifecycleHandler;
    first->enableThreading(&shared);
    second->enableThreading(&shared);
    QVERIFY(shared.isRunning());
    QCOMPARE(first->thread(), &shared);
    QCOMPARE(second->thread(), &shared);
    QCOMPARE(log.count(QStringLiteral("handlers"), QStringLiteral("Create thread")), 0);

    // An owned thread given up for a shared one is ended and deleted.
    auto *third = new LifecycleHandler;
    third->enableThreading();
    QPointer<QThread> owned = third->workerThread();
    third->enableThreading(&shared);
    QVERIFY(owned.isNull());
    QCOMPARE(third->thread(), &shared);

    QSignalSpy gone(third, &QObject::destroyed);
    first->deleteLater();
    second->deleteLater();
    third->deleteLater();
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY(shared.isRunning());
    shared.quit();
    QVERIFY(shared.wait());
}

void TestHandlerLifecycle::laterCallsRunInWorkerThread()
{
    LifecycleHandler handler;
    handler.enableThreading();
    QThread *worker = handler.workerThread();

    handler.startHandleLater();
    QTRY_VERIFY(handler.isHandlerRunning());
    QCOMPARE(handler.stepThread.load(), worker);
    QueuedSignalSpy finished(&handler, &HandlerOrNotifier::handleFinished);
    handler.stopHandleSuccessLater();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(handler.handleState(), HandlerOrNotifier::HandleSucceeded);
}

void TestHandlerLifecycle::handlerPropertyChangesOnlyOnNewValue()
{
    LifecycleHandler handler;
    HandlerOrNotifier notifier;
    QSignalSpy changed(&notifier, &HandlerOrNotifier::handlerChanged);
    notifier.setHandler(&handler);
    notifier.setHandler(&handler);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(notifier.property("handler").value<HandlerOrNotifier *>(),
             static_cast<HandlerOrNotifier *>(&handler));
    notifier.setHandler(nullptr);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(notifier.handler(), nullptr);
}

void TestHandlerLifecycle::guardRetiresBeforeAnyPartGoes_data()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < std::size(everyClass); ++i)
        QTest::newRow(everyClass[i].name) << int(i);
}

void TestHandlerLifecycle::guardRetiresBeforeAnyPartGoes()
{
    // Another thread using the object through its guard (a session choosing a realm, a handler
    // binding a notifier) must find the whole object until it lets go: the destruction waits for
    // it before the most-derived class's parts go, not after.
    QFETCH(int, index);
    HandlerOrNotifier *object = everyClass[index].make();
    const std::shared_ptr<HandlerOrNotifier::Guard> guard = object->lifeGuard().lock();
    QVERIFY(guard);
    std::atomic<bool> holding{false};
    QByteArray seen;
    std::thread user([&] {
        const HandlerOrNotifier::Guard::Access alive(guard);
        holding = true;
        while (!guard->isRetiring())
            std::this_thread::yield();
        seen = alive.get()->metaObject()->className();
    });
    while (!holding)
        std::this_thread::yield();
    delete object;
    user.join();
    QCOMPARE(seen, QByteArray(everyClass[index].name));
    QVERIFY(guard->isCleared());
}

void TestHandlerLifecycle::handlersAreReadyForTheInterfaceAtBirth()
{
    // While an interface may be shown handlers, each is prepared for it in the thread that makes
    // it, before any other thread can see it; notifiers (the interface's own objects) are not.
    QMutex lock;
    QList<QPair<QObject *, QThread *>> prepared;
    auto handOff = std::make_unique<HandlerHandOff>([&](QObject *object) {
        QMutexLocker locker(&lock);
        prepared << qMakePair(object, QThread::currentThread());
    });
    WorkerThread maker;
    QObject *handler = nullptr;
    runIn(maker.resident, [&handler] { handler = new LifecycleHandler; });
    {
        HandlerOrNotifier notifier;
    }
    {
        QMutexLocker locker(&lock);
        QCOMPARE(prepared.size(), 1);
        QCOMPARE(prepared.first().first, handler);
        QCOMPARE(prepared.first().second, &maker.thread);
    }
    runIn(maker.resident, [handler] { delete handler; });

    // Without one, nothing is prepared.
    handOff.reset();
    {
        LifecycleHandler alone;
    }
    QMutexLocker locker(&lock);
    QCOMPARE(prepared.size(), 1);
}

void TestHandlerLifecycle::endedHandlerDiesInTheInterfaceThread_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("ownThread");
    QTest::addColumn<bool>("interface");
    // As the end of a run deletes a handler, and as a backend destroyed during a run deletes a
    // handler of its own thread.
    QTest::newRow("deleted later, thread of its own") << "later" << true << true;
    QTest::newRow("deleted later, shared thread") << "later" << false << true;
    QTest::newRow("deleted later as its thread ends") << "thread ends" << false << true;
    QTest::newRow("deleted at once in its thread") << "at once" << false << true;
    QTest::newRow("no interface: in its own thread") << "later" << true << false;
}

void TestHandlerLifecycle::endedHandlerDiesInTheInterfaceThread()
{
    // QML frees its data on an object in whichever thread destroys the object, racing the
    // engine: where an interface may hold handlers, one whose end comes in its worker thread is
    // destroyed in the interface's thread instead, once its own thread has let it go.
    QFETCH(QString, end);
    QFETCH(bool, ownThread);
    QFETCH(bool, interface);
    std::unique_ptr<HandlerHandOff> handOff;
    if (interface)
        handOff = std::make_unique<HandlerHandOff>(HandlerHandOff::Prepare());
    WorkerThread shared;
    auto *handler = new LifecycleHandler;
    handler->enableThreading(ownThread ? nullptr : &shared.thread);
    QThread *home = handler->thread();
    QPointer<QThread> worker = handler->workerThread();
    handler->startHandleLater();
    QTRY_VERIFY(handler->isHandlerRunning());
    DeathWatch death(handler);

    if (end == QLatin1String("later")) {
        handler->deleteLater();
    } else if (end == QLatin1String("thread ends")) {
        // Queued while the thread serves an event, so it is still waiting when the thread leaves
        // its loop; it runs as the thread finishes.
        QSemaphore entered;
        QSemaphore hold;
        QMetaObject::invokeMethod(
            handler,
            [&] {
                entered.release();
                hold.acquire();
            },
            Qt::QueuedConnection);
        entered.acquire();
        handler->deleteLater();
        shared.thread.quit();
        hold.release();
        QVERIFY(shared.thread.wait(TestWaits::scaled(10000)));
    } else {
        runIn(shared.resident, [handler] {
            if (!handler->handOverForDeletion())
                delete handler;
        });
    }

    QTRY_VERIFY(death.diedIn.load());
    QCOMPARE(death.diedIn.load(), interface ? QThread::currentThread() : home);
    if (ownThread) {
        // The thread it made for itself ends all the same, and is joined by whoever ends.
        QVERIFY(ThreadReaper::reap(10000));
        QVERIFY(worker.isNull());
    }
}

void TestHandlerLifecycle::handedOverHandlerIsDoneWith()
{
    // Between its hand-over and its deletion a handler lives in the interface's thread, where a
    // late call (a form's click, a notifier attaching, a stop queued from another thread) would
    // otherwise run it there: it is done with, as if already deleted.
    auto handOff = std::make_unique<HandlerHandOff>(HandlerHandOff::Prepare());
    WorkerThread shared;
    auto *handler = new LifecycleHandler;
    handler->enableThreading(&shared.thread);
    handler->startHandleLater();
    QTRY_VERIFY(handler->isHandlerRunning());
    DeathWatch death(handler);
    // Outlives a test that fails before the handler goes.
    const auto finished = std::make_shared<std::atomic<int>>(0);
    QObject::connect(
        handler, &HandlerOrNotifier::handleFinished, handler, [finished] { ++*finished; },
        Qt::DirectConnection);
    handler->deleteLater();
    // Queued behind its deletion from another thread, as a queued signal is: it moves along
    // with the handler.
    QMetaObject::invokeMethod(handler, "stopHandleSuccess", Qt::QueuedConnection);
    // The hand-over has run once the handler's thread has served what was queued before this.
    runIn(shared.resident, [] {});
    QCOMPARE(death.diedIn.load(), nullptr);

    // No one reaches it through its guard; calls from this thread, now its own, do nothing.
    HandlerOrNotifier notifier;
    notifier.setHandler(handler);
    QCOMPARE(notifier.handler(), nullptr);
    handler->startHandleLater();
    handler->disableBroadcastLater(true);
    QCOMPARE(handler->firstSteps.load(), 1);
    QVERIFY(handler->isBroadcastEnabled());

    // Deleted once this thread serves its events, with nothing run before.
    QTRY_VERIFY(death.diedIn.load());
    QCOMPARE(death.diedIn.load(), QThread::currentThread());
    QCOMPARE(finished->load(), 0);

    // A hand-off that goes first deletes what it has taken.
    auto *another = new LifecycleHandler;
    another->enableThreading(&shared.thread);
    DeathWatch anotherDeath(another);
    another->deleteLater();
    runIn(shared.resident, [] {});
    QCOMPARE(anotherDeath.diedIn.load(), nullptr);
    handOff.reset();
    QCOMPARE(anotherDeath.diedIn.load(), QThread::currentThread());
}

void TestHandlerLifecycle::takenHandlerIsLetGoBeforeItsDeletion_data()
{
    QTest::addColumn<bool>("handOffGoes");
    QTest::newRow("deleted through the interface's queue") << false;
    QTest::newRow("deleted as the hand-off goes") << true;
}

void TestHandlerLifecycle::takenHandlerIsLetGoBeforeItsDeletion()
{
    // The interface's thread may delete a taken handler the moment it is taken: by then the
    // handler's own thread holds none of its locks and touches nothing of it. Here the handler's
    // thread waits, right after the taking, until the deletion has run.
    QFETCH(bool, handOffGoes);
    auto handOff = std::make_unique<HandlerHandOff>(HandlerHandOff::Prepare());
    WorkerThread shared;
    auto *handler = new LifecycleHandler;
    handler->enableThreading(&shared.thread);
    DeathWatch death(handler);
    QSemaphore taken;
    QSemaphore deleted;
    QObject::connect(
        handler, &QObject::destroyed, handler, [&deleted] { deleted.release(); },
        Qt::DirectConnection);
    HandlerHandOff::setAfterTaking([&] {
        taken.release();
        deleted.tryAcquire(1, TestWaits::scaled(10000));
    });
    const auto unhook = qScopeGuard([] { HandlerHandOff::setAfterTaking(nullptr); });
    LogSpy log;
    handler->deleteLater();
    QVERIFY(taken.tryAcquire(1, TestWaits::scaled(10000)));
    if (handOffGoes)
        handOff.reset();
    QTRY_VERIFY(death.diedIn.load());
    // The handler's thread is done with the taking.
    runIn(shared.resident, [] {});
    QCOMPARE(death.diedIn.load(), QThread::currentThread());
    QStringList locked;
    for (const LogSpy::Entry &entry : log.entries()) {
        if (entry.message.contains(QLatin1String("destroying locked mutex")))
            locked << entry.message;
    }
    QVERIFY2(locked.isEmpty(), qPrintable(locked.join('\n')));
}

TIRALO_TEST_MAIN(TestHandlerLifecycle)
#include "tst_handlerlifecycle.moc"
