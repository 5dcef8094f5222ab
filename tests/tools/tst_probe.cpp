// tiralo-probe as a subprocess against the fake servers of this process: its event lines for a
// whole stay in the world with say, whisper and channel, and its exit code for every way out
// (a stop at each stage of the sign-in included); against a failing or flooding web service,
// whose address holds a password; and against the fake servers' and the fake web service's own
// programs, which record the stay and flood the chat (a stop in the flood included).

#include "support/FakeGameServers.h"
#include "support/FakeSeeds.h"
#include "support/FakeWebService.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

// The probe's run: its standard output, line by line, and how it ended.
struct ProbeRun
{
    QStringList lines;
    int exitCode = -1;
    bool finished = false;
};

// One of the console programs as a subprocess (the console client unless told otherwise), its
// standard output read line by line. With a home, the program's settings, log files and
// temporary files are kept in that folder, and its standard error (the log) in its file
// "stderr".
class Probe
{
public:
    explicit Probe(const QStringList &arguments, const QByteArray &password = "TEST",
                   const QString &tmpdir = QString(),
                   const QString &program = QStringLiteral(TIRALO_PROBE_PATH),
                   const QTemporaryDir *home = nullptr)
    {
        QProcessEnvironment environment = home ? TestProcess::isolatedEnvironment(*home)
                                               : QProcessEnvironment::systemEnvironment();
        if (password.isNull())
            environment.remove(QStringLiteral("TIRALO_PASSWORD"));
        else
            environment.insert(QStringLiteral("TIRALO_PASSWORD"), QString::fromLatin1(password));
        if (!tmpdir.isEmpty())
            environment.insert(QStringLiteral("TMPDIR"), tmpdir);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The log goes to standard error; the tests read only the events.
        m_process.setStandardErrorFile(home ? home->filePath(QStringLiteral("stderr"))
                                            : QProcess::nullDevice());
        m_process.start(program, arguments);
    }

    bool waitForLine(const QString &prefix, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this, prefix] { return !line(prefix).isNull(); },
                               TestWaits::scaled(timeoutMs));
    }

    // The first line read so far that starts so, or a null string.
    QString line(const QString &prefix)
    {
        read();
        for (const QString &line : qAsConst(m_run.lines))
            if (line.startsWith(prefix))
                return line;
        return QString();
    }

    QStringList lines()
    {
        read();
        return m_run.lines;
    }

    // Waits until `count` lines that start so have been read.
    bool waitForLines(const QString &prefix, int count, int timeoutMs = 20000)
    {
        return QTest::qWaitFor(
            [this, prefix, count] { return lines().filter(prefix).size() >= count; },
            TestWaits::scaled(timeoutMs));
    }

    // Whether the process is stopped (SIGSTOP), as the kernel says.
    bool isStopped() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "PID (NAME) STATE ...": the name may hold blanks and parentheses, the state follows
        // the last ')'.
        const QByteArray text = stat.readAll();
        const int end = text.lastIndexOf(')');
        return end >= 0 && text.mid(end + 2, 1) == "T";
    }

    // Of a stopped process: every line it has written, read off the pipe to the last.
    QStringList drain()
    {
        while (m_process.waitForReadyRead(0)) { }
        return lines();
    }

    ProbeRun finish(int timeoutMs = 40000)
    {
        // The spy records the arguments, so their types must be known to the meta-type system.
        qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
        QSignalSpy done(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        if (m_process.state() != QProcess::NotRunning && !done.wait(TestWaits::scaled(timeoutMs))) {
            m_process.kill();
            m_process.waitForFinished(TestWaits::scaled(30000));
        } else {
            m_run.finished = m_process.exitStatus() == QProcess::NormalExit;
        }
        read();
        m_run.exitCode = m_process.exitCode();
        return m_run;
    }

    bool signal(int number)
    {
        const qint64 pid = m_process.processId();
        // 0 once the process has ended: kill(0, ...) would signal this whole process group.
        return m_process.state() == QProcess::Running && pid > 0 && ::kill(pid_t(pid), number) == 0;
    }

private:
    void read()
    {
        while (m_process.canReadLine())
            m_run.lines << QString::fromUtf8(m_process.readLine()).chopped(1);
    }

    QProcess m_process;
    ProbeRun m_run;
};

