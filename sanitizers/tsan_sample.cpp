// With --race KIND, one deliberate race of ours instead (see the races below).
//
// Two threads that hand values to each other only in the ways the program does (queued signals
// with implicitly shared arguments and with values of our own, queued calls by name and by
// functor, a queued value that goes undelivered with its receiver, blocking queued calls read at
// once or from a frame that then returns, a mutex, a semaphore, a deferred delete at the thread's
// end read after QThread::wait(), a thread's start, types registered by both threads at once), with
// no race of their own. Whatever ThreadSanitizer reports here comes from Qt's libraries, which
// Debian does not build with it, or from the annotations that stand in for what it cannot see:
// either would show up in the suites as races that are not there, so scripts/run-tsan.sh fails
// on any report.

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

// A value type of ours: its copies for a queued call are made by Qt, with code compiled here.
struct Reading
{
    int value = 0;
};
Q_DECLARE_METATYPE(Reading)

// A value type of ours whose destructor reads it: a queued call's copy of it goes with the call's
// event, also when the receiver is deleted before the event was delivered.
struct Parting
{
    int value = 0;
    ~Parting();
};
Q_DECLARE_METATYPE(Parting)

// What the copies destroyed in each thread held.
thread_local int t_parted = 0;

Parting::~Parting()
{
    t_parted += value;
}

// Sends values from the worker thread.
class Producer : public QObject
{
    Q_OBJECT
public:
    explicit Producer(int *endMark)
        : m_endMark(endMark)
    { }
    // Runs in the worker's end (deferred delete on finished); read after QThread::wait().
    ~Producer() override { *m_endMark = produced; }

    int produced = 0;
    int noted = 0;
    QSemaphore notedOnce;

signals:
    void line(const QString &text, const QByteArray &bytes, int number);
    void reading(Reading reading);
    void finished();

public slots:
    int producedSoFar() { return produced; }
    void note(Reading reading)
    {
        noted = reading.value;
        notedOnce.release();
    }
    void produce(int count)
    {
        for (int i = 0; i < count; ++i) {
            QString text = QStringLiteral("line %1").arg(i);
            QByteArray bytes(64, char('a' + i % 26));
            emit line(text, bytes, i);
            emit reading(Reading{i});
            ++produced;
        }
        emit finished();
    }

private:
    int *m_endMark;
};

// Receives them in the main thread.
class Consumer : public QObject
{
    Q_OBJECT
public:
    qint64 total = 0;
    int lines = 0;
    QMutex lock;
    int guarded = 0;

public slots:
    void take(const QString &text, const QByteArray &bytes, int number)
    {
        total += text.size() + bytes.size() + number;
        ++lines;
    }
    void takeReading(Reading reading) { readings += reading.value; }
    void takeParting(Parting parting) { readings += parting.value; }

public:
    qint64 readings = 0;
};

// A blocking queued call made from a frame that then returns: Qt keeps the call's arguments on
// the caller's stack, which the next frames of the caller write over.
Q_NEVER_INLINE int blockingCallFromFrame(QObject *receiver)
{
    int value = 0;
    QMetaObject::invokeMethod(
        receiver, [&value] { value = 5; }, Qt::BlockingQueuedConnection);
    return value;
}

Q_NEVER_INLINE int writeOverFrames()
{
    volatile int frame[1024];
    for (int i = 0; i < 1024; ++i)
        frame[i] = i;
    return frame[1023];
}

// The deliberate races, which scripts/run-tsan.sh runs to prove that the sanitizer's settings and
// the suppressions still let it report races of ours of each kind.
//
// `--race queued-copy`: this thread writes a value of ours that the worker then hands on in a
// queued signal without any order between the two (a relaxed flag), so Qt copies it (through
// QMetaType::create, with our copy constructor) after the write with nothing the sanitizer sees
// ordering them. One side is ours, the other ours called from inside Qt. Written once and read
// once, in that order, so it is reported on every run, however the threads are scheduled.
struct RacyReading
{
    RacyReading() = default;
    // Ours, and so instrumented: Qt's copy for the queue runs it.
    RacyReading(const RacyReading &other)
        : value(other.value)
    { }
    RacyReading &operator=(const RacyReading &) = default;
    int value = 0;
};
Q_DECLARE_METATYPE(RacyReading)

RacyReading g_racy;

