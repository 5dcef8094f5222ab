// The partner-server model against the fake web service: one request per backend, selection by
// id, the reset, frontends that follow changes and one that loads the values late.

#include "ApiSettings.h"
#include "InternalAPIBackend.h"
#include "InternalAPIFrontend.h"
#include "PartnerServersModelBackend.h"
#include "PartnerServersModelFrontend.h"
#include "TwinMgr.h"
#include "support/BackendsGone.h"
#include "support/FakeWebService.h"
#include "support/LogSpy.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

namespace {

const QByteArray kThreePartners = "[{\"id\": 8, \"server_name\": \"first 8\"},"
                                  " {\"id\": \"9\", \"server_name\": \"nine\"},"
                                  " {\"id\": 8, \"server_name\": \"second 8\"}]";

// The backend has handled everything asked of it so far (its own request included), and what it
// sent the frontends has arrived.
void settle(PartnerServersModelFrontend &model)
{
    QMetaObject::invokeMethod(
        model.backend(), [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
}

QString currentName(const PartnerServersModelFrontend &model)
{
    return model.currentPartnerServer() ? model.currentPartnerServer()->serverName
                                        : QStringLiteral("(none)");
}

} // namespace

class TestPartnerServersModel : public QObject
{
    Q_OBJECT

    FakeWebService m_service;
    BackendsGone m_backends;

private slots:
    void initTestCase()
    {
        TwinMgr *twins = TwinMgr::instance();
        twins->registerFrontend<InternalAPIFrontend>(QStringLiteral("InternalAPI"));
        twins->registerBackend<InternalAPIBackend>(QStringLiteral("InternalAPI"));
        twins->registerFrontend<PartnerServersModelFrontend>(QStringLiteral("PartnerServersModel"));
        twins->registerBackend<PartnerServersModelBackend>(QStringLiteral("PartnerServersModel"));
        QVERIFY(m_service.listen());
        ApiSettings::install(ApiSettings(
            ApiSettings::resolveBase(m_service.baseUrl(), false, QString()), {}, QSize()));
    }

    void init()
    {
        m_service.resetAnswers();
        m_service.clearRecords();
    }

    void cleanup() { QVERIFY(m_backends.wait()); }

    void requestsOncePerBackend()
    {
        auto first = std::make_unique<PartnerServersModelFrontend>();
        m_backends.watch({first.get()});
        QSignalSpy changed(first.get(), &PartnerServersModelFrontend::partnersModelChanged);
        QTRY_COMPARE(changed.size(), 1);
        const QList<QObject *> list = first->partnersModel();
        QCOMPARE(list.size(), 2);
        QCOMPARE(qobject_cast<PartnerServer *>(list.at(0))->serverId, 8u);
        QCOMPARE(qobject_cast<PartnerServer *>(list.at(1))->serverId, 9u);
        QCOMPARE(changed.at(0).at(0).value<QList<QObject *>>(), list);

        auto second = std::make_unique<PartnerServersModelFrontend>();
        QCOMPARE(second->backend(), first->backend());
        settle(*second);
        QCOMPARE(m_service.requests(FakeWebService::Partners).size(), 1);

        // The next backend asks again.
        first.reset();
        second.reset();
        PartnerServersModelFrontend third;
        m_backends.watch({&third});
        QTRY_COMPARE(third.partnersModel().size(), 2);
        QCOMPARE(m_service.requests(FakeWebService::Partners).size(), 2);
    }

    // The list arrives before the frontend that made the backend has connected to it (the
    // program's own frontend re-selects the saved partner when it hears of the list).
    void madeByFrontendThatConnectsLate()
    {
        m_service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::ok(kThreePartners));
        bool arrived = false;
        TwinObject::setBeforeConnecting([&arrived](TwinObject *frontend) {
            // The web client's frontend that the backend makes pairs through here too.
            auto *backend = qobject_cast<PartnerServersModelBackend *>(frontend->backend());
            if (!backend)
                return;
            const auto size = [backend] {
                int partners = 0;
                QMetaObject::invokeMethod(
                    backend, [backend, &partners] { partners = backend->partnersModel().size(); },
                    Qt::BlockingQueuedConnection);
                return partners;
            };
            QTRY_COMPARE(size(), 3);
            arrived = true;
        });
        const auto noHook = qScopeGuard([] { TwinObject::setBeforeConnecting(nullptr); });
        PartnerServersModelFrontend model;
        TwinObject::setBeforeConnecting(nullptr);
        m_backends.watch({&model});
        QSignalSpy changed(&model, &PartnerServersModelFrontend::partnersModelChanged);
        QVERIFY(arrived);
        settle(model);
        QCOMPARE(model.partnersModel().size(), 3);
        QCOMPARE(changed.size(), 1);
    }

    // A failed request, an empty list and an answer that is no list all leave the model empty;
    // a frontend that already holds the empty list says nothing.
    void staysEmpty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("server error")
            << 500 << QByteArray("[]") << QStringLiteral("Failed with error:");
        QTest::newRow("empty list")
            << 200 << QByteArray("[]") << QStringLiteral("Partners successfully received");
        QTest::newRow("no list") << 200 << QByteArray("{\"id\": 8}")
                                 << QStringLiteral("Partners successfully received");
    }

