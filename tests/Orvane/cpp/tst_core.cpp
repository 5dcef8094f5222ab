// The core service: its own thread with its services, shared by every frontend and made anew
// after the last one went, the game data and the records of a world login, and the error of game
// data that cannot be prepared, which ends the game session every time.

#include "BaseModelBuilder.h"
#include "CoreBackend.h"
#include "CoreFrontend.h"
#include "DbcConnection.h"
#include "DbcManager.h"
#include "GameSessionFrontend.h"
#include "ProgramLifecycle.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "Statistic.h"
#include "Utilities/TempFolder.h"
#include "support/FakeWebService.h"
#include "support/GameSessionRun.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"
#include "support/WebClientOnFake.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>

#include <unistd.h>

namespace {

const QString kDefault = QStringLiteral("default");

// A log line as the logger's debug stream writes it.
QString debugLine(const char *text, QThread *thread)
{
    QString line;
    QDebug(&line) << text << thread;
    return line.trimmed();
}

QString lineStartingWith(const LogSpy &logs, const QString &start)
{
    for (const QString &line : logs.messages(kDefault))
        if (line.startsWith(start))
            return line;
    return QString();
}

// Answers one text of one translation context, as the Russian catalogue would.
class OneTextTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return qstrcmp(context, "CoreBackend") == 0
                && qstrcmp(sourceText, "Can't create temp files. Check permissions.") == 0
            ? QStringLiteral("translated")
            : QString();
    }
};

CoreBackend *backendOf(const CoreFrontend &core)
{
    return qobject_cast<CoreBackend *>(core.backend());
}

} // namespace

class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void runsItsServicesInItsOwnThread();
    void opensGameDataAndRecordsEachLogin();
    void unpreparedGameDataEndsEverySession();

private:
    // The web client's backend outlives every core of the test case.
    std::unique_ptr<WebClientOnFake> m_web;
    // Released after each test, which waits until its backend and its thread have ended.
    std::unique_ptr<CoreFrontend> m_core;
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<FakeGameServers> m_servers;
};

void TestCore::initTestCase()
{
    m_web = std::make_unique<WebClientOnFake>();
    QVERIFY(m_web->isListening());
}

void TestCore::cleanupTestCase()
{
    // Nothing of the web client or the sessions may still log once the test case is over.
    m_web.reset();
    QMetaObject::invokeMethod(
        sharedServerData(), [] {}, Qt::BlockingQueuedConnection);
}

void TestCore::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    TempFolder::setUpPaths(m_temp->path());
    m_web->service().clearRecords();
    m_servers = std::make_unique<FakeGameServers>();
    m_servers->setUpStandardWorld();
    QVERIFY(m_servers->listen());
}

void TestCore::cleanup()
{
    const QList<QPointer<QThread>> threads = ProgramLifecycle::backendThreads({m_core.get()});
    m_core.reset();
    QVERIFY(ProgramLifecycle::waitForThreadsToEnd(threads, TestWaits::scaled(20000)));
    m_servers.reset();
    m_temp.reset();
}

void TestCore::runsItsServicesInItsOwnThread()
{
    LogSpy logs;
    QPointer<QThread> firstThread;
    {
        auto first = std::make_unique<CoreFrontend>();
        QSignalSpy created(first.get(), &TwinObject::backendCreated);
        QVERIFY(created.wait(TestWaits::scaled(5000)));
        CoreBackend *backend = backendOf(*first);
        QVERIFY(backend);
        firstThread = backend->thread();
        QVERIFY(firstThread != QThread::currentThread());
        QCOMPARE(lineStartingWith(logs, QStringLiteral("Core thread started:")),
                 debugLine("Core thread started:", firstThread));
        QCOMPARE(lineStartingWith(logs, QStringLiteral("Main GUI thread:")),
                 debugLine("Main GUI thread:", QThread::currentThread()));
        QVERIFY(backend->gameSession() && backend->dbcManager() && backend->statistic());
        QCOMPARE(backend->gameSession()->thread(), firstThread.data());
        QCOMPARE(backend->dbcManager()->thread(), firstThread.data());
        QCOMPARE(backend->statistic()->thread(), firstThread.data());

        // A second frontend shares the backend and its services.
        CoreFrontend second;
        QCOMPARE(second.backend(), first->backend());
        QMetaObject::invokeMethod(
            backend, [] {}, Qt::BlockingQueuedConnection);
        QCOMPARE(logs.count(kDefault, QStringLiteral("Core thread started:")), 1);
        QCOMPARE(logs.count(kDefault, QStringLiteral("DBC Manager Initialized")), 1);
    }

    // Once every frontend has gone, the next one brings a new backend in a new thread.
    QTRY_VERIFY(firstThread.isNull());
    m_core = std::make_unique<CoreFrontend>();
    QSignalSpy created(m_core.get(), &TwinObject::backendCreated);
    QVERIFY(created.wait(TestWaits::scaled(5000)));
    QCOMPARE(logs.count(kDefault, QStringLiteral("Core thread started:")), 2);
    QCOMPARE(logs.count(kDefault, QStringLiteral("DBC Manager Initialized")), 2);
    QVERIFY(backendOf(*m_core)->thread()->isRunning());
}