class RacyProducer : public QObject
{
    Q_OBJECT
public:
    std::atomic<bool> written{false};
    std::atomic<bool> done{false};
signals:
    // By reference: Qt's copy for the queue reads g_racy itself.
    void reading(const RacyReading &reading);
public slots:
    void produce()
    {
        while (!written.load(std::memory_order_relaxed))
            QThread::yieldCurrentThread();
        emit reading(g_racy);
        done.store(true, std::memory_order_relaxed);
    }
};

int runQueuedCopyRace(QCoreApplication &app)
{
    QThread worker;
    RacyProducer producer;
    producer.moveToThread(&worker);
    QObject sink;
    qRegisterMetaType<RacyReading>();
    QObject::connect(&producer, &RacyProducer::reading, &sink, [](const RacyReading &) {});
    worker.start();
    QMetaObject::invokeMethod(&producer, "produce", Qt::QueuedConnection);
    // After the call is posted: the post orders nothing after it.
    g_racy.value = 1;
    producer.written.store(true, std::memory_order_relaxed);
    while (!producer.done.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    worker.quit();
    worker.wait();
    QCoreApplication::sendPostedEvents();
    Q_UNUSED(app)
    std::printf("deliberate race run\n");
    return 0;
}

// The two sides of these races come one after the other, with nothing the sanitizer sees ordering
// them (a relaxed flag): so it still has the first side's stack when the second comes.
//
// `--race created-thread`: a thread made by QThread::create writes a value of ours that this
// thread then reads. Qt runs such a thread's function through std::call_once, an intercepted call.
int g_created = 0;

// Where the reading side of a race runs: straight after the write, or in the slot of a timer of
// this thread's event loop, at its first tick that begins after the write (the tick after the one
// that saw it), so that every event this thread takes before the read comes after the write.
enum class ReadIn { ThisThread, TimersSlot };

// Runs `write` in a thread made by QThread::create and then `read` here, ordered by a relaxed flag
// only; the writer stays until the read is done. Returns what `read` returned.
template<class Write, class Read>
int writeThere(Write write, Read read, ReadIn readIn = ReadIn::ThisThread)
{
    std::atomic<bool> written{false};
    std::atomic<bool> done{false};
    QThread *writer = QThread::create([&] {
        write();
        written.store(true, std::memory_order_relaxed);
        while (!done.load(std::memory_order_relaxed))
            QThread::yieldCurrentThread();
    });
    writer->start();
    int seen = 0;
    if (readIn == ReadIn::ThisThread) {
        while (!written.load(std::memory_order_relaxed))
            QThread::yieldCurrentThread();
        seen = read();
    } else {
        QEventLoop loop;
        QTimer ticks;
        bool sawWritten = false;
        QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
            if (sawWritten) {
                seen = read();
                loop.quit();
            }
            sawWritten = written.load(std::memory_order_relaxed);
        });
        ticks.start(1);
        loop.exec();
    }
    done.store(true, std::memory_order_relaxed);
    writer->wait();
    delete writer;
    return seen;
}

int runCreatedThreadRace()
{
    const int seen = writeThere([] { g_created = 42; }, [] { return g_created; });
    std::printf("deliberate race run %d\n", seen);
    return 0;
}

// `--race copy`: two threads of ours copy into one buffer with memcpy(), which the sanitizer
// intercepts: its own check of the copy, not an access in our code, sees the race.
char g_copied[256];

Q_NEVER_INLINE void copyInto(char *to, const char *from, size_t size)
{
    std::memcpy(to, from, size);
}

