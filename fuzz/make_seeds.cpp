// Writes the fuzz targets' seed corpora from the packets the tests use: run it after changing a
// target's input layout, review the files and commit them.
//
//     tiralo-fuzz-seeds [corpus folder]   (default: fuzz/corpus of the source tree)

#include "FuzzEnvironment.h"
#include "FuzzSelectors.h"
#include "Opcode.h"
#include "support/FakeBytes.h"
#include "support/FakeCrypto.h"
#include "support/FakeHeaderCipher.h"
#include "support/FakeRealmServer.h"
#include "support/FakeSrp6Server.h"
#include "support/FakeWorldPackets.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <memory>

namespace {

// Root of the corpus, set once in main before any writer runs; each seed lands in
// root/target/name.
QString g_root;

// Creates the target's folder if needed and replaces any seed of the same name. It returns false
// if the folder can't be made, the file can't be opened, or fewer bytes were written than given.
bool writeSeed(const QString &target, const QString &name, const QByteArray &bytes)
{
    const QString folder = g_root + QLatin1Char('/') + target;
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // write returns -1 on error, so comparing with the size catches both a failed and a partial
    // write; an empty seed compares 0 with 0 and counts as written.
    return file.write(bytes) == bytes.size();
}

// ---- realm --------------------------------------------------------------------------------

QByteArray challengeReply(quint8 securityFlags = 0)
{
    // The challenge reply carries the server public key, the generator and the 32-byte modulus,
    // each after a length byte. It then has the salt, 16 zero bytes and the security flags byte.
    // The verifier is built with the account given as both name and password.
    const QByteArray account("TEST");
    const QByteArray salt(32, '\x5A');
    const QByteArray verifier = FakeCrypto::verifier(account, account, salt);
    const FakeSrp6Server server(account, salt, verifier, QByteArray(32, '\x11'));
    FakeByteWriter reply;
    reply.u8(FakeRealmServer::LogonChallenge).u8(0).u8(0);
    reply.raw(server.publicKey());
    reply.u8(1).u8(FakeCrypto::generator());
    reply.u8(32).raw(FakeCrypto::modulus());
    reply.raw(salt).zeros(16).u8(securityFlags);
    // Each flag bit appends its own block in the order 0x01, 0x02, 0x04: 18 bytes, 12 bytes and 1
    // byte. So 0x07 adds 31 bytes after the flags byte, and 0 adds none.
    if (securityFlags & 0x01)
        reply.u8(0).u8(0).zeros(16);
    if (securityFlags & 0x02)
        reply.u8(1).u8(0).u8(0).u8(0).u8(0).zeros(7);
    if (securityFlags & 0x04)
        reply.u8(1);
    return reply.data();
}

// A zero result gives the long form: a 20-byte value, two 32-bit fields and a 16-bit field, 32
// bytes in all. Any other result gives a 4-byte reply of command, result and two more bytes.
QByteArray proofReply(quint8 result)
{
    FakeByteWriter reply;
    reply.u8(FakeRealmServer::LogonProof).u8(result);
    if (result == 0)
        reply.raw(QByteArray(20, '\x42')).u32(0x00800000).u32(0).u16(0);
    else
        reply.u8(3).u8(0);
    return reply.data();
}

// Three realms share the first one's fields, then differ. offline has a Cyrillic name, flags 2 and
// id 2. withBuild has flags 4, zone 8, id 3 and an address with a third colon-separated part.
QByteArray realmList(quint16 build)
{
    FakeRealmServer server;
    FakeRealm first;
    first.name = QStringLiteral("Tiralo Test");
    first.address = QStringLiteral("127.0.0.1:8085");
    FakeRealm offline = first;
    offline.name = QStringLiteral("Кириллица");
    offline.flags = 2;
    offline.id = 2;
    FakeRealm withBuild = first;
    withBuild.name = QStringLiteral("Build");
    withBuild.address = QStringLiteral("localhost:8086:1");
    withBuild.flags = 4;
    withBuild.zone = 8;
    withBuild.id = 3;
    server.setRealms({first, offline, withBuild});
    // The reply is built separately for each build, so each build's seeds carry that build's list
    // layout.
    return server.realmListReply(build);
}

// Writes eight seeds per build plus one shared seed, 17 in all. Each call passes the stream, a
// split value (0 is the one-read case) and the target's flags byte.
bool writeRealmSeeds()
{
    bool ok = true;
    for (int build : {8606, 12340}) {
        // Bit 1 is the realm target's switch to build 12340 and its 335 login handler; clear means
        // 8606.
        const quint8 buildFlag = build == 12340 ? 0x02 : 0x00;
        const QString prefix = QString::number(build) + QLatin1Char('-');
        const QByteArray list = realmList(quint16(build));
        // Challenge, accepted proof and realm list in one stream, in the order the login reads
        // them.
        const QByteArray login = challengeReply() + proofReply(0) + list;
        ok &= writeSeed("realmsocket", prefix + "login-one-read",
                        FuzzInput::encode(login, 0, buildFlag));
        ok &= writeSeed("realmsocket", prefix + "login-byte-reads",
                        FuzzInput::encode(login, 1, buildFlag | 0x01));
        // Flags 0x10 put 1 in bits 4 to 7, so after the bytes the target chooses realm index 1
        // (0x10 >> 4 = 1).
        ok &= writeSeed("realmsocket", prefix + "login-cut-reads",
                        FuzzInput::encode(login, 40, buildFlag | 0x10));
        ok &= writeSeed("realmsocket", prefix + "security-flags",
                        FuzzInput::encode(challengeReply(0x07) + proofReply(0), 0, buildFlag));
        // A bare three-byte reply with logging on, with no proof or list after it.
        ok &= writeSeed(
            "realmsocket", prefix + "challenge-refused",
            FuzzInput::encode(FakeByteWriter().u8(0).u8(0).u8(4).data(), 0, buildFlag | 0x01));
        ok &= writeSeed("realmsocket", prefix + "proof-refused",
                        FuzzInput::encode(challengeReply() + proofReply(4), 0, buildFlag));
        // The list with no login before it; 0x21 turns logging on and chooses realm index 2 (0x21
        // >> 4 = 2).
        ok &= writeSeed("realmsocket", prefix + "realm-list",
                        FuzzInput::encode(list, 0, buildFlag | 0x21));
        // Five bytes come before the list, and the stream is cut with split 3.
        ok &= writeSeed("realmsocket", prefix + "unknown-commands",
                        FuzzInput::encode(QByteArray::fromHex("3000010203") + list, 3, buildFlag));
    }
    // Written once, with bit 1 clear, so only the 8606 handler reads it, with logging on.
    ok &= writeSeed("realmsocket", "empty-realm-list",
                    FuzzInput::encode(QByteArray::fromHex("1008000000000000000000"), 0, 0x01));
    return ok;
}

// ---- world --------------------------------------------------------------------------------

// A server header in clear: 4 bytes, or 5 (flag 0x80) in build 12340's long form.
QByteArray serverHeader(quint32 size, quint16 opcode, bool large)
{
    // The size goes high byte first and the opcode low byte first. For example, size 6 with opcode
    // 0x01DD gives 00 06 DD 01, and size 0x8002 in the long form gives 80 80 02. Size bits above
    // 23 (long form) or above 15 (short form) are dropped.
    QByteArray header;
    if (large)
        header += char(0x80 | ((size >> 16) & 0x7F));
    header += char((size >> 8) & 0xFF);
    header += char(size & 0xFF);
    header += char(opcode & 0xFF);
    header += char(opcode >> 8);
    return header;
}

// The server's side of a stream: headers enciphered in stream order once the cipher is on.
class ServerStream
{
public:
    // A cipher exists only when asked for. It uses the same session key the world targets use, so
    // the socket on the fuzz side can decipher these headers.
    ServerStream(int build, bool cipher)
        : m_build(build)
    {
        if (cipher) {
            m_cipher =
                FakeHeaderCipher::create(build, FuzzInput::sessionKey(), FakeSeeds::defaults(),
                                         FakeHeaderCipher::ServerSide);
        }
    }