QString joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

// The realm-list address that the fake servers' program says it listens on, or "" when it says
// none.
QString realmOf(Probe &servers)
{
    if (!servers.waitForLine(QStringLiteral("listening: ")))
        return QString();
    return QRegularExpression(QStringLiteral("^listening: realm (\\S+):3724 "))
        .match(servers.line(QStringLiteral("listening: ")))
        .captured(1);
}

} // namespace

class TestProbeTool : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void staysInTheWorldAndChats_data();
    void staysInTheWorldAndChats();
    void typesOnlyOnceTheWorldHasLetTheCharacterIn();
    void exitCodes_data();
    void exitCodes();
    void serverTextCannotSteerTheTerminal();
    void terminationStopsTheSession();
    void stopDuringTheSignInEndsWithStatusZero_data();
    void stopDuringTheSignInEndsWithStatusZero();
    void stopUnderAFloodDropsTheQueuedLines_data();
    void stopUnderAFloodDropsTheQueuedLines();
    void webServiceFailures_data();
    void webServiceFailures();
    void recordsTheStayWithTheWebService();
    void fakeServerFloodsAfterTheFirstSay_data();
    void fakeServerFloodsAfterTheFirstSay();

private:
    QStringList arguments(const QString &build) const
    {
        return {QStringLiteral("--realmlist"), m_servers->realm().address().toString(),
                QStringLiteral("--account"),   QStringLiteral("TEST"),
                QStringLiteral("--build"),     build};
    }

    std::unique_ptr<FakeGameServers> m_servers;
};

void TestProbeTool::init()
{
    m_servers = std::make_unique<FakeGameServers>();
    m_servers->setUpStandardWorld();
    QVERIFY(m_servers->listen());
}

void TestProbeTool::cleanup()
{
    m_servers.reset();
}

void TestProbeTool::staysInTheWorldAndChats_data()
{
    QTest::addColumn<QString>("build");
    QTest::newRow("8606") << QStringLiteral("8606");
    QTest::newRow("12340") << QStringLiteral("12340");
}

void TestProbeTool::staysInTheWorldAndChats()
{
    QFETCH(QString, build);
    const QString host = m_servers->realm().address().toString();
    const QString world = host + QLatin1Char(':') + QString::number(m_servers->world().port());
    Probe probe(arguments(build) << QStringLiteral("--character") << QStringLiteral("grunt")
                                 << QStringLiteral("--input") << QStringLiteral("hello there")
                                 << QStringLiteral("--input") << QStringLiteral("/w Bob hi")
                                 << QStringLiteral("--input") << QStringLiteral("/1 hello")
                                 << QStringLiteral("--input") << QStringLiteral("/nope")
                                 << QStringLiteral("--seconds") << QStringLiteral("1"));
    const ProbeRun run = probe.finish();
    const QString all = joined(run.lines);
    QVERIFY2(run.finished, qPrintable(all));
    QCOMPARE(run.exitCode, 0);

    QCOMPARE(run.lines.mid(0, 3),
             (QStringList{
                 QStringLiteral("realm-auth: ok"),
                 QStringLiteral("realm: 0 Fake Realm ") + world + QStringLiteral(" online"),
                 QStringLiteral("realm: 1 Closed Realm ") + world + QStringLiteral(" offline")}));
    QVERIFY2(run.lines.contains(QStringLiteral("world-auth: ok")), qPrintable(all));
    QVERIFY(run.lines.contains(QStringLiteral("character: 0 Tester level 80 race 1 class 1")));
    QVERIFY(run.lines.contains(QStringLiteral("character: 1 Grunt level 70 race 2 class 7")));
    // The name matched without regard to case.
    QVERIFY2(run.lines.contains(QStringLiteral("in-world: Grunt guid 2")), qPrintable(all));
    QVERIFY2(run.lines.contains(QStringLiteral("chat: Say Echo: hello there")), qPrintable(all));
    QVERIFY2(run.lines.contains(QStringLiteral("chat: Whisper Bob: hi")), qPrintable(all));
    QVERIFY2(run.lines.contains(QStringLiteral("command: unknown /nope")), qPrintable(all));
    QVERIFY2(run.lines.contains(QStringLiteral("channel: joined 1. General - Elwynn Forest")),
             qPrintable(all));
    // "/1 hello" wrote in the first joined channel, whose line comes back labelled.
    QVERIFY2(run.lines.contains(QStringLiteral("chat: Channel [1. General] Grunt: hello")),
             qPrintable(all));
    // Event lines only, one per event, and the end last.
    for (const QString &line : run.lines)
        QVERIFY2(line.contains(QStringLiteral(": ")), qPrintable(line));
    QCOMPARE(run.lines.last(), QStringLiteral("session: ended"));
    QCOMPARE(run.lines.count(QStringLiteral("session: ended")), 1);
}

