// Two threads that hand values to each other only in the ways the program does (queued signals
// with implicitly shared arguments, queued functor calls, blocking queued calls read at once, a
// mutex, a semaphore, a deferred delete at the thread's end read after QThread::wait(), a
// thread's start), with no race of their own. Whatever
// ThreadSanitizer reports here comes from Qt's libraries, which Debian does not build with it:
// these reports are what sanitizers/tsan.supp may suppress, and nothing else.

#include <QCoreApplication>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <cstdio>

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

signals:
    void line(const QString &text, const QByteArray &bytes, int number);
    void finished();

public slots:
    int producedSoFar() { return produced; }
    void produce(int count)
    {
        for (int i = 0; i < count; ++i) {
            QString text = QStringLiteral("line %1").arg(i);
            QByteArray bytes(64, char('a' + i % 26));
            emit line(text, bytes, i);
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
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QThread worker;
    int endMark = -1;
    Producer *producer = new Producer(&endMark);
    producer->moveToThread(&worker);
    Consumer consumer;
    QObject::connect(producer, &Producer::line, &consumer, &Consumer::take);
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
    // The same by a method of the receiver, invoked by name, with a return value.
    int produced = -1;
    QMetaObject::invokeMethod(producer, "producedSoFar", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(int, produced));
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

    QObject::connect(producer, &Producer::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QMetaObject::invokeMethod(producer, "produce", Qt::QueuedConnection, Q_ARG(int, 2000));
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    app.exec();
    worker.quit();
    worker.wait();

    std::printf("lines %d, total %lld, guarded %d, answer %d, produced %d, handed %d, end %d\n",
                consumer.lines, static_cast<long long>(consumer.total), consumer.guarded,
                answerSeen, produced, handedSeen, endMark);
    return consumer.lines == 2000 && answerSeen == 42 && produced == 0 && handedSeen == 7
            && endMark == 2000
        ? 0
        : 1;
}

#include "tsan_sample.moc"