void TestCore::opensGameDataAndRecordsEachLogin()
{
    m_core = std::make_unique<CoreFrontend>();
    QSignalSpy errors(m_core.get(), &CoreTwin::error);
    GameSessionRun run(m_servers.get());
    run.start(Expansion::BC);
    QVERIFY(run.waitForRealms());
    run.chooseRealm(0);
    QVERIFY(run.waitForCharacters());
    QTRY_COMPARE(DbcConnection::publishedPath(),
                 tempDirPath() + QStringLiteral("/assets/dbc/8606_en_US.db"));
    QCOMPARE(currentDbcExpansion.load(), int(Expansion::BC));
    run.chooseCharacter(0);
    QVERIFY(run.waitForWorld());
    QTRY_VERIFY_WITH_TIMEOUT(!m_web->service().requests(FakeWebService::Sessions).isEmpty(),
                             TestWaits::scaled(20000));
    QCOMPARE(m_web->service().requests().at(0).endpoint, FakeWebService::Characters);
    QCOMPARE(m_web->service().requests().at(1).path,
             QByteArray("/internalapi/characters/42/sessions"));
    run.stop();
    QVERIFY(run.waitUntilInactive());
    QTRY_VERIFY(DbcConnection::publishedPath().isEmpty());
    QCOMPARE(errors.count(), 0);
}

void TestCore::unpreparedGameDataEndsEverySession()
{
    // Both roots the client would take are links, as an attacker could plant them: no working
    // copy can be made. (A temporary path that is not a folder would just be replaced.)
    const QString tmp = m_temp->path();
    QVERIFY(QFile::link(QDir::rootPath(), tmp + QStringLiteral("/Tiralo")));
    QVERIFY(QFile::link(QDir::rootPath(),
                        tmp + QStringLiteral("/Tiralo-") + QString::number(::geteuid())));
    TempFolder::setUpPaths(tmp);

    LogSpy logs;
    m_core = std::make_unique<CoreFrontend>();
    QSignalSpy errors(m_core.get(), &CoreTwin::error);
    OneTextTranslator translator;
    for (int signIn = 1; signIn <= 2; ++signIn) {
        // The second time in the translation, found under the backend's class name.
        if (signIn == 2)
            QCoreApplication::installTranslator(&translator);
        GameSessionRun run(m_servers.get());
        run.start(Expansion::WOTLK);
        QVERIFY(run.waitForRealms());
        run.chooseRealm(0);
        // Nothing else would end this one: the character list waits for a choice.
        QVERIFY(run.waitUntilInactive());
        QTRY_COMPARE(errors.count(), signIn);
        QCOMPARE(errors.last().at(0).toString(),
                 signIn == 1 ? QStringLiteral("Can't create temp files. Check permissions.")
                             : QStringLiteral("translated"));
        QCOMPARE(logs.count(kDefault, QStringLiteral("Can't unzip:")), signIn);
    }
    QCoreApplication::removeTranslator(&translator);
    // The core thread still answers.
    QMetaObject::invokeMethod(
        m_core->backend(), [] {}, Qt::BlockingQueuedConnection);
    QVERIFY(DbcConnection::publishedPath().isEmpty());
    QVERIFY(QFileInfo(tmp + QStringLiteral("/Tiralo")).isSymLink());
}

TIRALO_TEST_MAIN(TestCore)
#include "tst_core.moc"
