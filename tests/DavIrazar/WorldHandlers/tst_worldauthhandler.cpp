/*
 * Runs the world sign-in against FakeWorldServer for builds 8606 and 12340 and checks the session
 * packet, when headers start being enciphered, the verdict signals and the log. Each test prepares
 * the fake with WorldLoginFixture and starts a WorldSessionHarness from the fixture's settings. It
 * then gets a handler by id and uses QTRY to wait on its state, on the packets the fake received,
 * or on the log that LogSpy captured. The helpers build the clear client header, record notifier
 * signals in order and search log messages. noRealm and wrongSocket drive a lone handler without a
 * session to reach its early failures.
 */
#include "RealmSocket.h"
#include "WorldAuthCodec.h"
#include "WorldAuthHandler243.h"
#include "WorldAuthHandler335.h"
#include "WorldSocket243.h"
#include "support/FakeWorldServer.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"
#include "support/WorldLoginFixture.h"
#include "support/WorldSessionHarness.h"

namespace {

using Id = WorldSessionStandIn;

// The client header as it leaves the client before the cipher: size (body + 4) big-endian,
// opcode little-endian, two zero bytes.
QByteArray plainHeader(quint16 opcode, int bodyLength)
{
    // The size counts the four bytes after the size field plus the body, so a bodiless request has
    // size 4, as the CHAR_ENUM check expects.
    const quint16 size = quint16(bodyLength + 4);
    const char bytes[6] = {
        char(size >> 8), char(size & 0xFF), char(opcode & 0xFF), char(opcode >> 8), 0, 0};
    return QByteArray(bytes, 6);
}

// Records, in the test's thread and in emission order, the verdicts a notifier relays.
QStringList *recordVerdicts(WorldAuthHandlerNotifier *notifier, QObject *context)
{
    // The list lives on the heap and is freed when context is destroyed, so the caller must not
    // delete it and must stop reading it once context is gone.
    auto *events = new QStringList;
    QObject::connect(context, &QObject::destroyed, [events] { delete events; });
    const auto add = [events](const QString &name) {
        events->append(name);
    };
    // With context as receiver, each lambda runs in context's thread, and the connection ends when
    // context is destroyed.
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authSuccessfull, context,
                     [add] { add(QStringLiteral("authSuccessfull")); });
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authFailed, context,
                     [add](ResponseCodes code) {
                         add(QStringLiteral("authFailed ") + QString::number(quint32(code)));
                     });
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authFailedCredentialsIncorrect, context,
                     [add] { add(QStringLiteral("authFailedCredentialsIncorrect")); });
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authFailedBanned, context,
                     [add] { add(QStringLiteral("authFailedBanned")); });
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authFailedAlreadyLogged, context,
                     [add] { add(QStringLiteral("authFailedAlreadyLogged")); });
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authFailedServerFull, context,
                     [add] { add(QStringLiteral("authFailedServerFull")); });
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authFailedVersionInvalid, context,
                     [add] { add(QStringLiteral("authFailedVersionInvalid")); });
    QObject::connect(notifier, &WorldAuthHandlerNotifier::authFailedUnknownError, context,
                     [add] { add(QStringLiteral("authFailedUnknownError")); });
    return events;
}

// Scans every captured entry for the fragment, whatever its category or level.
bool anyLogContains(const LogSpy &log, const QString &fragment)
{
    const QList<LogSpy::Entry> entries = log.entries();
    for (const LogSpy::Entry &entry : entries) {
        if (entry.message.contains(fragment))
            return true;
    }
    return false;
}

// Does the same scan on the Latin-1 bytes, so that a byte needle such as hex from the key can be
// matched.
bool logsContain(const LogSpy &log, const QByteArray &needle)
{
    const QList<LogSpy::Entry> entries = log.entries();
    for (const LogSpy::Entry &entry : entries) {
        if (entry.message.toLatin1().contains(needle))
            return true;
    }
    return false;
}

} // namespace

