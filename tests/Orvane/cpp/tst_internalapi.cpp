// The web API service against the fake web service: the answers of each call read as the
// service may write them, the guards on missing ids, the records of one stay in the world with
// their bodies, every frontend hearing every answer, and each call failing alike: without the
// address's user information in any line, console or file, and without reading or inflating an
// answer past its bound.

#include "ApiSettings.h"
#include "InternalAPIBackend.h"
#include "InternalAPIFrontend.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "TwinMgr.h"
#include "support/BackendsGone.h"
#include "support/FakeWebService.h"
#include "support/LogSpy.h"
#include "support/PeakMemory.h"
#include "support/QueuedSignalSpy.h"
#include "support/TestEnvironment.h"
#include "support/ThreadHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

const QString kApi = QStringLiteral("api");

// The backend has run everything asked of it so far, and its answers have arrived here.
void settle(InternalAPIFrontend &api)
{
    // A blocking queued call runs on the backend's thread only after every call already queued
    // there, so when it returns the backend has handled all the requests the frontend posted
    // before it. The backend has to live in another thread, because a blocking queued call to an
    // object of the calling thread would deadlock.
    QMetaObject::invokeMethod(
        api.backend(), [] {}, Qt::BlockingQueuedConnection);
    // The backend's answers reach the frontend as events posted to this thread. Delivering them
    // here lets the signal spies and HeardSignals see them without spinning an event loop.
    QCoreApplication::sendPostedEvents();
}

QJsonObject bodyOf(const FakeWebService::Request &request)
{
    // A body that is not valid JSON, or not an object, gives an empty object. Every member then
    // reads as an empty string, zero or false in the comparisons.
    return QJsonDocument::fromJson(request.body).object();
}

// Builds an update offer with every member the backend reads; the build is given as text, "36".
// The changes are merged in first and the removed keys are dropped after them. For example,
// offer({{"is_mandatory", 1}}) keeps all the other members but turns the flag into a number, and
// the "members missing" row removes four keys.
QByteArray offer(const QJsonObject &changes, const QStringList &removed = {})
{
    QJsonObject object = {
        {QStringLiteral("version_build"), QStringLiteral("36")},
        {QStringLiteral("version_str"), QStringLiteral("1.5.0")},
        {QStringLiteral("changelog_intro"), QStringLiteral("Вступление")},
        {QStringLiteral("changelog_text"), QStringLiteral("Текст")},
        {QStringLiteral("changelog_intro_en"), QStringLiteral("Intro")},
        {QStringLiteral("changelog_text_en"), QStringLiteral("Text")},
        {QStringLiteral("download_url"), QStringLiteral("https://dl.example/tiralo")},
        {QStringLiteral("is_mandatory"), true},
    };
    // insert replaces a key that is already present, so a change can alter the type of a default
    // member as well as add a new one.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        object.insert(it.key(), it.value());
    // The removals run after the changes, so a key that is both changed and removed ends up
    // absent.
    for (const QString &key : removed)
        object.remove(key);
    return QJsonDocument(object).toJson();
}

// The guid is wider than 32 bits. recordsAStay checks that it is sent whole, as decimal text.
const Player kPlayer(0x1000000000002aULL, QStringLiteral("Tester"), 80, 1, 1, 0);

// The key given here is the key the fake service signs with (set in initTestCase), so every
// request's signature checks as Ok. The size appears in the session body as "1136x640".
void installBase(const QString &base)
{
    ApiSettings::install(
        ApiSettings(ApiSettings::resolveBase(base, false, QString()), "api-key", QSize(1136, 640)));
}

// The six calls, each after the calls whose ids it needs (answered as the fake does by default).
void callAfterItsNeeds(InternalAPIFrontend &api, FakeWebService::Endpoint call)
{
    // Sessions, ping and feedback need a character id first, and ping and feedback also need a
    // session id, so those calls are queued in front of them. The calls run in this order. For
    // Ping, for example, three requests go out: character, session, then ping. Update and Partners
    // need no id and send only their own request.
    if (call == FakeWebService::Characters || call == FakeWebService::Sessions
        || call == FakeWebService::Ping || call == FakeWebService::Feedback) {
        api.createCharacterLater(QStringLiteral("127.0.0.1"), QStringLiteral("Fake Realm"),
                                 Expansion::WOTLK, QStringLiteral("TEST"), kPlayer);
    }
    if (call == FakeWebService::Sessions || call == FakeWebService::Ping
        || call == FakeWebService::Feedback) {
        // Queued after the character call, so the session is posted under the id that call's
        // answer gave.
        api.createSessionLater(QStringLiteral("x86_64"), 96.0);
    }
    if (call == FakeWebService::Ping)
        api.pingLater();
    if (call == FakeWebService::Feedback)
        api.sendFeedbackLater(5, QStringLiteral("text"), QString());
    if (call == FakeWebService::Update)
        api.checkForUpdateLater();
    if (call == FakeWebService::Partners)
        api.getServerPartnersLater();
}

// The names of the signals a frontend emits, in order.
class HeardSignals
{
public:
    // Records the name of each listened-to signal in the order the frontend emits it.
    // addFailingCallRows gives the expected sequences. The lambdas take none of the signals'
    // arguments, which Qt allows. Their context object is the frontend itself, so they are
    // disconnected when it is destroyed.
    explicit HeardSignals(InternalAPIFrontend &api)
    {
        const auto record = [this](const char *name) {
            // The name is a string literal, so the pointer the inner lambda keeps stays valid for
            // as long as the connection exists.
            return [this, name] {
                m_names.append(QString::fromLatin1(name));
            };
        };
        QObject::connect(&api, &InternalAPITwin::createCharacterResponse, &api,
                         record("createCharacterResponse"));
        QObject::connect(&api, &InternalAPITwin::createSessionResponse, &api,
                         record("createSessionResponse"));
        QObject::connect(&api, &InternalAPITwin::sendFeedbackResponse, &api,
                         record("sendFeedbackResponse"));
        QObject::connect(&api, &InternalAPITwin::sendFeedbackFailed, &api,
                         record("sendFeedbackFailed"));
        QObject::connect(&api, &InternalAPITwin::checkForUpdateResponse, &api,
                         record("checkForUpdateResponse"));
        QObject::connect(&api, &InternalAPITwin::getServerPartnersFailed, &api,
                         record("getServerPartnersFailed"));
        QObject::connect(&api, &InternalAPITwin::getServerPartnersResponse, &api,
                         record("getServerPartnersResponse"));
    }

