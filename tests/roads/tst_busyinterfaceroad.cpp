// The road to the chat while the program's interface is busy: a form built under the sanitizers
// on a loaded machine can hold the interface's thread (this process's main thread) for seconds.
// The fake servers answer all the same, as real servers do, whatever that thread is doing; the
// client's own wait for an answer stays what it is.

#include "ProgramDriver.h"
#include "WowSocket.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Longer than the client waits for an answer.
constexpr int kHoldMs = WowSocket::kConnectionLostMs + 1000;

// Holds the interface's thread for kHoldMs and returns once the hold has begun, so that what the
// caller does next happens while that thread is held; false when it did not begin in time.
// Called in that thread, it holds it at once.
bool holdTheInterface()
{
    const auto begun = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(qApp, [begun] {
        begun->release();
        QThread::msleep(kHoldMs);
    });
    return begun->tryAcquire(1, TestWaits::scaled(ProgramDriver::Timeout));
}

} // namespace

class TestBusyInterfaceRoad : public QObject
{
    Q_OBJECT
private slots:
    void fakesAnswerWhileTheInterfaceIsHeld_data();
    void fakesAnswerWhileTheInterfaceIsHeld();
};

void TestBusyInterfaceRoad::fakesAnswerWhileTheInterfaceIsHeld_data()
{
    QTest::addColumn<bool>("inTheWorld");
    QTest::newRow("sign-in: logon proof") << false;
    QTest::newRow("world entry: challenge") << true;
}

void TestBusyInterfaceRoad::fakesAnswerWhileTheInterfaceIsHeld()
{
    // The fake is about to answer, within the client's wait, when the interface is held past it.
    QFETCH(bool, inTheWorld);
    ProgramDriver program;
    const auto holds = std::make_shared<std::atomic_int>(0);
    if (inTheWorld) {
        program.servers().world().onConnect([holds](FakeWorldExchange &x) {
            if (holdTheInterface())
                ++*holds;
            x.answerCanned();
        });
    } else {
        program.servers().realm().onCommand(FakeRealmServer::LogonProof,
                                            [holds](FakeRealmExchange &x) {
                                                if (holdTheInterface())
                                                    ++*holds;
                                                x.answerCanned();
                                            });
    }
    QVERIFY(program.startAtSignIn());
    QVERIFY2(program.toTheChat(), qPrintable(program.statusTexts().join(" | ")));
    QCOMPARE(holds->load(), 1);
}

TIRALO_PROGRAM_TEST_MAIN(TestBusyInterfaceRoad)

#include "tst_busyinterfaceroad.moc"