void TestProbeTool::typesOnlyOnceTheWorldHasLetTheCharacterIn()
{
    // A busy world server answers the login late: a world that loads the character apart from
    // its socket drops chat that comes before.
    m_servers->world().setLoginVerifyHold(1500);
    Probe probe(arguments(QStringLiteral("12340"))
                << QStringLiteral("--input") << QStringLiteral("hello") << QStringLiteral("--input")
                << QStringLiteral("/w Bob hi") << QStringLiteral("--seconds")
                << QStringLiteral("1"));
    const ProbeRun run = probe.finish();
    QVERIFY2(run.finished, qPrintable(joined(run.lines)));
    QCOMPARE(run.exitCode, 0);

    const QStringList events = m_servers->world().events();
    const QStringList chats = events.filter(QRegularExpression(QStringLiteral("^chat: ")));
    QCOMPARE(chats, (QStringList{"chat: type 1 Tester: hello", "chat: type 7 [Bob] Tester: hi"}));
    const int verified = events.indexOf(QStringLiteral("login: verified Tester"));
    QVERIFY2(verified >= 0 && events.indexOf(chats.first()) > verified, qPrintable(joined(events)));
}

void TestProbeTool::exitCodes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("realm password") << "password" << 1 << "realm-auth: failed 4";
    QTest::newRow("realm offline") << "closed realm" << 2 << "realm: 1 Closed Realm";
    QTest::newRow("realm missing") << "missing realm" << 2 << "error: realm missing";
    QTest::newRow("world refused") << "world code" << 3 << "world-auth: failed 21";
    QTest::newRow("world server of other seeds")
        << "world seeds" << 3
        << "error: World server unreadable: check the build and [Protocol] seeds";
    QTest::newRow("world server of another build")
        << "world build" << 3
        << "error: World server does not speak build 12340: check the game build";
    QTest::newRow("no characters") << "alice" << 4 << "error: no character";
    QTest::newRow("character missing") << "missing character" << 4 << "error: character missing";
    QTest::newRow("account too long") << "long account" << 1 << "realm-auth: failed 1";
    QTest::newRow("realm connection refused")
        << "refused" << 5 << "error: connection to the realm server refused or broken";
    QTest::newRow("realm server name not found")
        << "no such host" << 5 << "error: Realm server name not found: nosuchhost.invalid";
    QTest::newRow("world connection refused")
        << "world refused" << 5 << "error: connection to the world server refused or broken";
    QTest::newRow("world closed") << "world closed" << 5 << "in-world: Tester";
    QTest::newRow("timeout") << "silent" << 6 << "error: timed out";
    QTest::newRow("no game data") << "no temp" << 7
                                  << "error: Can't create temp files. Check permissions.";
    QTest::newRow("no password") << "no password" << 64 << "";
    QTest::newRow("bad build") << "bad build" << 64 << "";
    QTest::newRow("unknown option") << "unknown option" << 64 << "";
}

