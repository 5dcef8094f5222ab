// The fake realm server over loopback, driven by a raw socket client whose SRP6 side is computed
// here: sign-in under both hashing habits and with zero top bytes, refusals, the realm list,
// framing of what the client sends, and the script steps every later protocol test relies on.

#include "RawClients.h"
#include "support/FakeRealmServer.h"
#include "support/TestEnvironment.h"
#include "support/TestWaits.h"

#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <memory>

#include <sys/stat.h>

using namespace RawClients;

namespace {

// Counts the bytes the challenge answer carries beyond its fixed part for a security-flag mask;
// each bit adds its own count, so flags 7 gives 20 + 12 + 1 = 33.
int securityExtraBytes(quint8 flags)
{
    return (flags & 1 ? 20 : 0) + (flags & 2 ? 12 : 0) + (flags & 4 ? 1 : 0);
}

} // namespace

// Each slot builds its own fakes and checks the bytes exactly as the raw client received them, or
// the fake's own record of requests, protocol errors and events.
class TestFakeRealmServer : public QObject
{
    Q_OBJECT

private slots:
    // Port 3724 is fixed, so every fake takes a loopback address of its own.
    void listenTakesTheNextFreeAddress()
    {
        FakeRealmServer first;
        FakeRealmServer second;
        FakeRealmServer third;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        QVERIFY(third.listen());
        // Both fakes report the same fixed port, so only the address tells them apart.
        QCOMPARE(first.port(), quint16(3724));
        QCOMPARE(second.port(), quint16(3724));
        QVERIFY(first.address() != second.address());
        QVERIFY(second.address() != third.address());
        QVERIFY(first.address().isLoopback() && third.address().isLoopback());

        // Asking for an address that a living fake holds fails rather than sharing it.
        FakeRealmServer taken;
        QVERIFY(!taken.listen(first.address()));
    }

    // An address stays claimed while its fake lives, listening or not, and the claim leaves no
    // file behind in the shared temporary folder.
    void addressClaimEndsWithTheFake()
    {
        auto first = std::make_unique<FakeRealmServer>();
        QVERIFY(first->listen());
        const QByteArray path = QFile::encodeName(first->addressClaimPath());
        struct stat held = {};
        // lstat, which does not follow links, shows that the claim path exists while the fake
        // listens; its inode and change time are kept for the check further down.
        QCOMPARE(::lstat(path.constData(), &held), 0);
        // Stopping to listen keeps the claim, so the second fake still has to pick another
        // address.
        first->stopListening();
        FakeRealmServer second;
        QVERIFY(second.listen());
        QVERIFY(second.address() != first->address());

        // Destroying the fake is what gives the claim up.
        first.reset();
        struct stat after = {};
        // Gone, unless another test process has claimed the freed address since.
        if (::lstat(path.constData(), &after) == 0) {
            // A path with another inode or another change time is a newer claim, not the one the
            // first fake held.
            QVERIFY(after.st_ino != held.st_ino || after.st_ctim.tv_sec != held.st_ctim.tv_sec
                    || after.st_ctim.tv_nsec != held.st_ctim.tv_nsec);
        }
    }

    // A test's child program may run with a temporary folder of its own; its fakes must still
    // see the addresses that fakes of other processes hold.
    void addressClaimIgnoresTheTemporaryFolder()
    {
        FakeRealmServer first;
        QVERIFY(first.listen());
        const QHostAddress held = first.address();
        first.stopListening();
        QTemporaryDir privateTemp;
        QVERIFY(privateTemp.isValid());
        const QByteArray savedTemp = qgetenv("TMPDIR");
        // With TMPDIR pointing at an empty private folder, a claim kept under the temporary folder
        // would be invisible, and the second fake could take the held address again.
        qputenv("TMPDIR", QFile::encodeName(privateTemp.path()));
        FakeRealmServer second;
        const bool listening = second.listen();
        // TMPDIR is restored before any check, so a failing QVERIFY cannot leave it changed for
        // the slots that follow.
        qputenv("TMPDIR", savedTemp);
        QVERIFY(listening);
        QVERIFY(second.address() != held);
    }