class TestWorldAuthHandler : public QObject
{
    Q_OBJECT
private slots:
    void signIn_data();
    void signIn();
    void verdicts_data();
    void verdicts();
    void emptyResponse();
    void faults_data();
    void faults();
    void noRealm();
    void wrongSocket();
};

void TestWorldAuthHandler::signIn_data()
{
    QTest::addColumn<int>("build");
    QTest::newRow("8606") << 8606;
    QTest::newRow("12340") << 12340;
}

void TestWorldAuthHandler::signIn()
{
    QFETCH(int, build);
    FakeWorldServer server;
    // prepare must succeed before settings reads from the same server.
    QVERIFY(WorldLoginFixture::prepare(server, build));
    // A fixed seed lets the test recompute the digest the client should have sent.
    const quint32 serverSeed = 0xDEADBEEF;
    server.setServerSeed(serverSeed);
    LogSpy log;
    WorldSessionHarness session(WorldLoginFixture::settings(build, server));
    session.start();
    auto *auth = session.handler<WorldAuthHandler>(Id::WorldAuthHandlerId);
    QVERIFY(auth);
    // The handler the session built reports the configured build as its expansion.
    QCOMPARE(int(auth->expansion()), build);
    // QTRY keeps the event loop running while it polls, which gives the exchange with the fake
    // time to finish.
    QTRY_COMPARE(auth->handleState(), HandlerOrNotifier::HandleSucceeded);

    // The session packet, field by field: the account upper-cased whatever was typed, an odd
    // client seed of at least 2^31, the digest over all 40 key bytes (the key ends in 0).
    const FakeWorldSession sent = server.lastSession();
    QCOMPARE(sent.build, build);
    QCOMPARE(sent.account, WorldLoginFixture::wireAccount());
    QVERIFY(sent.clientSeed & 1u);
    QVERIFY(sent.clientSeed >= 0x80000000u);
    QCOMPARE(sent.serverSeed, serverSeed);
    // The fake's own verdict on the digest comes first; the bytes are then compared with a digest
    // recomputed through WorldAuthCodec.
    QVERIFY(sent.digestValid);
    const QByteArray digest =
        WorldAuthCodec::digest(WorldLoginFixture::wireAccount(), sent.clientSeed, serverSeed,
                               WorldLoginFixture::sessionKey());
    QCOMPARE(sent.digest.toHex(), digest.toHex());
    // The expected body is built with the codec's own writers, so this checks that the handler
    // picked the writer for its build, with the seed and digest it sent.
    WorldPacket expected(Opcode::CMSG_AUTH_SESSION);
    if (build == 8606) {
        WorldAuthCodec::writeAuthSession243(expected, WorldLoginFixture::wireAccount(),
                                            sent.clientSeed, digest);
    } else {
        // The fixture's realm id reaches the 12340 packet as 3.
        QCOMPARE(sent.realmId, 3u);
        WorldAuthCodec::writeAuthSession335(expected, WorldLoginFixture::wireAccount(),
                                            sent.clientSeed, 3, digest);
    }
    const QList<FakeWorldPacket> sessions = server.receivedPackets(FakeOpcode::CMSG_AUTH_SESSION);
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions.first().body.toHex(' '), expected.data().toHex(' '));
    // Its header left in clear; the next client header is the first enciphered one.
    QVERIFY(!sessions.first().enciphered);
    QCOMPARE(sessions.first().wireHeader,
             plainHeader(FakeOpcode::CMSG_AUTH_SESSION, expected.data().size()));
    // The character request follows a successful sign-in and is the first packet on which
    // enciphering can be checked.
    QTRY_COMPARE(server.receivedPackets(FakeOpcode::CMSG_CHAR_ENUM).size(), 1);
    const FakeWorldPacket next = server.receivedPackets(FakeOpcode::CMSG_CHAR_ENUM).first();
    QVERIFY(next.enciphered);
    // The enciphered header differs from the clear one for the same opcode, yet the size the fake
    // reads from it is still 4 for the empty body.
    QVERIFY(next.wireHeader != plainHeader(FakeOpcode::CMSG_CHAR_ENUM, 0));
    QCOMPARE(next.sizeField, quint16(4));
    QVERIFY(server.protocolErrors().isEmpty());

    // Success is logged in the default category, together with the address and port the socket
    // connects to.
    QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("World auth successful!")));
    QVERIFY(log.contains(QStringLiteral("default"),
                         QStringLiteral("Try connect to world server ")
                             + server.address().toString() + ':' + QString::number(server.port())));
    // Neither the key (in any spelling a dump or a number would use) nor the password is logged.
    const QByteArray key = WorldLoginFixture::sessionKey();
    // The first eight key bytes are searched as lowercase hex, uppercase hex and spaced uppercase
    // hex.
    QVERIFY(!logsContain(log, key.left(8).toHex()));
    QVERIFY(!logsContain(log, key.left(8).toHex().toUpper()));
    QVERIFY(!logsContain(log, key.left(8).toHex(' ').toUpper()));
    // The password is searched in both spellings the test knows.
    QVERIFY(!logsContain(log, QByteArrayLiteral("SECRET-PW")));
    QVERIFY(!logsContain(log, QByteArrayLiteral("Secret-Pw")));
}