void TestProbeTool::exitCodes()
{
    QFETCH(QString, situation);
    QFETCH(int, code);
    QFETCH(QString, line);

    QStringList args = arguments(QStringLiteral("12340"));
    QByteArray password = "TEST";
    QTemporaryDir tmp;
    QString tmpdir;
    args << QStringLiteral("--seconds") << QStringLiteral("0");
    if (situation == QLatin1String("password")) {
        password = "WRONG";
    } else if (situation == QLatin1String("closed realm")) {
        args << QStringLiteral("--realm") << QStringLiteral("Closed Realm");
    } else if (situation == QLatin1String("missing realm")) {
        args << QStringLiteral("--realm") << QStringLiteral("Nowhere");
    } else if (situation == QLatin1String("world code")) {
        m_servers->world().setAuthResponse(21);
    } else if (situation == QLatin1String("world seeds")) {
        m_servers->world().setSeeds(FakeSeeds::others());
    } else if (situation == QLatin1String("world build")) {
        m_servers->world().setBuild(8606);
    } else if (situation == QLatin1String("alice")) {
        args[3] = QStringLiteral("ALICE");
        password = "ALICE";
    } else if (situation == QLatin1String("missing character")) {
        args << QStringLiteral("--character") << QStringLiteral("Nobody");
    } else if (situation == QLatin1String("long account")) {
        args[3] = QString(300, QLatin1Char('a'));
    } else if (situation == QLatin1String("refused")) {
        m_servers->realm().stopListening();
    } else if (situation == QLatin1String("no such host")) {
        // No host has a name under ".invalid" (RFC 2606).
        args[1] = QStringLiteral("nosuchhost.invalid");
    } else if (situation == QLatin1String("world refused")) {
        m_servers->world().stopListening();
    } else if (situation == QLatin1String("world closed")) {
        args << QStringLiteral("--seconds") << QStringLiteral("30");
    } else if (situation == QLatin1String("silent")) {
        m_servers->realm().onCommand(FakeRealmServer::LogonChallenge, [](FakeRealmExchange &) {});
        args << QStringLiteral("--timeout") << QStringLiteral("1");
    } else if (situation == QLatin1String("no temp")) {
        // Both roots the client would use are links: no working copy can be made.
        QVERIFY(QFile::link(QDir::rootPath(), tmp.path() + QStringLiteral("/Tiralo")));
        QVERIFY(
            QFile::link(QDir::rootPath(),
                        tmp.path() + QStringLiteral("/Tiralo-") + QString::number(::geteuid())));
        tmpdir = tmp.path();
    } else if (situation == QLatin1String("no password")) {
        password = QByteArray();
    } else if (situation == QLatin1String("bad build")) {
        args[5] = QStringLiteral("3.3.5");
    } else if (situation == QLatin1String("unknown option")) {
        args << QStringLiteral("--password") << QStringLiteral("TEST");
    }

    Probe probe(args, password, tmpdir);
    if (situation == QLatin1String("world closed")) {
        QVERIFY(probe.waitForLine(QStringLiteral("in-world: ")));
        m_servers->world().abortClient();
    }
    const ProbeRun run = probe.finish();
    const QString all = joined(run.lines);
    QVERIFY2(run.finished, qPrintable(all));
    QCOMPARE(run.exitCode, code);
    if (code == 64) {
        QVERIFY2(run.lines.isEmpty(), qPrintable(all));
        return;
    }
    bool seen = false;
    for (const QString &l : run.lines)
        seen = seen || l.startsWith(line);
    QVERIFY2(seen, qPrintable(all));
    QCOMPARE(run.lines.last(), QStringLiteral("session: ended"));
    if (situation == QLatin1String("world seeds") || situation == QLatin1String("world build")
        || situation == QLatin1String("no such host")) {
        // Said once, and as what it is: not as a broken connection.
        QCOMPARE(run.lines.filter(QStringLiteral("error: ")).size(), 1);
    }
    if (situation == QLatin1String("long account")) {
        // Refused before anything started.
        QCOMPARE(run.lines, (QStringList{"realm-auth: failed 1", "session: ended"}));
        QCOMPARE(m_servers->realm().connectionCount(), 0);
    }
    if (situation == QLatin1String("no temp")) {
        // The links were left alone, and so was what they point at.
        QVERIFY(QFileInfo(tmp.path() + QStringLiteral("/Tiralo")).isSymLink());
    }
}

