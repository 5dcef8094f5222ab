#include "TwinMgr.h"
#include "TwinObject.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"
#include "support/ThreadHost.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// What the backends of these families did, in order, each line led by the backend's serial
// number; written from the backends' threads.
struct Journal
{
    QMutex lock;
    QStringList lines;
    std::atomic<int> constructed{0};

    void add(int serial, const QString &line)
    {
        QMutexLocker locker(&lock);
        lines << QString::number(serial) + QLatin1Char(' ') + line;
    }
    // Whether every backend made so far has been destroyed, so no line about it is still due.
    bool allGone()
    {
        QMutexLocker locker(&lock);
        for (int serial = 1; serial <= constructed; ++serial) {
            const QString head = QString::number(serial) + QLatin1String(" destroyed");
            bool gone = false;
            for (const QString &line : qAsConst(lines))
                gone = gone || line.startsWith(head);
            if (!gone)
                return false;
        }
        return true;
    }
    QStringList of(int serial)
    {
        const QString head = QString::number(serial) + QLatin1Char(' ');
        QMutexLocker locker(&lock);
        QStringList result;
        for (const QString &line : qAsConst(lines)) {
            if (line.startsWith(head))
                result << line.mid(head.size());
        }
        return result;
    }
};

Journal &journal()
{
    static Journal instance;
    return instance;
}

// The thread of the "Late" family: made by the test and started only when the test says so.
QThread *s_lateThread = nullptr;

// Shared class of the test families, with the one signal their backends emit.
class WorkerTwin : public TwinObject
{
    Q_OBJECT
public:
    using TwinObject::TwinObject;
    Kind twinKind() const override { return KindTwin; }
    virtual void twinFamilyMember() = 0;

signals:
    void pinged(int n);
};

// Records its life in the journal. The leaf classes below pair it.
class WorkerBackendBase : public WorkerTwin
{
    Q_OBJECT
public:
    explicit WorkerBackendBase(QObject *parent = nullptr)
        : WorkerTwin(parent)
        , serial(++journal().constructed)
    {
        connect(this, &TwinObject::backendCreated, this,
                [this] { journal().add(serial, QStringLiteral("created")); });
    }
    ~WorkerBackendBase() override
    {
        journal().add(serial,
                      QThread::currentThread() == thread()
                          ? QStringLiteral("destroyed in own thread")
                          : QStringLiteral("destroyed elsewhere"));
    }
    Kind twinKind() const override { return KindBackend; }
    void twinFamilyMember() override { }

    const int serial;

public slots:
    void ping(int n)
    {
        journal().add(serial, QStringLiteral("ping %1").arg(n));
        emit pinged(n);
    }

protected:
    void threadedConstructor() override
    {
        journal().add(serial,
                      thread() == QThread::currentThread()
                          ? QStringLiteral("threaded in own thread")
                          : QStringLiteral("threaded elsewhere"));
    }
};

// In a thread of its own.
class WorkerBackend final : public WorkerBackendBase
{
    Q_OBJECT
public:
    explicit WorkerBackend(QObject *parent = nullptr)
        : WorkerBackendBase(parent)
    {
        constructorBase();
    }
};

// In a thread it does not own and that is not running yet.
class LateBackend final : public WorkerBackendBase
{
    Q_OBJECT
public:
    explicit LateBackend(QObject *parent = nullptr)
        : WorkerBackendBase(parent)
    {
        constructorBase();
    }

protected:
    QThread *backendThread() override { return s_lateThread; }
};

class WorkerFrontend;

// Stays in the thread that makes it and, once made, uses another family.
class LocalBackend final : public WorkerBackendBase
{
    Q_OBJECT
public:
    explicit LocalBackend(QObject *parent = nullptr)
        : WorkerBackendBase(parent)
    {
        constructorBase();
    }
    ~LocalBackend() override;

    std::unique_ptr<WorkerFrontend> helper;

protected:
    QThread *backendThread() override { return QThread::currentThread(); }
    void threadedConstructor() override;
};

// What the frontends of these families have; the leaves name the family and pair.
class WorkerFrontendBase : public WorkerTwin
{
    Q_OBJECT
public:
    using WorkerTwin::WorkerTwin;
    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override { return &WorkerTwin::staticMetaObject; }
    void twinFamilyMember() override { }