void TestWorldAuthHandler::verdicts_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("unknown");

    const QStringList ok = {QStringLiteral("authSuccessfull")};
    // The general verdict first, the specific one last: a screen ends on the specific text.
    const auto failed = [](int code, const char *specific) {
        return QStringList{QStringLiteral("authFailed ") + QString::number(code),
                           QLatin1String(specific)};
    };
    // Code 12 is the only success; rows named by a bare number run on 12340 only.
    QTest::newRow("8606 12") << 8606 << 12 << ok << false;
    QTest::newRow("12340 12") << 12340 << 12 << ok << false;
    QTest::newRow("20") << 12340 << 20 << failed(20, "authFailedVersionInvalid") << false;
    QTest::newRow("21") << 12340 << 21 << failed(21, "authFailedCredentialsIncorrect") << false;
    // Some specific signals cover two codes: 21 and 22 are wrong credentials, 25 and 29 already
    // logged in, 28 and 32 banned.
    QTest::newRow("8606 22") << 8606 << 22 << failed(22, "authFailedCredentialsIncorrect") << false;
    QTest::newRow("25") << 12340 << 25 << failed(25, "authFailedAlreadyLogged") << false;
    QTest::newRow("27") << 12340 << 27 << failed(27, "authFailedServerFull") << false;
    QTest::newRow("8606 28") << 8606 << 28 << failed(28, "authFailedBanned") << false;
    QTest::newRow("29") << 12340 << 29 << failed(29, "authFailedAlreadyLogged") << false;
    QTest::newRow("32") << 12340 << 32 << failed(32, "authFailedBanned") << false;
    // Codes with no specific mapping, here 0, 13 and 255, fall to the unknown-error signal and
    // also log a warning.
    QTest::newRow("0") << 12340 << 0 << failed(0, "authFailedUnknownError") << true;
    QTest::newRow("13") << 12340 << 13 << failed(13, "authFailedUnknownError") << true;
    QTest::newRow("8606 255") << 8606 << 255 << failed(255, "authFailedUnknownError") << true;
}

