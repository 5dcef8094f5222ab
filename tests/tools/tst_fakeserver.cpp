// tiralo-fakeserver as a subprocess: its first line, its event lines for a client, a clean stop
// on SIGTERM, and the exit codes for a taken address and a usage error.

#include "fakes/RawClients.h"
#include "support/FakeRealmServer.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QProcess>
#include <QTcpServer>

using namespace RawClients;

namespace {

// Returns once the tool has written a line or has ended: false when it ended without one.
bool waitForLine(QProcess &process, QString &line)
{
    // Generous: the bound is reached only when something is wrong, and a sanitizer build on a
    // busy machine starts slowly.
    const bool answered = QTest::qWaitFor(
        [&process] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
        TestWaits::scaled(30000));
    if (!answered || !process.canReadLine())
        return false;
    line = QString::fromUtf8(process.readLine()).trimmed();
    return true;
}

// Starts the tool on a loopback address far above those the in-process fakes take, and returns
// its first line. An address found free is no promise: another suite's run of this very test may
// take it before the tool listens there, and the tool then ends with status 2: the next one is
// tried.
bool startOnAFreeAddress(QProcess &server, QHostAddress *host, QString *firstLine)
{
    for (quint32 last = 200; last < 255; ++last) {
        const QHostAddress address((127u << 24) | last);
        {
            QTcpServer probe;
            if (!probe.listen(address, 3724))
                continue;
        }
        server.start(QStringLiteral(TIRALO_FAKESERVER_PATH),
                     {QStringLiteral("--host"), address.toString(), QStringLiteral("--world-port"),
                      QStringLiteral("0")});
        if (!server.waitForStarted(TestWaits::scaled(30000)))
            return false;
        if (waitForLine(server, *firstLine)) {
            *host = address;
            return true;
        }
        if (server.state() != QProcess::NotRunning || server.exitCode() != 2)
            return false;
    }
    return false;
}

} // namespace

class TestFakeServerTool : public QObject
{
    Q_OBJECT

private slots:
    void servesAndStops()
    {
        QProcess server;
        QHostAddress host;
        QString line;
        QVERIFY2(startOnAFreeAddress(server, &host, &line),
                 server.readAllStandardError().constData());
        const QRegularExpression first(
            QStringLiteral("^listening: realm (\\S+):3724 world (\\S+):(\\d+)$"));
        const QRegularExpressionMatch match = first.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(match.captured(1), host.toString());
        QCOMPARE(match.captured(2), host.toString());

        // The same address again cannot listen.
        QProcess second;
        second.start(QStringLiteral(TIRALO_FAKESERVER_PATH),
                     {QStringLiteral("--host"), host.toString(), QStringLiteral("--world-port"),
                      QStringLiteral("0")});
        QVERIFY(second.waitForFinished(TestWaits::scaled(10000)));
        QCOMPARE(second.exitCode(), 2);

        QTcpSocket client;
        client.connectToHost(host, 3724);
        QVERIFY(client.waitForConnected(TestWaits::scaled(5000)));
        client.write(logonChallenge("TEST", 12340));
        QStringList lines;
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (server.canReadLine())
                    lines.append(QString::fromUtf8(server.readLine()).trimmed());
                return lines.contains(QStringLiteral("realm-auth: challenge TEST build 12340"));
            },
            TestWaits::scaled(10000)));
        QVERIFY2(lines.first().startsWith(QStringLiteral("realm-connection: 1 from ")),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        server.terminate();
        QVERIFY(server.waitForFinished(TestWaits::scaled(10000)));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
    }

    // Without --host it finds a loopback address of its own, passing over one that a fake of
    // another process holds (here, this test's).
    void findsAFreeAddressByItself()
    {
        FakeRealmServer held;
        QVERIFY(held.listen());
        QProcess server;
        server.start(QStringLiteral(TIRALO_FAKESERVER_PATH),
                     {QStringLiteral("--world-port"), QStringLiteral("0")});
        QVERIFY(server.waitForStarted(TestWaits::scaled(30000)));
        QString line;
        QVERIFY2(waitForLine(server, line), server.readAllStandardError().constData());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^listening: realm (\\S+):3724 world \\1:\\d+$"))
                .match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const QHostAddress address(match.captured(1));
        QVERIFY(address.isLoopback());
        QVERIFY(address != held.address());

        QTcpSocket client;
        client.connectToHost(address, 3724);
        QVERIFY(client.waitForConnected(TestWaits::scaled(5000)));
        server.terminate();
        QVERIFY(server.waitForFinished(TestWaits::scaled(10000)));
        QCOMPARE(server.exitCode(), 0);
    }

    void usageError()
    {
        QProcess server;
        server.start(QStringLiteral(TIRALO_FAKESERVER_PATH),
                     {QStringLiteral("--seconds"), QStringLiteral("soon")});
        QVERIFY(server.waitForFinished(TestWaits::scaled(10000)));
        QCOMPARE(server.exitCode(), 64);
        QVERIFY(server.readAllStandardOutput().isEmpty());
    }
};

TIRALO_TEST_MAIN(TestFakeServerTool)
#include "tst_fakeserver.moc"
