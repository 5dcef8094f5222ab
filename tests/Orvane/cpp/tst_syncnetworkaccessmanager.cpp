// The blocking HTTP access against the fake web service: a hanging service abandoned after the
// bound, an answer larger than its call allows refused part-way, one named uncompressed read,
// error answers and refusals returned as ended replies, callers served one at a time, calls
// refused at once once the manager's thread has ended, and replies freed whatever became of it.

#include "SyncNetworkAccessManager.h"
#include "support/FakeWebService.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>

#include <memory>

namespace {

QNetworkRequest requestTo(const FakeWebService &service, const QString &path)
{
    QNetworkRequest request(QUrl(service.baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

// Replies belong to the calling thread; let go with deleteLater(), which a caller may use.
using Reply = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)>;
Reply own(QNetworkReply *reply)
{
    return Reply(reply, [](QNetworkReply *r) { r->deleteLater(); });
}

// The bound of the calls that give one (that of the web client's JSON answers); the floods pass
// it by far, and an endless one never ends.
constexpr qint64 kBound = 256 * 1024;

int status(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class TestSyncNetworkAccessManager : public QObject
{
    Q_OBJECT

private slots:
    // One test only: it waits out the whole bound.
    void abandonsAHangingService()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::hang());
        SyncNetworkAccessManager manager;
        QElapsedTimer clock;
        clock.start();
        const Reply reply = own(manager.get(requestTo(service, QStringLiteral("partners"))));
        QVERIFY2(clock.elapsed() >= SyncNetworkAccessManager::ReplyTimeoutMs,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(reply->errorString(), QStringLiteral("Operation canceled"));
        QCOMPARE(status(reply.get()), 0);
        QCOMPARE(service.requestCount(), 1);
    }

    void returnsEndedReplies_data()
    {
        QTest::addColumn<int>("answerStatus");
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("get 200") << 200 << QByteArray("GET") << int(QNetworkReply::NoError) << 200
                                 << QByteArray("answer");
        QTest::newRow("put 404") << 404 << QByteArray("PUT")
                                 << int(QNetworkReply::ContentNotFoundError) << 404
                                 << QByteArray("no such thing");
        QTest::newRow("post 500") << 500 << QByteArray("POST")
                                  << int(QNetworkReply::InternalServerError) << 500
                                  << QByteArray("broken");
    }

    void returnsEndedReplies()
    {
        QFETCH(int, answerStatus);
        QFETCH(QByteArray, operation);
        QFETCH(int, error);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        FakeWebService service;
        QVERIFY(service.listen());
        FakeWebService::Answer answer = FakeWebService::Answer::withStatus(answerStatus, body);
        service.setAnswer(FakeWebService::Characters, answer);
        service.setAnswer(FakeWebService::Feedback, answer);
        service.setAnswer(FakeWebService::Partners, answer);
        SyncNetworkAccessManager manager;
        QNetworkReply *raw = nullptr;
        if (operation == "GET")
            raw = manager.get(requestTo(service, QStringLiteral("partners")));
        else if (operation == "PUT")
            raw = manager.put(requestTo(service, QStringLiteral("characters")), "sent");
        else
            raw = manager.post(requestTo(service, QStringLiteral("feedback")), "sent");
        const Reply reply = own(raw);
        QVERIFY(reply->isFinished());
        QCOMPARE(int(reply->error()), error);
        QCOMPARE(status(reply.get()), httpStatus);
        QCOMPARE(reply->readAll(), body);
        QCOMPARE(service.requests().at(0).method, operation);
        if (operation != "GET")
            QCOMPARE(service.requests().at(0).body, QByteArray("sent"));
    }

    void refusesAnswersPastTheirBound_data()
    {
        QTest::addColumn<FakeWebService::Answer>("answer");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        const qint64 flood = 64 * 1024 * 1024;
        FakeWebService::Answer failed = FakeWebService::Answer::flood("<", "x", flood, true);
        failed.status = 500;
        QTest::newRow("announced")
            << FakeWebService::Answer::flood("[", "{},", flood, true) << 200 << QByteArray();
        QTest::newRow("not announced")
            << FakeWebService::Answer::flood("[", "{},", flood) << 200 << QByteArray();
        QTest::newRow("no end") << FakeWebService::Answer::flood("[", "{},", -1) << 200
                                << QByteArray();
        QTest::newRow("error status") << failed << 500 << QByteArray();
        QTest::newRow("announced, the bound")
            << FakeWebService::Answer::flood("x", "y", kBound - 1, true) << 200
            << QByteArray("x") + QByteArray(kBound - 1, 'y');
        QTest::newRow("not announced, the bound")
            << FakeWebService::Answer::flood("x", "y", kBound - 1) << 200
            << QByteArray("x") + QByteArray(kBound - 1, 'y');
    }

    // Refused as soon as the answer says or shows that it passes the bound, not at the time-out;
    // the status stays readable. An answer of exactly the bound is read whole.
    void refusesAnswersPastTheirBound()
    {
        QFETCH(FakeWebService::Answer, answer);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        FakeWebService service;
        QVERIFY(service.listen());
        service.setAnswer(FakeWebService::Partners, answer);
        SyncNetworkAccessManager manager;
        const Reply reply =
            own(manager.get(requestTo(service, QStringLiteral("partners")), kBound));
        QVERIFY(reply->isFinished());
        QCOMPARE(status(reply.get()), httpStatus);
        if (!body.isEmpty()) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), body);
            return;
        }
        QCOMPARE(reply->error(), QNetworkReply::UnknownContentError);
        QCOMPARE(reply->errorString(),
                 QStringLiteral("The answer is larger than %1 bytes; the rest was not read")
                     .arg(kBound));
        QCOMPARE(reply->operation(), QNetworkAccessManager::GetOperation);
        QCOMPARE(reply->url(), requestTo(service, QStringLiteral("partners")).url());
        QVERIFY(reply->readAll().isEmpty());
    }

