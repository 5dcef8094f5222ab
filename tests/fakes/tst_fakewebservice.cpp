// The fake web service on its own, spoken to with raw HTTP: the answers of every endpoint, its
// signature check against public HMAC-SHA1 vectors, keep-alive and the scripted answers; its
// compressed answers read back by Qt's own inflation.

#include "support/FakeWebService.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Whether the end of the thread that an object of this kind was first touched in has run to
// its last step: what libraries free as a thread ends (libcrypto's state of the thread) runs
// there, after the thread's own code, and here it takes a while.
std::atomic<bool> s_slowThreadEndDone{false};
// A thread-local instance's destructor runs as its thread ends; when armed it sleeps 300 ms before
// setting s_slowThreadEndDone, so the flag tells whether that end has finished.
struct SlowThreadEnd
{
    bool armed = false;
    ~SlowThreadEnd()
    {
        if (!armed)
            return;
        QThread::msleep(300);
        s_slowThreadEndDone = true;
    }
};
// There is one instance per thread, and only the instance in the thread that armed it does
// anything.
thread_local SlowThreadEnd t_slowThreadEnd;

// Holds one parsed answer; if no answer was read, status stays 0 and head and body stay empty.
struct RawResponse
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// One HTTP/1.1 client connection that sends whole requests and reads whole answers.
struct RawHttp
{
    QTcpSocket socket;
    // Holds bytes read but not yet handed out as an answer, so pipelined answers queue up here.
    QByteArray buffer;

    bool connectTo(const FakeWebService &service)
    {
        socket.connectToHost(service.address(), service.port());
        return socket.waitForConnected(TestWaits::scaled(5000));
    }

    void send(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
              const QList<QByteArray> &extraHeaders = {})
    {
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: test\r\n";
        for (const QByteArray &header : extraHeaders)
            request += header + "\r\n";
        // Content-Length is always sent, as "Content-Length: 0" for an empty body.
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket.write(request);
    }

    bool read(RawResponse &response)
    {
        // Polls the socket until the buffer holds a head and as many body bytes as its
        // Content-Length names; any bytes past that stay buffered for the next read.
        const bool complete = QTest::qWaitFor(
            [this] {
                buffer += socket.readAll();
                const int end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return false;
                const QByteArray head = buffer.left(end);
                const int at = head.indexOf("Content-Length: ");
                // For "Content-Length: 42\r\n…", mid after the 16-character name gives "42\r\n…",
                // and the part before '\r' is "42".
                const int length = head.mid(at + 16).split('\r').value(0).toInt();
                return buffer.size() >= end + 4 + length;
            },
            TestWaits::scaled(5000));
        if (!complete)
            return false;
        const int end = buffer.indexOf("\r\n\r\n");
        response.head = buffer.left(end);
        const int at = response.head.indexOf("Content-Length: ");
        const int length = response.head.mid(at + 16).split('\r').value(0).toInt();
        // The status is read from the status line: "HTTP/1.1 200 OK" has "200" at offsets 9 to 11.
        response.status = response.head.mid(9, 3).toInt();
        response.body = buffer.mid(end + 4, length);
        // Only this answer is removed, so an already-read pipelined answer stays at the front of
        // the buffer.
        buffer.remove(0, end + 4 + length);
        return true;
    }

    RawResponse exchange(const QByteArray &method, const QByteArray &path,
                         const QByteArray &body = {}, const QList<QByteArray> &headers = {})
    {
        send(method, path, body, headers);
        RawResponse response;
        // A timed-out read is not reported here; the answer keeps status 0, so any status check
        // fails.
        read(response);
        return response;
    }
};

// Names the variable that serviceEndsAfterTheApplicationObject sets when it runs this program as a
// child; the main macro takes it together with runChild.
constexpr char kChildVariable[] = "TIRALO_TEST_FAKEWEB_CHILD";