void TestProbeTool::serverTextCannotSteerTheTerminal()
{
    // A character name with C0 and C1 controls: ESC, the single-character CSI and NEL.
    FakeCharacter character;
    character.guid = 7;
    character.race = 1;
    character.characterClass = 1;
    character.level = 80;
    character.zone = FakeGameServers::StandardZone;
    character.name = QStringLiteral("Bad") + QChar(0x1B) + QStringLiteral("[2J") + QChar(0x9B)
        + QStringLiteral("31m") + QChar(0x85) + QStringLiteral("End");
    m_servers->world().setCharacters(QByteArrayLiteral("TEST"), {character});
    Probe probe(arguments(QStringLiteral("12340"))
                << QStringLiteral("--character") << QStringLiteral("Nobody"));
    const ProbeRun run = probe.finish();
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.lines.contains(QStringLiteral("character: 0 Bad?[2J?31m?End level 80 race 1 "
                                               "class 1")),
             qPrintable(joined(run.lines)));
}

void TestProbeTool::terminationStopsTheSession()
{
    Probe probe(arguments(QStringLiteral("8606"))
                << QStringLiteral("--seconds") << QStringLiteral("60"));
    QVERIFY(probe.waitForLine(QStringLiteral("in-world: Tester guid 1")));
    QVERIFY(probe.signal(SIGTERM));
    const ProbeRun run = probe.finish(20000);
    QVERIFY2(run.finished, qPrintable(joined(run.lines)));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.last(), QStringLiteral("session: ended"));
}

void TestProbeTool::stopDuringTheSignInEndsWithStatusZero_data()
{
    QTest::addColumn<QString>("stage");
    QTest::newRow("realm sign-in") << QStringLiteral("realm sign-in");
    QTest::newRow("realm list") << QStringLiteral("realm list");
    QTest::newRow("world sign-in") << QStringLiteral("world sign-in");
    QTest::newRow("character list") << QStringLiteral("character list");
}

// The user's stop while a server has not answered yet: a stop like any other, not a broken
// connection, whatever the stage.
void TestProbeTool::stopDuringTheSignInEndsWithStatusZero()
{
    QFETCH(QString, stage);
    FakeRealmServer &realm = m_servers->realm();
    FakeWorldServer &world = m_servers->world();
    std::function<bool()> reached;
    if (stage == QLatin1String("realm sign-in")) {
        realm.onCommand(FakeRealmServer::LogonChallenge, [](FakeRealmExchange &) {});
        reached = [&realm] {
            return !realm.receivedRequests(FakeRealmServer::LogonChallenge).isEmpty();
        };
    } else if (stage == QLatin1String("realm list")) {
        realm.onCommand(FakeRealmServer::RealmList, [](FakeRealmExchange &) {});
        reached = [&realm] {
            return !realm.receivedRequests(FakeRealmServer::RealmList).isEmpty();
        };
    } else if (stage == QLatin1String("world sign-in")) {
        world.onOpcode(FakeOpcode::CMSG_AUTH_SESSION, [](FakeWorldExchange &) {});
        reached = [&world] {
            return !world.receivedPackets(FakeOpcode::CMSG_AUTH_SESSION).isEmpty();
        };
    } else {
        world.onOpcode(FakeOpcode::CMSG_CHAR_ENUM, [](FakeWorldExchange &) {});
        reached = [&world] {
            return !world.receivedPackets(FakeOpcode::CMSG_CHAR_ENUM).isEmpty();
        };
    }
    Probe probe(arguments(QStringLiteral("12340"))
                << QStringLiteral("--seconds") << QStringLiteral("60"));
    QTRY_VERIFY_WITH_TIMEOUT(reached(), TestWaits::scaled(20000));
    QVERIFY(probe.signal(SIGTERM));
    const ProbeRun run = probe.finish(20000);
    const QString all = joined(run.lines);
    QVERIFY2(run.finished, qPrintable(all));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.last(), QStringLiteral("session: ended"));
    QVERIFY2(run.lines.filter(QStringLiteral("error: ")).isEmpty(), qPrintable(all));
}

