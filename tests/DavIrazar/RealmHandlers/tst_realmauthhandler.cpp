/*
 * Tests the realm login handler by running a realm session harness against a fake realm server.
 * The tests cover the client's challenge bytes against stored hex files, full SRP-6 sign-ins from
 * test vectors, and every failure code at both steps. They also cover a bad server proof, cut or
 * malformed replies, the account length limit and a refused connection. Login bundles the fake
 * server and the harness. Each time the harness replaces its handlers, Login builds an AuthRecord
 * that attaches a notifier to the new auth handler and writes every signal it hears, in order,
 * into a list of event names. The tests compare that list, the requests the fake received and the
 * log messages the handler writes.
 */
#include "RealmAuthHandler.h"
#include "RealmAuthHandlerNotifier.h"
#include "RealmRealmlistHandler.h"
#include "RealmSocket.h"
#include "support/FakeRealmServer.h"
#include "support/FakeSrp6Server.h"
#include "support/LogSpy.h"
#include "support/RealmSessionHarness.h"
#include "support/SrpVectors.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {

QByteArray golden(const QString &name)
{
    // The file lives in the test data's realm folder.
    QFile file(QStringLiteral(TIRALO_TEST_DATA_DIR "/realm/") + name);
    // A missing file gives an empty array, which challengeBytes rejects.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // simplified() turns line breaks into single spaces, which are then removed, so the hex may be
    // spread over several lines.
    return QByteArray::fromHex(file.readAll().simplified().replace(' ', ""));
}

// An account of the verifier vectors: the server knows only its salt and verifier.
FakeRealmAccount vectorAccount(int line, QByteArray *password)
{
    // Column 1 goes back to the caller as the password. The account itself gets the name from
    // column 0, an empty second field, and columns 2 and 3 passed through SrpVectors::le with 32.
    const QList<SrpVectors::Row> rows =
        SrpVectors::load(QStringLiteral("srp6_internal/calculate_v_values.txt"));
    for (const SrpVectors::Row &row : rows) {
        if (row.line != line)
            continue;
        *password = row.columns.at(1);
        return {row.columns.at(0), QByteArray(), SrpVectors::le(row.columns.at(2), 32),
                SrpVectors::le(row.columns.at(3), 32)};
    }
    // An unknown line gives an empty account, which signIn rejects by its empty name.
    return {};
}

// The realm login's results as the user interface hears them: through an attached notifier.
struct AuthRecord
{
    RealmAuthHandlerNotifier notifier;
    // Attaching cuts every handler-to-notifier link but the relays: the key is heard here.
    QObject context;
    QStringList events;

    explicit AuthRecord(RealmAuthHandler *handler)
    {
        // add makes a slot that appends one fixed name, so each signal becomes exactly one entry.
        auto add = [this](const char *name) {
            return [this, name] {
                events << QString::fromLatin1(name);
            };
        };
        // authFailed carries its code and is written as "authFailed <code>". The notifier is the
        // context of each of these connections, so they end with it.
        QObject::connect(
            &notifier, &RealmAuthHandlerNotifier::authFailed, &notifier,
            [this](AuthResult code) { events << "authFailed " + QString::number(code); });
        QObject::connect(&notifier, &RealmAuthHandlerNotifier::authSuccessfull, &notifier,
                         add("authSuccessfull"));
        QObject::connect(&notifier, &RealmAuthHandlerNotifier::authFailedCredentialsIncorrect,
                         &notifier, add("authFailedCredentialsIncorrect"));
        QObject::connect(&notifier, &RealmAuthHandlerNotifier::authFailedBanned, &notifier,
                         add("authFailedBanned"));
        QObject::connect(&notifier, &RealmAuthHandlerNotifier::authFailedAlreadyLogged, &notifier,
                         add("authFailedAlreadyLogged"));
        QObject::connect(&notifier, &RealmAuthHandlerNotifier::authFailedServerFull, &notifier,
                         add("authFailedServerFull"));
        QObject::connect(&notifier, &RealmAuthHandlerNotifier::authFailedVersionInvalid, &notifier,
                         add("authFailedVersionInvalid"));
        QObject::connect(&notifier, &RealmAuthHandlerNotifier::authFailedUnknownError, &notifier,
                         add("authFailedUnknownError"));
        QObject::connect(&notifier, &HandlerOrNotifier::handleFinishedSuccess, &notifier,
                         add("finishedSuccess"));
        QObject::connect(&notifier, &HandlerOrNotifier::handleFinishedUnsuccess, &notifier,
                         add("finishedUnsuccess"));
        QObject::connect(handler, &RealmAuthHandler::sessionKeyCreated, &context,
                         [this] { events << QStringLiteral("sessionKeyCreated"); });
        // The handler is attached only after every slot is connected, so nothing the notifier
        // emits from then on goes unrecorded.
        notifier.setHandler(handler);
    }
};