    bool pingLater(int n) { return invokeBackend("ping", Q_ARG(int, n)); }
    bool pingTypedLater(int n) { return invokeBackend(&WorkerBackendBase::ping, n); }
    int serial() const
    {
        const auto *worker = qobject_cast<WorkerBackendBase *>(backend());
        return worker ? worker->serial : 0;
    }
};

// The frontend of the family with a thread of its own.
class WorkerFrontend final : public WorkerFrontendBase
{
    Q_OBJECT
public:
    WorkerFrontend() { constructorBase(); }
    QString twinName() override { return QStringLiteral("Worker"); }
};

// A frontend of the family with a thread of its own whose pairing goes on only once the backend
// it made has announced its creation, as when that thread is quicker than the one making the
// frontend.
class OvertakenFrontend final : public WorkerFrontendBase
{
    Q_OBJECT
public:
    OvertakenFrontend()
    {
        // Ahead of the pairing's own handler of the new backend.
        connect(this, &TwinObject::backendChanged, this, [this] {
            const QDeadlineTimer deadline(TestWaits::scaled(20000));
            while (!journal().of(serial()).contains(QStringLiteral("created"))
                   && !deadline.hasExpired())
                QThread::msleep(1);
        });
        constructorBase();
    }
    QString twinName() override { return QStringLiteral("Worker"); }
};

// The frontend of the family whose thread starts late.
class LateFrontend final : public WorkerFrontendBase
{
    Q_OBJECT
public:
    LateFrontend() { constructorBase(); }
    QString twinName() override { return QStringLiteral("Late"); }
};

// The frontend of the family that stays in the creating thread.
class LocalFrontend final : public WorkerFrontendBase
{
    Q_OBJECT
public:
    LocalFrontend() { constructorBase(); }
    QString twinName() override { return QStringLiteral("Local"); }
};

LocalBackend::~LocalBackend() = default;

void LocalBackend::threadedConstructor()
{
    WorkerBackendBase::threadedConstructor();
    helper = std::make_unique<WorkerFrontend>();
}

// A frontend of a name that nobody registered.
class StrayFrontend final : public WorkerFrontendBase
{
    Q_OBJECT
public:
    StrayFrontend() { constructorBase(); }
    QString twinName() override { return QStringLiteral("Unregistered"); }
};

// A frontend whose constructor forgot to pair it.
class UnpairedFrontend final : public WorkerFrontendBase
{
    Q_OBJECT
public:
    QString twinName() override { return QStringLiteral("Worker"); }
};

// The lines about one frontend, known by its address (which may be of an object gone by now).
QStringList attachLines(const LogSpy &spy, const char *what, quintptr frontend)
{
    QStringList result;
    const QString address = QString::asprintf("%p", reinterpret_cast<void *>(frontend));
    for (const QString &line : spy.messages(QStringLiteral("twins"))) {
        if (line.contains(QLatin1String(what)) && line.endsWith(address))
            result << line;
    }
    return result;
}

QStringList attachLines(const LogSpy &spy, const char *what, const QObject *frontend)
{
    return attachLines(spy, what, reinterpret_cast<quintptr>(frontend));
}

} // namespace

class TestTwinObject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void registrationLines();
    void frontendsInTwoThreadsShareOneBackend();
    void lastFrontendGoneGivesNewBackend();
    void constructAndDestroyAtOnce();
    void backendWaitsForThreadThatIsNotRunningYet();
    void frontendHearsOfItsBackendsCreationAfterBeingOvertaken();
    void backendDeletedFromAnotherThreadEndsItsThread();
    void backendInCreatingThreadIsMadeAfterConstruction();
    void unregisteredNameDoesNothing();
    void unpairedFrontendIsReported();
    void concurrentConstructionGivesOneBackendPerGeneration();
};

void TestTwinObject::initTestCase()
{
    s_lateThread = new QThread;
    TwinMgr::instance()->registerFrontend<WorkerFrontend>(QStringLiteral("Worker"));
    TwinMgr::instance()->registerBackend<WorkerBackend>(QStringLiteral("Worker"));
    TwinMgr::instance()->registerFrontend<LateFrontend>(QStringLiteral("Late"));
    TwinMgr::instance()->registerBackend<LateBackend>(QStringLiteral("Late"));
    TwinMgr::instance()->registerFrontend<LocalFrontend>(QStringLiteral("Local"));
    TwinMgr::instance()->registerBackend<LocalBackend>(QStringLiteral("Local"));
}