void TestProbeTool::stopUnderAFloodDropsTheQueuedLines_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// An unpaced flood outruns the probe's printing: thousands of lines wait in its queue when the
// stop comes. The process is held while the stop is sent, so that every line it printed before
// is known: after it, the stop drops what is queued and ends the run well within its bound.
void TestProbeTool::stopUnderAFloodDropsTheQueuedLines()
{
    QFETCH(int, signalNumber);
    constexpr int kLines = 50000;
    // At most: the lines printed while the signal's own thread, woken as the process goes on
    // again, has not yet dropped the rest (a few milliseconds; some tens of lines here).
    constexpr int kFewMore = 200;
    const QString flood = QStringLiteral("chat: Say Echo: flood ");
    // The fake servers' own program, as fast as a server of its own: this process only reads.
    Probe servers({QStringLiteral("--world-port"), QStringLiteral("0"), QStringLiteral("--flood"),
                   QString::number(kLines), QStringLiteral("--flood-unpaced")},
                  "", QString(), QStringLiteral(TIRALO_FAKESERVER_PATH));
    const QString realmlist = realmOf(servers);
    QVERIFY(!realmlist.isEmpty());
    Probe probe({QStringLiteral("--realmlist"), realmlist, QStringLiteral("--account"),
                 QStringLiteral("TEST"), QStringLiteral("--build"), QStringLiteral("12340"),
                 QStringLiteral("--input"), QStringLiteral("hello"), QStringLiteral("--seconds"),
                 QStringLiteral("600")});
    QVERIFY(probe.waitForLines(flood, 2000, 60000));
    QVERIFY(probe.signal(SIGSTOP));
    QTRY_VERIFY(probe.isStopped());
    const int printed = probe.drain().filter(flood).size();
    QVERIFY(probe.signal(signalNumber));
    QVERIFY(probe.signal(SIGCONT));
    const ProbeRun run = probe.finish(40000);
    const QStringList said = run.lines.filter(flood);
    const QString tail = joined(run.lines.mid(run.lines.size() - 5));
    QVERIFY2(run.finished, qPrintable(tail));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.last(), QStringLiteral("session: ended"));
    QVERIFY2(!run.lines.contains(QStringLiteral("error: the session did not end in time")),
             qPrintable(tail));
    // The lines printed before the stop are all there, in order.
    for (int line = 1; line <= said.size(); ++line)
        QCOMPARE(said.at(line - 1),
                 QStringLiteral("chat: Say Echo: ") + FakeWorldServer::floodText(line, kLines));
    QVERIFY2(said.size() - printed <= kFewMore,
             qPrintable(QString::number(printed) + QStringLiteral(" lines before the stop, ")
                        + QString::number(said.size() - printed) + QStringLiteral(" after")));
    QVERIFY(servers.signal(SIGTERM));
    QCOMPARE(servers.finish().exitCode, 0);
}

void TestProbeTool::webServiceFailures_data()
{
    QTest::addColumn<FakeWebService::Endpoint>("call");
    QTest::addColumn<FakeWebService::Answer>("answer");
    QTest::addColumn<QString>("failure");
    QTest::newRow("character") << FakeWebService::Characters
                               << FakeWebService::Answer::withStatus(404)
                               << QStringLiteral("[createCharacter] Failed with error:");
    QTest::newRow("session") << FakeWebService::Sessions << FakeWebService::Answer::withStatus(404)
                             << QStringLiteral("[createSession] Failed with error:");
    // Read no further than an id needs, while the stay goes on; the end comes in order.
    QTest::newRow("endless character answer")
        << FakeWebService::Characters << FakeWebService::Answer::flood("1", "0", -1)
        << QStringLiteral("[createCharacter] Failed with error: \"The answer is larger than");
}