int runCopyRace()
{
    std::atomic<bool> copied{false};
    std::atomic<bool> copiedHere{false};
    QThread writer;
    QObject *copier = new QObject;
    copier->moveToThread(&writer);
    QObject::connect(&writer, &QThread::finished, copier, &QObject::deleteLater);
    writer.start();
    // The call lasts until this thread has copied too: its end is marked for the sanitizer.
    QMetaObject::invokeMethod(copier, [&copied, &copiedHere] {
        const char ones[sizeof g_copied] = {1};
        copyInto(g_copied, ones, sizeof g_copied);
        copied.store(true, std::memory_order_relaxed);
        while (!copiedHere.load(std::memory_order_relaxed))
            QThread::yieldCurrentThread();
    });
    while (!copied.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    const char twos[sizeof g_copied] = {2};
    copyInto(g_copied, twos, sizeof g_copied);
    copiedHere.store(true, std::memory_order_relaxed);
    writer.quit();
    writer.wait();
    std::printf("deliberate race run\n");
    return 0;
}

// `--race destroyed-value`: a worker writes a value of ours and then emits a signal; this thread
// destroys a value of a type of ours that it made itself (in a QVariant, through the destructor
// the type registered) and then reads what the worker wrote. The destruction orders nothing
// between the two threads: it must not hand this thread the worker's past.
int g_announced = 0;

class Announcer : public QObject
{
    Q_OBJECT
signals:
    void announced(int value);
    void handedOn(Reading reading);
};

int runDestroyedValueRace()
{
    qRegisterMetaType<Reading>();
    Announcer announcer;
    QObject listener;
    QObject::connect(
        &announcer, &Announcer::announced, &listener, [](int) {}, Qt::QueuedConnection);
    auto held = std::make_unique<QVariant>(QVariant::fromValue(Reading{3}));
    const int seen = writeThere(
        [&announcer] {
            g_announced = 42;
            emit announcer.announced(g_announced);
        },
        [&held] {
            held.reset();
            return g_announced;
        });
    QCoreApplication::sendPostedEvents();
    std::printf("deliberate race run %d\n", seen);
    return 0;
}

// `--race unheard-emit`: a worker writes a value of ours and then emits a signal that nobody is
// connected to; this thread reads the value in a timer's slot. The emit posts nothing, so nothing
// orders the write before any event of this thread.
int g_unheard = 0;

int runUnheardEmitRace()
{
    Announcer announcer;
    const int seen = writeThere(
        [&announcer] {
            g_unheard = 42;
            emit announcer.announced(g_unheard);
        },
        [] { return g_unheard; }, ReadIn::TimersSlot);
    std::printf("deliberate race run %d\n", seen);
    return 0;
}

// `--race third-thread`: the same, but the worker's emit queues a value of ours to a receiver in a
// third thread: that post orders the write before the third thread's events, not this thread's.
int g_handedOn = 0;

int runThirdThreadRace()
{
    qRegisterMetaType<Reading>();
    QThread third;
    QObject receiver;
    receiver.moveToThread(&third);
    Announcer announcer;
    std::atomic<int> received{0};
    QObject::connect(
        &announcer, &Announcer::handedOn, &receiver,
        [&received](Reading reading) { received.store(reading.value, std::memory_order_relaxed); },
        Qt::QueuedConnection);
    third.start();
    const int seen = writeThere(
        [&announcer] {
            g_handedOn = 42;
            emit announcer.handedOn(Reading{7});
        },
        [] { return g_handedOn; }, ReadIn::TimersSlot);
    third.quit();
    third.wait();
    std::printf("deliberate race run %d, received %d\n", seen, received.load());
    return 0;
}

// Types of their own registered by two threads at once, as Qt's QML and D-Bus threads register
// theirs while the program starts: every registration passes through the annotations, which keep
// a table of the types' constructors under a lock of their own.
template<int N>
struct Registered
{
    int value = N;
};

QByteArray registeredName(int number)
{
    return "SampleRegistered" + QByteArray::number(number);
}

template<int N>
void registerType()
{
    qRegisterMetaType<Registered<N>>(registeredName(N).constData());
}

template<int Thread, int... Types>
void registerTypes(std::integer_sequence<int, Types...>)
{
    const std::array<void (*)(), sizeof...(Types)> registrations{
        {&registerType<Thread * 1000 + Types>...}};
    for (const auto registration : registrations)
        registration();
}

constexpr int kTypesPerThread = 300;

bool registerTypesInTwoThreadsAtOnce()
{
    std::atomic<bool> go{false};
    QThread *other = QThread::create([&go] {
        while (!go.load())
            QThread::yieldCurrentThread();
        registerTypes<1>(std::make_integer_sequence<int, kTypesPerThread>());
    });
    other->start();
    go.store(true);
    registerTypes<0>(std::make_integer_sequence<int, kTypesPerThread>());
    const bool ended = other->wait();
    delete other;
    return ended && QMetaType::type(registeredName(kTypesPerThread - 1)) != QMetaType::UnknownType
        && QMetaType::type(registeredName(1000 + kTypesPerThread - 1)) != QMetaType::UnknownType;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--race") == 0) {
        const char *kind = argc > 2 ? argv[2] : "";
        if (std::strcmp(kind, "queued-copy") == 0)
            return runQueuedCopyRace(app);
        if (std::strcmp(kind, "created-thread") == 0)
            return runCreatedThreadRace();
        if (std::strcmp(kind, "copy") == 0)
            return runCopyRace();
        if (std::strcmp(kind, "destroyed-value") == 0)
            return runDestroyedValueRace();
        if (std::strcmp(kind, "unheard-emit") == 0)
            return runUnheardEmitRace();
        if (std::strcmp(kind, "third-thread") == 0)
            return runThirdThreadRace();
        std::fprintf(stderr,
                     "--race takes queued-copy, created-thread, copy, destroyed-value, "
                     "unheard-emit or third-thread\n");
        return 2;
    }
    const bool registered = registerTypesInTwoThreadsAtOnce();
    QThread worker;
    int endMark = -1;
    Producer *producer = new Producer(&endMark);
    producer->moveToThread(&worker);
    Consumer consumer;
    qRegisterMetaType<Reading>();
    QObject::connect(producer, &Producer::line, &consumer, &Consumer::take);
    QObject::connect(producer, &Producer::reading, &consumer, &Consumer::takeReading);
    QObject::connect(&worker, &QThread::finished, producer, &QObject::deleteLater);
    worker.start(QThread::LowPriority);

    // A mutex shared by both threads.
    QMetaObject::invokeMethod(
        producer,
        [&consumer] {
            QMutexLocker locker(&consumer.lock);
            ++consumer.guarded;
        },
        Qt::QueuedConnection);
    // A blocking queued call: the caller reads what the worker wrote.
    int answer = 0;
    QMetaObject::invokeMethod(
        producer, [&answer] { answer = 42; }, Qt::BlockingQueuedConnection);
    const int answerSeen = answer; // no event in between: only the call's own end orders it
    const int frameSeen = blockingCallFromFrame(producer) + writeOverFrames();
    // The same by a method of the receiver, invoked by name, with a return value.
    int produced = -1;
    QMetaObject::invokeMethod(producer, "producedSoFar", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(int, produced));
    // A queued call by name with a value of ours; nothing else is handed on until it has run.
    QMetaObject::invokeMethod(producer, "note", Qt::QueuedConnection, Q_ARG(Reading, Reading{9}));
    producer->notedOnce.acquire();
    const int noted = producer->noted;
    // A semaphore of our own.
    QSemaphore handed;
    int handedValue = 0;
    QMetaObject::invokeMethod(
        producer,
        [&handed, &handedValue] {
            handedValue = 7;
            handed.release();
        },
        Qt::QueuedConnection);
    handed.acquire();
    const int handedSeen = handedValue;
    {
        QMutexLocker locker(&consumer.lock);
        ++consumer.guarded;
    }
    // A queued call with a value of ours to a receiver that is deleted before the call was
    // delivered: the receiver's end destroys the call's copy, which the worker made, in this
    // thread. Only Qt's own queue orders the two; the flag merely says that the call is queued.
    qRegisterMetaType<Parting>();
    auto *leaving = new Consumer;
    std::atomic<bool> queued{false};
    QMetaObject::invokeMethod(
        producer,
        [leaving, &queued] {
            QMetaObject::invokeMethod(leaving, "takeParting", Qt::QueuedConnection,
                                      Q_ARG(Parting, Parting{5}));
            queued.store(true, std::memory_order_relaxed);
        },
        Qt::QueuedConnection);
    while (!queued.load(std::memory_order_relaxed))
        QThread::yieldCurrentThread();
    delete leaving;
    const int partedSeen = t_parted;

    QObject::connect(producer, &Producer::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QMetaObject::invokeMethod(producer, "produce", Qt::QueuedConnection, Q_ARG(int, 2000));
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    app.exec();
    worker.quit();
    worker.wait();

    std::printf("lines %d, total %lld, readings %lld, guarded %d, answer %d, frame %d, "
                "produced %d, noted %d, handed %d, parted %d, end %d, registered %d\n",
                consumer.lines, static_cast<long long>(consumer.total),
                static_cast<long long>(consumer.readings), consumer.guarded, answerSeen, frameSeen,
                produced, noted, handedSeen, partedSeen, endMark, int(registered));
    return registered && consumer.lines == 2000 && consumer.readings == 1999 * 1000
            && answerSeen == 42 && frameSeen == 1028 && produced == 0 && noted == 9
            && handedSeen == 7 && partedSeen == 5 && endMark == 2000
        ? 0
        : 1;
}

#include "tsan_sample.moc"