    void staysEmpty()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        const FakeWebService::Answer answer = FakeWebService::Answer::withStatus(status, body);
        m_service.setAnswer(FakeWebService::Partners, answer);
        LogSpy log;
        PartnerServersModelFrontend model;
        m_backends.watch({&model});
        QSignalSpy changed(&model, &PartnerServersModelFrontend::partnersModelChanged);
        QTRY_COMPARE(m_service.requests(FakeWebService::Partners).size(), 1);
        QTRY_VERIFY(log.contains(QStringLiteral("api"), logged));
        settle(model);
        QCOMPARE(changed.size(), 0);
        QVERIFY(model.partnersModel().isEmpty());
    }

    void selectsById_data()
    {
        QTest::addColumn<uint>("serverId");
        QTest::addColumn<QString>("selected");
        QTest::newRow("first of two with the id") << 8u << QStringLiteral("first 8");
        QTest::newRow("id given as text") << 9u << QStringLiteral("nine");
        QTest::newRow("missing") << 5u << QStringLiteral("(none)");
    }

    void selectsById()
    {
        QFETCH(uint, serverId);
        QFETCH(QString, selected);
        m_service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::ok(kThreePartners));
        PartnerServersModelFrontend model;
        m_backends.watch({&model});
        QTRY_COMPARE(model.partnersModel().size(), 3);
        // Something else selected first, so that every row changes the selection.
        model.setCurrentPartnerServerLater(serverId == 9 ? 8 : 9);
        model.setCurrentPartnerServerLater(serverId);
        settle(model);
        QCOMPARE(currentName(model), selected);
        if (model.currentPartnerServer())
            QCOMPARE(model.currentPartnerServer(), model.partnersModel().at(serverId == 8 ? 0 : 1));
    }

    // Two frontends that followed the list from the start.
    void followsSelectionAndReset()
    {
        m_service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::ok(kThreePartners));
        PartnerServersModelFrontend asking;
        PartnerServersModelFrontend other;
        m_backends.watch({&asking, &other});
        // The list may have come before this frontend attached, which copies nothing by itself.
        other.loadPropertiesFromBackendLater();
        QTRY_COMPARE(other.partnersModel().size(), 3);
        settle(asking);
        QSignalSpy askingChanged(&asking,
                                 &PartnerServersModelFrontend::currentPartnerServerChanged);
        QSignalSpy otherChanged(&other, &PartnerServersModelFrontend::currentPartnerServerChanged);
        auto *backend = qobject_cast<PartnerServersModelBackend *>(asking.backend());
        QueuedSignalSpy backendChanged(backend,
                                       &PartnerServersModelBackend::currentPartnerServerChanged);
        QVERIFY(backendChanged.isValid());

        // The same partner twice: the backend says so twice, each frontend once.
        asking.setCurrentPartnerServerLater(9);
        asking.setCurrentPartnerServerLater(9);
        settle(asking);
        QTRY_COMPARE(backendChanged.size(), 2);
        QCOMPARE(askingChanged.size(), 1);
        QCOMPARE(otherChanged.size(), 1);
        QCOMPARE(currentName(other), QStringLiteral("nine"));

        // The reset clears the asking frontend at once, the other one when the backend has.
        asking.resetCurrentPartnerServer();
        QCOMPARE(askingChanged.size(), 2);
        QVERIFY(!asking.currentPartnerServer());
        settle(asking);
        QCOMPARE(askingChanged.size(), 2);
        QCOMPARE(otherChanged.size(), 2);
        QVERIFY(!other.currentPartnerServer());

        // Again with nothing selected: only the asking frontend says so.
        asking.resetCurrentPartnerServer();
        settle(asking);
        QCOMPARE(askingChanged.size(), 3);
        QCOMPARE(askingChanged.at(2).at(0).value<PartnerServer *>(), nullptr);
        QCOMPARE(otherChanged.size(), 2);
    }

    // A frontend made after the answer and the selection shows nothing until it loads them.
    void loadsLate()
    {
        PartnerServersModelFrontend first;
        m_backends.watch({&first});
        QTRY_COMPARE(first.partnersModel().size(), 2);
        first.setCurrentPartnerServerLater(9);
        settle(first);

        PartnerServersModelFrontend late;
        settle(late);
        QVERIFY(late.partnersModel().isEmpty());
        QVERIFY(!late.currentPartnerServer());
        QSignalSpy loaded(&late, &PartnerServersModelFrontend::partnersModelChanged);
        late.loadPropertiesFromBackendLater();
        late.waitForPropertiesLoaded();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(late.partnersModel(), first.partnersModel());
        QCOMPARE(currentName(late), QStringLiteral("Fake Partner Two"));
        QCOMPARE(late.currentPartnerServer(), first.currentPartnerServer());
        QCOMPARE(m_service.requests(FakeWebService::Partners).size(), 1);
    }

    // A second list (never asked for by the program itself) keeps the selection by id, and the
    // records handed out before stay readable.
    void takesASecondList()
    {
        PartnerServersModelFrontend model;
        m_backends.watch({&model});
        QTRY_COMPARE(model.partnersModel().size(), 2);
        model.setCurrentPartnerServerLater(8);
        settle(model);
        auto *before = qobject_cast<PartnerServer *>(model.partnersModel().at(0));
        auto *backend = qobject_cast<PartnerServersModelBackend *>(model.backend());
        const QList<PartnerServer> replacement = {
            PartnerServer(8, QStringLiteral("eight again"), QString(), QUrl(), QUrl())};
        QMetaObject::invokeMethod(
            backend, [backend, replacement] { backend->updatePartnersModel(replacement); },
            Qt::BlockingQueuedConnection);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model.partnersModel().size(), 1);
        QCOMPARE(currentName(model), QStringLiteral("eight again"));
        QCOMPARE(before->serverName, QStringLiteral("Fake Partner One"));
    }
};

TIRALO_TEST_MAIN(TestPartnerServersModel)
#include "tst_partnerserversmodel.moc"