// The stay's records fail at a web service whose address holds a password: the console (standard
// error) and the log files say so, and neither holds the password.
void TestProbeTool::webServiceFailures()
{
    QFETCH(FakeWebService::Endpoint, call);
    QFETCH(FakeWebService::Answer, answer);
    QFETCH(QString, failure);
    FakeWebService web;
    web.setAnswer(call, answer);
    QVERIFY(web.listen());
    const QString base =
        web.baseUrl().replace(QStringLiteral("http://"), QStringLiteral("http://alice:S3cretPw@"));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    Probe probe(arguments(QStringLiteral("12340"))
                    << QStringLiteral("--seconds") << QStringLiteral("60")
                    << QStringLiteral("--log") << QStringLiteral("--api-server") << base,
                "TEST", QString(), QStringLiteral(TIRALO_PROBE_PATH), &home);
    QVERIFY(probe.waitForLine(QStringLiteral("in-world: Tester guid 1")));
    const QString console = home.filePath(QStringLiteral("stderr"));
    const auto consoleText = [&console] {
        QFile file(console);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY2(QTest::qWaitFor([&] { return consoleText().contains(failure.toUtf8()); },
                             TestWaits::scaled(20000)),
             consoleText().constData());
    QVERIFY(probe.signal(SIGTERM));
    const ProbeRun run = probe.finish(20000);
    QVERIFY2(run.finished, qPrintable(joined(run.lines)));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.last(), QStringLiteral("session: ended"));
    QCOMPARE(web.requests(call).size(), 1);

    const QMap<QString, QByteArray> files = TestProcess::filesUnder(home.path());
    QByteArray apiLog;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QVERIFY2(!it.value().contains("S3cretPw") && !it.value().contains("alice"),
                 qPrintable(it.key()));
        if (it.key().endsWith(QLatin1String("/api.log")))
            apiLog = it.value();
    }
    QVERIFY2(apiLog.contains(failure.toUtf8()), apiLog.constData());
}

void TestProbeTool::recordsTheStayWithTheWebService()
{
    // The client signs with the key of its settings, and the fake checks with the same one.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tiralo"),
                       QString());
    settings.setValue(QStringLiteral("Api/SigningKey"), QStringLiteral("probe-key"));
    settings.sync();

    Probe servers({QStringLiteral("--world-port"), QStringLiteral("0")}, "", QString(),
                  QStringLiteral(TIRALO_FAKESERVER_PATH));
    const QString realmlist = realmOf(servers);
    QVERIFY(!realmlist.isEmpty());
    Probe web({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--show-bodies")}, "",
              QString(), QStringLiteral(TIRALO_FAKEWEB_PATH));
    QVERIFY(web.waitForLine(QStringLiteral("listening: web ")));
    const QString base = web.line(QStringLiteral("listening: web ")).mid(15);

    // The account as typed; the stay ends once the session has been recorded.
    Probe probe({QStringLiteral("--realmlist"), realmlist, QStringLiteral("--account"),
                 QStringLiteral("Test"), QStringLiteral("--build"), QStringLiteral("12340"),
                 QStringLiteral("--seconds"), QStringLiteral("60"), QStringLiteral("--api-server"),
                 base});
    QVERIFY2(web.waitForLine(QStringLiteral("request: POST /internalapi/characters/42/sessions ")),
             qPrintable(joined(web.lines())));
    QVERIFY(QTest::qWaitFor([&web] { return web.lines().size() >= 5; }, TestWaits::scaled(5000)));
    QVERIFY(probe.signal(SIGTERM));
    const ProbeRun run = probe.finish(20000);
    settings.remove(QStringLiteral("Api/SigningKey"));
    QVERIFY2(run.finished, qPrintable(joined(run.lines)));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.lines.contains(QStringLiteral("in-world: Tester guid 1")));

    const QStringList requests = web.lines().mid(1, 4);
    QCOMPARE(requests.at(0), QStringLiteral("request: PUT /internalapi/characters signature=ok"));
    QCOMPARE(requests.at(2),
             QStringLiteral("request: POST /internalapi/characters/42/sessions signature=ok"));
    const QJsonObject character = QJsonDocument::fromJson(requests.at(1).mid(6).toUtf8()).object();
    QCOMPARE(character.value(QStringLiteral("account")).toString(), QStringLiteral("Test"));
    QCOMPARE(character.value(QStringLiteral("realmname")).toString(), QStringLiteral("Fake Realm"));
    QCOMPARE(character.value(QStringLiteral("realmlist")).toString(), realmlist);
    QCOMPARE(character.value(QStringLiteral("character")).toObject(),
             (QJsonObject{{QStringLiteral("guid"), QStringLiteral("1")},
                          {QStringLiteral("name"), QStringLiteral("Tester")},
                          {QStringLiteral("level"), 80}}));
    // No screen in a console program.
    const QJsonObject session = QJsonDocument::fromJson(requests.at(3).mid(6).toUtf8()).object();
    QCOMPARE(session.value(QStringLiteral("model")).toString(), QSysInfo::currentCpuArchitecture());
    QCOMPARE(session.value(QStringLiteral("screen_density")), QJsonValue(0));
    QCOMPARE(session.value(QStringLiteral("screen_resolution")).toString(), QStringLiteral("0x0"));

    QVERIFY(servers.signal(SIGTERM));
    QVERIFY(web.signal(SIGTERM));
    QCOMPARE(servers.finish().exitCode, 0);
    QCOMPARE(web.finish().exitCode, 0);
}

