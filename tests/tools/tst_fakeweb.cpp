// tiralo-fakeweb as a subprocess: its first line, one line per request with the signature's
// verdict, its options reaching the answers, a clean stop on SIGTERM, and usage errors.

#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTcpSocket>

namespace {

// Waits only for a readable line: a tool that exits without one costs the whole scaled 10-second
// wait before returning false.
bool waitForLine(QProcess &process, QString &line)
{
    if (!QTest::qWaitFor([&process] { return process.canReadLine(); }, TestWaits::scaled(10000)))
        return false;
    line = QString::fromUtf8(process.readLine()).trimmed();
    return true;
}

// One request on a fresh connection; the whole answer as sent (the fake closes on request).
QByteArray exchange(const QUrl &base, const QByteArray &method, const QString &path,
                    const QByteArray &signature)
{
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    if (!socket.waitForConnected(TestWaits::scaled(5000)))
        return QByteArray();
    QByteArray request = method + ' ' + (base.path() + path).toLatin1()
        + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\nContent-Length: 0\r\n";
    // With an empty signature, no signature header is sent at all.
    if (!signature.isEmpty())
        request += "X-Ti-Signature: " + signature + "\r\n";
    socket.write(request + "\r\n");
    QByteArray answer;
    // Reads until the tool closes the connection; on timeout the partial answer is dropped and an
    // empty array is returned.
    const bool closed = QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        TestWaits::scaled(5000));
    // Bytes that arrived along with the close are read once more after the wait.
    return closed ? answer + socket.readAll() : QByteArray();
}

} // namespace

class TestFakeWebTool : public QObject
{
    Q_OBJECT

private slots:
    void servesAndStops()
    {
        QProcess web;
        // Port 0 leaves the choice to the tool; the first line names the port it got.
        web.start(QStringLiteral(TIRALO_FAKEWEB_PATH),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--realmlist"),
                   QStringLiteral("127.0.0.5"), QStringLiteral("--signing-key"),
                   QStringLiteral("tool-key"), QStringLiteral("--offer-update"),
                   QStringLiteral("36"), QStringLiteral("--mandatory")});
        QVERIFY(web.waitForStarted(TestWaits::scaled(30000)));
        QString line;
        QVERIFY(waitForLine(web, line));
        const QRegularExpression first(
            QStringLiteral("^listening: web (http://127\\.0\\.0\\.1:\\d+/internalapi/)$"));
        const QRegularExpressionMatch match = first.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const QUrl base(match.captured(1));

        // Signed over the empty body with the key given.
        const QByteArray good =
            QMessageAuthenticationCode::hash({}, "tool-key", QCryptographicHash::Sha1).toHex();
        // The good signature is the hex HMAC-SHA1 of the empty body under the key passed with
        // --signing-key.
        const QByteArray partners = exchange(base, "GET", QStringLiteral("partners"), good);
        // The JSON body begins four bytes past the first blank line, which ends the headers.
        const QJsonArray list =
            QJsonDocument::fromJson(partners.mid(partners.indexOf("\r\n\r\n") + 4)).array();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(1).toObject().value(QStringLiteral("realmlist")).toString(),
                 QStringLiteral("127.0.0.5"));
        QVERIFY(waitForLine(web, line));
        QCOMPARE(line, QStringLiteral("request: GET /internalapi/partners signature=ok"));

        // A wrong signature still gets its answer: only the logged verdict changes, as the checks
        // below show.
        const QByteArray update = exchange(base, "GET", QStringLiteral("update/35"), "0000");
        const QJsonObject offer =
            QJsonDocument::fromJson(update.mid(update.indexOf("\r\n\r\n") + 4)).object();
        // Asked from build 35, the tool offers the build given with --offer-update, as a string,
        // and --mandatory marks it mandatory.
        QCOMPARE(offer.value(QStringLiteral("version_build")).toString(), QStringLiteral("36"));
        QCOMPARE(offer.value(QStringLiteral("is_mandatory")).toBool(), true);
        QVERIFY(waitForLine(web, line));
        QCOMPARE(line, QStringLiteral("request: GET /internalapi/update/35 signature=bad"));

        // terminate() sends SIGTERM on Unix; a normal exit with code 0 is the clean stop.
        web.terminate();
        QVERIFY(web.waitForFinished(TestWaits::scaled(10000)));
        QCOMPARE(web.exitStatus(), QProcess::NormalExit);
        QCOMPARE(web.exitCode(), 0);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // 70000 is above the largest TCP port, 65535.
        QTest::newRow("port") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
        // --mandatory is refused without an update to offer.
        QTest::newRow("mandatory alone") << QStringList{QStringLiteral("--mandatory")};
        QTest::newRow("update") << QStringList{QStringLiteral("--offer-update"),
                                               QStringLiteral("soon")};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QProcess web;
        web.start(QStringLiteral(TIRALO_FAKEWEB_PATH), arguments);
        QVERIFY(web.waitForFinished(TestWaits::scaled(10000)));
        // Each bad argument list ends with status 64 without writing anything to standard output.
        QCOMPARE(web.exitCode(), 64);
        QVERIFY(web.readAllStandardOutput().isEmpty());
    }
};

TIRALO_TEST_MAIN(TestFakeWebTool)
#include "tst_fakeweb.moc"
