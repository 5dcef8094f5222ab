#include "GameSessionFrontend.h"
#include "InternalAPIFrontend.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "ProtocolSeeds.h"
#include "SharedSessionObjects.h"
#include "support/BackendsGone.h"
#include "support/TestEnvironment.h"

#include <QLocale>
#include <QPointer>
#include <QThread>

#include <memory>

class TestProgramLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void defaultLocale_data();
    void defaultLocale();
    void systemLocaleWithoutLanguageMeansEnglish();
    void seedsReachTheSessions();
    void serviceThreadsEndAfterTheirFrontends();
};

void TestProgramLifecycle::cleanup()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

void TestProgramLifecycle::defaultLocale_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("expected");
    QTest::newRow("russian") << QStringLiteral("ru_RU") << QStringLiteral("ru_RU");
    QTest::newRow("german") << QStringLiteral("de_DE") << QStringLiteral("de_DE");
    QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("en_US");
    QTest::newRow("POSIX") << QStringLiteral("POSIX") << QStringLiteral("en_US");
    QTest::newRow("no language") << QStringLiteral("xx_YY") << QStringLiteral("en_US");
}

void TestProgramLifecycle::defaultLocale()
{
    QFETCH(QString, requested);
    QFETCH(QString, expected);
    QCOMPARE(ProgramLifecycle::setDefaultLocale(requested).name(), expected);
    QCOMPARE(QLocale().name(), expected);
}

void TestProgramLifecycle::systemLocaleWithoutLanguageMeansEnglish()
{
    // The tests run under LC_ALL=C.UTF-8, a system locale without a language.
    const QString system = QLocale::system().uiLanguages().value(0);
    if (!system.isEmpty() && system != QLatin1String("C") && system != QLatin1String("POSIX"))
        QSKIP("The system locale names a language here");
    QCOMPARE(ProgramLifecycle::setDefaultLocale().name(), QStringLiteral("en_US"));
}

void TestProgramLifecycle::seedsReachTheSessions()
{
    QCOMPARE(sessionProtocolSeeds().seed8606(), ProtocolSeeds().seed8606());
    // The test's home has no settings file: the built-in seeds are read.
    ProgramLifecycle::loadProtocolSeeds();
    QCOMPARE(sessionProtocolSeeds().seed12340ClientToServer(),
             ProtocolSeeds().seed12340ClientToServer());
}

void TestProgramLifecycle::serviceThreadsEndAfterTheirFrontends()
{
    ProgramTwins::registerAll();
    BackendsGone backends;
    auto api = std::make_unique<InternalAPIFrontend>();
    auto secondApi = std::make_unique<InternalAPIFrontend>();
    auto session = std::make_unique<GameSessionFrontend>();
    backends.watch({session.get()});
    // One thread per backend of its own; the game session's backend lives in networkThread,
    // which the end stops separately.
    const QList<QPointer<QThread>> threads =
        ProgramLifecycle::backendThreads({api.get(), secondApi.get(), session.get()});
    QCOMPARE(threads.size(), 1);
    QVERIFY(threads.first() != networkThread());
    QVERIFY(threads.first()->isRunning());

    // A frontend still holds the backend: the wait ends at its bound, and says so.
    api.reset();
    QTest::ignoreMessage(QtWarningMsg, "Service threads did not end within 50 ms");
    QVERIFY(!ProgramLifecycle::waitForThreadsToEnd(threads, 50));

    secondApi.reset();
    QVERIFY(ProgramLifecycle::waitForThreadsToEnd(threads, 20000));
    QVERIFY(threads.first().isNull());
    session.reset();
}

TIRALO_TEST_MAIN(TestProgramLifecycle)
#include "tst_programlifecycle.moc"
