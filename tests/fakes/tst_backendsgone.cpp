// The wait that keeps a test from returning while backends still act on its frontends' end, on
// the program's own families: a backend with a thread of its own, one in the network thread, one
// that another frontend keeps, and one that holds a frontend of another family. Each backend's
// thread is held up while the frontend goes, so the detach and the deletion certainly come only
// while the wait serves events.

#include "ApiSettings.h"
#include "ChatProcessorBackend.h"
#include "ChatProcessorFrontend.h"
#include "InternalAPIBackend.h"
#include "InternalAPIFrontend.h"
#include "PartnerServersModelBackend.h"
#include "PartnerServersModelFrontend.h"
#include "SharedSessionObjects.h"
#include "TwinMgr.h"
#include "support/BackendsGone.h"
#include "support/FakeWebService.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

std::unique_ptr<TwinObject> makeFrontend(const QString &family)
{
    if (family == QLatin1String("InternalAPI"))
        return std::make_unique<InternalAPIFrontend>();
    if (family == QLatin1String("PartnerServersModel"))
        return std::make_unique<PartnerServersModelFrontend>();
    return std::make_unique<ChatProcessorFrontend>();
}

} // namespace

class TestBackendsGone : public QObject
{
    Q_OBJECT

    FakeWebService m_service;

private slots:
    void initTestCase()
    {
        TwinMgr *twins = TwinMgr::instance();
        twins->registerFrontend<InternalAPIFrontend>(QStringLiteral("InternalAPI"));
        twins->registerBackend<InternalAPIBackend>(QStringLiteral("InternalAPI"));
        twins->registerFrontend<ChatProcessorFrontend>(QStringLiteral("ChatProcessor"));
        twins->registerBackend<ChatProcessorBackend>(QStringLiteral("ChatProcessor"));
        twins->registerFrontend<PartnerServersModelFrontend>(QStringLiteral("PartnerServersModel"));
        twins->registerBackend<PartnerServersModelBackend>(QStringLiteral("PartnerServersModel"));
        // The partner model's backend asks for the list as it starts.
        QVERIFY(m_service.listen());
        ApiSettings::install(ApiSettings(
            ApiSettings::resolveBase(m_service.baseUrl(), false, QString()), {}, QSize()));
        // Started by the game session in the program.
        networkThread()->start();
    }

    void waitsForWhatTheBackendStillDoes_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("detaches");
        QTest::newRow("own thread") << QStringLiteral("InternalAPI") << false << 1;
        QTest::newRow("network thread") << QStringLiteral("ChatProcessor") << false << 1;
        QTest::newRow("kept by another frontend") << QStringLiteral("InternalAPI") << true << 1;
        // The web service's frontend that the model's backend holds goes with it.
        QTest::newRow("holding a frontend") << QStringLiteral("PartnerServersModel") << false << 2;
    }

    void waitsForWhatTheBackendStillDoes()
    {
        QFETCH(QString, family);
        QFETCH(bool, kept);
        QFETCH(int, detaches);
        LogSpy logs;
        BackendsGone backends;
        std::unique_ptr<TwinObject> keeper = kept ? makeFrontend(family) : nullptr;
        QSemaphore held;
        const auto release = qScopeGuard([&held] { held.release(); });
        QPointer<QObject> backend;
        QPointer<QThread> thread;
        {
            std::unique_ptr<TwinObject> frontend = makeFrontend(family);
            backends.watch({frontend.get()});
            backend = frontend->backend();
            thread = backend->thread();
            // Made in the backend's thread: the model's backend then holds its frontend.
            QMetaObject::invokeMethod(
                backend, [] {}, Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(
                backend, [&held] { held.acquire(); }, Qt::QueuedConnection);
        }
        // Released only while the wait serves this thread's events.
        QObject context;
        QTimer::singleShot(0, &context, [&held] { held.release(); });
        QVERIFY(backends.wait());

        QCOMPARE(logs.count(QStringLiteral("twins"), QStringLiteral("Frontend detached")),
                 detaches);
        if (kept) {
            QCOMPARE(keeper->backend(), backend.data());
            QVERIFY(thread->isRunning());
            // Waited for as the test returns.
            backends.watch({keeper.get()});
        } else if (family != QLatin1String("ChatProcessor")) {
            QVERIFY(thread.isNull() || thread->isFinished());
        }
    }
};

TIRALO_TEST_MAIN(TestBackendsGone)
#include "tst_backendsgone.moc"
