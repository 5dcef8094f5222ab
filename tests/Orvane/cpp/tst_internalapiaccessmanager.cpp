// The web request layer against the fake web service: where the base and the path lead, the
// headers and signature of every request (checked by the fake's own HMAC code), the exact JSON
// body, the error lines of failed replies, redirections left unfollowed, and the base's user
// information given to a service that asks for it.

#include "ApiSettings.h"
#include "InternalAPIAccessManager.h"
#include "support/FakeWebService.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>

#include <optional>

namespace {

const QByteArray kKey = "access-test-key";

// A loopback port that nothing listens on now.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

void installBase(const ApiSettings::Base &base)
{
    ApiSettings::install(ApiSettings(base, kKey, QSize(640, 480)));
}

void installBase(const QString &text)
{
    installBase(ApiSettings::resolveBase(text, false, QString()));
}

} // namespace

class TestInternalAPIAccessManager : public QObject
{
    Q_OBJECT

private slots:
    // "HOST" stands for the fake's address, "CLOSED" for a port nothing listens on.
    void joinsBaseAndPath_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("apiServer");
        QTest::addColumn<bool>("release");
        QTest::addColumn<QString>("builtIn");
        QTest::addColumn<QString>("path");
        // Empty: nothing may reach the service.
        QTest::addColumn<QByteArray>("requested");
        const QString fake = QStringLiteral("http://HOST/internalapi/");
        const QString closed = QStringLiteral("http://127.0.0.1:CLOSED/internalapi/");
        QTest::newRow("built-in") << false << QString() << false << fake
                                  << QStringLiteral("partners")
                                  << QByteArray("/internalapi/partners");
        QTest::newRow("release selects the built-in")
            << false << QString() << true << fake << QStringLiteral("update/35")
            << QByteArray("/internalapi/update/35");
        QTest::newRow("api-server replaces the built-in")
            << true << QStringLiteral("http://HOST/other/v2/") << false << closed
            << QStringLiteral("update/35") << QByteArray("/other/v2/update/35");
        QTest::newRow("api-server wins over release")
            << true << QStringLiteral("http://HOST/other/") << true << closed
            << QStringLiteral("partners") << QByteArray("/other/partners");
        QTest::newRow("no final slash: glued to the last element")
            << true << QStringLiteral("http://HOST/internalapi") << false << QString()
            << QStringLiteral("partners") << QByteArray("/internalapipartners");
        QTest::newRow("refused file scheme") << true << QStringLiteral("file:///tmp/") << false
                                             << fake << QStringLiteral("partners") << QByteArray();
        QTest::newRow("refused ftp scheme")
            << true << QStringLiteral("ftp://HOST/internalapi/") << false << fake
            << QStringLiteral("partners") << QByteArray();
        QTest::newRow("no base") << false << QString() << true << QString()
                                 << QStringLiteral("partners") << QByteArray();
    }

    void joinsBaseAndPath()
    {
        QFETCH(bool, given);
        QFETCH(QString, apiServer);
        QFETCH(bool, release);
        QFETCH(QString, builtIn);
        QFETCH(QString, path);
        QFETCH(QByteArray, requested);
        FakeWebService service;
        QVERIFY(service.listen());
        const QString host =
            service.address().toString() + QLatin1Char(':') + QString::number(service.port());
        const QString closed = QString::number(closedPort());
        for (QString *text : {&apiServer, &builtIn}) {
            text->replace(QLatin1String("HOST"), host);
            text->replace(QLatin1String("CLOSED"), closed);
        }
        installBase(ApiSettings::resolveBase(
            given ? std::optional<QString>(apiServer) : std::nullopt, release, builtIn));
        InternalAPIAccessManager manager;
        LogSpy log;
        const QSharedPointer<QNetworkReply> reply = manager.get(path);
        QVERIFY(reply->isFinished());
        if (requested.isEmpty()) {
            QCOMPARE(reply->error(), QNetworkReply::UnknownNetworkError);
            QCOMPARE(service.requestCount(), 0);
            // Start-up has said so once; no line per request.
            QVERIFY(log.messages(QStringLiteral("api")).isEmpty());
        } else {
            QCOMPARE(service.requestCount(), 1);
            QCOMPARE(service.requests().at(0).path, requested);
        }
    }

    void carriesHeadersAndSignature_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("get") << QByteArray("GET") << QStringLiteral("partners") << false;
        QTest::newRow("bodiless post")
            << QByteArray("POST") << QStringLiteral("characters/1/sessions/2/ping") << false;
        QTest::newRow("post") << QByteArray("POST") << QStringLiteral("feedback") << true;
        QTest::newRow("put") << QByteArray("PUT") << QStringLiteral("characters") << true;
    }

    void carriesHeadersAndSignature()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, withBody);
        FakeWebService service;
        service.setSigningKey(kKey);
        QVERIFY(service.listen());
        installBase(service.baseUrl());
        InternalAPIAccessManager manager;
        const QJsonObject object = {{QStringLiteral("text"), QStringLiteral("ünïcode")},
                                    {QStringLiteral("rating"), 5}};
        QSharedPointer<QNetworkReply> reply;
        if (method == "GET")
            reply = manager.get(path);
        else if (method == "PUT")
            reply = manager.put(path, object);
        else
            reply = withBody ? manager.post(path, object) : manager.post(path);
        QCOMPARE(reply->error(), QNetworkReply::NoError);

        const FakeWebService::Request request = service.requests().at(0);
        QCOMPARE(request.method, method);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Tiralo/1.4.0/35/4"));
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$"))
                    .match(QString::fromLatin1(request.header("X-Ti-Signature")))
                    .hasMatch());
        QCOMPARE(request.signature, FakeWebService::Signature::Ok);
        QCOMPARE(request.body,
                 withBody ? InternalAPIAccessManager::jsonBody(object) : QByteArray());
    }

    // Bodiless requests all sign the empty body; the same object signs the same; a key other
    // than the service's fails its check.
    void signsTheBodyOnly()
    {
        FakeWebService service;
        service.setSigningKey(kKey);
        QVERIFY(service.listen());
        installBase(service.baseUrl());
        InternalAPIAccessManager manager;
        const QJsonObject object = {{QStringLiteral("a"), 1}};
        manager.get(QStringLiteral("partners"));
        manager.get(QStringLiteral("update/35"));
        manager.post(QStringLiteral("feedback"), object);
        manager.post(QStringLiteral("characters/1/sessions"), object);
        manager.post(QStringLiteral("feedback"), {{QStringLiteral("a"), 2}});
        ApiSettings::install(ApiSettings(ApiSettings::current().base(), "other-key", QSize()));
        manager.post(QStringLiteral("feedback"), object);
        const QList<FakeWebService::Request> sent = service.requests();
        QCOMPARE(sent.size(), 6);
        QCOMPARE(sent.at(0).header("X-Ti-Signature"), sent.at(1).header("X-Ti-Signature"));
        QCOMPARE(sent.at(2).header("X-Ti-Signature"), sent.at(3).header("X-Ti-Signature"));
        QVERIFY(sent.at(4).header("X-Ti-Signature") != sent.at(2).header("X-Ti-Signature"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(sent.at(i).signature, FakeWebService::Signature::Ok);
        QCOMPARE(sent.at(5).signature, FakeWebService::Signature::Bad);
    }

    void sendsIndentedSortedJson()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        installBase(service.baseUrl());
        InternalAPIAccessManager manager;
        QJsonObject object;
        object.insert(QStringLiteral("zeta"), QStringLiteral("last"));
        object.insert(QStringLiteral("alpha"), 3000000000LL);
        object.insert(
            QStringLiteral("mid"),
            QJsonObject{{QStringLiteral("b"), true}, {QStringLiteral("a"), QJsonArray{1, 2}}});
        manager.put(QStringLiteral("characters"), object);
        QCOMPARE(service.requests().at(0).body,
                 QByteArray("{\n"
                            "    \"alpha\": 3000000000,\n"
                            "    \"mid\": {\n"
                            "        \"a\": [\n"
                            "            1,\n"
                            "            2\n"
                            "        ],\n"
                            "        \"b\": true\n"
                            "    },\n"
                            "    \"zeta\": \"last\"\n"
                            "}\n"));
    }

    // "PORT" stands for the address's port.
    void logsFailedReplies_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused")
            << true << QStringLiteral("http://127.0.0.1:PORT/internalapi/")
            << QStringLiteral("partners")
            << QStringLiteral("Reply error: \n\t Connection refused \n\t Status code: 0  \n\t "
                              "Request: GET http://127.0.0.1:PORT/internalapi/partners ");
        QTest::newRow("not found, percent in the path")
            << false << QStringLiteral("http://127.0.0.1:PORT/internalapi/")
            << QStringLiteral("x%2F1")
            << QStringLiteral("Reply error: \n\t Error transferring "
                              "http://127.0.0.1:PORT/internalapi/x%2F1 - server replied: Not "
                              "Found \n\t Status code: 404 Not Found \n\t Request: GET "
                              "http://127.0.0.1:PORT/internalapi/x%2F1 ");
        // Neither the address nor Qt's error text, which quotes it, shows its user information.
        QTest::newRow("password in the address")
            << true << QStringLiteral("http://user:s3cret@127.0.0.1:PORT/internalapi/")
            << QStringLiteral("partners")
            << QStringLiteral("Reply error: \n\t Connection refused \n\t Status code: 0  \n\t "
                              "Request: GET http://127.0.0.1:PORT/internalapi/partners ");
        QTest::newRow("password in the address, not found")
            << false << QStringLiteral("http://user:s3cret@127.0.0.1:PORT/internalapi/")
            << QStringLiteral("x")
            << QStringLiteral("Reply error: \n\t Error transferring "
                              "http://127.0.0.1:PORT/internalapi/x - server replied: Not Found "
                              "\n\t Status code: 404 Not Found \n\t Request: GET "
                              "http://127.0.0.1:PORT/internalapi/x ");
        QTest::newRow("encoded password in the address, not found")
            << false << QStringLiteral("http://us%20er:s3%40cr%3Aet@127.0.0.1:PORT/internalapi/")
            << QStringLiteral("x")
            << QStringLiteral("Reply error: \n\t Error transferring "
                              "http://127.0.0.1:PORT/internalapi/x - server replied: Not Found "
                              "\n\t Status code: 404 Not Found \n\t Request: GET "
                              "http://127.0.0.1:PORT/internalapi/x ");
    }

    void logsFailedReplies()
    {
        QFETCH(bool, refused);
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, line);
        FakeWebService service;
        QVERIFY(service.listen());
        const QString port = QString::number(refused ? closedPort() : service.port());
        installBase(QString(base).replace(QLatin1String("PORT"), port));
        InternalAPIAccessManager manager;
        LogSpy log;
        manager.get(path);
        const QStringList lines = log.messages(QStringLiteral("api"), QtWarningMsg);
        QCOMPARE(lines, QStringList(QString(line).replace(QLatin1String("PORT"), port)));
        QCOMPARE(log.entries().at(0).function, QStringLiteral("logReplyErrors"));

        // A reply without error logs nothing.
        log.clear();
        installBase(service.baseUrl());
        QCOMPARE(manager.get(QStringLiteral("partners"))->error(), QNetworkReply::NoError);
        QVERIFY(log.entries().isEmpty());
    }

    void leavesRedirectionsAlone()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        installBase(service.baseUrl());
        FakeWebService::Answer moved = FakeWebService::Answer::withStatus(302, "moved");
        moved.headers.append({"Location", service.baseUrl().toLatin1() + "update/35"});
        service.setAnswer(FakeWebService::Partners, moved);
        InternalAPIAccessManager manager;
        const QSharedPointer<QNetworkReply> reply = manager.get(QStringLiteral("partners"));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        QCOMPARE(reply->readAll(), QByteArray("moved"));
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(service.requests(FakeWebService::Update).size(), 0);
    }

    void givesTheUserInfoWhenAsked_data()
    {
        QTest::addColumn<QString>("userInfo");
        QTest::addColumn<int>("challenges");
        // "user:password" decoded, as Basic authentication sends it (Latin-1 unless the service
        // asks for UTF-8); empty: none are given.
        QTest::addColumn<QByteArray>("credentials");
        QTest::addColumn<bool>("answered");
        const QString encoded = QStringLiteral("my%20alice%2F%C3%A4:my%20S3cretPw%2Fx:%3F%23");
        const QByteArray decoded = QStringLiteral("my alice/\u00e4:my S3cretPw/x:?#").toLatin1();
        QTest::newRow("asked once") << encoded << 1 << decoded << true;
        QTest::newRow("asked again: refused") << encoded << 2 << decoded << false;
        QTest::newRow("not asked") << encoded << 0 << QByteArray() << true;
        QTest::newRow("no password")
            << QStringLiteral("alice") << 1 << QByteArray("alice:") << true;
    }

    // The address sent never holds the user information; a service that asks for it (HTTP
    // authentication) gets it once per call, and a refusal is not asked again.
    void givesTheUserInfoWhenAsked()
    {
        QFETCH(QString, userInfo);
        QFETCH(int, challenges);
        QFETCH(QByteArray, credentials);
        QFETCH(bool, answered);
        FakeWebService service;
        QVERIFY(service.listen());
        installBase(service.baseUrl().replace(
            QStringLiteral("http://"), QStringLiteral("http://") + userInfo + QLatin1Char('@')));
        FakeWebService::Answer challenge = FakeWebService::Answer::withStatus(401);
        challenge.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"internalapi\"")));
        for (int i = 0; i < challenges; ++i)
            service.queueAnswer(FakeWebService::Partners, challenge);
        InternalAPIAccessManager manager;
        const QSharedPointer<QNetworkReply> reply = manager.get(QStringLiteral("partners"));
        QCOMPARE(reply->error(),
                 answered ? QNetworkReply::NoError : QNetworkReply::AuthenticationRequiredError);
        const QList<FakeWebService::Request> sent = service.requests();
        QCOMPARE(sent.size(), credentials.isEmpty() ? 1 : 2);
        QVERIFY(sent.at(0).header("Authorization").isNull());
        if (!credentials.isEmpty())
            QCOMPARE(sent.at(1).header("Authorization"),
                     QByteArray("Basic " + credentials.toBase64()));
        QVERIFY(!reply->url().toString().contains(QLatin1String("alice")));
    }

    void sendsAcceptedUserInfoUnasked_data()
    {
        // The user information of the later call's address, and whether the service refuses
        // what that call sends.
        QTest::addColumn<QString>("laterUserInfo");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same address") << QStringLiteral("alice:secret") << false;
        QTest::newRow("address without user information") << QString() << false;
        QTest::newRow("refused") << QStringLiteral("alice:secret") << true;
    }

    // Once a service has accepted the user information, Qt keeps it: a later call sends it with
    // its first request without being asked, whatever that call's address holds, and when the
    // service refuses it there, that call fails without offering it again.
    void sendsAcceptedUserInfoUnasked()
    {
        QFETCH(QString, laterUserInfo);
        QFETCH(bool, refused);
        FakeWebService service;
        QVERIFY(service.listen());
        const auto withUserInfo = [&service](const QString &userInfo) {
            return userInfo.isEmpty() ? service.baseUrl()
                                      : service.baseUrl().replace(
                                          QStringLiteral("http://"),
                                          QStringLiteral("http://") + userInfo + QLatin1Char('@'));
        };
        installBase(withUserInfo(QStringLiteral("alice:secret")));
        FakeWebService::Answer challenge = FakeWebService::Answer::withStatus(401);
        challenge.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"internalapi\"")));
        service.queueAnswer(FakeWebService::Partners, challenge);
        InternalAPIAccessManager manager;
        QCOMPARE(manager.get(QStringLiteral("partners"))->error(), QNetworkReply::NoError);
        QCOMPARE(service.requestCount(), 2);

        installBase(withUserInfo(laterUserInfo));
        if (refused)
            service.queueAnswer(FakeWebService::Update, challenge);
        const QSharedPointer<QNetworkReply> reply = manager.get(QStringLiteral("update/35"));
        QCOMPARE(reply->error(),
                 refused ? QNetworkReply::AuthenticationRequiredError : QNetworkReply::NoError);
        const QList<FakeWebService::Request> later = service.requests(FakeWebService::Update);
        QCOMPARE(later.size(), 1);
        QCOMPARE(later.at(0).header("Authorization"),
                 QByteArray("Basic " + QByteArray("alice:secret").toBase64()));
    }
};

TIRALO_TEST_MAIN(TestInternalAPIAccessManager)
#include "tst_internalapiaccessmanager.moc"
