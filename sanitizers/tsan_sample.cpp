// Two threads that hand values to each other only in the ways the program does (queued signals
// with implicitly shared arguments, queued functor calls, a blocking queued call, a mutex, a
// deferred delete, a thread's start and end), with no race of their own. Whatever
// ThreadSanitizer reports here comes from Qt's libraries, which Debian does not build with it:
// these reports are what sanitizers/tsan.supp may suppress, and nothing else.

#include <QCoreApplication>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cstdio>

// Sends values from the worker thread.
class Producer : public QObject
{
    Q_OBJECT
public:
    int produced = 0;

signals:
    void line(const QString &text, const QByteArray &bytes, int number);
    void finished();

public slots:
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
    Producer *producer = new Producer;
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

    std::printf("lines %d, total %lld, guarded %d, answer %d\n", consumer.lines,
                static_cast<long long>(consumer.total), consumer.guarded, answer);
    return consumer.lines == 2000 && answer == 42 ? 0 : 1;
}

#include "tsan_sample.moc"
