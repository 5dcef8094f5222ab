// The console client's driver in this process, against the fake servers: a stop asked for before
// the network thread has started the run (a stop signal that came while the client was still
// starting) ends that run too.

#include "ProbeClient.h"
#include "ProgramLifecycle.h"
#include "SessionTwin.h"
#include "support/BackendsGone.h"
#include "support/FakeGameServers.h"
#include "support/ProgramCore.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

class TestProbeClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramCore> m_program;

private slots:
    void initTestCase()
    {
        m_program = std::make_unique<ProgramCore>();
        QVERIFY(m_program->isValid());
    }

    void cleanupTestCase() { m_program.reset(); }

    void stopBeforeTheRunStartsEndsIt()
    {
        FakeGameServers servers;
        servers.setUpStandardWorld();
        QVERIFY(servers.listen());
        ProbeOptions options;
        options.realmlist = servers.realm().address().toString();
        options.account = QStringLiteral("TEST");
        options.password = QStringLiteral("TEST");
        options.build = Expansion::WOTLK;
        options.seconds = 60;
        QStringList lines;
        // Its sessions' backends share the network thread, where they hear of its end.
        BackendsGone backends;
        ProbeClient client(options, [&lines](const QString &line) { lines << line; });
        backends.watch({client.gameSession()});
        const auto end = qScopeGuard(
            [&client] { ProgramLifecycle::stopGameSession(client.gameSession(), 10000); });
        QSignalSpy finished(&client, &ProbeClient::finished);
        auto *backend = qobject_cast<SessionTwin *>(client.gameSession()->backend());
        QVERIFY(backend);

        // The network thread is held until the stop has been asked for and this thread has
        // served what it queued for itself meanwhile: the start is still waiting there then.
        QSemaphore held;
        const auto release = qScopeGuard([&held] { held.release(); });
        QMetaObject::invokeMethod(
            backend, [&held] { held.acquire(); }, Qt::QueuedConnection);
        client.start();
        client.requestStop();
        QObject context;
        bool released = false;
        QTimer::singleShot(0, &context, [&held, &released] {
            held.release();
            released = true;
        });

        QVERIFY(finished.wait(TestWaits::scaled(20000)));
        QCOMPARE(lines.count(QStringLiteral("session: ended")), 1);
        // Whatever was queued to the network thread has been handled: the run that started
        // after the stop was asked for has ended as well, and never went beyond the realm
        // server.
        QTRY_VERIFY(released);
        QMetaObject::invokeMethod(
            backend, [] {}, Qt::BlockingQueuedConnection);
        QVERIFY(QTest::qWaitFor([backend] { return !backend->isSessionActive(); },
                                TestWaits::scaled(10000)));
        QCOMPARE(servers.world().connectionCount(), 0);
    }
};

TIRALO_TEST_MAIN(TestProbeClient)
#include "tst_probeclient.moc"