void TestWorldAuthHandler::verdicts()
{
    QFETCH(int, build);
    QFETCH(int, code);
    QFETCH(QStringList, events);
    QFETCH(bool, unknown);

    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, build));
    server.setAuthResponse(code);
    LogSpy log;
    WorldSessionHarness session(WorldLoginFixture::settings(build, server));
    session.start();
    auto *auth = session.handler<WorldAuthHandler>(Id::WorldAuthHandlerId);
    // The screen's notifier, attached as QML attaches it.
    WorldAuthHandlerNotifier notifier;
    QObject context;
    const QStringList *seen = recordVerdicts(&notifier, &context);
    // handleFinished must fire exactly once, whatever the verdict.
    QSignalSpy finished(&notifier, &HandlerOrNotifier::handleFinished);
    notifier.setHandler(auth);

    QTRY_COMPARE(*seen, events);
    QTRY_COMPARE(finished.size(), 1);
    // Only 12 counts as success, matching the ok rows.
    const bool success = code == 12;
    QCOMPARE(auth->handleState(),
             success ? HandlerOrNotifier::HandleSucceeded : HandlerOrNotifier::HandleFailed);
    if (!success) {
        QVERIFY(log.contains(QStringLiteral("default"),
                             QStringLiteral("World auth failed! Error: ") + QString::number(code)));
        // A failed sign-in ends the session: nothing else starts, the connection closes.
        QTRY_VERIFY(!session.isActive());
        QVERIFY(server.receivedPackets(FakeOpcode::CMSG_CHAR_ENUM).isEmpty());
    }
    // The unknown-error warning in the handlers category must appear exactly once for unmapped
    // codes and never for the others, success included.
    QCOMPARE(
        log.count(QStringLiteral("handlers"),
                  QStringLiteral("World auth failed with unknown error: ") + QString::number(code),
                  QtWarningMsg),
        unknown ? 1 : 0);
}

void TestWorldAuthHandler::emptyResponse()
{
    // A body without the result byte reads as result 0: an unknown error.
    WorldAuthHandler243 auth;
    QSignalSpy failed(&auth, &WorldAuthHandlerNotifier::authFailed);
    QSignalSpy unknown(&auth, &WorldAuthHandlerNotifier::authFailedUnknownError);
    LogSpy log;
    // invokeMethod returns false if no slot or invokable of that name exists, so this also guards
    // the name.
    QVERIFY(QMetaObject::invokeMethod(&auth, "handleAuthResponse",
                                      Q_ARG(WorldPacket, WorldPacket(quint32(494)))));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(quint32(failed.first().first().value<ResponseCodes>()), 0u);
    QCOMPARE(unknown.size(), 1);
    QVERIFY(log.contains(QStringLiteral("handlers"),
                         QStringLiteral("World auth failed with unknown error: 0")));

    // On the wire a bodiless packet never reaches a handler (the socket drops it whole), so an
    // empty response in front of the real one changes nothing.
    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, 12340));
    server.setAuthResponse(27);
    // The canned answer follows the bodiless response, so only its code, 27, may produce a
    // verdict.
    server.onOpcode(FakeOpcode::CMSG_AUTH_SESSION, [](FakeWorldExchange &x) {
        x.reply.packet(FakeOpcode::SMSG_AUTH_RESPONSE, QByteArray());
        x.answerCanned();
    });
    WorldSessionHarness session(WorldLoginFixture::settings(12340, server));
    session.start();
    WorldAuthHandlerNotifier notifier;
    QSignalSpy wireFailed(&notifier, &WorldAuthHandlerNotifier::authFailed);
    QSignalSpy full(&notifier, &WorldAuthHandlerNotifier::authFailedServerFull);
    notifier.setHandler(session.handler<WorldAuthHandler>(Id::WorldAuthHandlerId));
    // A single authFailed carrying 27 shows that the bodiless packet produced no verdict of its
    // own.
    QTRY_COMPARE(full.size(), 1);
    QCOMPARE(wireFailed.size(), 1);
    QCOMPARE(quint32(wireFailed.first().first().value<ResponseCodes>()), 27u);
}

