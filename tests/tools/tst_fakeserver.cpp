// tiralo-fakeserver as a subprocess: its first line, its event lines for a client, a clean stop
// on SIGTERM, and the exit codes for a taken address and a usage error.

#include "fakes/RawClients.h"
#include "support/FakeRealmServer.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QTcpServer>

using namespace RawClients;

namespace {

// A loopback address whose port 3724 is free now, far above those the in-process fakes take.
QHostAddress freeRealmAddress()
{
    for (quint32 last = 200; last < 255; ++last) {
        const QHostAddress address((127u << 24) | last);
        QTcpServer probe;
        if (probe.listen(address, 3724))
            return address;
    }
    return QHostAddress();
}

bool waitForLine(QProcess &process, QString &line)
{
    if (!QTest::qWaitFor([&process] { return process.canReadLine(); }, 10000))
        return false;
    line = QString::fromUtf8(process.readLine()).trimmed();
    return true;
}

} // namespace

class TestFakeServerTool : public QObject
{
    Q_OBJECT

private slots:
    void servesAndStops()
    {
        const QHostAddress host = freeRealmAddress();
        QVERIFY(!host.isNull());
        QProcess server;
        server.start(QStringLiteral(TIRALO_FAKESERVER_PATH),
                     {QStringLiteral("--host"), host.toString(), QStringLiteral("--world-port"),
                      QStringLiteral("0")});
        QVERIFY(server.waitForStarted());
        QString line;
        QVERIFY(waitForLine(server, line));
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
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 2);

        QTcpSocket client;
        client.connectToHost(host, 3724);
        QVERIFY(client.waitForConnected(5000));
        client.write(logonChallenge("TEST", 12340));
        QStringList lines;
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (server.canReadLine())
                    lines.append(QString::fromUtf8(server.readLine()).trimmed());
                return lines.contains(QStringLiteral("realm-auth: challenge TEST build 12340"));
            },
            10000));
        QVERIFY2(lines.first().startsWith(QStringLiteral("realm-connection: 1 from ")),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        server.terminate();
        QVERIFY(server.waitForFinished(10000));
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
        QVERIFY(server.waitForStarted());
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
        QVERIFY(client.waitForConnected(5000));
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 0);
    }

    void usageError()
    {
        QProcess server;
        server.start(QStringLiteral(TIRALO_FAKESERVER_PATH),
                     {QStringLiteral("--seconds"), QStringLiteral("soon")});
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 64);
        QVERIFY(server.readAllStandardOutput().isEmpty());
    }
};

TIRALO_TEST_MAIN(TestFakeServerTool)
#include "tst_fakeserver.moc"