// A realm session against the fake realm server: the handlers wired as the session wires them.
struct Login
{
    FakeRealmServer realm;
    RealmSessionHarness session;
    std::unique_ptr<AuthRecord> record;

    bool start(Expansion::Addon build, const QString &account, const QString &password)
    {
        // The server starts listening on the first call, and later calls reuse it.
        if (!realm.isListening() && !realm.listen())
            return false;
        session.build = build;
        session.account = account;
        session.password = password;
        session.realmlist = realm.address().toString();
        // A new record replaces the old one each time the handlers change, so record always
        // follows the current auth handler.
        QObject::connect(&session, &RealmSessionHarness::backendHandlersChanged, &session,
                         [this] { record = std::make_unique<AuthRecord>(session.authHandler()); });
        session.start();
        // record is set only if start changed the handlers. Without it the tests would have
        // nothing to read, so start reports false.
        return record != nullptr;
    }
    bool waitUntilInactive()
    {
        // The spy exists before the check, so a deactivation right after the check is still
        // caught.
        QSignalSpy done(&session, &RealmSessionHarness::sessionDeactivated);
        return !session.isActive() || done.wait(TestWaits::scaled(10000));
    }
    // Every byte the client sent has arrived once the fake has seen it go.
    bool waitUntilClientGone()
    {
        QSignalSpy gone(&realm, &FakeServer::clientDisconnected);
        // A client that connected and has already left needs no wait.
        return (realm.connectionCount() > 0 && !realm.isClientConnected())
            || gone.wait(TestWaits::scaled(10000));
    }
};

QByteArray challengeReplyBody(const QByteArray &B, quint8 gLen, quint8 nLen, const QByteArray &N)
{
    // The lengths of g and N are written as given and N is cut to nLen bytes, so a row can send a
    // g of two bytes or an N of 31. The result is three bytes, B, g's length, g as 0x07 bytes, N's
    // length, N, then 32 and 16 filler bytes and a final zero byte.
    QByteArray bytes = QByteArray::fromHex("000000") + B;
    bytes += char(gLen);
    bytes += QByteArray(gLen, '\x07');
    bytes += char(nLen);
    bytes += N.left(nLen) + QByteArray(32, '\x33') + QByteArray(16, '\x44') + char(0);
    return bytes;
}

} // namespace

// The realm login against the fake realm server, wired as the realm session wires it.
class TestRealmAuthHandler : public QObject
{
    Q_OBJECT
private slots:
    void challengeBytes_data();
    void challengeBytes();
    void signIn_data();
    void signIn();
    void resultCodes_data();
    void resultCodes();
    void wrongServerProof();
    void emptyOrShortProofReply_data();
    void emptyOrShortProofReply();
    void malformedChallenge_data();
    void malformedChallenge();
    void shortChallengeReply_data();
    void shortChallengeReply();
    void accountLength_data();
    void accountLength();
    void connectionRefused();
};

void TestRealmAuthHandler::challengeBytes_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::addColumn<QString>("file");
    QTest::newRow("8606") << Expansion::BC << "logon_challenge_8606.hex";
    QTest::newRow("12340") << Expansion::WOTLK << "logon_challenge_12340.hex";
}

void TestRealmAuthHandler::challengeBytes()
{
    QFETCH(Expansion::Addon, build);
    QFETCH(QString, file);
    Login login;
    QVERIFY(login.start(build, QStringLiteral("test"), QStringLiteral("secret")));
    // The first challenge the fake received is compared, byte for byte, with the stored file.
    QVERIFY(login.realm.waitForRequests(FakeRealmServer::LogonChallenge));
    const QByteArray expected = golden(file);
    QVERIFY(!expected.isEmpty());
    // Spaced hex makes a mismatch readable in the failure output.
    QCOMPARE(login.realm.receivedRequests(FakeRealmServer::LogonChallenge).at(0).bytes.toHex(' '),
             expected.toHex(' '));
    QVERIFY(login.realm.protocolErrors().isEmpty());
    // No account is registered, so the login fails; the wait only lets the session run down before
    // the test ends.
    QVERIFY(login.waitUntilInactive());
}