    // Rows cover both hash widths, a zero top byte in B or in the salt, each security flag alone
    // and all three together, and both builds.
    void signIn_data()
    {
        QTest::addColumn<HashWidth>("width");
        QTest::addColumn<bool>("zeroTopB");
        QTest::addColumn<bool>("zeroTopSalt");
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<quint16>("build");
        QTest::newRow("fixed widths, 12340")
            << HashWidth::Fixed << false << false << quint8(0) << quint16(12340);
        QTest::newRow("fixed widths, 8606")
            << HashWidth::Fixed << false << false << quint8(0) << quint16(8606);
        QTest::newRow("minimal widths")
            << HashWidth::Minimal << false << false << quint8(0) << quint16(12340);
        QTest::newRow("B with a zero top byte")
            << HashWidth::Fixed << true << false << quint8(0) << quint16(12340);
        QTest::newRow("salt with a zero top byte")
            << HashWidth::Fixed << false << true << quint8(0) << quint16(8606);
        QTest::newRow("security flag 1")
            << HashWidth::Fixed << false << false << quint8(1) << quint16(12340);
        QTest::newRow("security flag 2")
            << HashWidth::Fixed << false << false << quint8(2) << quint16(12340);
        QTest::newRow("security flag 4")
            << HashWidth::Fixed << false << false << quint8(4) << quint16(12340);
        QTest::newRow("security flags 7")
            << HashWidth::Fixed << false << false << quint8(7) << quint16(8606);
    }