    // Returns a copy, so the caller's list does not change when later signals arrive.
    QStringList names() const { return m_names; }

private:
    QStringList m_names;
};

// Every call failing: the slot that logs it, and what the frontend hears (the answers of the
// calls before it, and the failure signal of its own, when it has one).
void addFailingCallRows()
{
    // Shared by the bound test and the address test. The heard column lists the answers of the
    // calls each row's call needed first, plus the row's own failure signal. A failing ping emits
    // nothing of its own, so its row hears just the character and session answers. A failing
    // update or character call adds nothing, and a failing partners call adds only
    // getServerPartnersFailed.
    QTest::addColumn<FakeWebService::Endpoint>("call");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QStringList>("heard");
    const QString character = QStringLiteral("createCharacterResponse");
    const QString session = QStringLiteral("createSessionResponse");
    QTest::newRow("character") << FakeWebService::Characters << QStringLiteral("createCharacter")
                               << QStringList();
    QTest::newRow("session") << FakeWebService::Sessions << QStringLiteral("createSession")
                             << QStringList{character};
    QTest::newRow("ping") << FakeWebService::Ping << QStringLiteral("ping")
                          << QStringList{character, session};
    QTest::newRow("feedback") << FakeWebService::Feedback << QStringLiteral("sendFeedback")
                              << QStringList{character, session,
                                             QStringLiteral("sendFeedbackFailed")};
    QTest::newRow("update") << FakeWebService::Update << QStringLiteral("checkForUpdate")
                            << QStringList();
    QTest::newRow("partners") << FakeWebService::Partners << QStringLiteral("getServerPartners")
                              << QStringList{QStringLiteral("getServerPartnersFailed")};
}

} // namespace

class TestInternalAPI : public QObject
{
    Q_OBJECT

    FakeWebService m_service;
    // Watches the backends of each test's frontends. cleanup waits through it, so no backend of
    // one test still runs, or logs, into the next.
    BackendsGone m_backends;

private slots:
    // The frontend and the backend are registered under the same name before any
    // InternalAPIFrontend of the case is constructed.
    void initTestCase()
    {
        TwinMgr::instance()->registerFrontend<InternalAPIFrontend>(QStringLiteral("InternalAPI"));
        TwinMgr::instance()->registerBackend<InternalAPIBackend>(QStringLiteral("InternalAPI"));
        QVERIFY(m_service.listen());
        // The same key that installBase passes to ApiSettings, so a correctly signed request is
        // recorded with Signature::Ok.
        m_service.setSigningKey("api-key");
    }

    // Each test starts from the default answers and an empty record of requests. The en_US locale
    // matters because the locale is sent in the session body and picks the language of the
    // changelog. offerUpdate also replaces the offer that everyFrontendHearsEveryAnswer sets.
    void init()
    {
        installBase(m_service.baseUrl());
        m_service.resetAnswers();
        m_service.offerUpdate(0, false);
        m_service.clearRecords();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    // A backend that never ends fails the test that made it, rather than a later one.
    void cleanup() { QVERIFY(m_backends.wait()); }

    // Each row has a backend of its own (the frontend of the row is its only one), so the ids
    // start at 0.
    void readsCreatedIds_data()
    {
        // Leading blanks and a trailing line feed are tolerated, so "  42" and "42\n" both read as
        // 42. 3000000000 is above 2^31 but fits an unsigned 32-bit id. 4294967296 (2^32) does not
        // fit and reads as 0, as do JSON, empty and negative bodies; those rows still emit the
        // signal, with 0. A body one byte past MaxIdAnswerBytes is never read and fails the call.
        // One of exactly that length is read.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<quint32>("id");
        QTest::newRow("digits") << 200 << QByteArray("42") << true << 42u;
        QTest::newRow("digits, line feed") << 200 << QByteArray("42\n") << true << 42u;
        QTest::newRow("blanks, digits") << 200 << QByteArray("  42") << true << 42u;
        QTest::newRow("above 2^31") << 200 << QByteArray("3000000000") << true << 3000000000u;
        QTest::newRow("above 32 bits") << 200 << QByteArray("4294967296") << true << 0u;
        QTest::newRow("json") << 200 << QByteArray("{\"id\": 42}") << true << 0u;
        QTest::newRow("empty") << 200 << QByteArray() << true << 0u;
        QTest::newRow("negative") << 200 << QByteArray("-42") << true << 0u;
        QTest::newRow("as long as allowed")
            << 200 << QByteArray(InternalAPIBackend::MaxIdAnswerBytes, '7') << true << 0u;
        QTest::newRow("longer than allowed")
            << 200 << QByteArray(InternalAPIBackend::MaxIdAnswerBytes + 1, '7') << false << 0u;
        QTest::newRow("server error") << 500 << QByteArray("42") << false << 0u;
    }

    // The id is what the following session is recorded under.
    void readsCreatedIds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, answered);
        QFETCH(quint32, id);
        // The same answer serves the session call, so the session response carries the same number
        // as the character. That is what the comparison with id at the end checks.
        const FakeWebService::Answer answer = FakeWebService::Answer::withStatus(status, body);
        m_service.setAnswer(FakeWebService::Characters, answer);
        m_service.setAnswer(FakeWebService::Sessions, answer);
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy characters(&api, &InternalAPITwin::createCharacterResponse);
        QSignalSpy sessions(&api, &InternalAPITwin::createSessionResponse);
        LogSpy log;
        // The character call is queued before the session call. When it leaves no usable id, the
        // session call refuses to post at all.
        api.createCharacterLater(QStringLiteral("127.0.0.1"), QStringLiteral("Fake Realm"),
                                 Expansion::WOTLK, QStringLiteral("TEST"), kPlayer);
        api.createSessionLater(QStringLiteral("x86_64"), 96.0);
        settle(api);