void TestRealmAuthHandler::signIn_data()
{
    QTest::addColumn<Expansion::Addon>("build");
    QTest::addColumn<FakeCrypto::HashWidth>("width");
    QTest::addColumn<int>("vectorLine");
    QTest::addColumn<bool>("zeroTopB");
    // The columns are the build, the fake server's hash width, the vector line that supplies the
    // account, and whether the server's private key is chosen so that B's top byte is zero.
    QTest::newRow("8606") << Expansion::BC << FakeCrypto::HashWidth::Fixed << 1 << false;
    QTest::newRow("12340") << Expansion::WOTLK << FakeCrypto::HashWidth::Fixed << 84 << false;
    QTest::newRow("12340, B with a zero top byte")
        << Expansion::WOTLK << FakeCrypto::HashWidth::Fixed << 167 << true;
    QTest::newRow("8606, salt with a zero top byte")
        << Expansion::BC << FakeCrypto::HashWidth::Fixed << 848 << false;
    QTest::newRow("8606, B and salt with a zero top byte")
        << Expansion::BC << FakeCrypto::HashWidth::Fixed << 848 << true;
    QTest::newRow("12340, server hashing at minimal width")
        << Expansion::WOTLK << FakeCrypto::HashWidth::Minimal << 250 << false;
    QTest::newRow("8606, server hashing at minimal width")
        << Expansion::BC << FakeCrypto::HashWidth::Minimal << 333 << false;
}

void TestRealmAuthHandler::signIn()
{
    QFETCH(Expansion::Addon, build);
    QFETCH(FakeCrypto::HashWidth, width);
    QFETCH(int, vectorLine);
    QFETCH(bool, zeroTopB);

    QByteArray password;
    const FakeRealmAccount account = vectorAccount(vectorLine, &password);
    QVERIFY(!account.name.isEmpty());
    QCOMPARE(account.salt.at(31) == '\0', vectorLine == 848);

    Login login;
    login.realm.setHashWidth(width);
    login.realm.addAccount(account);
    // The server key is chosen for this verifier so that B comes out with a zero top byte.
    if (zeroTopB)
        login.realm.setServerPrivateKey(
            FakeSrp6Server::privateKeyGivingZeroTopByte(account.verifier));
    FakeRealm world;
    world.name = QStringLiteral("Fake Realm");
    world.address = QStringLiteral("127.0.0.1:8085");
    world.id = 3;
    world.zone = 8;
    // The one realm the fake lists; its fields are checked after the realm is chosen.
    login.realm.setRealms({world});
    QSignalSpy keys(&login.session, &RealmSessionHarness::sessionKeyChanged);
    // The user types the account in lower case; the server knows it upper-cased.
    QVERIFY(login.start(build, QString::fromLatin1(account.name.toLower()),
                        QString::fromLatin1(password.toLower())));

    RealmRealmlistHandler *list = login.session.realmlistHandler();
    QSignalSpy listed(list, &RealmRealmlistHandlerNotifier::realmlistSuccess);
    // Ends on a realm list or on the session stopping, so a failed login stops the wait early and
    // fails the count below instead of timing out.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0 || !login.session.isActive(),
                             TestWaits::scaled(10000));
    QCOMPARE(listed.count(), 1);
    // The key comes first, then the success, then the handler's finish.
    QCOMPARE(login.record->events,
             (QStringList{"sessionKeyCreated", "authSuccessfull", "finishedSuccess"}));
    QCOMPARE(keys.count(), 1);
    const QByteArray key = login.session.sessionKey();
    // A 40-byte session key, equal to the one the fake derived for the same account.
    QCOMPARE(key.size(), 40);
    QCOMPARE(key.toHex(), login.realm.sessionKey(account.name).toHex());
    // The challenge must carry the build number of the chosen expansion.
    QCOMPARE(login.realm.lastChallenge().build, quint16(build));

    QSignalSpy finished(&login.session, &RealmSessionHarness::finishedSuccess);
    // Picks the first realm, after which the session reports the realm's address split into host
    // and port.
    list->chooseRealmLater(0);
    QVERIFY(finished.count() == 1 || finished.wait(TestWaits::scaled(10000)));
    QCOMPARE(login.session.realm().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(login.session.realm().port, quint16(8085));
    QCOMPARE(login.session.realm().id, quint8(3));
    QCOMPARE(login.session.realm().zone, quint32(8));
    QVERIFY(login.waitUntilInactive());
    // Once inactive, the session holds no realm socket.
    QVERIFY(!login.session.realmSocket());
    QVERIFY(login.realm.protocolErrors().isEmpty());
}