    // The header size counts the body plus the 2 opcode bytes. Only build 12340 takes the 5-byte
    // form: when the packet asks for it, or when it leaves the choice open and the size exceeds
    // 0x7FFF. A 0x8000-byte body gives size 0x8002, so the long form.
    ServerStream &add(const FakeWorldPacket &packet)
    {
        const quint32 size = quint32(packet.body.size() + 2);
        const bool large = m_build == 12340
            && (packet.headerForm == FakeWorldPacket::LargeHeader
                || (packet.headerForm == FakeWorldPacket::AutoHeader && size > 0x7FFF));
        addHeader(serverHeader(size, packet.opcode, large));
        // Bodies go in clear after their header; only header bytes pass through the cipher.
        m_bytes += packet.body;
        return *this;
    }
    // A header without its body, such as a size of 2 or a broken one.
    ServerStream &addHeader(QByteArray header)
    {
        // The cipher is enciphered in place and keeps state. Headers must therefore be added in
        // the order they appear in the stream, or every later header deciphers wrong.
        if (m_cipher)
            m_cipher->encrypt(header.data(), int(header.size()));
        m_bytes += header;
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    int m_build;
    std::unique_ptr<FakeHeaderCipher> m_cipher;
    QByteArray m_bytes;
};

// The second character has the largest 48-bit guid and a Cyrillic name. The chat messages cover
// colour and item-link markup, a named channel, characters that need escaping, a GM sender and an
// achievement id.
QList<FakeWorldPacket> sessionPackets(int build)
{
    FakeCharacter hero;
    hero.guid = 0x1234;
    hero.name = QStringLiteral("Tiralo");
    hero.race = 10;
    hero.characterClass = 8;
    hero.level = 70;
    FakeCharacter other = hero;
    other.guid = 0x0000FFFFFFFFFFFFull;
    other.name = QStringLiteral("Дарья");
    other.race = 5;

    FakeChatMessage say;
    say.type = 1;
    say.sender = other.guid;
    say.text = QStringLiteral("|cff1eff00|Hitem:2589:0:0:0:0:0:0:0|h[Linen Cloth]|h|r for 5g");
    FakeChatMessage channel = say;
    channel.type = 17;
    channel.channel = QStringLiteral("General - Elwynn Forest");
    channel.text = QStringLiteral("LFG <Ragefire> & \"more\"");
    FakeChatMessage gm = say;
    gm.gmSenderName = QStringLiteral("GameMaster");
    gm.type = 7;
    FakeChatMessage achievement = say;
    achievement.type = 48;
    achievement.achievement = 6;

    // The list order is the stream order of the session seeds. The last packet is built by hand:
    // 120 bytes for an opcode no handler listens to.
    return {FakeWorldPackets::authChallenge(build, 0xDEADBEEF),
            FakeWorldPackets::authResponse(build, 12),
            FakeWorldPackets::charEnum(build, {hero, other}),
            FakeWorldPackets::loginVerifyWorld(hero),
            FakeWorldPackets::initWorldStates(build, 0, 12),
            FakeWorldPackets::motd({QStringLiteral("Welcome"), QStringLiteral("|cffff0000Red|r")}),
            FakeWorldPackets::youJoined(QStringLiteral("General - Elwynn Forest"), 1),
            FakeWorldPackets::messageChat(say),
            FakeWorldPackets::messageChat(channel),
            FakeWorldPackets::gmMessageChat(gm),
            FakeWorldPackets::messageChat(achievement),
            FakeWorldPackets::nameQueryResponse(build, other),
            FakeWorldPackets::nameNotFound(build, 0x55),
            FakeWorldPackets::serverMessage(1, QStringLiteral("15:00")),
            FakeWorldPackets::notification(QStringLiteral("You have unread mail")),
            FakeWorldPackets::timeSyncRequest(7),
            FakeWorldPackets::pong(36000000),
            FakeWorldPackets::chatPlayerNotFound(QStringLiteral("Nobody")),
            FakeWorldPackets::notMember(QStringLiteral("Trade - City")),
            {quint16(Opcode::SMSG_UPDATE_OBJECT), QByteArray(120, '\x01')}};
}

// Covers every build and cipher pairing, four seeds each plus the long-header seed for 12340, 18
// in all. The flags follow the world socket target: bit 1 for the build, bit 2 to start with the
// cipher on.
bool writeWorldSeeds()
{
    bool ok = true;
    for (int build : {8606, 12340}) {
        for (bool cipher : {false, true}) {
            const quint8 flags = quint8((build == 12340 ? 0x02 : 0) | (cipher ? 0x04 : 0));
            // For example, "12340-cipher-" or "8606-clear-".
            const QString prefix = QString::number(build) + (cipher ? "-cipher-" : "-clear-");

            // One ServerStream per seed, because a cipher's state can't be reused for another
            // stream.
            ServerStream session(build, cipher);
            for (const FakeWorldPacket &packet : sessionPackets(build))
                session.add(packet);
            ok &= writeSeed("worldsocket", prefix + "session",
                            FuzzInput::encode(session.bytes(), 0, flags));
            ok &= writeSeed("worldsocket", prefix + "session-cut",
                            FuzzInput::encode(session.bytes(), 13, flags | 0x01));

            // A busy zone: packets nobody listens to, an empty one, and a pong between them.
            ServerStream busy(build, cipher);
            // Opcodes cycle through three adjacent values by i % 3, with bodies of 40 to 47 bytes.
            for (int i = 0; i < 8; ++i)
                busy.add({quint16(Opcode::SMSG_UPDATE_OBJECT + (i % 3)), QByteArray(40 + i, 'u')});
            // A header of size 2 claims only the opcode, so its packet body is empty and the next
            // packet's header follows at once.
            busy.addHeader(serverHeader(2, Opcode::SMSG_PONG, false));
            busy.add(FakeWorldPackets::pong(1));
            ok &= writeSeed("worldsocket", prefix + "busy-zone",
                            FuzzInput::encode(busy.bytes(), 1, flags));

            // A size that leaves no room for the opcode gives the stream up.
            ServerStream broken(build, cipher);
            broken.add(FakeWorldPackets::pong(2));
            // A size of 1 is smaller than the 2 opcode bytes, so the pong after it tests what the
            // socket does once the stream is given up.
            broken.addHeader(serverHeader(1, Opcode::SMSG_PONG, false));
            broken.add(FakeWorldPackets::pong(3));
            ok &= writeSeed("worldsocket", prefix + "broken-size",
                            FuzzInput::encode(broken.bytes(), 0, flags | 0x01));

            // Only this build has the 5-byte header. Here it is used once when forced for a 5-byte
            // body (size 7) and once because a 0x8000-byte body needs it.
            if (build == 12340) {
                // The long header: for a small body (allowed), and for a body above 0x7FFF.
                ServerStream large(build, cipher);
                large.add({Opcode::SMSG_NOTIFICATION, QByteArray("long\0", 5),
                           FakeWorldPacket::LargeHeader});
                large.add({Opcode::SMSG_CHAR_ENUM, QByteArray(0x8000, '\0')});
                large.add(FakeWorldPackets::pong(4));
                ok &= writeSeed("worldsocket", prefix + "long-headers",
                                FuzzInput::encode(large.bytes(), 200, flags));
            }
        }
    }
    return ok;
}

// ---- world handlers -----------------------------------------------------------------------

FuzzInput::Record loginRecord(const FakeWorldPacket &packet)
{
    // The selector is the opcode's index in the login target's table. The target reduces it modulo
    // the table's size and looks the opcode up again, so the record is fed as that opcode.
    return {quint8(FuzzSelectors::selectorOf(FuzzSelectors::Login::opcodes, packet.opcode)),
            packet.body};
}

FuzzInput::Record chatRecord(const FakeWorldPacket &packet)
{
    return {quint8(FuzzSelectors::selectorOf(FuzzSelectors::Chat::opcodes, packet.opcode)),
            packet.body};
}

// A record for a user action, matched by the target before any packet is fed; the body defaults to
// empty.
FuzzInput::Record action(int selector, const QByteArray &body = QByteArray())
{
    return {quint8(selector), body};
}

// Builds a character whose class and level are the same for every seed.
FakeCharacter character(quint64 guid, const QString &name, quint8 race)
{
    FakeCharacter result;
    result.guid = guid;
    result.name = name;
    result.race = race;
    result.characterClass = 8;
    result.level = 70;
    return result;
}

// Nine seeds per build, 18 in all. Bit 0 of the flags turns logging on, as in the other targets.
bool writeLoginSeeds()
{
    using namespace FuzzSelectors::Login;
    bool ok = true;
    for (int build : {8606, 12340}) {
        const quint8 buildFlag = build == 12340 ? 0x02 : 0x00;
        const QString prefix = QString::number(build) + QLatin1Char('-');
        const FakeCharacter hero = character(0x1234, QStringLiteral("Tiralo"), 10);
        const FakeCharacter other =
            character(Q_UINT64_C(0x0000FFFFFFFFFFFF), QStringLiteral("Дарья"), 5);
        const FakeCharacter third = character(7, QStringLiteral("Ab"), 1);

        // The choice byte 1 picks the second listed character, and the login verification that
        // follows names that same character.
        const QList<FuzzInput::Record> signIn = {
            loginRecord(FakeWorldPackets::authChallenge(build, 0xDEADBEEF)),
            loginRecord(FakeWorldPackets::authResponse(build, 12)),
            loginRecord(FakeWorldPackets::charEnum(build, {hero, other, third})),
            action(ChooseCharacter, QByteArray(1, '\1')),
            loginRecord(FakeWorldPackets::loginVerifyWorld(other)),
            loginRecord(FakeWorldPackets::initWorldStates(build, 530, 3703)),
            loginRecord(FakeWorldPackets::timeSyncRequest(7)),
            loginRecord(FakeWorldPackets::pong(36000000)),
            loginRecord(FakeWorldPackets::notification(QStringLiteral("|cffff0000Mail|r <b>"))),
            loginRecord(FakeWorldPackets::nameQueryResponse(build, other)),
            loginRecord(FakeWorldPackets::nameNotFound(build, 0x55)),
        };
        ok &= writeSeed("worldlogin", prefix + "sign-in",
                        FuzzInput::encodeRecords(signIn, buildFlag));
        ok &= writeSeed("worldlogin", prefix + "sign-in-logged",
                        FuzzInput::encodeRecords(signIn, buildFlag | 0x01));

        // A refused sign-in seed for each response code, each after its challenge.
        for (quint8 code : {quint8(0), quint8(21), quint8(27), quint8(255)}) {
            ok &= writeSeed(
                "worldlogin", prefix + "refused-" + QString::number(code),
                FuzzInput::encodeRecords({loginRecord(FakeWorldPackets::authChallenge(build, 1)),
                                          loginRecord(FakeWorldPackets::authResponse(build, code))},
                                         buildFlag | 0x01));
        }

        // No characters; a record cut short; a choice outside the list.
        FakeWorldPacket cut = FakeWorldPackets::charEnum(build, {hero, other});
        // Dropping 40 bytes leaves the second character's record cut short. The empty list and a
        // choice of index 5 test the target's check that a list has 1 to 255 characters.
        cut.body.chop(40);
        ok &= writeSeed("worldlogin", prefix + "character-lists",
                        FuzzInput::encodeRecords(
                            {loginRecord(FakeWorldPackets::charEnum(build, {})), loginRecord(cut),
                             action(ChooseCharacter, QByteArray(1, '\5'))},
                            buildFlag | 0x01));

        // Names at and beyond the bounds.
        QList<FuzzInput::Record> names;
        // Names of 1, 2, 16 and 17 letters, a Cyrillic name and an empty one. QString sizes count
        // UTF-16 units, so a Cyrillic letter counts once against the 2-to-16 check, not as its two
        // UTF-8 bytes.
        for (const QString &name :
             {QStringLiteral("A"), QStringLiteral("Ab"), QStringLiteral("Abcdefghijklmnop"),
              QStringLiteral("Abcdefghijklmnopq"), QStringLiteral("Дддддддддддддддд"), QString()}) {
            // The guid is taken before the append, so the six names get guids 1 to 6 in order.
            names.append(loginRecord(FakeWorldPackets::nameQueryResponse(
                build, character(quint64(names.size() + 1), name, 1))));
        }
        ok &= writeSeed("worldlogin", prefix + "names",
                        FuzzInput::encodeRecords(names, buildFlag | 0x01));

        // Presence packets without their fields.
        ok &= writeSeed("worldlogin", prefix + "short-presence",
                        FuzzInput::encodeRecords({loginRecord({Opcode::SMSG_INIT_WORLD_STATES, {}}),
                                                  loginRecord({Opcode::SMSG_TIME_SYNC_REQ, {}}),
                                                  loginRecord({Opcode::SMSG_PONG, "\1"}),
                                                  loginRecord({Opcode::SMSG_NOTIFICATION, {}})},
                                                 buildFlag));
    }
    return ok;
}

// Builds a chat message from the three fields every chat seed sets; any other field is changed on
// the copy.
FakeChatMessage chatMessage(quint8 type, quint64 sender, const QString &text)
{
    FakeChatMessage message;
    message.type = type;
    message.sender = sender;
    message.text = text;
    return message;
}

// Three seeds per build. Flags 0x05 turn on logging and bit 2, the chat target's switch to the
// Russian game data.
bool writeChatSeeds()
{
    using namespace FuzzSelectors::Chat;
    bool ok = true;
    const QString general = QStringLiteral("General - Elwynn Forest");
    const QString custom = QStringLiteral("my - chan");
    // The zone as four little-endian bytes: 0C 00 00 00 reads as 12 through the target's u32At.
    const QByteArray zone12("\x0C\0\0\0", 4);
    for (int build : {8606, 12340}) {
        const quint8 buildFlag = build == 12340 ? 0x02 : 0x00;
        const QString prefix = QString::number(build) + QLatin1Char('-');

        FakeChatMessage say = chatMessage(
            1, 0x1234, QStringLiteral("|cff1eff00|Hitem:2589:0:0:0|h[Linen Cloth]|h|r for 5g"));
        FakeChatMessage inGeneral = chatMessage(17, 5, QStringLiteral("LFG <Ragefire> & \"more\""));
        inGeneral.channel = general;
        FakeChatMessage inCustom = inGeneral;
        inCustom.channel = custom;
        inCustom.sender = Q_UINT64_C(0x0000FFFFFFFFFFFF);
        // Three colour codes open with a single |r closing them.
        inCustom.text = QStringLiteral("Привет |cAAAAAAAAa|cBBBBBBBBb|cCCCCCCCCc|r");
        FakeChatMessage gm = chatMessage(7, 0x1234, QStringLiteral("|Hplayer:Gm|h[Gm]|h hi"));
        gm.gmSenderName = QStringLiteral("GameMaster");
        FakeChatMessage gmChannel = inGeneral;
        gmChannel.gmSenderName = QStringLiteral("GameMaster");
        FakeChatMessage achievement =
            chatMessage(48, 0x1234, QStringLiteral("|Hachievement:6|h[Level 10]|h"));
        achievement.achievement = 6;
        FakeChatMessage unsupported = chatMessage(15, 5, QStringLiteral("x"));
        FakeChatMessage dropped = say;
        // Identical to say except for the language field.
        dropped.language = 0xFFFFFFFF;
        FakeChatMessage creature = chatMessage(10, Q_UINT64_C(0xF130000000001234),
                                               QStringLiteral("a < b\n|cFFFF0000c\nd|r"));
        FakeChatMessage unknownSender = chatMessage(2, 0x4242, QStringLiteral("party on"));

        // A character is chosen and the default channels are joined before any chat arrives. The
        // custom channel is joined by name, and left again before the player-joined notice for it
        // arrives.
        const QList<FuzzInput::Record> session = {
            action(ChooseCharacter, QByteArray(1, '\1')),
            action(JoinDefaultChannels, zone12),
            chatRecord(FakeWorldPackets::youJoined(general, 1)),
            chatRecord(FakeWorldPackets::youJoined(QStringLiteral("Trade - Elwynn Forest"), 2)),
            action(JoinChannel, custom.toUtf8()),
            chatRecord(FakeWorldPackets::youJoined(custom, 0)),
            chatRecord(FakeWorldPackets::messageChat(say)),
            chatRecord(FakeWorldPackets::messageChat(inGeneral)),
            chatRecord(FakeWorldPackets::messageChat(inCustom)),
            chatRecord(FakeWorldPackets::gmMessageChat(gm)),
            chatRecord(FakeWorldPackets::gmMessageChat(gmChannel)),
            chatRecord(FakeWorldPackets::messageChat(achievement)),
            chatRecord(FakeWorldPackets::messageChat(unsupported)),
            chatRecord(FakeWorldPackets::messageChat(dropped)),
            chatRecord(FakeWorldPackets::messageChat(creature)),
            chatRecord(FakeWorldPackets::messageChat(unknownSender)),
            chatRecord(FakeWorldPackets::motd(
                {QStringLiteral("Welcome"), QStringLiteral("|cffff0000Red|r")})),
            chatRecord(FakeWorldPackets::serverMessage(1, QStringLiteral("15:00"))),
            chatRecord(FakeWorldPackets::serverMessage(3, QStringLiteral("%s %n <i>"))),
            chatRecord(FakeWorldPackets::chatPlayerNotFound(QStringLiteral("Nobody"))),
            chatRecord(FakeWorldPackets::youJoined(QStringLiteral("General - Durotar"), 1)),
            action(ReadChannelName, QByteArray(1, '\1')),
            action(ReadChannelName, QByteArray(1, '\4')),
            chatRecord(FakeWorldPackets::youLeft(QStringLiteral("Trade - Elwynn Forest"))),
            action(LeaveChannel, custom.toUtf8()),
            chatRecord(FakeWorldPackets::playerJoined(custom, 5)),
            chatRecord(FakeWorldPackets::notMember(QStringLiteral("Trade - City"))),
        };
        ok &= writeSeed("worldchat", prefix + "session",
                        FuzzInput::encodeRecords(session, buildFlag));
        ok &= writeSeed("worldchat", prefix + "session-logged-ru",
                        FuzzInput::encodeRecords(session, buildFlag | 0x05));

        // Counts the bodies do not hold, and packets cut after their head.
        FakeWorldPacket cutChannel = FakeWorldPackets::messageChat(inGeneral);
        // Keeps only the first 19 bytes of the channel message, so the packet stops after its
        // head.
        cutChannel.body.truncate(19);
        // The MOTD body's count field is all ones, 0xFFFFFFFF in any byte order, yet only "one"
        // and its terminating null follow, 8 bytes in all.
        ok &=
            writeSeed("worldchat", prefix + "short-packets",
                      FuzzInput::encodeRecords(
                          {chatRecord({Opcode::SMSG_MOTD, QByteArray("\xFF\xFF\xFF\xFFone", 8)}),
                           chatRecord({Opcode::SMSG_MESSAGECHAT, QByteArray("\x01", 1)}),
                           chatRecord({Opcode::SMSG_GM_MESSAGECHAT, QByteArray()}),
                           chatRecord(cutChannel), chatRecord({Opcode::SMSG_CHANNEL_NOTIFY, "\2"}),
                           chatRecord({Opcode::SMSG_SERVER_MESSAGE, QByteArray()})},
                          buildFlag | 0x01));
    }
    return ok;
}

// Indexes the chat thread target's own opcode table, which is separate from the chat target's.
FuzzInput::Record chatThreadRecord(const FakeWorldPacket &packet)
{
    return {quint8(FuzzSelectors::selectorOf(FuzzSelectors::ChatThread::opcodes, packet.opcode)),
            packet.body};
}

// Two seeds per build, a plain session and one with logging and the Russian game data (0x05). The
// actions follow the order described in the comment inside the loop.
bool writeChatThreadSeeds()
{
    using namespace FuzzSelectors::ChatThread;
    bool ok = true;
    const QString general = QStringLiteral("General - Elwynn Forest");
    const QByteArray zone12("\x0C\0\0\0", 4);
    for (int build : {8606, 12340}) {
        const quint8 buildFlag = build == 12340 ? 0x02 : 0x00;
        const QString prefix = QString::number(build) + QLatin1Char('-');
        FakeChatMessage trade = chatMessage(
            1, 0x1234, QStringLiteral("WTS |cffa335ee|Hitem:19019:0:0:0|h[Thunderfury]|h|r pst"));
        FakeChatMessage inGeneral = chatMessage(17, 5, QStringLiteral("LFG <Ragefire>"));
        inGeneral.channel = general;
        FakeChatMessage unnamed = chatMessage(1, 0x5151, QStringLiteral("who am I"));
        FakeChatMessage stranger = chatMessage(2, 0x4242, QStringLiteral("party on"));

        // The chat form opens late and the history is replayed; a flood follows while it
        // listens, then a stop with a backlog queued and lines waiting for a name, and a start.
        const QList<FuzzInput::Record> session = {
            action(ChooseCharacter, QByteArray(1, '\1')),
            action(JoinDefaultChannels, zone12),
            chatThreadRecord(FakeWorldPackets::motd({QStringLiteral("Welcome")})),
            chatThreadRecord(FakeWorldPackets::youJoined(general, 1)),
            chatThreadRecord(FakeWorldPackets::messageChat(inGeneral)),
            chatThreadRecord(FakeWorldPackets::messageChat(unnamed)),
            chatThreadRecord(FakeWorldPackets::messageChat(stranger)),
            action(EnableBroadcast),
            chatThreadRecord(FakeWorldPackets::messageChat(trade)),
            action(Burst, QByteArray(1, '\xFF')),
            chatThreadRecord(FakeWorldPackets::messageChat(unnamed)),
            chatThreadRecord(FakeWorldPackets::messageChat(inGeneral)),
            action(Burst, QByteArray(1, '\x80')),
            action(Stop),
            chatThreadRecord(FakeWorldPackets::messageChat(trade)),
            action(Start),
            action(DisableBroadcast),
            chatThreadRecord(FakeWorldPackets::youJoined(general, 1)),
            chatThreadRecord(FakeWorldPackets::chatPlayerNotFound(QStringLiteral("Nobody"))),
            chatThreadRecord(FakeWorldPackets::serverMessage(1, QStringLiteral("15:00"))),
            action(Burst, QByteArray(1, '\x04')),
        };
        ok &= writeSeed("chatthread", prefix + "session",
                        FuzzInput::encodeRecords(session, buildFlag));
        ok &= writeSeed("chatthread", prefix + "session-logged-ru",
                        FuzzInput::encodeRecords(session, buildFlag | 0x05));
    }
    return ok;
}

// Raw texts with no records or flags. The chatmarkup seeds are the bytes of each text up to its
// terminating null.
bool writeMarkupSeeds()
{
    const char *texts[] = {
        "hello",
        "|cFFFF0000red|r rest",
        "|cffff8000|Hitem:1:0|h[X]|h|r",
        "|cAAAAAAAAa|cBBBBBBBBb|cCCCCCCCCc|r",
        "|cFFFF0000a|r|r",
        "|cFFF0a",
        "|cFFFF0000a\nb|r",
        "|cFFFF0000a\n",
        "|c|c123456ab",
        "|H|Ha|hb|h|h\n|Hx|h",
        "WTS |cffa335ee|Hitem:19019:0:0:0|h[Thunderfury]|h|r pst <a href=\"x\">",
        "Продам |cff0070dd|Hitem:6948:0|h[Камень возвращения]|h|r за 5з",
    };
    bool ok = true;
    int index = 0;
    for (const char *text : texts)
        ok &=
            writeSeed("chatmarkup", QStringLiteral("text-%1").arg(++index, 2, 10, QLatin1Char('0')),
                      QByteArray(text));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // A folder given as the first argument replaces the compiled-in corpus folder.
    g_root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TIRALO_FUZZ_CORPUS_DIR);
    // && stops at the first writer that fails, so later targets get no seeds. Within one writer,
    // every seed is still attempted.
    const bool ok = writeRealmSeeds() && writeWorldSeeds() && writeLoginSeeds() && writeChatSeeds()
        && writeChatThreadSeeds() && writeMarkupSeeds();
    std::fprintf(stderr, "%s %s\n", ok ? "Seeds written to" : "Could not write the seeds to",
                 qPrintable(g_root));
    // A nonzero exit tells a calling script that some seed could not be written.
    return ok ? 0 : 1;
}