        QCOMPARE(characters.size(), answered ? 1 : 0);
        if (answered)
            QCOMPARE(characters.at(0).at(0).value<quint32>(), id);
        // An answered call with id 0 means the body arrived but held no usable number. Only that
        // case logs a dump of the body.
        const bool unreadable = answered && id == 0;
        const QStringList dumps =
            log.messages(kApi, QtWarningMsg).filter(QStringLiteral("Can't read responce:"));
        QCOMPARE(dumps.size(), unreadable ? 1 : 0);
        if (unreadable) {
            // Its first bytes and its length, never the whole answer.
            const QByteArray shown = body.left(InternalAPIBackend::IdDumpBytes).toHex();
            QVERIFY2(dumps.at(0).contains(QLatin1Char('"') + QString::fromLatin1(shown)
                                          + QLatin1Char('"')),
                     qPrintable(dumps.at(0)));
            QVERIFY2(dumps.at(0).contains(QStringLiteral("(%1 bytes").arg(body.size())),
                     qPrintable(dumps.at(0)));
            // A short line even when the body is MaxIdAnswerBytes long proves the dump is cut and
            // does not grow with the answer.
            QVERIFY2(dumps.at(0).size() < 160, qPrintable(dumps.at(0)));
        }
        // Only the rows the transfer itself fails ("longer than allowed" and the 500 error) log
        // "Failed with error:". Bodies that arrive but do not parse log the dump instead.
        QCOMPARE(log.count(kApi, QStringLiteral("Failed with error:"), QtWarningMsg),
                 answered ? 0 : 1);
        // Includes the unanswered rows: after a failed character call there is still no id, so the
        // session call logs the missing id and sends nothing.
        if (id == 0) {
            QCOMPARE(log.count(kApi, QStringLiteral("Character id is empty!"), QtWarningMsg), 1);
            QCOMPARE(m_service.requests(FakeWebService::Sessions).size(), 0);
            QCOMPARE(sessions.size(), 0);
        } else {
            const QList<FakeWebService::Request> posted =
                m_service.requests(FakeWebService::Sessions);
            QCOMPARE(posted.size(), 1);
            // The path carries the id in unsigned decimal. For the "above 2^31" row it is
            // /internalapi/characters/3000000000/sessions, with no negative wrap.
            QCOMPARE(posted.at(0).path,
                     "/internalapi/characters/" + QByteArray::number(id) + "/sessions");
            QCOMPARE(sessions.size(), 1);
            QCOMPARE(sessions.at(0).at(0).value<quint32>(), id);
        }
    }

    // One stay in the world as the statistics driver records it, then feedback.
    void recordsAStay()
    {
        // A queued answer, unlike setAnswer, applies to one request. Its id, above 2^31, must
        // appear unchanged in the session and ping paths that follow. The session id 7 seen later
        // comes from the fake's default session answer.
        m_service.queueAnswer(FakeWebService::Characters, FakeWebService::Answer::ok("3000000000"));
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy feedbackSent(&api, &InternalAPITwin::sendFeedbackResponse);
        api.createCharacterLater(QStringLiteral("127.0.0.1"), QStringLiteral("Fake Realm"),
                                 Expansion::BC, QStringLiteral("TEST"), kPlayer);
        api.createSessionLater(QStringLiteral("x86_64"), 96.5);
        api.pingLater();
        // The rating is above the largest signed 32-bit value, so it shows whether an unsigned
        // value is written as a positive JSON number.
        api.sendFeedbackLater(4000000000u, QStringLiteral("Nice \"chat\"\n"),
                              QStringLiteral("me@example.org"));
        settle(api);

        // Four requests in the order they were called, each signed with the installed key.
        const QList<FakeWebService::Request> sent = m_service.requests();
        QCOMPARE(sent.size(), 4);
        for (const FakeWebService::Request &request : sent)
            QCOMPARE(request.signature, FakeWebService::Signature::Ok);

        QCOMPARE(sent.at(0).method, QByteArray("PUT"));
        QCOMPARE(sent.at(0).path, QByteArray("/internalapi/characters"));
        const QJsonObject character = bodyOf(sent.at(0));
        QCOMPARE(character.value(QStringLiteral("realmlist")).toString(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(character.value(QStringLiteral("realmname")).toString(),
                 QStringLiteral("Fake Realm"));
        // The BC expansion passed to createCharacterLater is sent as game build 8606.
        QCOMPARE(character.value(QStringLiteral("gamebuild")).toInt(), 8606);
        QCOMPARE(character.value(QStringLiteral("account")).toString(), QStringLiteral("TEST"));
        const QJsonObject player = character.value(QStringLiteral("character")).toObject();
        // The guid is sent as text, because a 64-bit value can exceed the range a JSON number
        // holds exactly.
        QCOMPARE(player.value(QStringLiteral("guid")).toString(),
                 QString::number(0x1000000000002aULL));
        QCOMPARE(player.value(QStringLiteral("name")).toString(), QStringLiteral("Tester"));
        QCOMPARE(player.value(QStringLiteral("level")).toInt(), 80);

        QCOMPARE(sent.at(1).path, QByteArray("/internalapi/characters/3000000000/sessions"));
        const QJsonObject session = bodyOf(sent.at(1));
        // The client's own version and build. The same build 35 forms the update check path in
        // readsUpdateAnswers.
        QCOMPARE(session.value(QStringLiteral("version_str")).toString(), QStringLiteral("1.4.0"));
        QCOMPARE(session.value(QStringLiteral("version_build")).toInt(), 35);
        // The system name comes from QSysInfo on the machine running the test, so it is compared
        // against the same call.
        QCOMPARE(session.value(QStringLiteral("os")).toString(), QSysInfo::prettyProductName());
        QCOMPARE(session.value(QStringLiteral("model")).toString(), QStringLiteral("x86_64"));
        // Taken from the default QLocale that init set, not from the system locale.
        QCOMPARE(session.value(QStringLiteral("locale")).toString(), QStringLiteral("en_US"));
        QCOMPARE(session.value(QStringLiteral("screen_resolution")).toString(),
                 QStringLiteral("1136x640"));
        // The density is passed through as given, 96.5, not rounded.
        QCOMPARE(session.value(QStringLiteral("screen_density")).toDouble(), 96.5);

        // Ping combines both ids in its path and sends an empty body.
        QCOMPARE(sent.at(2).path, QByteArray("/internalapi/characters/3000000000/sessions/7/ping"));
        QCOMPARE(sent.at(2).body, QByteArray());

        QCOMPARE(sent.at(3).path, QByteArray("/internalapi/feedback"));
        const QJsonObject feedback = bodyOf(sent.at(3));
        // The feedback refers to the session by the id from its answer, 7, as a JSON number.
        QCOMPARE(feedback.value(QStringLiteral("id_session")).toDouble(), 7.0);
        // Unsigned values stay positive.
        QCOMPARE(feedback.value(QStringLiteral("rating")).toDouble(), 4000000000.0);
        // The quote and the line feed survive the JSON encoding unchanged.
        QCOMPARE(feedback.value(QStringLiteral("text")).toString(),
                 QStringLiteral("Nice \"chat\"\n"));
        QCOMPARE(feedback.value(QStringLiteral("email")).toString(),
                 QStringLiteral("me@example.org"));
        QCOMPARE(feedbackSent.size(), 1);
    }

    // A fresh backend has neither id. Ping logs that one of the two is missing, feedback logs the
    // missing session and emits its failure signal, and the session logs the missing character.
    // None of them sends a request.
    void guardsMissingIds()
    {
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy feedbackFailed(&api, &InternalAPITwin::sendFeedbackFailed);
        LogSpy log;
        api.pingLater();
        api.sendFeedbackLater(5, QStringLiteral("text"), QString());
        api.createSessionLater(QStringLiteral("x86_64"), 1.0);
        settle(api);
        QCOMPARE(
            log.count(kApi, QStringLiteral("Character or session ids is empty!"), QtWarningMsg), 1);
        QCOMPARE(log.count(kApi, QStringLiteral("Session id is empty!"), QtWarningMsg), 1);
        QCOMPARE(log.count(kApi, QStringLiteral("Character id is empty!"), QtWarningMsg), 1);
        QCOMPARE(feedbackFailed.size(), 1);
        QCOMPARE(m_service.requestCount(), 0);

        // A character known, a session not yet: ping still waits for both.
        api.createCharacterLater(QString(), QString(), Expansion::WOTLK, QString(), kPlayer);
        // With only a character id known, ping still needs both ids, so it logs the combined
        // message a second time and sends nothing.
        api.pingLater();
        settle(api);
        QCOMPARE(m_service.requests(FakeWebService::Ping).size(), 0);
        QCOMPARE(
            log.count(kApi, QStringLiteral("Character or session ids is empty!"), QtWarningMsg), 2);
    }

    // A failed request keeps the id from before; failed feedback says so.
    void keepsIdsAcrossFailures()
    {
        // The first round answers normally and stores character id 42 and a session.
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy characters(&api, &InternalAPITwin::createCharacterResponse);
        QSignalSpy feedbackFailed(&api, &InternalAPITwin::sendFeedbackFailed);
        api.createCharacterLater(QString(), QString(), Expansion::WOTLK, QString(), kPlayer);
        api.createSessionLater(QStringLiteral("x86_64"), 1.0);
        settle(api);
        // The second character call is answered 503 and the feedback connection is closed. The
        // second session is then still posted under the earlier id 42, and the closed connection
        // makes feedback emit its failure signal once.
        m_service.setAnswer(FakeWebService::Characters, FakeWebService::Answer::withStatus(503));
        m_service.setAnswer(FakeWebService::Feedback, FakeWebService::Answer::close());
        api.createCharacterLater(QString(), QString(), Expansion::WOTLK, QString(), kPlayer);
        api.createSessionLater(QStringLiteral("x86_64"), 1.0);
        api.sendFeedbackLater(5, QStringLiteral("text"), QString());
        settle(api);
        QCOMPARE(characters.size(), 1);
        const QList<FakeWebService::Request> sessions =
            m_service.requests(FakeWebService::Sessions);
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions.at(1).path, QByteArray("/internalapi/characters/42/sessions"));
        QCOMPARE(feedbackFailed.size(), 1);
    }

    // For a 200 status, the bodies "{}", empty, garbage and an array all count as "no update" and
    // emit nothing. A 500 error logs a failure instead. A build given as a number reads as 0, and
    // a mandatory flag given as a number reads as false; both answers are still delivered. Missing
    // members read empty or false. ru_RU picks the members without the _en suffix, and any other
    // locale picks the _en ones. File and script download addresses are cleared.
    void readsUpdateAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<quint32>("build");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mandatory");
        const QString en = QStringLiteral("en_US");
        const QString ru = QStringLiteral("ru_RU");
        const QString download = QStringLiteral("https://dl.example/tiralo");
        QTest::newRow("no update") << 200 << QByteArray("{}") << en << false << 0u << QString()
                                   << QString() << QString() << QString() << false;
        QTest::newRow("empty") << 200 << QByteArray() << en << false << 0u << QString() << QString()
                               << QString() << QString() << false;
        QTest::newRow("garbage") << 200 << QByteArray("<html>") << en << false << 0u << QString()
                                 << QString() << QString() << QString() << false;
        QTest::newRow("array") << 200 << QByteArray("[{\"version_build\": \"36\"}]") << en << false
                               << 0u << QString() << QString() << QString() << QString() << false;
        QTest::newRow("server error") << 500 << offer({}) << en << false << 0u << QString()
                                      << QString() << QString() << QString() << false;
        QTest::newRow("build as text, English")
            << 200 << offer({}) << en << true << 36u << QStringLiteral("1.5.0")
            << QStringLiteral("Intro") << QStringLiteral("Text") << download << true;
        QTest::newRow("Russian") << 200 << offer({}) << ru << true << 36u << QStringLiteral("1.5.0")
                                 << QStringLiteral("Вступление") << QStringLiteral("Текст")
                                 << download << true;
        QTest::newRow("other language")
            << 200 << offer({}) << QStringLiteral("de_DE") << true << 36u << QStringLiteral("1.5.0")
            << QStringLiteral("Intro") << QStringLiteral("Text") << download << true;
        QTest::newRow("build as number")
            << 200 << offer({{QStringLiteral("version_build"), 36}}) << en << true << 0u
            << QStringLiteral("1.5.0") << QStringLiteral("Intro") << QStringLiteral("Text")
            << download << true;
        QTest::newRow("mandatory as number")
            << 200 << offer({{QStringLiteral("is_mandatory"), 1}}) << en << true << 36u
            << QStringLiteral("1.5.0") << QStringLiteral("Intro") << QStringLiteral("Text")
            << download << false;
        QTest::newRow("members missing")
            << 200
            << offer({},
                     {QStringLiteral("changelog_intro_en"), QStringLiteral("changelog_text_en"),
                      QStringLiteral("download_url"), QStringLiteral("is_mandatory")})
            << en << true << 36u << QStringLiteral("1.5.0") << QString() << QString() << QString()
            << false;
        QTest::newRow("file download address")
            << 200
            << offer({{QStringLiteral("download_url"), QStringLiteral("file:///etc/passwd")}}) << en
            << true << 36u << QStringLiteral("1.5.0") << QStringLiteral("Intro")
            << QStringLiteral("Text") << QString() << true;
        QTest::newRow("script download address")
            << 200
            << offer({{QStringLiteral("download_url"), QStringLiteral("javascript:alert(1)")}})
            << en << true << 36u << QStringLiteral("1.5.0") << QStringLiteral("Intro")
            << QStringLiteral("Text") << QString() << true;
    }

    // The locale is set before the frontend is made, so the backend reads it when choosing the
    // changelog language.
    void readsUpdateAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, locale);
        QFETCH(bool, answered);
        QFETCH(quint32, build);
        QFETCH(QString, version);
        QFETCH(QString, intro);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(bool, mandatory);
        const FakeWebService::Answer answer = FakeWebService::Answer::withStatus(status, body);
        m_service.setAnswer(FakeWebService::Update, answer);
        QLocale::setDefault(QLocale(locale));
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy updates(&api, &InternalAPITwin::checkForUpdateResponse);
        LogSpy log;
        api.checkForUpdateLater();
        settle(api);
        // The update check asks for the client's own build, 35, with a GET and no body.
        QCOMPARE(m_service.requests().at(0).path, QByteArray("/internalapi/update/35"));
        QCOMPARE(m_service.requests().at(0).method, QByteArray("GET"));
        QCOMPARE(updates.size(), answered ? 1 : 0);
        if (!answered) {
            QCOMPARE(log.count(kApi,
                               status == 200 ? QStringLiteral("No updates available!")
                                             : QStringLiteral("Failed with error:")),
                     1);
            return;
        }
        const QList<QVariant> response = updates.at(0);
        QCOMPARE(response.at(0).value<quint32>(), build);
        QCOMPARE(response.at(1).toString(), version);
        QCOMPARE(response.at(2).toString(), intro);
        QCOMPARE(response.at(3).toString(), text);
        QCOMPARE(response.at(4).toString(), url);
        QCOMPARE(response.at(5).toBool(), mandatory);
        // For build 36 and a mandatory offer the expected line is "Update 1.5.0 (36) is available!
        // Mandatory: 1". For the build-as-number row, build 0 is replaced by an empty argument,
        // giving "(...)" with nothing inside the parentheses.
        const QString line =
            QStringLiteral("Update 1.5.0 (%1) is available! Mandatory: %2")
                .arg(build ? QString::number(build) : QString(), QString::number(int(mandatory)));
        QCOMPARE(log.count(kApi, line, QtDebugMsg), 1);
    }

    // An id given either as a number or as numeric text is read. Every other element still yields
    // an entry, with id 0, so the list keeps the answer's length: the seven odd elements give
    // seven entries, and 12.0 reads as 12. An object or garbage at the top level gives an empty
    // list but no failure. Only the 500 status emits getServerPartnersFailed.
    void readsPartnerAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QList<uint>>("ids");
        QTest::newRow("ids as number and text")
            << 200 << QByteArray("[{\"id\": 8}, {\"id\": \"9\"}]") << false << QList<uint>{8, 9};
        QTest::newRow("odd elements")
            << 200 << QByteArray("[{\"id\": \"x\"}, {}, 5, \"text\", null, {\"id\": 12.0}, [1]]")
            << false << QList<uint>{0, 0, 0, 0, 0, 12, 0};
        QTest::newRow("empty list") << 200 << QByteArray("[]") << false << QList<uint>{};
        QTest::newRow("object") << 200 << QByteArray("{\"id\": 8}") << false << QList<uint>{};
        QTest::newRow("garbage") << 200 << QByteArray("<html>") << false << QList<uint>{};
        QTest::newRow("server error") << 500 << QByteArray("[]") << true << QList<uint>{};
    }

    void readsPartnerAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, failed);
        QFETCH(QList<uint>, ids);
        const FakeWebService::Answer answer = FakeWebService::Answer::withStatus(status, body);
        m_service.setAnswer(FakeWebService::Partners, answer);
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy partners(&api, &InternalAPITwin::getServerPartnersResponse);
        QSignalSpy failures(&api, &InternalAPITwin::getServerPartnersFailed);
        api.getServerPartnersLater();
        settle(api);
        QCOMPARE(failures.size(), failed ? 1 : 0);
        QCOMPARE(partners.size(), failed ? 0 : 1);
        if (failed)
            return;
        QList<uint> got;
        for (const PartnerServer &partner : partners.at(0).at(0).value<QList<PartnerServer>>()) {
            got.append(partner.serverId);
            // An element whose id could not be read also yields no name and no realmlist.
            if (partner.serverId == 0)
                QVERIFY(partner.serverName.isEmpty() && partner.realmlist.isEmpty());
        }
        QCOMPARE(got, ids);
    }

    // The first screen offers the first partners of a longer list, and says once that it cut it.
    void cutsALongPartnerList()
    {
        // A thousand entries written compactly stay under the byte bound, so only the count limit
        // can shorten this list.
        QJsonArray list;
        for (int id = 1; id <= 1000; ++id)
            list.append(QJsonObject{{QStringLiteral("id"), id}});
        const QByteArray body = QJsonDocument(list).toJson(QJsonDocument::Compact);
        QVERIFY(body.size() < InternalAPIBackend::MaxJsonAnswerBytes);
        m_service.setAnswer(FakeWebService::Partners, FakeWebService::Answer::ok(body));
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy partners(&api, &InternalAPITwin::getServerPartnersResponse);
        LogSpy log;
        api.getServerPartnersLater();
        settle(api);
        QCOMPARE(partners.size(), 1);
        const QList<PartnerServer> kept = partners.at(0).at(0).value<QList<PartnerServer>>();
        // The first MaxPartners entries are kept in the answer's order: ids 1 up to MaxPartners.
        QCOMPARE(kept.size(), InternalAPIBackend::MaxPartners);
        QCOMPARE(kept.first().serverId, 1u);
        QCOMPARE(kept.last().serverId, uint(InternalAPIBackend::MaxPartners));
        const QStringList warnings = log.messages(kApi, QtWarningMsg);
        // Exactly one warning, naming the full count of 1000 and the number kept.
        QCOMPARE(warnings,
                 QStringList(QStringLiteral("The partner list holds 1000 entries; only the first "
                                            "%1 are offered")
                                 .arg(InternalAPIBackend::MaxPartners)));
    }

    void failedCallsKeepTheAddressSecret_data() { addFailingCallRows(); }

    // Qt's error texts quote the whole address: a password in the base address must reach no
    // line, whichever call fails.
    void failedCallsKeepTheAddressSecret()
    {
        QFETCH(FakeWebService::Endpoint, call);
        QFETCH(QString, slot);
        QFETCH(QStringList, heard);
        // The user information goes directly after the scheme, so the base address is the
        // service's own address with a user name and password added.
        const QString base = m_service.baseUrl().replace(QStringLiteral("http://"),
                                                         QStringLiteral("http://alice:S3cretPw@"));
        installBase(base);
        // A 404 makes Qt's error text quote the request address. That is the text the redaction
        // has to clean.
        m_service.setAnswer(call, FakeWebService::Answer::withStatus(404, "no such thing"));
        InternalAPIFrontend api;
        m_backends.watch({&api});
        const HeardSignals signalsHeard(api);
        LogSpy log;
        callAfterItsNeeds(api, call);
        settle(api);
        QCOMPARE(signalsHeard.names(), heard);
        QCOMPARE(m_service.requests(call).size(), 1);
        const QList<LogSpy::Entry> entries = log.entries();
        QStringList failures;
        for (const LogSpy::Entry &entry : entries) {
            // Every captured line of every category and level is checked, not only the failure
            // line.
            QVERIFY2(!entry.message.contains(QLatin1String("S3cretPw"))
                         && !entry.message.contains(QLatin1String("alice")),
                     qPrintable(entry.message));
            // Each failure line is prefixed with the function that logged it. This is how the
            // row's slot name is compared.
            if (entry.message.startsWith(QLatin1String("Failed with error:")))
                failures << entry.function + QStringLiteral(": ") + entry.message;
        }
        // The expected address is the base without user information, followed by the request path
        // with its "/internalapi/" prefix removed. For the update call, the path
        // /internalapi/update/35 becomes the base address followed by "update/35".
        const QString address = m_service.baseUrl()
            + QString::fromLatin1(m_service.requests(call).at(0).path)
                  .mid(QStringLiteral("/internalapi/").size());
        QCOMPARE(failures,
                 QStringList(slot + QStringLiteral(": Failed with error: \"Error transferring ")
                             + address + QStringLiteral(" - server replied: Not Found\"")));
    }

    // Every form of user information that an address may hold, with the letters that no form
    // of it (as given, decoded, encoded, or partly decoded) can lack: "alice" in the user name,
    // "S3cretPw" in the password.
    void failedCallsKeepEveryFormOfTheUserInfoSecret_data()
    {
        QTest::addColumn<QString>("userInfo");
        QTest::newRow("plain") << QStringLiteral("alice:S3cretPw");
        QTest::newRow("colon") << QStringLiteral("alice:S3cretPw:x");
        QTest::newRow("encoded @") << QStringLiteral("alice:S3cretPw%40x");
        QTest::newRow("encoded /") << QStringLiteral("alice:S3cretPw%2Fx");
        QTest::newRow("encoded space") << QStringLiteral("alice:my%20S3cretPw");
        QTest::newRow("space") << QStringLiteral("alice:my S3cretPw");
        QTest::newRow("encoded non-ASCII") << QStringLiteral("alice:p%C3%A4ssS3cretPw");
        QTest::newRow("non-ASCII") << QStringLiteral("alice:p\u00e4ssS3cretPw");
        QTest::newRow("encoded / and space") << QStringLiteral("alice:my%20S3cretPw%2Fx");
        QTest::newRow("encoded ? and non-ASCII") << QStringLiteral("alice:p%C3%A4ss%3FS3cretPw");
        QTest::newRow("encoded # and space") << QStringLiteral("alice:my%20S3cretPw%23x");
        QTest::newRow("all together")
            << QStringLiteral("alice:my%20S3cretPw:%40%2F%3F%23%C3%A4 \u00e4");
        QTest::newRow("user name only") << QStringLiteral("my%20alice%2F%C3%A4");
        QTest::newRow("user name, all together")
            << QStringLiteral("my%20alice:%40%2F%3F%23%C3%A4:S3cretPw");
        QTest::newRow("both, all together") << QStringLiteral(
            "my%20alice%2F%3F%23%40%C3%A4 \u00e4:my%20S3cretPw:%40%2F%3F%23%C3%A4");
    }

    // Qt's error texts quote the whole address in forms of their own: no line of a failed call,
    // on the console, in a log file or anywhere else, holds the user information.
    void failedCallsKeepEveryFormOfTheUserInfoSecret()
    {
        // Each row puts a differently encoded user name and password into the base address. The
        // markers survive every decoding, so a plain substring search finds any leaked form.
        QFETCH(QString, userInfo);
        const QString base = m_service.baseUrl().replace(
            QStringLiteral("http://"), QStringLiteral("http://") + userInfo + QLatin1Char('@'));
        installBase(base);
        // The base must still be usable, so the row makes a real request and its failure line is
        // actually produced.
        QCOMPARE(ApiSettings::current().base().state, ApiSettings::BaseState::Usable);
        m_service.setAnswer(FakeWebService::Update, FakeWebService::Answer::withStatus(404));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A temporary file stands in for the console so its output can be read back. The
        // unique_ptr closes it with fclose when the test ends, after the logger is gone.
        FILE *const console = std::tmpfile();
        QVERIFY(console);
        const std::unique_ptr<FILE, int (*)(FILE *)> closeConsole(console, &std::fclose);
        // A real Logger writes to the console file and to log files in the temporary folder,
        // alongside the LogSpy. The categories are registered before file logging is enabled.
        auto logger = std::make_unique<Logger>(dir.path());
        logger->setConsoleFile(console);
        registerLogCategories(logger.get());
        logger->enableLogFiles();
        LogSpy log;
        {
            // The frontend is destroyed, and the backend waited for, before the logger is
            // released, so nothing can still write to the outputs while they are read.
            InternalAPIFrontend api;
            m_backends.watch({&api});
            api.checkForUpdateLater();
            settle(api);
        }
        QVERIFY(m_backends.wait());
        QCOMPARE(m_service.requests(FakeWebService::Update).size(), 1);
        QVERIFY(log.contains(kApi, QStringLiteral("Failed with error: \"Error transferring ")));
        logger.reset();

        QMap<QString, QByteArray> written;
        // The logger has written through the same FILE, so its buffer is flushed and the file
        // rewound before it is read from the start.
        std::fflush(console);
        std::rewind(console);
        QByteArray consoleText;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, console)) > 0;)
            consoleText.append(buffer, int(got));
        written.insert(QStringLiteral("console"), consoleText);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // The API's own log file must exist and hold the failure text; otherwise an empty file
        // would pass the secrecy check.
        QVERIFY(files.contains(QStringLiteral("api.log")));
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            written.insert(name, file.readAll());
        }
        QVERIFY(written.value(QStringLiteral("api.log")).contains("Error transferring "));
        const QList<LogSpy::Entry> entries = log.entries();
        for (const LogSpy::Entry &entry : entries)
            written.insert(QStringLiteral("line ") + entry.message, entry.message.toUtf8());
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            // A failing check shows the output's name and its last 2000 bytes.
            for (const char *secret : {"alice", "S3cretPw"}) {
                QVERIFY2(!it.value().contains(secret),
                         qPrintable(it.key() + QStringLiteral(": ")
                                    + QString::fromUtf8(it.value().right(2000))));
            }
        }
    }

    void answersPastTheirBoundFail_data() { addFailingCallRows(); }

    // An answer of any size: each call reads no further than its kind allows, and fails.
    void answersPastTheirBoundFail()
    {
        QFETCH(FakeWebService::Endpoint, call);
        QFETCH(QString, slot);
        QFETCH(QStringList, heard);
        // A body of "[" followed by "{}," repeated up to 2 MiB is larger than any call's bound.
        // Every call, whatever it reads, must fail with "The answer is larger than".
        m_service.setAnswer(call, FakeWebService::Answer::flood("[", "{},", 2 * 1024 * 1024));
        InternalAPIFrontend api;
        m_backends.watch({&api});
        const HeardSignals signalsHeard(api);
        LogSpy log;
        callAfterItsNeeds(api, call);
        settle(api);
        QCOMPARE(signalsHeard.names(), heard);
        QStringList failures;
        const QList<LogSpy::Entry> entries = log.entries();
        for (const LogSpy::Entry &entry : entries) {
            if (entry.message.startsWith(QLatin1String("Failed with error:")))
                failures << entry.function + QStringLiteral(": ") + entry.message;
        }
        // One failure per row: only the row's own call fails, and the calls queued before it are
        // answered normally.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.at(0).startsWith(
                     slot + QStringLiteral(": Failed with error: \"The answer is larger than")),
                 qPrintable(failures.at(0)));
    }

    // Both codings are tried with a known length and with chunked framing. A refused partners call
    // emits its failure signal; a refused update emits nothing.
    void compressedAnswersAreNotInflated_data()
    {
        QTest::addColumn<FakeWebService::Endpoint>("call");
        QTest::addColumn<FakeWebService::Coding>("coding");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QStringList>("heard");
        const QStringList failed{QStringLiteral("getServerPartnersFailed")};
        for (const bool chunked : {false, true}) {
            const char *framing = chunked ? "chunked" : "with length";
            QTest::addRow("partners, gzip, %s", framing)
                << FakeWebService::Partners << FakeWebService::Coding::Gzip << chunked << failed;
            QTest::addRow("partners, deflate, %s", framing)
                << FakeWebService::Partners << FakeWebService::Coding::Deflate << chunked << failed;
            QTest::addRow("update, gzip, %s", framing)
                << FakeWebService::Update << FakeWebService::Coding::Gzip << chunked
                << QStringList();
            QTest::addRow("update, deflate, %s", framing)
                << FakeWebService::Update << FakeWebService::Coding::Deflate << chunked
                << QStringList();
        }
    }

    // Two hundred megabytes of zeros, compressed to some two hundred kilobytes, well within the
    // bound on the wire: the answer is refused without being inflated, so the call's bound holds
    // for what the answer means, not only for what it weighs.
    void compressedAnswersAreNotInflated()
    {
        QFETCH(FakeWebService::Endpoint, call);
        QFETCH(FakeWebService::Coding, coding);
        QFETCH(bool, chunked);
        QFETCH(QStringList, heard);
        // The size the answer would have once inflated, 200 MiB.
        constexpr qint64 kInflated = 200 * 1024 * 1024;
        const FakeWebService::Answer answer =
            FakeWebService::Answer::compressed(coding, QByteArray(1, '\0'), kInflated, chunked);
        // The compressed body is under the byte bound, so only the check on its coding can refuse
        // it.
        QVERIFY(answer.body.size() < InternalAPIBackend::MaxJsonAnswerBytes);
        m_service.setAnswer(call, answer);
        InternalAPIFrontend api;
        m_backends.watch({&api});
        // The backend and its threads are up before the measure starts.
        settle(api);
        const HeardSignals signalsHeard(api);
        LogSpy log;
        const PeakMemory peak;
        QVERIFY(peak.isMeasured());
        callAfterItsNeeds(api, call);
        settle(api);
        // Far below what inflating would take; what is left is the call's own traffic.
        QVERIFY2(peak.growth() < 16 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 bytes more at the peak").arg(peak.growth())));
        QCOMPARE(m_service.requests(call).size(), 1);
        QCOMPARE(signalsHeard.names(), heard);
        const QString encoding = coding == FakeWebService::Coding::Gzip ? QStringLiteral("gzip")
                                                                        : QStringLiteral("deflate");
        // The failure line names the coding the answer declared.
        QCOMPARE(log.count(kApi,
                           QStringLiteral("Failed with error: \"The answer is compressed (")
                               + encoding
                               + QStringLiteral("); only uncompressed answers are read\""),
                           QtWarningMsg),
                 1);
    }

    // The default answer read whole; addresses other than web ones are dropped.
    void readsPartnerRecords()
    {
        // The first default partner record carries the realmlist set here.
        m_service.setRealmlist(QStringLiteral("127.0.0.4"));
        InternalAPIFrontend api;
        m_backends.watch({&api});
        QSignalSpy partners(&api, &InternalAPITwin::getServerPartnersResponse);
        api.getServerPartnersLater();
        settle(api);
        QList<PartnerServer> list = partners.at(0).at(0).value<QList<PartnerServer>>();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).serverName, QStringLiteral("Fake Partner One"));
        QCOMPARE(list.at(0).realmlist, QStringLiteral("127.0.0.4"));
        // The logo and site addresses are compared with the fake's base address followed by a
        // relative path.
        QCOMPARE(list.at(0).logo, QUrl(m_service.baseUrl() + QStringLiteral("logos/8.png")));
        QCOMPARE(list.at(1).siteUrl, QUrl(m_service.baseUrl() + QStringLiteral("sites/9")));

        // The file and script addresses are dropped. The upper-case HTTPS logo is kept, with its
        // scheme lower-cased as QUrl stores schemes. The relative site address of the second
        // record is dropped too.
        m_service.setAnswer(FakeWebService::Partners,
                            FakeWebService::Answer::ok(
                                "[{\"id\": 1, \"logo_url\": \"file:///etc/passwd\", \"site_url\": "
                                "\"javascript:alert(1)\"}, {\"id\": 2, \"logo_url\": "
                                "\"HTTPS://cdn.example/l.png\", \"site_url\": \"logos/1.png\"}]"));
        api.getServerPartnersLater();
        settle(api);
        // The second emission of the same spy holds the second answer.
        list = partners.at(1).at(0).value<QList<PartnerServer>>();
        QCOMPARE(list.at(0).logo, QUrl());
        QCOMPARE(list.at(0).siteUrl, QUrl());
        QCOMPARE(list.at(1).logo, QUrl(QStringLiteral("https://cdn.example/l.png")));
        QCOMPARE(list.at(1).siteUrl, QUrl());
    }

    // Whichever frontend asks, every attached one hears the answer, in its own thread.
    void everyFrontendHearsEveryAnswer()
    {
        // The offered build 40 is what the frontend in the other thread must receive.
        m_service.offerUpdate(40, false);
        InternalAPIFrontend asking;
        m_backends.watch({&asking});
        ThreadHost host;
        InternalAPIFrontend *other = nullptr;
        // The second frontend is made in another thread and attaches to the same backend, as the
        // next comparison checks.
        host.run([&other] { other = new InternalAPIFrontend; });
        QCOMPARE(other->backend(), asking.backend());
        QSignalSpy heardHere(&asking, &InternalAPITwin::checkForUpdateResponse);
        // A QueuedSignalSpy records a signal emitted in the other thread, which a plain QSignalSpy
        // in this thread would not.
        QueuedSignalSpy heardThere(other, &InternalAPITwin::checkForUpdateResponse);
        QVERIFY(heardThere.isValid());
        asking.checkForUpdateLater();
        QTRY_COMPARE(heardHere.size(), 1);
        QTRY_COMPARE(heardThere.size(), 1);
        QCOMPARE(heardThere.at(0).at(0).value<quint32>(), 40u);
        // One request answers both frontends.
        QCOMPARE(m_service.requestCount(), 1);
        // The frontend is deleted in the thread that made it, before the host thread ends.
        host.run([other] { delete other; });
    }
};

TIRALO_TEST_MAIN(TestInternalAPI)
#include "tst_internalapi.moc"