void TestRealmAuthHandler::resultCodes_data()
{
    QTest::addColumn<bool>("atProof");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("specific");
    // Each failure code maps to the notifier signal expected for it: 4 and 5, 9 and 10, and 3 and
    // 12 share one, while 7, 11 and 13 are unknown errors.
    const QList<QPair<int, QString>> codes{
        {3, "authFailedBanned"},
        {4, "authFailedCredentialsIncorrect"},
        {5, "authFailedCredentialsIncorrect"},
        {6, "authFailedAlreadyLogged"},
        {7, "authFailedUnknownError"},
        {8, "authFailedServerFull"},
        {9, "authFailedVersionInvalid"},
        {10, "authFailedVersionInvalid"},
        {11, "authFailedUnknownError"},
        {12, "authFailedBanned"},
        {13, "authFailedUnknownError"},
    };
    for (const auto &code : codes) {
        // Every code is tested at both steps, for example the rows "challenge 3" and "proof 3".
        QTest::addRow("challenge %d", code.first) << false << code.first << code.second;
        QTest::addRow("proof %d", code.first) << true << code.first << code.second;
    }
}

void TestRealmAuthHandler::resultCodes()
{
    QFETCH(bool, atProof);
    QFETCH(int, code);
    QFETCH(QString, specific);
    LogSpy logs;
    Login login;
    login.realm.addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
    // Fails either the proof or the challenge with the row's code.
    if (atProof)
        login.realm.setProofResult(code);
    else
        login.realm.setChallengeResult(code);
    QVERIFY(login.start(Expansion::WOTLK, QStringLiteral("test"), QStringLiteral("test")));
    QVERIFY(login.waitUntilInactive());
    QVERIFY(login.waitUntilClientGone());

    // The general signal first; the handler has already finished when the specific one follows.
    QStringList expected{"authFailed " + QString::number(code), "finishedUnsuccess", specific};
    // A failure at the proof comes after the key was made, so the key event leads.
    if (atProof)
        expected.prepend(QStringLiteral("sessionKeyCreated"));
    QCOMPARE(login.record->events, expected);
    // The proof is sent only if the challenge succeeded.
    QCOMPARE(login.realm.receivedRequests(FakeRealmServer::LogonProof).size(), atProof ? 1 : 0);
    // The code in upper-case hex: for example 12 becomes 0xC and 10 becomes 0xA.
    const QString hex = QStringLiteral("0x") + QString::number(code, 16).toUpper();
    QVERIFY(logs.contains(QStringLiteral("default"), "Realm auth failed! Error: " + hex));
    // Only codes that map to the unknown error also warn in the handlers category.
    QCOMPARE(logs.count(QStringLiteral("handlers"), "Realm auth failed with unknown error: " + hex,
                        QtWarningMsg),
             specific == "authFailedUnknownError" ? 1 : 0);
}

void TestRealmAuthHandler::wrongServerProof()
{
    LogSpy logs;
    Login login;
    login.realm.addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
    login.realm.onCommand(FakeRealmServer::LogonProof, [](FakeRealmExchange &exchange) {
        QByteArray reply = exchange.canned;
        // Flips the lowest bit of byte 2 of the canned reply; the log check below shows the
        // client's M2 check catches it.
        reply[2] = char(reply.at(2) ^ 0x01);
        exchange.reply.bytes(reply);
    });
    QSignalSpy keys(&login.session, &RealmSessionHarness::sessionKeyChanged);
    QVERIFY(login.start(Expansion::BC, QStringLiteral("test"), QStringLiteral("test")));
    QVERIFY(login.waitUntilInactive());
    // The fake reported success, yet the events show code 1: the handler reports a failed proof
    // check under that code.
    QCOMPARE(login.record->events,
             (QStringList{"sessionKeyCreated", "authFailed 1", "finishedUnsuccess",
                          "authFailedUnknownError"}));
    // The key was handed on before the server rejected the proof.
    QCOMPARE(keys.count(), 1);
    QCOMPARE(login.session.sessionKey(), login.realm.sessionKey("TEST"));
    QCOMPARE(logs.count(QStringLiteral("handlers"),
                        QStringLiteral("m_m2_hash verification failed!"), QtCriticalMsg),
             1);
    QVERIFY(logs.contains(QStringLiteral("handlers"),
                          QStringLiteral("Realm auth failed with unknown error: 0x1"),
                          QtWarningMsg));
    // After the failure the realm list step never started.
    QVERIFY(!login.session.realmlistHandler()->isHandlerRunning());
}