void TestWorldAuthHandler::faults_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failedHandler");
    QTest::addColumn<QString>("logged");

    // Every fault runs for both builds, with the build as the prefix of the row name.
    for (int build : {8606, 12340}) {
        const QByteArray b = QByteArray::number(build);
        QTest::addRow("%s silence after accept", b.constData())
            << build << "silence" << int(Id::WorldAuthHandlerId)
            << "Socket connection lost (timed out)";
        // Read in one piece, the second challenge reaches the handler; read after the cipher
        // went on, its clear header is deciphered into garbage and the stream is lost.
        QTest::addRow("%s challenge twice", b.constData())
            << build << "challenge twice" << int(Id::WorldAuthHandlerId)
            << "Second auth challenge in one connection|first enciphered header";
        // What the server says cannot be read with this build's layout or keys: said at once.
        QTest::addRow("%s challenge too short", b.constData())
            << build << "short challenge" << int(Id::WorldAuthHandlerId)
            << QStringLiteral("too short for build %1, which reads %2")
                   .arg(build)
                   .arg(build == 8606 ? 4 : 8);
        // With seeds other than the client's, the first enciphered header deciphers wrongly, and
        // the log names the opcode it reads as.
        QTest::addRow("%s other seeds", b.constData())
            << build << "other seeds" << int(Id::WorldAuthHandlerId)
            << "first enciphered header reads as opcode";
        QTest::addRow("%s delayed auth response", b.constData())
            << build << "delayed response" << int(Id::WorldAuthHandlerId)
            << "Socket connection lost (timed out)";
        QTest::addRow("%s closed after accept", b.constData())
            << build << "close on connect" << int(Id::WorldAuthHandlerId) << "Socket error:";
        QTest::addRow("%s closed on the session packet", b.constData())
            << build << "close on session" << int(Id::WorldAuthHandlerId) << "Socket error:";
        // This fault comes after sign-in, so the character list handler is the one expected to
        // fail.
        QTest::addRow("%s closed on the character request", b.constData())
            << build << "close on char enum" << int(Id::WorldCharListHandlerId) << "Socket error:";
    }
}

void TestWorldAuthHandler::faults()
{
    QFETCH(int, build);
    QFETCH(QString, fault);
    QFETCH(int, failedHandler);
    QFETCH(QString, logged);

    FakeWorldServer server;
    QVERIFY(WorldLoginFixture::prepare(server, build));
    if (fault == QLatin1String("silence")) {
        // The connect hook sends nothing, so no challenge arrives and the client waits until the
        // loss time-out.
        server.onConnect([](FakeWorldExchange &) {});
    } else if (fault == QLatin1String("challenge twice")) {
        server.onConnect([](FakeWorldExchange &x) {
            x.answerCanned();
            x.answerCanned();
        });
    } else if (fault == QLatin1String("short challenge")) {
        // One byte short of what the build reads: an 8606 challenge for 12340, three bytes for
        // 8606.
        server.onConnect([build](FakeWorldExchange &x) {
            // Sent from the connect hook in place of the normal challenge, so no session packet
            // may follow.
            x.reply.packet(FakeOpcode::SMSG_AUTH_CHALLENGE,
                           QByteArray::fromHex(build == 8606 ? "0A0B0C" : "0A0B0C0D"));
        });
    } else if (fault == QLatin1String("other seeds")) {
        server.setSeeds(FakeSeeds::others());
    } else if (fault == QLatin1String("delayed response")) {
        server.onOpcode(FakeOpcode::CMSG_AUTH_SESSION, [](FakeWorldExchange &x) {
            // The three-second pause is longer than the 400 ms loss time-out set below, so the
            // connection is declared lost before the answer arrives.
            x.reply.pause(3000);
            x.answerCanned();
        });
    } else if (fault == QLatin1String("close on connect")) {
        server.onConnect([](FakeWorldExchange &x) { x.reply.close(); });
    } else if (fault == QLatin1String("close on session")) {
        server.onOpcode(FakeOpcode::CMSG_AUTH_SESSION,
                        [](FakeWorldExchange &x) { x.reply.close(); });
    } else if (fault == QLatin1String("close on char enum")) {
        server.onOpcode(FakeOpcode::CMSG_CHAR_ENUM, [](FakeWorldExchange &x) { x.reply.close(); });
    }

    WorldSessionStandIn::Settings settings = WorldLoginFixture::settings(build, server);
    // The loss time-out, shortened for the rows that wait for it; the others keep the socket's
    // own, which a busy machine never reaches while the fake answers.
    if (fault == QLatin1String("silence") || fault == QLatin1String("delayed response"))
        settings.connectionLostMs = 400;
    LogSpy log;
    WorldSessionHarness session(settings);
    session.start();
    // The failing handler is looked up by the id in the row, because for the character request
    // fault it is not the auth handler.
    auto *failing = session.standIn()->handler(Id::HandlerId(failedHandler));
    QVERIFY(failing);
    QTRY_COMPARE(failing->handleState(), HandlerOrNotifier::HandleFailed);
    // Beyond the handler failing, the whole session must end.
    QTRY_VERIFY(!session.isActive());
    // The socket writes its line in its own thread, after the failure has gone out.
    const auto found = [&log, &logged] {
        // Tries each bar-separated alternative against every entry.
        for (const QString &line : logged.split(QLatin1Char('|'))) {
            if (anyLogContains(log, line))
                return true;
        }
        return false;
    };
    QTRY_VERIFY2(found(), qPrintable(logged));
    // No handler may still be running after a fault.
    for (HandlerOrNotifier *handler : session.handlers())
        QVERIFY(!handler->isHandlerRunning());
    if (fault == QLatin1String("challenge twice")) {
        // Never a second session packet. A second challenge read after the cipher went on ends
        // the connection at once, which can drop the first one before it is written.
        QVERIFY(server.receivedPackets(FakeOpcode::CMSG_AUTH_SESSION).size() <= 1);
    }
    // No row may reach the player login request.
    QVERIFY(server.receivedPackets(FakeOpcode::CMSG_PLAYER_LOGIN).isEmpty());
    if (fault == QLatin1String("short challenge"))
        QVERIFY(server.receivedPackets(FakeOpcode::CMSG_AUTH_SESSION).isEmpty());
    // Given up at once, not after the loss time-out.
    if (fault == QLatin1String("short challenge") || fault == QLatin1String("other seeds"))
        QVERIFY(!anyLogContains(log, QStringLiteral("Socket connection lost")));
}