void TestProbeTool::fakeServerFloodsAfterTheFirstSay_data()
{
    QTest::addColumn<QStringList>("pace");
    QTest::newRow("paced") << QStringList();
    QTest::newRow("unpaced") << QStringList{QStringLiteral("--flood-unpaced")};
}

void TestProbeTool::fakeServerFloodsAfterTheFirstSay()
{
    QFETCH(QStringList, pace);
    Probe servers(QStringList{QStringLiteral("--world-port"), QStringLiteral("0"),
                              QStringLiteral("--flood"), QStringLiteral("20")}
                      + pace,
                  "", QString(), QStringLiteral(TIRALO_FAKESERVER_PATH));
    const QString realmlist = realmOf(servers);
    QVERIFY(!realmlist.isEmpty());

    Probe probe({QStringLiteral("--realmlist"), realmlist, QStringLiteral("--account"),
                 QStringLiteral("TEST"), QStringLiteral("--build"), QStringLiteral("12340"),
                 QStringLiteral("--input"), QStringLiteral("hello"), QStringLiteral("--input"),
                 QStringLiteral("again"), QStringLiteral("--seconds"), QStringLiteral("2")});
    const ProbeRun run = probe.finish();
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(joined(run.lines)));
    QStringList said;
    for (const QString &line : run.lines) {
        if (line.startsWith(QStringLiteral("chat: Say Echo: ")))
            said << line.mid(16);
    }
    // The echo of the first say, the flood in order, then the echo of the second and no flood.
    QCOMPARE(said.size(), 22);
    QCOMPARE(said.first(), QStringLiteral("hello"));
    QCOMPARE(said.last(), QStringLiteral("again"));
    QSet<int> lengths;
    for (int line = 1; line <= 20; ++line) {
        QCOMPARE(said.at(line), FakeWorldServer::floodText(line, 20));
        QVERIFY(said.at(line).startsWith(QStringLiteral("flood %1 of 20").arg(line)));
        lengths.insert(said.at(line).size());
    }
    QVERIFY(lengths.size() > 10);
    QVERIFY(said.at(9).size() > 190 && said.at(18).size() > 190);

    QVERIFY(servers.signal(SIGTERM));
    const ProbeRun served = servers.finish();
    QCOMPARE(served.exitCode, 0);
    QCOMPARE(served.lines.count(QStringLiteral("flood: 20 lines")), 1);
}

TIRALO_TEST_MAIN(TestProbeTool)
#include "tst_probe.moc"