void TestRealmAuthHandler::emptyOrShortProofReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("critical");
    // An empty body is rejected before any hash check, so nothing critical is logged. Eleven zero
    // bytes pass result 0 and then fail the M2 check.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("result 0, M2 cut") << QByteArray(11, '\0') << true;
}

void TestRealmAuthHandler::emptyOrShortProofReply()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, critical);
    LogSpy logs;
    Login login;
    login.realm.addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
    // The fake stays silent; the reply reaches the handler as the socket would hand it over.
    login.realm.onCommand(FakeRealmServer::LogonProof, [](FakeRealmExchange &) {});
    QVERIFY(login.start(Expansion::WOTLK, QStringLiteral("test"), QStringLiteral("test")));
    QVERIFY(login.realm.waitForRequests(FakeRealmServer::LogonProof));
    // Polls until the key exists, so the hand-made reply arrives at the step where the handler
    // waits for it.
    QTRY_VERIFY(login.record->events.contains(QStringLiteral("sessionKeyCreated")));
    // The reply is emitted straight on the socket's signal; the compare right after shows the
    // handler reacts within the emit.
    emit login.session.realmSocket()->recvLogonProof(RealmPacket(1, body));
    QCOMPARE(login.record->events,
             (QStringList{"sessionKeyCreated", "authFailed 1", "finishedUnsuccess",
                          "authFailedUnknownError"}));
    QCOMPARE(
        logs.count(QStringLiteral("handlers"), QStringLiteral("m_m2_hash verification failed!")),
        critical ? 1 : 0);
    QVERIFY(login.waitUntilInactive());
}

void TestRealmAuthHandler::malformedChallenge_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("reason");
    // Each row breaks one check of a 32-byte reply built on the vectors' modulus. The reason is
    // the text the handler logs for that check.
    const QByteArray N = SrpVectors::modulus();
    const QByteArray B(32, '\x11');
    QTest::newRow("g of two bytes") << challengeReplyBody(B, 2, 32, N) << "g length 2";
    QTest::newRow("N of 31 bytes") << challengeReplyBody(B, 1, 31, N) << "N length 31";
    QByteArray even = N;
    // Clearing bit 0 of byte 0 makes N even as the handler reads it.
    even[0] = char(even.at(0) & 0xFE);
    QTest::newRow("N even") << challengeReplyBody(B, 1, 32, even) << "N even or zero";
    QTest::newRow("N zero") << challengeReplyBody(B, 1, 32, QByteArray(32, '\0'))
                            << "N even or zero";
    QTest::newRow("B zero") << challengeReplyBody(QByteArray(32, '\0'), 1, 32, N)
                            << "B a multiple of N";
    // B equal to N is, like zero, a multiple of N.
    QTest::newRow("B equal to N") << challengeReplyBody(N, 1, 32, N) << "B a multiple of N";
}

void TestRealmAuthHandler::malformedChallenge()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, reason);
    LogSpy logs;
    Login login;
    login.realm.onCommand(FakeRealmServer::LogonChallenge,
                          [reply](FakeRealmExchange &exchange) { exchange.reply.bytes(reply); });
    QVERIFY(login.start(Expansion::WOTLK, QStringLiteral("test"), QStringLiteral("test")));
    QVERIFY(login.waitUntilInactive());
    QVERIFY(login.waitUntilClientGone());
    QCOMPARE(login.record->events,
             (QStringList{"authFailed 1", "finishedUnsuccess", "authFailedUnknownError"}));
    // A refused challenge never leads to a proof.
    QVERIFY(login.realm.receivedRequests(FakeRealmServer::LogonProof).isEmpty());
    QVERIFY(logs.contains(QStringLiteral("handlers"), "Unusable logon challenge: " + reason,
                          QtWarningMsg));
}

