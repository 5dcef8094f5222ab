/*
 * Tests the Singleton template in two ways: concurrent instance() calls build exactly one object,
 * and at exit the instances are deleted in the reverse order of their construction. The exit order
 * is checked in a child run of this test binary with ChildVariable set to a string of letters.
 * runChild builds the services in that order, each destructor prints a line, and the parent
 * compares the child's output with the expected order.
 */
#include "Utilities/Singleton.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <cstdio>

// The process-wide services: one object for every thread, deleted at exit after everything
// built later.
class TestSingleton : public QObject
{
    Q_OBJECT
private slots:
    void oneObjectForAllThreads();
    void exitOrder_data();
    void exitOrder();
};

namespace {

// The same name serves as the environment variable that starts the child mode and carries the
// order string to it.
constexpr char ChildVariable[] = "TIRALO_SINGLETON_CHILD";

std::atomic<int> g_built{0};

struct Slow
{
    Slow()
    {
        ++g_built;
        // Long enough for every other thread to find the object being built.
        QThread::msleep(50);
    }
};

// Each says goodbye on the standard output when it goes.
template<char Name>
struct Service
{
    ~Service() { std::printf("%c deleted\n", Name); }
};

struct Outer
{
    // Built on top of another service, as the settings are built on the logger.
    Outer() { Singleton<Service<'I'>>::instance(); }
    ~Outer() { std::printf("O deleted\n"); }
};

// Letters other than A, B and O are ignored; the services are deleted only at process exit, after
// this function has returned.
int runChild(int, char *[])
{
    const QByteArray order = qgetenv(ChildVariable);
    for (const char name : order) {
        if (name == 'A')
            Singleton<Service<'A'>>::instance();
        else if (name == 'B')
            Singleton<Service<'B'>>::instance();
        else if (name == 'O')
            Singleton<Outer>::instance();
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

void TestSingleton::oneObjectForAllThreads()
{
    constexpr int Threads = 8;
    Slow *seen[Threads] = {};
    QThread *threads[Threads] = {};
    for (int n = 0; n < Threads; ++n)
        threads[n] = QThread::create([&seen, n] { seen[n] = Singleton<Slow>::instance(); });
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(TestWaits::scaled(60000)));
        delete thread;
    }
    // Eight concurrent calls are expected to have produced only one construction.
    QCOMPARE(g_built.load(), 1);
    QVERIFY(Singleton<Slow>::exists());
    for (Slow *object : seen)
        QCOMPARE(object, Singleton<Slow>::instance());
}

void TestSingleton::exitOrder_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("expected");

    QTest::newRow("A then B") << QByteArray("AB") << QStringLiteral("B deleted\nA deleted\n");
    QTest::newRow("B then A") << QByteArray("BA") << QStringLiteral("A deleted\nB deleted\n");
    QTest::newRow("built inside another")
        << QByteArray("AO") << QStringLiteral("O deleted\nI deleted\nA deleted\n");
}

void TestSingleton::exitOrder()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, expected);

    const TestProcess::Result child =
        TestProcess::runChild(ChildVariable, QString::fromLatin1(order));
    QVERIFY(child.finished);
    QCOMPARE(child.exitStatus, QProcess::NormalExit);
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromLatin1(child.output), expected);
}

TIRALO_TEST_MAIN_WITH_CHILD(QCoreApplication, TestSingleton, ChildVariable, runChild)
#include "tst_singleton.moc"
