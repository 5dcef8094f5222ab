// The fake world server over loopback for both builds, driven by a raw socket client that frames
// and enciphers by itself: challenge, session digest, header ciphers both ways, the character
// lists (the 12340 5-byte header included), login, names, chat and channels, and the faults a
// test can script.

#include "RawClients.h"
#include "support/FakeWorldServer.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

using namespace RawClients;
using namespace FakeOpcode;

namespace {

// The session key of a test: its last byte is zero, so a digest over fewer than all 40 bytes
// fails.
QByteArray testKey()
{
    // Only the last byte is fixed: the other 39 stay random in every test, so no expected value
    // can depend on them.
    QByteArray key = FakeCrypto::randomBytes(40);
    key[39] = '\0';
    return key;
}

// Every character gets gender 1 and zone 1519. For guid 5 (race 10, class 2, level 70),
// playsTheWorld expects its block to start 0A 02 01 and hold 70 at byte 8. It also expects 1519 as
// the second 32-bit word of SMSG_INIT_WORLD_STATES.
FakeCharacter character(quint64 guid, const QString &name, quint8 race, quint8 characterClass,
                        quint8 level)
{
    FakeCharacter c;
    c.guid = guid;
    c.name = name;
    c.race = race;
    c.characterClass = characterClass;
    c.gender = 1;
    c.level = level;
    c.zone = 1519;
    return c;
}

// Connects, reads the challenge and signs in with a session packet of sessionBuild, whose digest
// is made with digestKey; true when the response carries the expected code.
bool signIn(RawWorldClient &client, FakeWorldServer &world, int sessionBuild, const QByteArray &key,
            quint8 expectedResponse = 12, const QByteArray &digestKey = QByteArray())
{
    if (!client.connectTo(world))
        return false;
    FakeWorldPacket challenge;
    if (!client.next(challenge, SMSG_AUTH_CHALLENGE))
        return false;
    FakeByteReader reader(challenge.body);
    // A server fixed to 12340 puts a 32-bit word before the seed. A server on AnyBuild puts the
    // seed first, as playsTheWorld checks, and so does an 8606 server.
    if (world.build() == 12340)
        reader.skip(4);
    const quint32 serverSeed = reader.u32();
    const quint32 clientSeed = 0x80001235u;
    // An empty digestKey signs with the real key. authResponses passes key.left(39) to get a
    // digest the server must reject.
    const QByteArray digest = FakeCrypto::worldDigest("TEST", clientSeed, serverSeed,
                                                      digestKey.isEmpty() ? key : digestKey);
    client.send(CMSG_AUTH_SESSION, sessionBody(sessionBuild, "TEST", clientSeed, digest));
    // Code 21 is the row without a session key. Only that answer is read in clear; every other
    // answer has an enciphered header, so the cipher must be on before the response is read.
    if (expectedResponse != 21)
        client.enableCipher(key, world.seeds());
    FakeWorldPacket response;
    // This fails if no response arrives, if the body is empty, or if its first byte differs. The
    // default of 12 is the 0x0c that starts a successful answer in playsTheWorld.
    return client.next(response, SMSG_AUTH_RESPONSE) && !response.body.isEmpty()
        && quint8(response.body.at(0)) == expectedResponse;
}

} // namespace

