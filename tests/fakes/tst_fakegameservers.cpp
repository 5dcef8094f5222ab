// The realm and world fakes wired together with the standard world (what tiralo-fakeserver
// serves): a raw client signs in at the realm, follows the realm list to the world, which knows
// the session key from the realm, and plays there, for both builds; also with the fakes in a
// thread of their own, scripted and read from the test's.

#include "RawClients.h"
#include "support/FakeGameServers.h"
#include "support/InOwnThread.h"
#include "support/TestEnvironment.h"

#include <optional>

using namespace RawClients;
using namespace FakeOpcode;

class TestFakeGameServers : public QObject
{
    Q_OBJECT

private slots:
    void standardWorld_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("8606 TEST") << 8606 << QByteArray("TEST") << false;
        QTest::newRow("12340 TEST") << 12340 << QByteArray("TEST") << false;
        QTest::newRow("12340 ALICE") << 12340 << QByteArray("ALICE") << false;
        QTest::newRow("12340 TEST, own thread") << 12340 << QByteArray("TEST") << true;
    }

    void standardWorld()
    {
        QFETCH(int, build);
        QFETCH(QByteArray, account);
        QFETCH(bool, ownThread);
        // Only one of the two optionals is set, and the reference below points into whichever it
        // is, so the servers live until the test returns.
        std::optional<FakeGameServers> here;
        std::optional<InOwnThread<FakeGameServers>> hosted;
        if (ownThread)
            hosted.emplace();
        else
            here.emplace();
        FakeGameServers &servers = ownThread ? **hosted : *here;
        servers.setUpStandardWorld();
        QVERIFY(servers.listen());
        // The world must share the realm's address, since the client reaches it only through the
        // realm list.
        QCOMPARE(servers.world().address(), servers.realm().address());

        // Realm: sign in, then the list.
        RawRealmClient realm;
        QVERIFY(realm.connectTo(servers.realm()));
        realm.socket.write(logonChallenge(account, quint16(build)));
        // The whole challenge reply is 119 bytes, with B at offset 3 and the salt at offset 70,
        // each 32 bytes.
        QVERIFY(realm.waitFor(119));
        const QByteArray challenge = realm.take(119);
        // The standard world's password is the account name, so the account is passed twice.
        const ClientProof proof = clientProof(account, account, challenge.mid(3, 32),
                                              challenge.mid(70, 32), HashWidth::Fixed);
        realm.socket.write(proofMessage(proof));
        QVERIFY(realm.waitFor(32));
        // The proof reply is 32 bytes, and M2 is the 20 bytes from offset 2.
        QCOMPARE(realm.take(32).mid(2, 20), proof.expectedServerProof);
        realm.socket.write(QByteArray("\x10\x00\x00\x00\x00", 5));
        QVERIFY(realm.waitFor(3));
        // Bytes 1 and 2 give the list's size little-endian, so 0x2A 0x00 is 42 and the whole reply
        // is 3 + 42 bytes.
        const int size = quint8(realm.received.at(1)) | quint8(realm.received.at(2)) << 8;
        QVERIFY(realm.waitFor(3 + size));
        // The reader starts past the 3-byte prefix, and skip(4) passes a leading u32 to reach the
        // realm count.
        FakeByteReader list(realm.take(3 + size), 3);
        list.skip(4);
        QCOMPARE(list.u16(), quint16(2));
        QCOMPARE(list.raw(3), QByteArray(3, '\0'));
        QCOMPARE(list.cstring(), QByteArray("Fake Realm"));
        const QList<QByteArray> address = list.cstring().split(':');
        // Skips the first realm's remaining fixed fields, a u32 and three bytes, to reach the
        // second realm.
        list.skip(4 + 1 + 1 + 1);
        QCOMPARE(list.raw(3), QByteArray("\x00\x00\x02", 3));
        QCOMPARE(list.cstring(), QByteArray("Closed Realm"));
        QCOMPARE(address.size(), 2);

        // World: the address from the list, the key from the realm.
        RawWorldClient world(build);
        // The socket connects directly, without connectTo's wait; next() waits for the challenge
        // instead.
        world.socket.connectToHost(QString::fromLatin1(address.at(0)), address.at(1).toUShort());
        FakeWorldPacket packet;
        QVERIFY(world.next(packet, SMSG_AUTH_CHALLENGE));
        FakeByteReader seeds(packet.body);
        // For 12340 the server seed comes after a leading u32.
        if (build == 12340)
            seeds.skip(4);
        const quint32 serverSeed = seeds.u32();
        world.send(CMSG_AUTH_SESSION,
                   sessionBody(build, account, 0x80000003u,
                               FakeCrypto::worldDigest(account, 0x80000003u, serverSeed,
                                                       proof.sessionKey)));
        // The cipher is switched on right after sending and before next() runs the event loop, so
        // the auth response's header is the first one deciphered.
        world.enableCipher(proof.sessionKey, servers.world().seeds());
        QVERIFY(world.next(packet, SMSG_AUTH_RESPONSE));
        QCOMPARE(quint8(packet.body.at(0)), quint8(12));

        world.send(CMSG_CHAR_ENUM, QByteArray());
        QVERIFY(world.next(packet, SMSG_CHAR_ENUM));
        // ALICE has no characters: the list is a single zero count byte, and the rest of the path
        // isn't run.
        if (account == "ALICE") {
            QCOMPARE(packet.body, QByteArray(1, '\0'));
            return;
        }
        FakeByteReader characters(packet.body);
        QCOMPARE(characters.u8(), quint8(2));
        QCOMPARE(characters.u64(), FakeGameServers::TesterGuid);
        QCOMPARE(characters.cstring(), QByteArray("Tester"));
        QCOMPARE(characters.raw(3), QByteArray("\x01\x01\x00", 3));

        world.send(CMSG_PLAYER_LOGIN, FakeByteWriter().u64(FakeGameServers::TesterGuid).data());
        QVERIFY(world.next(packet, SMSG_LOGIN_VERIFY_WORLD));
        QVERIFY(world.next(packet, SMSG_MOTD));
        QCOMPARE(quint8(packet.body.at(0)), quint8(2));
        QVERIFY(world.next(packet, SMSG_INIT_WORLD_STATES));
        QCOMPARE(packet.body.mid(4, 4), FakeByteWriter().u32(FakeGameServers::StandardZone).data());
        QVERIFY(world.next(packet, SMSG_TIME_SYNC_REQ));

        // A say comes back from Echo, whose name the client has to ask for.
        world.send(CMSG_MESSAGECHAT, FakeByteWriter().u32(1).u32(7).cstring("hi all").data());
        QVERIFY(world.next(packet, SMSG_MESSAGECHAT));
        // The sender's guid is the 8 bytes after the first 5 of the chat body.
        QCOMPARE(packet.body.mid(5, 8), FakeByteWriter().u64(FakeGameServers::EchoGuid).data());
        world.send(CMSG_NAME_QUERY, FakeByteWriter().u64(FakeGameServers::EchoGuid).data());
        QVERIFY(world.next(packet, SMSG_NAME_QUERY_RESPONSE));
        QVERIFY(packet.body.contains(QByteArray("Echo\0", 5)));

        // Only TEST rows get this far, so each expected event names TEST and the Tester character.
        const QStringList events = servers.realm().events() + servers.world().events();
        QVERIFY(events.contains(QStringLiteral("realm-auth: ok TEST")));
        QVERIFY(
            events.contains(QStringLiteral("world-auth: ok TEST build ") + QString::number(build)));
        QVERIFY(events.contains(QStringLiteral("login: Tester guid 1")));
        QVERIFY(servers.realm().protocolErrors().isEmpty());
        QVERIFY(servers.world().protocolErrors().isEmpty());
    }
};

TIRALO_TEST_MAIN(TestFakeGameServers)
#include "tst_fakegameservers.moc"