void TestTwinObject::cleanupTestCase()
{
    s_lateThread->quit();
    s_lateThread->wait();
    delete s_lateThread;
}

void TestTwinObject::cleanup()
{
    // Late lines about one test's objects must not reach the next test's spy.
    QTRY_VERIFY(journal().allGone());
}

void TestTwinObject::registrationLines()
{
    LogSpy spy;
    TwinMgr::instance()->registerFrontend<WorkerFrontend>(QStringLiteral("Registered"));
    TwinMgr::instance()->registerBackend<WorkerBackend>(QStringLiteral("Registered"));

    QCOMPARE(spy.messages(QStringLiteral("twins")),
             QStringList({QStringLiteral("Register Frontend object: type = WorkerFrontend, "
                                         "name = \"Registered\""),
                          QStringLiteral("Register Backend object: type = WorkerBackend, "
                                         "name = \"Registered\"")}));
    for (const LogSpy::Entry &entry : spy.entries()) {
        QCOMPARE(entry.type, QtDebugMsg);
        QVERIFY(entry.function.isEmpty());
    }

    // What queued calls carry between the halves.
    QVERIFY(QMetaType::type("TwinObject*") != QMetaType::UnknownType);
    const int shared = QMetaType::type("QSharedPointer<TwinObject>");
    QVERIFY(shared != QMetaType::UnknownType);
    QVERIFY(QMetaType::hasRegisteredConverterFunction(shared, QMetaType::QObjectStar));
}

void TestTwinObject::frontendsInTwoThreadsShareOneBackend()
{
    LogSpy spy;
    ThreadHost host;
    const int before = journal().constructed;

    WorkerFrontend here;
    std::unique_ptr<WorkerFrontend> there;
    std::atomic<QThread *> pingedIn{nullptr};
    host.run([&] {
        there = std::make_unique<WorkerFrontend>();
        QObject::connect(there.get(), &WorkerTwin::pinged, there.get(),
                         [&] { pingedIn = QThread::currentThread(); });
    });

    QCOMPARE(journal().constructed - before, 1);
    QVERIFY(here.backend());
    QCOMPARE(there->backend(), here.backend());
    QCOMPARE(there->sharedBackend().data(), here.backend());
    QVERIFY(here.backend()->thread() != QThread::currentThread());
    QVERIFY(here.backend()->thread() != host.thread());
    QTRY_COMPARE(attachLines(spy, "Frontend attached", &here).size(), 1);
    QTRY_COMPARE(attachLines(spy, "Frontend attached", there.get()).size(), 1);
    QVERIFY(attachLines(spy, "Frontend attached", &here)
                .first()
                .startsWith(QLatin1String("WorkerBackend: Frontend attached, 0x")));

    // Signals of the shared class reach every frontend, each in its own thread.
    QSignalSpy herePinged(&here, &WorkerTwin::pinged);
    QVERIFY(here.pingLater(5));
    QTRY_COMPARE(herePinged.count(), 1);
    QCOMPARE(herePinged.first().first().toInt(), 5);
    QTRY_COMPARE(pingedIn.load(), host.thread());

    const int serial = here.serial();
    const quintptr address = reinterpret_cast<quintptr>(there.get());
    host.run([&] { there.reset(); });
    QTRY_COMPARE(attachLines(spy, "Frontend detached", address).size(), 1);
    QVERIFY(attachLines(spy, "Frontend detached", &here).isEmpty());
    QVERIFY(!journal().of(serial).contains(QStringLiteral("destroyed in own thread")));
}

void TestTwinObject::lastFrontendGoneGivesNewBackend()
{
    auto first = std::make_unique<WorkerFrontend>();
    const int firstSerial = first->serial();
    const QPointer<QThread> firstThread = first->backend()->thread();
    QTRY_VERIFY(journal().of(firstSerial).contains(QStringLiteral("created")));

    // Queued right before the last frontend goes: the backend handles it before its deletion.
    QVERIFY(first->pingLater(1));
    QVERIFY(first->pingTypedLater(2));
    first.reset();

    WorkerFrontend second;
    QVERIFY(second.serial() != firstSerial);
    QVERIFY(second.backend()->thread() != firstThread.data());

    QTRY_VERIFY(journal().of(firstSerial).contains(QStringLiteral("destroyed in own thread")));
    QCOMPARE(journal().of(firstSerial),
             QStringList({QStringLiteral("threaded in own thread"), QStringLiteral("created"),
                          QStringLiteral("ping 1"), QStringLiteral("ping 2"),
                          QStringLiteral("destroyed in own thread")}));
    // Its thread ended and was deleted; the new backend's runs on.
    QTRY_VERIFY(firstThread.isNull());
    QVERIFY(second.backend()->thread()->isRunning());
}