// Each slot sets up its own FakeWorldServer and raw client, so no state passes between tests.
class TestFakeWorldServer : public QObject
{
    Q_OBJECT

private slots:
    void playsTheWorld_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("serverKnowsBuild");
        QTest::newRow("8606") << 8606 << true;
        QTest::newRow("12340") << 12340 << true;
        QTest::newRow("8606 on a both-builds server") << 8606 << false;
        QTest::newRow("12340 on a both-builds server") << 12340 << false;
    }

    // One pass through everything the fake answers on its own.
    void playsTheWorld()
    {
        QFETCH(int, build);
        QFETCH(bool, serverKnowsBuild);

        FakeWorldServer world;
        world.setBuild(serverKnowsBuild ? build : FakeWorldServer::AnyBuild);
        // Fixing the seed lets the challenge be compared byte for byte: 0xDEADBEEF in
        // little-endian order is EF BE AD DE.
        world.setServerSeed(0xDEADBEEF);
        const QByteArray key = testKey();
        world.setSessionKey("TEST", key);
        world.setCharacters("TEST",
                            {character(5, QStringLiteral("Tester"), 10, 2, 70),
                             character(6, QStringLiteral("Zweiter"), 1, 1, 80)});
        world.addPlayer(character(100, QStringLiteral("Echo"), 4, 11, 80));
        world.addPlayer(character(101, QStringLiteral("Bob"), 3, 2, 80));
        // Guid 100 (Echo) answers says, which the chat step below compares against.
        world.setSayEcho(100);
        world.setMotd({QStringLiteral("Line one"), QStringLiteral("Line two")});
        QVERIFY(world.listen());

        RawWorldClient client(build);
        QVERIFY(client.connectTo(world));
        FakeWorldPacket packet;
        QVERIFY(client.next(packet, SMSG_AUTH_CHALLENGE));
        // Only an 8606-only server sends the bare 4-byte seed. A 12340-only server and a
        // both-builds server send 40 bytes.
        if (build == 8606 && serverKnowsBuild)
            QCOMPARE(packet.body, QByteArray("\xEF\xBE\xAD\xDE"));
        else
            QCOMPARE(packet.body.size(), 40);
        FakeByteReader challenge(packet.body);
        // On a 12340-only server the first word is 1 and the seed comes second. On a both-builds
        // server both of the first two words equal the seed. On an 8606-only server there is no
        // second word to match.
        QCOMPARE(challenge.u32(), build == 12340 && serverKnowsBuild ? 1u : 0xDEADBEEFu);
        QCOMPARE(challenge.u32() == 0xDEADBEEFu, build == 12340 || !serverKnowsBuild);

        const quint32 clientSeed = 0x9ABCDEF1u;
        // The trailing 3 comes back as realmId only in a 12340 session; an 8606 session records 0.
        // The session packet itself goes in clear, and the record below checks that.
        client.send(CMSG_AUTH_SESSION,
                    sessionBody(build, "TEST", clientSeed,
                                FakeCrypto::worldDigest("TEST", clientSeed, 0xDEADBEEF, key), 3));
        client.enableCipher(key, world.seeds());
        QVERIFY(client.next(packet, SMSG_AUTH_RESPONSE));
        // The two builds' answers differ only in their last byte, 01 for 8606 and 02 for 12340.
        QCOMPARE(packet.body.toHex(),
                 QByteArray(build == 8606 ? "0c00000000000000000001" : "0c00000000000000000002"));
        const FakeWorldSession session = world.lastSession();
        QVERIFY(session.digestValid);
        QCOMPARE(session.build, build);
        QCOMPARE(session.account, QByteArray("TEST"));
        QCOMPARE(session.clientSeed, clientSeed);
        QCOMPARE(session.realmId, build == 12340 ? 3u : 0u);
        QCOMPARE(world.connectionBuild(), build);

        client.send(CMSG_CHAR_ENUM, QByteArray());
        QVERIFY(client.next(packet, SMSG_CHAR_ENUM));
        // Each character takes its guid, its NUL-ended name and a block of fixed size. For 8606
        // that is 1 + (8+7+230) + (8+8+230) = 492 bytes; for 12340 it is 1 + 276 + 277 = 554.
        const int block = build == 8606 ? 230 : 261;
        QCOMPARE(packet.body.size(), 1 + (8 + 7 + block) + (8 + 8 + block));
        FakeByteReader characters(packet.body);
        QCOMPARE(characters.u8(), quint8(2));
        QCOMPARE(characters.u64(), quint64(5));
        QCOMPARE(characters.cstring(), QByteArray("Tester"));
        const QByteArray first = characters.raw(block);
        QCOMPARE(first.left(3), QByteArray("\x0A\x02\x01"));
        QCOMPARE(quint8(first.at(8)), quint8(70));
        QCOMPARE(characters.u64(), quint64(6));
        QCOMPARE(characters.cstring(), QByteArray("Zweiter"));

        client.send(CMSG_PLAYER_LOGIN, FakeByteWriter().u64(5).data());
        // This waits until the server has recorded the login. The four replies must then come in
        // this order: world check, MOTD, world states, time sync.
        QVERIFY(world.waitForPackets(CMSG_PLAYER_LOGIN));
        QVERIFY(client.next(packet, SMSG_LOGIN_VERIFY_WORLD));
        QVERIFY(client.next(packet, SMSG_MOTD));
        // The MOTD body is a 32-bit line count followed by each line with a NUL: 4 + 9 + 9 = 22
        // bytes.
        QCOMPARE(packet.body, QByteArray("\x02\x00\x00\x00Line one\0Line two\0", 22));
        QVERIFY(client.next(packet, SMSG_INIT_WORLD_STATES));
        QCOMPARE(packet.body.left(8), FakeByteWriter().u32(0).u32(1519).data());
        QVERIFY(client.next(packet, SMSG_TIME_SYNC_REQ));
        QCOMPARE(packet.body, QByteArray(4, '\0'));

        // The pong must echo the ping's first word, 36000000, and nothing else.
        client.send(CMSG_PING, FakeByteWriter().u32(36000000).u32(0).data());
        QVERIFY(client.next(packet, SMSG_PONG));
        QCOMPARE(packet.body, FakeByteWriter().u32(36000000).data());

        client.send(CMSG_NAME_QUERY, FakeByteWriter().u64(101).data());
        QVERIFY(client.next(packet, SMSG_NAME_QUERY_RESPONSE));
        // In 8606 the answer opens with guid 101 (0x65) as eight bytes. In 12340 only three bytes,
        // 0x65 among them, come before "Bob".
        if (build == 8606)
            QCOMPARE(packet.body.left(12), QByteArray("\x65\0\0\0\0\0\0\0Bob\0", 12));
        else
            QCOMPARE(packet.body.left(7),
                     QByteArray("\x01\x65\x00"
                                "Bob\0",
                                7));
        // An unknown guid: not found in 12340, no answer at all in 8606.
        client.send(CMSG_NAME_QUERY, FakeByteWriter().u64(0x777).data());
        // This ping acts as a barrier. In 8606 the pong arriving next shows the unknown query got
        // no answer. In 12340 the not-found answer must come before the pong.
        client.send(CMSG_PING, FakeByteWriter().u32(1).u32(0).data());
        if (build == 12340) {
            QVERIFY(client.next(packet, SMSG_NAME_QUERY_RESPONSE));
            QCOMPARE(packet.body, QByteArray("\x03\x77\x07\x01", 4));
        }
        QVERIFY(client.next(packet, SMSG_PONG));

        // Say: echoed by Echo. Whisper: inform and answer from the (case-blind) name.
        client.send(CMSG_MESSAGECHAT, FakeByteWriter().u32(1).u32(7).cstring("hello").data());
        QVERIFY(client.next(packet, SMSG_MESSAGECHAT));
        FakeChatMessage echo;
        echo.type = 1;
        echo.language = 7;
        echo.sender = 100;
        echo.target = 100;
        echo.text = QStringLiteral("hello");
        QCOMPARE(packet.body, FakeWorldPackets::messageChat(echo).body);
        // Whispering "bob" reaches Bob. Two packets follow, each checked over its first 13 bytes
        // (type, language, guid 101): first an inform of type 9, then the answer of type 7
        // carrying the text.
        client.send(CMSG_MESSAGECHAT,
                    FakeByteWriter().u32(7).u32(7).cstring("bob").cstring("psst").data());
        QVERIFY(client.next(packet, SMSG_MESSAGECHAT));
        QCOMPARE(packet.body.left(13), FakeByteWriter().u8(9).u32(7).u64(101).data());
        QVERIFY(client.next(packet, SMSG_MESSAGECHAT));
        QCOMPARE(packet.body.left(13), FakeByteWriter().u8(7).u32(7).u64(101).data());
        QVERIFY(packet.body.contains("psst"));
        // An unknown target produces SMSG_CHAT_PLAYER_NOT_FOUND, whose body is the name as sent
        // plus a NUL.
        client.send(CMSG_MESSAGECHAT,
                    FakeByteWriter().u32(7).u32(7).cstring("Nobody").cstring("x").data());
        QVERIFY(client.next(packet, SMSG_CHAT_PLAYER_NOT_FOUND));
        QCOMPARE(packet.body, QByteArray("Nobody\0", 7));

        // Channels: join, talk, leave, talk again.
        const QString general = QStringLiteral("General - Elwynn Forest");
        client.send(CMSG_JOIN_CHANNEL,
                    FakeByteWriter().u32(1).u8(0).u8(0).cstring(general).cstring("").data());
        QVERIFY(client.next(packet, SMSG_CHANNEL_NOTIFY));
        QCOMPARE(packet.body, FakeWorldPackets::youJoined(general, 1).body);
        // The echo names guid 5, the character that logged in, as sender. The two skips pass over
        // the 4-byte fields around the sender.
        client.send(CMSG_MESSAGECHAT,
                    FakeByteWriter().u32(17).u32(7).cstring(general).cstring("all").data());
        QVERIFY(client.next(packet, SMSG_MESSAGECHAT));
        FakeByteReader channelMessage(packet.body);
        QCOMPARE(channelMessage.u8(), quint8(17));
        channelMessage.skip(4);
        QCOMPARE(channelMessage.u64(), quint64(5));
        channelMessage.skip(4);
        QCOMPARE(channelMessage.cstring(), general.toUtf8());
        client.send(CMSG_LEAVE_CHANNEL, FakeByteWriter().u32(0).cstring(general).data());
        QVERIFY(client.next(packet, SMSG_CHANNEL_NOTIFY));
        QCOMPARE(packet.body.left(1), QByteArray("\x03"));
        client.send(CMSG_MESSAGECHAT,
                    FakeByteWriter().u32(17).u32(7).cstring(general).cstring("all").data());
        // After leaving, the same message gets a notMember notice instead of a chat echo.
        QVERIFY(client.next(packet, SMSG_CHANNEL_NOTIFY));
        QCOMPARE(packet.body, FakeWorldPackets::notMember(general).body);

        // The record: every client packet deciphered, in order, headers as sent.
        const QList<FakeWorldPacket> received = world.receivedPackets();
        // The 14 packets are: session, list, login, ping, two name queries, ping, say, whisper,
        // whisper to Nobody, join, channel chat, leave and channel chat.
        QCOMPARE(received.size(), 14);
        QCOMPARE(received.first().opcode, quint16(CMSG_AUTH_SESSION));
        QVERIFY(!received.first().enciphered);
        for (int i = 1; i < received.size(); ++i) {
            QVERIFY(received.at(i).enciphered);
            QCOMPARE(received.at(i).headerTail, quint16(0));
            // Each enciphered client header keeps a zero high half and a size field equal to the
            // body length plus 4.
            QCOMPARE(int(received.at(i).sizeField), received.at(i).body.size() + 4);
        }
        QCOMPARE(world.receivedPackets(CMSG_PLAYER_LOGIN).size(), 1);
        QCOMPARE(world.receivedPackets(CMSG_PLAYER_LOGIN).at(0).body,
                 FakeByteWriter().u64(5).data());
        QVERIFY(world.protocolErrors().isEmpty());
    }

    void fullCharacterList_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<int>("headerLength");
        QTest::newRow("8606") << 8606 << 4;
        QTest::newRow("12340") << 12340 << 5;
    }

    // 255 characters: the 12340 body needs the 5-byte header; the 8606 one still fits 16 bits.
    void fullCharacterList()
    {
        // The names C000 to C254 are each 4 characters plus a NUL, so every entry takes 8 + 5 +
        // block bytes.
        QFETCH(int, build);
        QFETCH(int, headerLength);
        FakeWorldServer world;
        world.setBuild(build);
        const QByteArray key = testKey();
        world.setSessionKey("TEST", key);
        QList<FakeCharacter> many;
        for (int i = 0; i < 255; ++i)
            many.append(character(quint64(i + 1),
                                  QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), 1, 1, 1));
        world.setCharacters(many);
        QVERIFY(world.listen());
        RawWorldClient client(build);
        QVERIFY(signIn(client, world, build, key));
        client.send(CMSG_CHAR_ENUM, QByteArray());
        FakeWorldPacket packet;
        QVERIFY(client.next(packet, SMSG_CHAR_ENUM));
        QCOMPARE(client.lastHeaderLength, headerLength);
        QCOMPARE(quint8(packet.body.at(0)), quint8(255));
        // For 8606 this is 1 + 255 × 243 = 61966 bytes, under 65536. For 12340 it is 1 + 255 × 274
        // = 69871, which is why the 12340 list needs the 5-byte header.
        QCOMPARE(packet.body.size(), 1 + 255 * (8 + 5 + (build == 8606 ? 230 : 261)));
        QVERIFY(world.protocolErrors().isEmpty());
    }

    // A forced value of -1 leaves the code to the server's own checks. A server build of 0 makes
    // the client frame as the session build.
    void authResponses_data()
    {
        QTest::addColumn<int>("serverBuild");
        QTest::addColumn<int>("sessionBuild");
        QTest::addColumn<bool>("rightDigest");
        QTest::addColumn<bool>("keyKnown");
        QTest::addColumn<int>("forced");
        QTest::addColumn<int>("expected");
        // A digest over 39 bytes of a key ending in zero is the classic client fault.
        QTest::newRow("digest without the key's last byte")
            << 12340 << 12340 << false << true << -1 << 13;
        QTest::newRow("forced 27") << 8606 << 8606 << true << true << 27 << 27;
        QTest::newRow("forced 12 over a wrong digest") << 8606 << 8606 << false << true << 12 << 12;
        QTest::newRow("no session key, in clear") << 0 << 12340 << true << false << -1 << 21;
        QTest::newRow("12340 session to an 8606 server")
            << 8606 << 12340 << true << true << -1 << 20;
    }

    void authResponses()
    {
        QFETCH(int, serverBuild);
        QFETCH(int, sessionBuild);
        QFETCH(bool, rightDigest);
        QFETCH(bool, keyKnown);
        QFETCH(int, forced);
        QFETCH(int, expected);

        FakeWorldServer world;
        world.setBuild(serverBuild);
        world.setAuthResponse(forced);
        const QByteArray key = testKey();
        if (keyKnown)
            world.setSessionKey("TEST", key);
        QVERIFY(world.listen());
        // The response comes in the server's framing and cipher, whatever the client sent.
        RawWorldClient client(serverBuild ? serverBuild : sessionBuild);
        // With rightDigest false the digest covers only 39 bytes of the key, so the zero last byte
        // is left out.
        QVERIFY(signIn(client, world, sessionBuild, key, quint8(expected),
                       rightDigest ? QByteArray() : key.left(39)));
        QCOMPARE(world.lastSession().response, expected);
        // The forced-12 row shows that a forced code does not mark a wrong digest as valid. A
        // digest is valid only with the right digest, a known key and matching builds.
        QCOMPARE(world.lastSession().digestValid,
                 rightDigest && keyKnown && serverBuild == sessionBuild);
    }

    // Headers cut anywhere, several packets in one write, a 5-byte header for a small packet,
    // bare headers with lying sizes: the stream stays in step for a client that frames right.
    void scriptedStream_data()
    {
        // This gives 12 rows: cuts of 1 to 6 bytes for each build.
        QTest::addColumn<int>("build");
        QTest::addColumn<int>("cut");
        for (const int build : {8606, 12340}) {
            for (int cut = 1; cut <= 6; ++cut) {
                const QByteArray tag =
                    QByteArray::number(build) + " cut at " + QByteArray::number(cut);
                QTest::newRow(tag.constData()) << build << cut;
            }
        }
    }

    void scriptedStream()
    {
        QFETCH(int, build);
        QFETCH(int, cut);
        FakeWorldServer world;
        world.setBuild(build);
        const QByteArray key = testKey();
        world.setSessionKey("TEST", key);
        QVERIFY(world.listen());
        RawWorldClient client(build);
        QVERIFY(signIn(client, world, build, key));

        const int before = client.rawReceived;
        // Only the first `cut` bytes are sent until the "next" gate opens. Even a cut of 6 stays
        // short of the 8-byte packet (a 4-byte header plus "cut\0"), so no packet may be parsed
        // yet.
        world.push(FakeScript()
                       .packet(FakeWorldPackets::notification(QStringLiteral("cut")))
                       .piecesAtGate({cut}, QStringLiteral("next")));
        QTRY_COMPARE(client.rawReceived, before + cut);
        QVERIFY(client.packets.isEmpty());
        world.openGate(QStringLiteral("next"));
        FakeWorldPacket packet;
        QVERIFY(client.next(packet, SMSG_NOTIFICATION));
        QCOMPARE(packet.body, QByteArray("cut\0", 4));

        FakeScript merged;
        merged.packet(FakeWorldPackets::timeSyncRequest(7));
        merged.packet(SMSG_PONG, FakeByteWriter().u32(1).data(),
                      build == 12340 ? FakeWorldPacket::LargeHeader : FakeWorldPacket::AutoHeader);
        // A size of 2 covers only the opcode, so the MOTD arrives with an empty body.
        merged.header(2, SMSG_MOTD); // an opcode without a body
        // This packet arrives split into pieces, yet it must still parse as 03 00 00 00 "x" NUL.
        merged.packet(FakeWorldPackets::serverMessage(3, QStringLiteral("x"))).pieces({3, 9}, 1);
        world.push(merged);
        QVERIFY(client.next(packet, SMSG_TIME_SYNC_REQ));
        QVERIFY(client.next(packet, SMSG_PONG));
        QCOMPARE(client.lastHeaderLength, build == 12340 ? 5 : 4);
        QVERIFY(client.next(packet, SMSG_MOTD));
        QVERIFY(packet.body.isEmpty());
        QVERIFY(client.next(packet, SMSG_SERVER_MESSAGE));
        QCOMPARE(packet.body, QByteArray("\x03\0\0\0x\0", 6));
    }

    // Silence after accept, a second challenge, a slow answer, a hang-up after the response.
    void connectionFaults()
    {
        FakeWorldServer world;
        world.setBuild(8606);
        const QByteArray key = testKey();
        world.setSessionKey("TEST", key);
        // An empty connect handler sends no challenge, so the silent client's first packet is the
        // one pushed below.
        world.onConnect([](FakeWorldExchange &) {});
        QVERIFY(world.listen());
        {
            RawWorldClient silent(8606);
            QVERIFY(silent.connectTo(world));
            // Pushing only after the server sees the client makes the notification go to this
            // connection.
            QTRY_VERIFY(world.isClientConnected());
            world.push(FakeWorldPackets::notification(QStringLiteral("first")));
            FakeWorldPacket packet;
            QVERIFY(silent.next(packet, SMSG_NOTIFICATION));
        }

        world.onConnect([](FakeWorldExchange &x) {
            x.answerCanned();
            x.answerCanned();
        });
        world.onOpcode(CMSG_AUTH_SESSION, [](FakeWorldExchange &x) {
            x.reply.pause(20);
            x.answerCanned();
            x.reply.close();
        });
        RawWorldClient client(8606);
        QVERIFY(client.connectTo(world));
        FakeWorldPacket first;
        FakeWorldPacket second;
        QVERIFY(client.next(first, SMSG_AUTH_CHALLENGE));
        QVERIFY(client.next(second, SMSG_AUTH_CHALLENGE));
        QCOMPARE(second.body, first.body);
        // An 8606 challenge body is the bare 4-byte seed.
        const quint32 seed = qFromLittleEndian<quint32>(first.body.constData());
        client.send(CMSG_AUTH_SESSION,
                    sessionBody(8606, "TEST", 1, FakeCrypto::worldDigest("TEST", 1, seed, key)));
        client.enableCipher(key, world.seeds());
        FakeWorldPacket response;
        QVERIFY(client.next(response, SMSG_AUTH_RESPONSE));
        QCOMPARE(quint8(response.body.at(0)), quint8(12));
        QTRY_VERIFY(client.closed);
    }

    void clientHeaderBelowFourIsAProtocolError()
    {
        FakeWorldServer world;
        world.setBuild(12340);
        QVERIFY(world.listen());
        RawWorldClient client(12340);
        QVERIFY(client.connectTo(world));
        // These bytes are written straight to the socket, bypassing the client's framing. A size
        // field of 2 is below the 4 a client header needs, so the server must record one protocol
        // error, close the connection and keep no packet.
        client.socket.write(QByteArray("\x00\x02\xED\x01\x00\x00", 6));
        QTRY_VERIFY(client.closed);
        QCOMPARE(world.protocolErrors().size(), 1);
        QVERIFY(world.receivedPackets().isEmpty());
    }
};

TIRALO_TEST_MAIN(TestFakeWorldServer)
#include "tst_fakeworldserver.moc"