void TestRealmAuthHandler::shortChallengeReply_data()
{
    QTest::addColumn<QByteArray>("body");
    // The rows cut the reply at successive points: no bytes, no result byte, result 0 alone, and
    // result 0 with a block that is too short.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no result byte") << QByteArray(1, '\0');
    QTest::newRow("result 0, nothing more") << QByteArray(2, '\0');
    QTest::newRow("result 0, block cut") << QByteArray(2, '\0') + QByteArray(100, '\x11');
}

void TestRealmAuthHandler::shortChallengeReply()
{
    QFETCH(QByteArray, body);
    Login login;
    // The socket never hands over a cut reply; the handler must still refuse one given to it.
    login.realm.onCommand(FakeRealmServer::LogonChallenge, [](FakeRealmExchange &) {});
    QVERIFY(login.start(Expansion::BC, QStringLiteral("test"), QStringLiteral("test")));
    QVERIFY(login.realm.waitForRequests(FakeRealmServer::LogonChallenge));
    emit login.session.realmSocket()->recvLogonChallenge(RealmPacket(0, body));
    QCOMPARE(login.record->events,
             (QStringList{"authFailed 1", "finishedUnsuccess", "authFailedUnknownError"}));
    QVERIFY(login.waitUntilInactive());
    QVERIFY(login.waitUntilClientGone());
    QVERIFY(login.realm.receivedRequests(FakeRealmServer::LogonProof).isEmpty());
}

void TestRealmAuthHandler::accountLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("sent");
    // 225 bytes is the longest account that is sent.
    QTest::newRow("225 bytes") << 225 << true;
    QTest::newRow("226 bytes") << 226 << false;
    // Two bytes a letter in the local 8-bit encoding: the limit counts bytes.
    QTest::newRow("113 two-byte letters") << -113 << false;
}

void TestRealmAuthHandler::accountLength()
{
    QFETCH(int, length);
    QFETCH(bool, sent);
    // A negative length stands for that many U+00E9 letters.
    const QString account =
        length > 0 ? QString(length, QLatin1Char('a')) : QString(-length, QChar(0x00E9));
    LogSpy logs;
    Login login;
    QVERIFY(login.start(Expansion::WOTLK, account, QStringLiteral("x")));
    if (sent) {
        QVERIFY(login.realm.waitForRequests(FakeRealmServer::LogonChallenge));
        const QByteArray bytes =
            login.realm.receivedRequests(FakeRealmServer::LogonChallenge).at(0).bytes;
        // At the longest account, byte 2 of the request reaches 255, the top of its quint8 range.
        QCOMPARE(quint8(bytes.at(2)), quint8(255));
        // The fake sees the account upper-cased: 225 'a' arrive as 225 'A'.
        QCOMPARE(login.realm.lastChallenge().account, QByteArray(225, 'A'));
        QVERIFY(login.waitUntilInactive());
        return;
    }
    // Refused before any connection attempt, but not inside the start: whoever started the
    // handler must see the run end after its own start.
    QVERIFY(login.record->events.isEmpty());
    QVERIFY(login.session.isActive());
    QVERIFY(login.waitUntilInactive());
    QCOMPARE(login.record->events,
             (QStringList{"authFailed 1", "finishedUnsuccess", "authFailedUnknownError"}));
    QVERIFY(
        logs.contains(QStringLiteral("handlers"), QStringLiteral("not connecting"), QtCriticalMsg));
    // qWait(0) lets pending events run, so a late connection attempt would show in the count.
    QTest::qWait(0);
    QCOMPARE(login.realm.connectionCount(), 0);
}

void TestRealmAuthHandler::connectionRefused()
{
    // Nothing listens: the socket's one error ends the handler without any auth signal.
    Login login;
    // Listening and then stopping gives an address that nothing listens on.
    QVERIFY(login.realm.listen());
    const QString address = login.realm.address().toString();
    login.realm.stopListening();
    QSignalSpy broken(&login.session, &RealmSessionHarness::connectionBrokenReported);
    login.session.build = Expansion::BC;
    login.session.account = QStringLiteral("test");
    login.session.realmlist = address;
    login.session.start();
    // Attached by hand after start, since Login::start isn't used here.
    AuthRecord record(login.session.authHandler());
    QVERIFY(login.waitUntilInactive());
    QCOMPARE(broken.count(), 1);
    // A socket error doesn't produce the handler's code-1 failure.
    QVERIFY(!record.events.contains(QStringLiteral("authFailed 1")));
}

TIRALO_TEST_MAIN(TestRealmAuthHandler)
#include "tst_realmauthhandler.moc"
