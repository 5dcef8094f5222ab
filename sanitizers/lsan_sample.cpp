// Run with no argument: Qt's own work (an application, its event loop, signals direct and queued,
// a timer, a thread), with no leak of ours: LeakSanitizer must report nothing, with
// sanitizers/lsan.supp.
// With --leak KIND, a block of ours is lost inside a slot that Qt calls: the report must name the
// slot, whatever library frames lie below it. A suppression that names a whole library, or a
// function that calls into our code, hides exactly this.

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// The pointer is dropped on purpose; written through a volatile so the allocation stays.
void *volatile s_lastBlock = nullptr;

} // namespace

class Receiver : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(bool leak)
        : m_leak(leak)
    { }

    int calls = 0;

signals:
    void called();

public slots:
    void onValue(int value)
    {
        ++calls;
        if (m_leak)
            leakBlock(value);
        emit called();
    }

private:
    static void __attribute__((noinline)) leakBlock(int value)
    {
        int *block = new int[10];
        block[0] = value;
        s_lastBlock = block;
        s_lastBlock = nullptr;
    }

    const bool m_leak;
};

class Sender : public QObject
{
    Q_OBJECT
signals:
    void value(int value);
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString kind = arguments.size() == 3 && arguments.at(1) == QLatin1String("--leak")
        ? arguments.at(2)
        : QString();
    if (arguments.size() != 1 && kind != QLatin1String("direct") && kind != QLatin1String("queued")
        && kind != QLatin1String("thread")) {
        std::fprintf(stderr, "usage: tiralo-lsan-sample [--leak direct|queued|thread]\n");
        return 2;
    }

    Sender sender;
    // Each receiver leaks only in its own kind; with no kind none does.
    Receiver direct(kind == QLatin1String("direct"));
    Receiver queued(kind == QLatin1String("queued"));
    Receiver threaded(kind == QLatin1String("thread"));
    QObject::connect(&sender, &Sender::value, &direct, &Receiver::onValue, Qt::DirectConnection);
    QObject::connect(&sender, &Sender::value, &queued, &Receiver::onValue, Qt::QueuedConnection);

    QThread worker;
    threaded.moveToThread(&worker);
    QObject::connect(&sender, &Sender::value, &threaded, &Receiver::onValue, Qt::QueuedConnection);
    // Deleted in the worker as it ends, as the program's threads end.
    QObject *inWorker = new QObject;
    inWorker->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, inWorker, &QObject::deleteLater);
    worker.start();

    // Functor slots through a timer and the event loop; the end once every receiver was called.
    int called = 0;
    for (Receiver *receiver : {&direct, &queued, &threaded}) {
        QObject::connect(receiver, &Receiver::called, &app, [&called, &app] {
            if (++called == 3)
                app.quit();
        });
    }
    QTimer::singleShot(0, &app, [&sender] { emit sender.value(1); });
    const int status = app.exec();
    worker.quit();
    worker.wait();
    if (direct.calls != 1 || queued.calls != 1 || threaded.calls != 1) {
        std::fprintf(stderr, "tiralo-lsan-sample: a slot was not called\n");
        return 1;
    }
    return status;
}

#include "lsan_sample.moc"