    // A whole sign-in and the realm list, every byte checked by the raw client.
    void signIn()
    {
        QFETCH(HashWidth, width);
        QFETCH(bool, zeroTopB);
        QFETCH(bool, zeroTopSalt);
        QFETCH(quint8, flags);
        QFETCH(quint16, build);

        FakeRealmServer realm;
        realm.setHashWidth(width);
        realm.setSecurityFlags(flags);
        FakeRealmAccount account;
        account.name = "TEST";
        account.password = "SECRET";
        account.salt = randomBytes(32);
        // The last byte is the top one; setting it to 0x5A in the other rows keeps randomBytes
        // from giving them a zero top byte by chance.
        account.salt[31] = zeroTopSalt ? '\0' : '\x5A';
        // The verifier is computed with the row's width, the same width the server is given, so
        // both sides derive the same values.
        account.verifier = verifier(account.name, account.password, account.salt, width);
        realm.addAccount(account);
        // The server key is replaced by one whose public key ends in a zero byte; the check on
        // serverPublicKey below then expects that zero as the last byte of the fixed 32-byte
        // field.
        if (zeroTopB)
            realm.setServerPrivateKey(
                FakeSrp6Server::privateKeyGivingZeroTopByte(account.verifier));
        FakeRealm online;
        online.name = QStringLiteral("Fake Realm");
        online.address = QStringLiteral("127.0.0.1:8085");
        FakeRealm specific;
        specific.name = QStringLiteral("Build Realm");
        specific.flags = 0x04;
        specific.id = 7;
        realm.setRealms({online, specific});
        realm.setDefaultRealmAddress(QStringLiteral("127.0.0.9:9"));
        // The spy has to exist before the proof is sent so that it catches the single
        // sessionKeyCreated emission.
        QSignalSpy keys(&realm, &FakeRealmServer::sessionKeyCreated);
        QVERIFY(realm.listen());

        RawRealmClient client;
        QVERIFY(client.connectTo(realm));
        client.socket.write(logonChallenge("TEST", build));
        // The fixed part is 3 + 32 + 2 + 33 + 32 + 16 + 1 = 119 bytes, with the flags byte last at
        // offset 118; flags 7 makes it 119 + 33 = 152.
        const int challengeLength = 3 + 32 + 2 + 33 + 32 + 16 + 1 + securityExtraBytes(flags);
        QVERIFY(client.waitFor(challengeLength));
        const QByteArray challenge = client.take(challengeLength);
        // Offsets checked here: bytes 0 to 2 are zero, 3 to 34 the server public key, 35 to 36 a
        // fixed pair, 37 to 69 the byte 0x20 followed by modulus(), 70 to 101 the salt, and after
        // 16 unchecked bytes the flags byte.
        QCOMPARE(challenge.left(3), QByteArray(3, '\0'));
        const QByteArray serverPublicKey = challenge.mid(3, 32);
        QCOMPARE(challenge.mid(35, 2), QByteArray("\x01\x07"));
        QCOMPARE(challenge.mid(37, 33), QByteArray(1, '\x20') + modulus());
        QCOMPARE(challenge.mid(70, 32), account.salt);
        QCOMPARE(quint8(challenge.at(118)), flags);
        QCOMPARE(serverPublicKey.at(31) == '\0', zeroTopB);
        QCOMPARE(realm.lastChallenge().account, QByteArray("TEST"));
        QCOMPARE(realm.lastChallenge().build, build);
        QCOMPARE(realm.lastChallenge().locale, QByteArray("SUne"));

        // The raw client derives its proof, the server proof it expects and the session key from
        // the password and the values just read, using the row's width.
        const ClientProof proof =
            clientProof("TEST", "SECRET", serverPublicKey, account.salt, width);
        client.socket.write(proofMessage(proof));
        QVERIFY(client.waitFor(32));
        const QByteArray answer = client.take(32);
        // The 32-byte answer begins 0x01 0x00 and carries the 20-byte server proof next; comparing
        // in hex makes a mismatch readable.
        QCOMPARE(answer.left(2), QByteArray("\x01\x00", 2));
        QCOMPARE(answer.mid(2, 20).toHex(), proof.expectedServerProof.toHex());
        QCOMPARE(keys.count(), 1);
        QCOMPARE(keys.at(0).at(0).toByteArray(), QByteArray("TEST"));
        QCOMPARE(keys.at(0).at(1).toByteArray().toHex(), proof.sessionKey.toHex());
        // The server keeps the key per account, and it matches the key the signal carried.
        QCOMPARE(realm.sessionKey("TEST"), proof.sessionKey);

        // The realm list request; its reply's length is read from bytes 1 and 2 of the reply
        // header.
        client.socket.write(QByteArray("\x10\x00\x00\x00\x00", 5));
        QVERIFY(client.waitFor(3));
        // A little-endian 16-bit size follows the first byte: bytes 0x2A 0x00 give 42, so the
        // whole reply would be 45 bytes.
        const int size = quint8(client.received.at(1)) | quint8(client.received.at(2)) << 8;
        QVERIFY(client.waitFor(3 + size));
        const QByteArray list = client.take(3 + size);
        // Nothing may follow the list.
        QVERIFY(client.received.isEmpty());
        // Reading starts past the three-byte header; the u16 after the u32 matches the two realms
        // that were set.
        FakeByteReader reader(list, 3);
        QCOMPARE(reader.u32(), 0u);
        QCOMPARE(reader.u16(), quint16(2));
        QCOMPARE(reader.raw(3), QByteArray(3, '\0'));
        QCOMPARE(reader.cstring(), QByteArray("Fake Realm"));
        QCOMPARE(reader.cstring(), QByteArray("127.0.0.1:8085"));
        // Six bytes per entry are left unchecked, then one byte that reads 1 here and 7 for the
        // realm given id 7.
        reader.skip(4 + 1 + 1);
        QCOMPARE(reader.u8(), quint8(1));
        QCOMPARE(reader.raw(3), QByteArray("\x00\x00\x04", 3));
        QCOMPARE(reader.cstring(), QByteArray("Build Realm"));
        QCOMPARE(reader.cstring(), QByteArray("127.0.0.9:9"));
        reader.skip(4 + 1 + 1);
        QCOMPARE(reader.u8(), quint8(7));
        // Only the Build Realm entry, the one given flags 0x04, is followed by five more bytes,
        // and the challenge's build sits little-endian at offset 3 of them.
        const QByteArray buildInfo = reader.raw(5);
        QCOMPARE(qFromLittleEndian<quint16>(buildInfo.constData() + 3), build);
        QCOMPARE(reader.raw(2), QByteArray("\x10\x00", 2));
        // ok() stays true only if no read ran past the end, and atEnd shows that the two trailing
        // bytes were the last ones.
        QVERIFY(reader.ok() && reader.atEnd());

        // The challenge, the proof and the list request are each recorded as one request.
        QCOMPARE(realm.receivedRequests().size(), 3);
        QVERIFY(realm.protocolErrors().isEmpty());
        QVERIFY(realm.events().contains(QStringLiteral("realm-auth: ok TEST")));
    }