void TestWorldAuthHandler::noRealm()
{
    // This socket is built from default seeds and never connected; the handler must fail before
    // using it because no realm was set.
    WorldSocket243 socket{ProtocolSeeds()};
    WorldAuthHandler243 auth;
    auth.setSocket<WowSocket>(&socket);
    auth.setAccount(QStringLiteral("x"));
    auth.setSessionKey(WorldLoginFixture::sessionKey());
    LogSpy log;
    auth.startHandle();
    // The failure is synchronous: startHandle returns with the state already failed, so no QTRY is
    // needed.
    QCOMPARE(auth.handleState(), HandlerOrNotifier::HandleFailed);
    QCOMPARE(
        log.count(QStringLiteral("handlers"), QStringLiteral("m_realm is NULL"), QtCriticalMsg), 1);
    // The socket is still unconnected, so no connection was attempted.
    QCOMPARE(socket.tcpState(), QAbstractSocket::UnconnectedState);
}

void TestWorldAuthHandler::wrongSocket()
{
    RealmSocket realmSocket;
    WorldAuthHandler335 auth;
    LogSpy log;
    // A realm socket passed as the WowSocket base gives the handler a socket type it cannot use.
    auth.setSocket<WowSocket>(&realmSocket);
    // A realm and a key are set, so the socket type is the only failure left.
    auth.setRealm(RealmInfo(QStringLiteral("R"), QStringLiteral("127.0.0.1:1"), 0, 1, 0, 1));
    auth.setSessionKey(WorldLoginFixture::sessionKey());
    auth.startHandle();
    QCOMPARE(auth.handleState(), HandlerOrNotifier::HandleFailed);
    // The message must be logged at least once, not exactly once.
    QVERIFY(log.count(QStringLiteral("default"), QStringLiteral("Unsupported socket type!"),
                      QtCriticalMsg)
            >= 1);
}

TIRALO_TEST_MAIN(TestWorldAuthHandler)
#include "tst_worldauthhandler.moc"