void TestTwinObject::constructAndDestroyAtOnce()
{
    LogSpy spy;
    QPointer<QThread> thread;
    int serial = 0;
    quintptr address = 0;
    {
        WorkerFrontend frontend;
        serial = frontend.serial();
        thread = frontend.backend()->thread();
        address = reinterpret_cast<quintptr>(&frontend);
    }
    QTRY_VERIFY(journal().of(serial).contains(QStringLiteral("destroyed in own thread")));
    QCOMPARE(journal().of(serial),
             QStringList({QStringLiteral("threaded in own thread"), QStringLiteral("created"),
                          QStringLiteral("destroyed in own thread")}));
    const QStringList twins = spy.messages(QStringLiteral("twins"));
    const QString attached = attachLines(spy, "Frontend attached", address).value(0);
    const QString detached = attachLines(spy, "Frontend detached", address).value(0);
    QVERIFY(!attached.isEmpty());
    QVERIFY(!detached.isEmpty());
    QVERIFY(twins.indexOf(attached) < twins.indexOf(detached));
    QTRY_VERIFY(thread.isNull());
}

void TestTwinObject::backendWaitsForThreadThatIsNotRunningYet()
{
    LogSpy spy;
    QVERIFY(!s_lateThread->isRunning());

    auto early = std::make_unique<LateFrontend>();
    QSignalSpy created(early.get(), &TwinObject::backendCreated);
    const int serial = early->serial();
    QVERIFY(serial > 0);
    QCOMPARE(early->backend()->thread(), s_lateThread);
    QVERIFY(early->pingLater(3));
    quintptr gone = 0;
    {
        LateFrontend brief;
        QCOMPARE(brief.backend(), early->backend());
        gone = reinterpret_cast<quintptr>(&brief);
    }
    QCoreApplication::processEvents();
    QVERIFY(journal().of(serial).isEmpty());
    QVERIFY(spy.messages(QStringLiteral("twins")).isEmpty());

    s_lateThread->start();
    QTRY_COMPARE(created.count(), 1);
    QTRY_COMPARE(journal().of(serial).size(), 3);
    QCOMPARE(journal().of(serial),
             QStringList({QStringLiteral("threaded in own thread"), QStringLiteral("created"),
                          QStringLiteral("ping 3")}));
    QTRY_COMPARE(attachLines(spy, "Frontend detached", gone).size(), 1);
    QCOMPARE(attachLines(spy, "Frontend attached", gone).size(), 1);
    QCOMPARE(attachLines(spy, "Frontend attached", early.get()).size(), 1);

    // Paired after the backend was created: it never hears of it.
    {
        LateFrontend later;
        QSignalSpy laterCreated(&later, &TwinObject::backendCreated);
        QTRY_COMPARE(attachLines(spy, "Frontend attached", &later).size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(laterCreated.count(), 0);
        QCOMPARE(created.count(), 1);
    }

    // The backend goes in the shared thread and leaves it running.
    early.reset();
    QTRY_VERIFY(journal().of(serial).contains(QStringLiteral("destroyed in own thread")));
    QVERIFY(s_lateThread->isRunning());
}

void TestTwinObject::frontendHearsOfItsBackendsCreationAfterBeingOvertaken()
{
    OvertakenFrontend frontend;
    QSignalSpy created(&frontend, &TwinObject::backendCreated);
    QVERIFY(journal().of(frontend.serial()).contains(QStringLiteral("created")));
    QTRY_COMPARE(created.count(), 1);
    // A round trip through the backend's thread, whose relay would come back by now.
    QVERIFY(frontend.pingLater(1));
    QSignalSpy pinged(&frontend, &WorkerTwin::pinged);
    QVERIFY(pinged.wait(TestWaits::scaled(5000)));
    QCOMPARE(created.count(), 1);
}

void TestTwinObject::backendDeletedFromAnotherThreadEndsItsThread()
{
    // Not through the registry: a backend that some owner deletes outside its own thread.
    auto *backend = new WorkerBackend;
    const int serial = backend->serial;
    QTRY_VERIFY(journal().of(serial).contains(QStringLiteral("created")));
    const QPointer<QThread> thread = backend->thread();
    QVERIFY(thread && thread->isRunning());

    delete backend;
    QVERIFY(thread.isNull());
    QCOMPARE(journal().of(serial).last(), QStringLiteral("destroyed elsewhere"));
}

void TestTwinObject::backendInCreatingThreadIsMadeAfterConstruction()
{
    LogSpy spy;
    auto frontend = std::make_unique<LocalFrontend>();
    const int serial = frontend->serial();
    auto *backend = qobject_cast<LocalBackend *>(frontend->backend());
    QCOMPARE(backend->thread(), QThread::currentThread());
    // Attached at once, made only by this thread's event loop, outside the registry's lock: the
    // frontend it makes there gets its backend.
    QCOMPARE(attachLines(spy, "Frontend attached", frontend.get()).size(), 1);
    QVERIFY(journal().of(serial).isEmpty());
    QTRY_VERIFY(backend->helper);
    QVERIFY(backend->helper->backend());
    QCOMPARE(journal().of(serial),
             QStringList({QStringLiteral("threaded in own thread"), QStringLiteral("created")}));

    frontend.reset();
    QTRY_VERIFY(journal().of(serial).contains(QStringLiteral("destroyed in own thread")));
}

void TestTwinObject::unregisteredNameDoesNothing()
{
    LogSpy spy;
    const int before = journal().constructed;
    {
        StrayFrontend stray;
        QCOMPARE(stray.kind(), TwinObject::KindFrontend);
        QVERIFY(!stray.backend());
        QVERIFY(!stray.sharedBackend());
        QVERIFY(!stray.pingLater(1));
        QVERIFY(!stray.pingTypedLater(1));
        stray.loadPropertiesFromBackendLater();
        stray.waitForPropertiesLoaded();
    }
    QCoreApplication::processEvents();
    QCOMPARE(journal().constructed.load(), before);
    QVERIFY(spy.entries().isEmpty());
}

void TestTwinObject::unpairedFrontendIsReported()
{
    LogSpy spy;
    UnpairedFrontend unpaired;
    QCOMPARE(unpaired.kind(), TwinObject::KindNone);
    QVERIFY(!unpaired.pingLater(1));
    QCOMPARE(spy.count(QStringLiteral("twins"), QStringLiteral("constructorBase()"), QtWarningMsg),
             1);

    // Nobody hands a frontend its backend after its construction.
    WorkerFrontend owner;
    unpaired.setBackend(owner.sharedBackend());
    QVERIFY(!unpaired.backend());
    QCOMPARE(spy.count(QStringLiteral("twins"), QStringLiteral("takes one backend"), QtCriticalMsg),
             1);
}

void TestTwinObject::concurrentConstructionGivesOneBackendPerGeneration()
{
    constexpr int threadCount = 8;
    constexpr int generations = 3;
    std::vector<int> serials;
    std::vector<QPointer<QThread>> backendThreads;
    for (int generation = 0; generation < generations; ++generation) {
        const int before = journal().constructed;
        QSemaphore go;
        QSemaphore built;
        QSemaphore release;
        std::vector<std::atomic<TwinObject *>> backends(threadCount);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back(QThread::create([&, i] {
                go.acquire();
                WorkerFrontend frontend;
                backends[i] = frontend.backend();
                built.release();
                release.acquire();
            }));
            threads.back()->start();
        }
        go.release(threadCount);
        built.acquire(threadCount);
        QCOMPARE(journal().constructed - before, 1);
        for (int i = 0; i < threadCount; ++i) {
            QVERIFY(backends[i].load());
            QCOMPARE(backends[i].load(), backends[0].load());
        }
        // The frontends hold the backend until they are released.
        backendThreads.emplace_back(backends[0].load()->thread());
        release.release(threadCount);
        for (auto &thread : threads)
            QVERIFY(thread->wait(TestWaits::scaled(60000)));
        serials.push_back(journal().constructed);
    }
    for (int serial : serials)
        QTRY_VERIFY(journal().of(serial).contains(QStringLiteral("destroyed in own thread")));
    // Each backend's thread ended and its object was deleted, by the main thread.
    for (const QPointer<QThread> &thread : backendThreads)
        QTRY_VERIFY(thread.isNull());
}

TIRALO_TEST_MAIN(TestTwinObject)
#include "tst_twinobject.moc"