    // A challengeResult or proofResult of -1 leaves the server its own verdict; a forced value
    // shows up in the answer, 3 as the third byte and 12 as 0x0C.
    void refusals_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("challengeResult");
        QTest::addColumn<int>("proofResult");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unknown account") << QString() << -1 << -1 << QByteArray("\x00\x00\x04", 3);
        QTest::newRow("banned at the challenge")
            << QStringLiteral("TEST") << 3 << -1 << QByteArray("\x00\x00\x03", 3);
        QTest::newRow("wrong password")
            << QStringLiteral("WRONG") << -1 << -1 << QByteArray("\x01\x04\x03\x00", 4);
        QTest::newRow("proof refused by choice")
            << QStringLiteral("TEST") << -1 << 12 << QByteArray("\x01\x0C\x03\x00", 4);
    }

    void refusals()
    {
        QFETCH(QString, password);
        QFETCH(int, challengeResult);
        QFETCH(int, proofResult);
        QFETCH(QByteArray, expected);

        FakeRealmServer realm;
        // An empty password leaves the server without any account, which the first row expects to
        // be refused at the challenge.
        if (!password.isEmpty())
            realm.addAccount(QStringLiteral("test"), QStringLiteral("test"));
        realm.setChallengeResult(challengeResult);
        realm.setProofResult(proofResult);
        QSignalSpy keys(&realm, &FakeRealmServer::sessionKeyCreated);
        QVERIFY(realm.listen());
        RawRealmClient client;
        QVERIFY(client.connectTo(realm));
        client.socket.write(logonChallenge("TEST", 12340));
        // Answers starting with 0 are three-byte refusals of the challenge; the other rows first
        // get the whole 119-byte challenge, since the flags are 0.
        if (expected.at(0) == 0) {
            QVERIFY(client.waitFor(3));
            QCOMPARE(client.received, expected);
            return;
        }
        QVERIFY(client.waitFor(119));
        const QByteArray challenge = client.take(119);
        const ClientProof proof = clientProof("TEST", password.toLatin1(), challenge.mid(3, 32),
                                              challenge.mid(70, 32), HashWidth::Fixed);
        client.socket.write(proofMessage(proof));
        QVERIFY(client.waitFor(4));
        // A fifth byte would show up behind the four; push one marker to know the answer ended.
        realm.push(FakeScript().bytes("!"));
        QVERIFY(client.waitFor(5));
        QCOMPARE(client.received, expected + '!');
        // A refused proof never creates a session key.
        QCOMPARE(keys.count(), 0);
    }

    // What the client sends is framed by the command's own layout, however it arrives.
    void clientMessagesAreFramedAcrossWrites()
    {
        FakeRealmServer realm;
        realm.addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
        QVERIFY(realm.listen());
        RawRealmClient client;
        QVERIFY(client.connectTo(realm));
        const QByteArray challenge = logonChallenge("TEST", 8606);
        // Each byte is its own flushed write with a pause after it, so the server gets the
        // challenge in many small reads and must still build one request from them.
        for (const char byte : challenge) {
            client.socket.write(&byte, 1);
            client.socket.flush();
            QTest::qWait(1);
        }
        QTRY_COMPARE(realm.receivedRequests().size(), 1);
        QCOMPARE(realm.receivedRequests().at(0).bytes, challenge);
        // The server's record matches the sent bytes exactly, with nothing added or lost while
        // reassembling them.
        QCOMPARE(realm.receivedBytes(), challenge);

        // The proof and a realm list request in one write are two requests.
        QVERIFY(client.waitFor(119));
        const QByteArray reply = client.take(119);
        const ClientProof proof =
            clientProof("TEST", "TEST", reply.mid(3, 32), reply.mid(70, 32), HashWidth::Fixed);
        client.socket.write(proofMessage(proof) + QByteArray("\x10\x00\x00\x00\x00", 5));
        QVERIFY(realm.waitForRequests(FakeRealmServer::RealmList));
        // The challenge, the proof and the list request make three, although the last two arrived
        // in one write.
        QCOMPARE(realm.receivedRequests().size(), 3);
        // The 32-byte proof answer and the first 11 bytes of the list reply must arrive, which
        // shows that the second request of that write was answered too.
        QVERIFY(client.waitFor(32 + 3 + 8));

        // An unknown first byte, 0x30 or 48, becomes a protocol error that names it.
        client.socket.write(QByteArray("\x30\x01\x02", 3));
        QTRY_COMPARE(realm.protocolErrors().size(), 1);
        QVERIFY(realm.protocolErrors().at(0).contains(QStringLiteral("unknown realm command 48")));
    }

    // Pieces, merged writes, gates, silence and pushes keep every byte and its order.
    void scriptSteps()
    {
        FakeRealmServer realm;
        realm.addAccount(QStringLiteral("TEST"), QStringLiteral("TEST"));
        realm.onCommand(FakeRealmServer::LogonChallenge, [&realm](FakeRealmExchange &x) {
            // The hook replaces the server's reply: the canned challenge in pieces, then the list
            // held behind the "rest" gate, then "AB" one byte at a time.
            x.reply.bytes(x.canned).pieces({1, 3, 40}, 5);
            x.reply.bytes(realm.realmListReply()).waitForGate(QStringLiteral("rest"));
            x.reply.bytes("AB").byteByByte(1);
        });
        QVERIFY(realm.listen());
        RawRealmClient client;
        QVERIFY(client.connectTo(realm));
        client.socket.write(logonChallenge("TEST", 12340));

        const int listLength = int(realm.realmListReply().size());
        QVERIFY(client.waitFor(119 + listLength));
        QCOMPARE(client.received.mid(119), realm.realmListReply());
        // The leading zero bytes and the list starting at offset 119 show that the pieces arrived
        // whole and in order.
        QCOMPARE(client.received.left(3), QByteArray(3, '\0'));
        QCOMPARE(client.received.size(), 119 + listLength); // held by the gate
        realm.openGate(QStringLiteral("rest"));
        QVERIFY(client.waitFor(119 + listLength + 2));
        QVERIFY(client.received.endsWith("AB"));

        // Silence: the hook sends nothing; the next push is the next thing the client sees.
        client.received.clear();
        realm.onCommand(FakeRealmServer::LogonProof, [](FakeRealmExchange &) {});
        // Seventy-five bytes that the server frames as one proof request, which the empty hook
        // answers with nothing.
        client.socket.write(QByteArray(75, '\x01'));
        QVERIFY(realm.waitForRequests(FakeRealmServer::LogonProof));
        realm.openGate(QStringLiteral("early")); // an opening before the gate is reached counts
        realm.push(FakeScript().bytes("x").waitForGate(QStringLiteral("early")).bytes("y"));
        QVERIFY(client.waitFor(2));
        QCOMPARE(client.received, QByteArray("xy"));
    }

    void closingAndPushingFromAnotherThread()
    {
        FakeRealmServer realm;
        QVERIFY(realm.listen());
        RawRealmClient client;
        QVERIFY(client.connectTo(realm));
        // Waits until the fake sees the connection before anything is pushed to it.
        QTRY_VERIFY(realm.isClientConnected());

        // push is called from a thread other than the fake's, and the bytes still reach the
        // client.
        QThread *pusher = QThread::create([&realm] { realm.push(FakeScript().bytes("far")); });
        pusher->start();
        QVERIFY(pusher->wait(TestWaits::scaled(5000)));
        delete pusher;
        QVERIFY(client.waitFor(3));
        QCOMPARE(client.received, QByteArray("far"));

        QSignalSpy gone(&realm, &FakeServer::clientDisconnected);
        // close() ends the script, so "never" is not sent and the disconnect is signalled exactly
        // once.
        realm.push(FakeScript().bytes("bye").close().bytes("never"));
        QTRY_VERIFY(client.closed);
        QCOMPARE(client.received, QByteArray("farbye"));
        QTRY_COMPARE(gone.count(), 1);
        QVERIFY(!realm.isClientConnected());

        // A connection hook may hang up before the client says anything.
        realm.onConnect([](FakeRealmExchange &x) { x.reply.abort(); });
        RawRealmClient second;
        second.socket.connectToHost(realm.address(), realm.port());
        QTRY_VERIFY(second.closed);
        // Both clients are counted, including the one hung up at connect.
        QCOMPARE(realm.connectionCount(), 2);
    }
};

TIRALO_TEST_MAIN(TestFakeRealmServer)
#include "tst_fakerealmserver.moc"