// A process whose service goes with its application object, after it: by then no event reaches
// the service's thread any more.
int runChild(int argc, char *argv[])
{
    // No event loop runs: the function returns right after listen, so app is destroyed at once and
    // takes its child service with it; exit code 2 marks a failed listen.
    QCoreApplication app(argc, argv);
    auto *service = new FakeWebService(&app);
    return service->listen() ? 0 : 2;
}

} // namespace

class TestFakeWebService : public QObject
{
    Q_OBJECT

private slots:
    void answersEveryEndpoint_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The rows with another prefix or none show routing by the path's tail, and "charactersx"
        // shows that the match is exact rather than by prefix.
        QTest::newRow("character") << QByteArray("PUT") << QByteArray("/internalapi/characters")
                                   << 200 << QByteArray("42");
        QTest::newRow("session, other prefix")
            << QByteArray("POST") << QByteArray("/other/v2/characters/42/sessions") << 200
            << QByteArray("7");
        QTest::newRow("ping") << QByteArray("POST")
                              << QByteArray("/internalapi/characters/42/sessions/7/ping") << 200
                              << QByteArray();
        QTest::newRow("feedback") << QByteArray("POST") << QByteArray("/internalapi/feedback")
                                  << 200 << QByteArray();
        QTest::newRow("no update")
            << QByteArray("GET") << QByteArray("/internalapi/update/35") << 200 << QByteArray("{}");
        QTest::newRow("no prefix")
            << QByteArray("GET") << QByteArray("/update/35") << 200 << QByteArray("{}");
        QTest::newRow("wrong method")
            << QByteArray("GET") << QByteArray("/internalapi/characters") << 405 << QByteArray();
        QTest::newRow("unknown path")
            << QByteArray("GET") << QByteArray("/internalapi/charactersx") << 404 << QByteArray();
        QTest::newRow("unknown logo")
            << QByteArray("GET") << QByteArray("/internalapi/logos/3.png") << 404 << QByteArray();
    }

    // A process that ends right after its fake service must not tear libraries down under the
    // end of the service's thread: the service is gone only once that thread has ended whole.
    void serviceThreadHasEndedWholeWhenTheServiceIsGone()
    {
        auto service = std::make_unique<FakeWebService>();
        QVERIFY(service->listen());
        // Because of Qt::DirectConnection, the arming runs on the thread that emits
        // requestReceived.
        QObject::connect(
            service.get(), &FakeWebService::requestReceived, service.get(),
            [] { t_slowThreadEnd.armed = true; }, Qt::DirectConnection);
        RawHttp client;
        QVERIFY(client.connectTo(*service));
        QCOMPARE(client.exchange("POST", "/internalapi/feedback", "{}").status, 200);
        // The answer has come back while the thread that armed the object is still alive, so its
        // thread-local destructor has not run.
        QVERIFY(!s_slowThreadEndDone);
        service.reset();
        // This holds only if reset waited for that thread to end with its thread-local
        // destructors, including the 300 ms sleep.
        QVERIFY(s_slowThreadEndDone);
    }

    void serviceEndsAfterTheApplicationObject()
    {
        // An exit code of 0 with a normal exit shows that listen succeeded and that the teardown
        // after it did not crash.
        const TestProcess::Result child = TestProcess::runChild(kChildVariable, "1");
        QVERIFY2(child.finished, child.errors.constData());
        QCOMPARE(child.exitStatus, QProcess::NormalExit);
        QCOMPARE(child.exitCode, 0);
    }

    void answersEveryEndpoint()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeWebService service;
        QVERIFY(service.listen());
        RawHttp client;
        QVERIFY(client.connectTo(service));
        // Every row sends the body "{}", and the service must record it whatever the status.
        const RawResponse response = client.exchange(method, path, "{}");
        QCOMPARE(response.status, status);
        if (status == 200)
            QCOMPARE(response.body, body);
        // Refused requests are counted and recorded too.
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(service.requests().at(0).path, path);
        QCOMPARE(service.requests().at(0).body, QByteArray("{}"));
    }

    // The partners name the realm list given and logos that the service itself serves.
    void servesPartnersWithLogos()
    {
        FakeWebService service;
        service.setRealmlist(QStringLiteral("127.0.0.9"));
        QVERIFY(service.listen());
        RawHttp client;
        QVERIFY(client.connectTo(service));
        const RawResponse partners = client.exchange("GET", "/internalapi/partners");
        QCOMPARE(partners.status, 200);
        const QJsonArray list = QJsonDocument::fromJson(partners.body).array();
        QCOMPARE(list.size(), 2);
        // The two partners give their id in different JSON types: the number 8 and the string "9".
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("id")).toInt(), 8);
        QCOMPARE(list.at(1).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("9"));
        for (const QJsonValue &partner : list) {
            const QJsonObject object = partner.toObject();
            QCOMPARE(object.value(QStringLiteral("realmlist")).toString(),
                     QStringLiteral("127.0.0.9"));
            const QString logo = object.value(QStringLiteral("logo_url")).toString();
            QVERIFY2(logo.startsWith(service.baseUrl()), qPrintable(logo));
            const RawResponse image =
                client.exchange("GET", QUrl(logo).path(QUrl::FullyEncoded).toLatin1());
            QCOMPARE(image.status, 200);
            QVERIFY(image.head.contains("Content-Type: image/png"));
            // The body has to start with the PNG file signature.
            QVERIFY(image.body.startsWith("\x89PNG\r\n\x1a\n"));
        }
        // Everything went over the one connection.
        QCOMPARE(service.connectionCount(), 1);
    }

    void offersAnUpdateToOlderBuilds()
    {
        FakeWebService service;
        // With build 36 offered, older builds get its details while build 36 itself gets an empty
        // object.
        service.offerUpdate(36, true);
        QVERIFY(service.listen());
        RawHttp client;
        QVERIFY(client.connectTo(service));
        QCOMPARE(client.exchange("GET", "/internalapi/update/36").body, QByteArray("{}"));
        const QJsonObject offer =
            QJsonDocument::fromJson(client.exchange("GET", "/internalapi/update/35").body).object();
        QCOMPARE(offer.value(QStringLiteral("version_build")).toString(), QStringLiteral("36"));
        QCOMPARE(offer.value(QStringLiteral("is_mandatory")).toBool(), true);
        QVERIFY(!offer.value(QStringLiteral("changelog_text")).toString().isEmpty());
        QVERIFY(!offer.value(QStringLiteral("changelog_text_en")).toString().isEmpty());
    }

    // RFC 2202 test case 2, and the empty key over the empty body that an unset key gives.
    void checksSignatures_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("rfc 2202 #2")
            << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
            << QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79") << QStringLiteral("ok");
        QTest::newRow("upper-case hex")
            << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
            << QByteArray("EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79") << QStringLiteral("bad");
        QTest::newRow("other body")
            << QByteArray("Jefe") << QByteArray("what do ya want for nothing!")
            << QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79") << QStringLiteral("bad");
        QTest::newRow("empty key and body")
            << QByteArray() << QByteArray()
            << QByteArray("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d") << QStringLiteral("ok");
        QTest::newRow("none") << QByteArray("Jefe") << QByteArray() << QByteArray()
                              << QStringLiteral("none");
    }

    void checksSignatures()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, signature);
        QFETCH(QString, verdict);
        FakeWebService service;
        service.setSigningKey(key);
        QVERIFY(service.listen());
        QStringList lines;
        connect(&service, &FakeWebService::requestReceived, this,
                [&lines](const QString &line) { lines.append(line); });
        RawHttp client;
        QVERIFY(client.connectTo(service));
        QList<QByteArray> headers;
        // An empty signature column sends no header at all, which the service reports as "none".
        if (!signature.isEmpty())
            headers.append("X-Ti-Signature: " + signature);
        QCOMPARE(client.exchange("POST", "/internalapi/feedback", body, headers).status, 200);
        // The verdict recorded with the request, named by signatureName, must match the row.
        QCOMPARE(FakeWebService::signatureName(service.requests().at(0).signature), verdict);
        // The line arrives through a signal to this object, so the comparison is retried until it
        // comes.
        QTRY_COMPARE(lines,
                     QStringList(QStringLiteral("request: POST /internalapi/feedback "
                                                "signature=")
                                 + verdict));
    }

    void playsScriptedAnswers()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        // A queued answer is used once, ahead of the standing one from setAnswer: the first
        // request gets the delayed "slow", the next one 500 "down".
        const FakeWebService::Answer slow = FakeWebService::Answer::delayed(200, "slow");
        service.queueAnswer(FakeWebService::Characters, slow);
        service.setAnswer(FakeWebService::Characters,
                          FakeWebService::Answer::withStatus(500, "down"));
        RawHttp client;
        QVERIFY(client.connectTo(service));
        // Sent together: the second answer waits for the delayed first one.
        client.send("PUT", "/internalapi/characters", "a");
        client.send("PUT", "/internalapi/characters", "b");
        RawResponse first;
        RawResponse second;
        // The answers come in request order even though the first one is delayed.
        QVERIFY(client.read(first));
        QVERIFY(client.read(second));
        QCOMPARE(first.body, QByteArray("slow"));
        QCOMPARE(second.status, 500);
        QCOMPARE(second.body, QByteArray("down"));

        // resetAnswers brings the default "42" back.
        service.resetAnswers();
        QCOMPARE(client.exchange("PUT", "/internalapi/characters").body, QByteArray("42"));

        // The close answer drops the connection without sending a byte.
        service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::close());
        client.send("GET", "/internalapi/partners");
        QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(client.socket.readAll().isEmpty());
        // The two pipelined requests and the one after the reset.
        QCOMPARE(service.requests(FakeWebService::Characters).size(), 3);
        QCOMPARE(service.requests(FakeWebService::Partners).size(), 1);
    }

    // An announced flood keeps the connection for the next request; one without a length ends
    // with the connection; one without end pours until the client hangs up.
    void floods()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        // The three queued floods go out in order to the next three partner requests.
        service.queueAnswer(FakeWebService::Partners,
                            FakeWebService::Answer::flood("[", "{},", 300000, true));
        service.queueAnswer(FakeWebService::Partners,
                            FakeWebService::Answer::flood("[", "{},", 300000));
        service.queueAnswer(FakeWebService::Partners,
                            FakeWebService::Answer::flood(QByteArray(), "x", -1));
        RawHttp client;
        QVERIFY(client.connectTo(service));
        const RawResponse announced = client.exchange("GET", "/internalapi/partners");
        QCOMPARE(announced.status, 200);
        // The body is the one-byte head plus 300000 bytes of repeated filler: 1 + 300000 = 300001.
        QCOMPARE(announced.body.size(), 300001);
        QVERIFY(announced.body.startsWith("[{},{},"));

        client.send("GET", "/internalapi/partners");
        // Without a length, the answer ends only with the connection, so bytes are gathered until
        // the socket is unconnected.
        QVERIFY(QTest::qWaitFor(
            [&client] {
                client.buffer += client.socket.readAll();
                return client.socket.state() == QAbstractSocket::UnconnectedState;
            },
            TestWaits::scaled(10000)));
        client.buffer += client.socket.readAll();
        const int end = client.buffer.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        QVERIFY(!client.buffer.left(end).contains("Content-Length"));
        QVERIFY(client.buffer.left(end).contains("Connection: close"));
        // Everything after the head must be the same 300001 bytes as the announced flood.
        QCOMPARE(client.buffer.size() - end - 4, 300001);

        RawHttp endless;
        QVERIFY(endless.connectTo(service));
        endless.send("GET", "/internalapi/partners");
        qint64 received = 0;
        // The endless flood is read past 8 MiB, after which the client hangs up.
        QVERIFY(QTest::qWaitFor(
            [&endless, &received] {
                received += endless.socket.readAll().size();
                return received > 8 * 1024 * 1024;
            },
            TestWaits::scaled(20000)));
        endless.socket.abort();
        // A fresh connection is still answered with the default after that abort.
        RawHttp next;
        QVERIFY(next.connectTo(service));
        QCOMPARE(next.exchange("PUT", "/internalapi/characters").body, QByteArray("42"));
    }

    void compressesAnswers_data()
    {
        QTest::addColumn<FakeWebService::Coding>("coding");
        QTest::addColumn<QByteArray>("codingName");
        QTest::addColumn<bool>("chunked");
        for (const bool chunked : {false, true}) {
            const char *framing = chunked ? "chunked" : "with length";
            QTest::addRow("gzip, %s", framing)
                << FakeWebService::Coding::Gzip << QByteArray("gzip") << chunked;
            QTest::addRow("deflate, %s", framing)
                << FakeWebService::Coding::Deflate << QByteArray("deflate") << chunked;
        }
    }

    // Qt, left to ask for compressed answers, inflates them to what was compressed; asked for
    // them as they come, it shows the coding and the framing.
    void compressesAnswers()
    {
        QFETCH(FakeWebService::Coding, coding);
        QFETCH(QByteArray, codingName);
        QFETCH(bool, chunked);
        const QByteArray pattern = "{\"id\": 1},";
        // The pattern is 10 bytes long and kBytes is not a multiple of it, so the last copy is
        // cut: 300001 copies give 3000010 bytes, of which left keeps 3000007.
        constexpr qint64 kBytes = 3 * 1000 * 1000 + 7;
        FakeWebService service;
        QVERIFY(service.listen());
        service.setAnswer(FakeWebService::Partners,
                          FakeWebService::Answer::compressed(coding, pattern, kBytes, chunked));
        QNetworkAccessManager manager;
        const QUrl address(service.baseUrl() + QStringLiteral("partners"));
        using Reply = QScopedPointer<QNetworkReply, QScopedPointerDeleteLater>;
        const auto fetch = [&manager](const QNetworkRequest &request) {
            QNetworkReply *reply = manager.get(request);
            // The spy waits only if the reply has not finished yet.
            if (!reply->isFinished())
                QSignalSpy(reply, &QNetworkReply::finished).wait(TestWaits::scaled(20000));
            return reply;
        };
        const Reply inflated(fetch(QNetworkRequest(address)));
        QCOMPARE(inflated->error(), QNetworkReply::NoError);
        const QByteArray whole = pattern.repeated(int(kBytes / pattern.size() + 1)).left(kBytes);
        // Qt asked for compression itself here, so it inflates the answer back to the full text.
        QVERIFY(inflated->readAll() == whole);

        QNetworkRequest asItComes(address);
        asItComes.setRawHeader("Accept-Encoding", "identity");
        const Reply raw(fetch(asItComes));
        QCOMPARE(raw->error(), QNetworkReply::NoError);
        QCOMPARE(raw->rawHeader("Content-Encoding"), codingName);
        QCOMPARE(raw->rawHeader("Transfer-Encoding"),
                 chunked ? QByteArray("chunked") : QByteArray());
        // A Content-Length header comes only when the answer is not chunked.
        QCOMPARE(raw->hasRawHeader("Content-Length"), !chunked);
        const QByteArray body = raw->readAll();
        // The raw body equals what compress gives for the same inputs.
        QCOMPARE(body, FakeWebService::compress(coding, pattern, kBytes));
        // Repeated text compresses to under 1% of its size, which is under 30000 bytes here.
        QVERIFY(body.size() < kBytes / 100);
    }
};

TIRALO_TEST_MAIN_WITH_CHILD(QCoreApplication, TestFakeWebService, kChildVariable, runChild)
#include "tst_fakewebservice.moc"