    // Compressed answers are refused unread; "identity" names an answer as it is, read like any
    // other.
    void readsAnAnswerNamedIdentity()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        FakeWebService::Answer plain = FakeWebService::Answer::ok("[]");
        plain.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("Identity")));
        service.setAnswer(FakeWebService::Partners, plain);
        SyncNetworkAccessManager manager;
        const Reply reply = own(manager.get(requestTo(service, QStringLiteral("partners"))));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("[]"));
    }

    void returnsARefusedConnection()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        SyncNetworkAccessManager manager;
        const Reply reply = own(manager.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port) + QLatin1Char('/')))));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(status(reply.get()), 0);
    }

    // A second caller arriving while the first waits must not take over the first's call: each
    // gets the reply of its own request, and the second request is sent after the first ended.
    void servesOneCallerAtATime()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        const FakeWebService::Answer slow = FakeWebService::Answer::delayed(500, "first");
        service.setAnswer(FakeWebService::Characters, slow);
        service.setAnswer(FakeWebService::Feedback, FakeWebService::Answer::ok("second"));
        SyncNetworkAccessManager manager;
        QByteArray firstBody;
        QUrl firstUrl;
        const std::unique_ptr<QThread> other(QThread::create([&] {
            const Reply reply =
                own(manager.put(requestTo(service, QStringLiteral("characters")), "1"));
            firstUrl = reply->url();
            firstBody = reply->readAll();
        }));
        other->start();
        QTRY_COMPARE(service.requestCount(), 1);
        const Reply second = own(manager.post(requestTo(service, QStringLiteral("feedback")), "2"));
        QCOMPARE(second->readAll(), QByteArray("second"));
        QVERIFY(second->url().path().endsWith(QLatin1String("/feedback")));
        QVERIFY(other->wait(TestWaits::scaled(10000)));
        QCOMPARE(firstBody, QByteArray("first"));
        QVERIFY(firstUrl.path().endsWith(QLatin1String("/characters")));
        QCOMPARE(service.requests().at(0).endpoint, FakeWebService::Characters);
        QCOMPARE(service.requests().at(1).endpoint, FakeWebService::Feedback);
    }

    // Two calls in a row: the first reply stays readable after the second.
    void keepsEachReply()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        SyncNetworkAccessManager manager;
        const Reply first = own(manager.put(requestTo(service, QStringLiteral("characters")), {}));
        const Reply second =
            own(manager.post(requestTo(service, QStringLiteral("characters/42/sessions")), {}));
        QVERIFY(first.get() != second.get());
        QCOMPARE(first->readAll(), QByteArray("42"));
        QCOMPARE(second->readAll(), QByteArray("7"));
    }

    void refusesACallFromItsOwnThread()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        SyncNetworkAccessManager manager;
        LogSpy log;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QMetaObject::invokeMethod(
            &manager,
            [&] {
                const Reply reply =
                    own(manager.get(requestTo(service, QStringLiteral("partners"))));
                error = reply->error();
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(error, QNetworkReply::UnknownNetworkError);
        QCOMPARE(log.count(QStringLiteral("api"), QStringLiteral("request thread"), QtCriticalMsg),
                 1);
        QCOMPARE(service.requestCount(), 0);
    }

    // The end cuts a call in progress short, and later calls fail at once without a request.
    void refusesCallsAfterItsEnd()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::hang());
        SyncNetworkAccessManager manager;
        QNetworkReply::NetworkError pending = QNetworkReply::NoError;
        const std::unique_ptr<QThread> other(QThread::create([&] {
            const Reply reply = own(manager.get(requestTo(service, QStringLiteral("partners"))));
            pending = reply->error();
        }));
        other->start();
        QTRY_COMPARE(service.requestCount(), 1);
        QVERIFY(manager.finish());
        QVERIFY(other->wait(TestWaits::scaled(10000)));
        QCOMPARE(pending, QNetworkReply::OperationCanceledError);

        const Reply late = own(manager.put(requestTo(service, QStringLiteral("characters")), {}));
        QVERIFY(late->isFinished());
        QCOMPARE(late->error(), QNetworkReply::UnknownNetworkError);
        QCOMPARE(late->operation(), QNetworkAccessManager::PutOperation);
        QCOMPARE(service.requestCount(), 1);
        QCOMPARE(manager.thread(), QThread::currentThread());
    }

    // A caller cut short by the end lets its reply go only after the request thread has ended:
    // the reply is still freed, in the caller's own thread.
    void freesAReplyLetGoAfterItsEnd()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::hang());
        SyncNetworkAccessManager manager;
        QPointer<QNetworkReply> held;
        QSemaphore replied;
        QSemaphore letGo;
        const std::unique_ptr<QThread> other(QThread::create([&] {
            const Reply reply = own(manager.get(requestTo(service, QStringLiteral("partners"))));
            held = reply.get();
            replied.release();
            letGo.acquire();
        }));
        other->start();
        QTRY_COMPARE(service.requestCount(), 1);
        QVERIFY(manager.finish());
        QVERIFY(replied.tryAcquire(1, TestWaits::scaled(10000)));
        QVERIFY(held);
        letGo.release();
        QVERIFY(other->wait(TestWaits::scaled(10000)));
        QVERIFY(held.isNull());
    }

    // Last: after the application's end has begun, every manager refuses calls.
    void endsWithTheApplication()
    {
        FakeWebService service;
        QVERIFY(service.listen());
        SyncNetworkAccessManager manager;
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        const Reply late = own(manager.get(requestTo(service, QStringLiteral("partners"))));
        QCOMPARE(late->error(), QNetworkReply::UnknownNetworkError);
        SyncNetworkAccessManager madeLater;
        const Reply later = own(madeLater.get(requestTo(service, QStringLiteral("partners"))));
        QCOMPARE(later->error(), QNetworkReply::UnknownNetworkError);
        QCOMPARE(service.requestCount(), 0);
    }
};

TIRALO_TEST_MAIN(TestSyncNetworkAccessManager)
#include "tst_syncnetworkaccessmanager.moc"
