// Writes the fuzz targets' seed corpora from the packets the tests use: run it after changing a
// target's input layout, review the files and commit them.
//
//     tiralo-fuzz-seeds [corpus folder]   (default: fuzz/corpus of the source tree)

#include "FuzzEnvironment.h"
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

QString g_root;

bool writeSeed(const QString &target, const QString &name, const QByteArray &bytes)
{
    const QString folder = g_root + QLatin1Char('/') + target;
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// ---- realm --------------------------------------------------------------------------------

QByteArray challengeReply(quint8 securityFlags = 0)
{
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
    if (securityFlags & 0x01)
        reply.u8(0).u8(0).zeros(16);
    if (securityFlags & 0x02)
        reply.u8(1).u8(0).u8(0).u8(0).u8(0).zeros(7);
    if (securityFlags & 0x04)
        reply.u8(1);
    return reply.data();
}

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
    return server.realmListReply(build);
}

bool writeRealmSeeds()
{
    bool ok = true;
    for (int build : {8606, 12340}) {
        const quint8 buildFlag = build == 12340 ? 0x02 : 0x00;
        const QString prefix = QString::number(build) + QLatin1Char('-');
        const QByteArray list = realmList(quint16(build));
        const QByteArray login = challengeReply() + proofReply(0) + list;
        ok &= writeSeed("realmsocket", prefix + "login-one-read",
                        FuzzInput::encode(login, 0, buildFlag));
        ok &= writeSeed("realmsocket", prefix + "login-byte-reads",
                        FuzzInput::encode(login, 1, buildFlag | 0x01));
        ok &= writeSeed("realmsocket", prefix + "login-cut-reads",
                        FuzzInput::encode(login, 40, buildFlag | 0x10));
        ok &= writeSeed("realmsocket", prefix + "security-flags",
                        FuzzInput::encode(challengeReply(0x07) + proofReply(0), 0, buildFlag));
        ok &= writeSeed(
            "realmsocket", prefix + "challenge-refused",
            FuzzInput::encode(FakeByteWriter().u8(0).u8(0).u8(4).data(), 0, buildFlag | 0x01));
        ok &= writeSeed("realmsocket", prefix + "proof-refused",
                        FuzzInput::encode(challengeReply() + proofReply(4), 0, buildFlag));
        ok &= writeSeed("realmsocket", prefix + "realm-list",
                        FuzzInput::encode(list, 0, buildFlag | 0x21));
        ok &= writeSeed("realmsocket", prefix + "unknown-commands",
                        FuzzInput::encode(QByteArray::fromHex("3000010203") + list, 3, buildFlag));
    }
    ok &= writeSeed("realmsocket", "empty-realm-list",
                    FuzzInput::encode(QByteArray::fromHex("1008000000000000000000"), 0, 0x01));
    return ok;
}

// ---- world --------------------------------------------------------------------------------

// A server header in clear: 4 bytes, or 5 (flag 0x80) in build 12340's long form.
QByteArray serverHeader(quint32 size, quint16 opcode, bool large)
{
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
    ServerStream(int build, bool cipher)
        : m_build(build)
    {
        if (cipher) {
            m_cipher =
                FakeHeaderCipher::create(build, FuzzInput::sessionKey(), FakeSeeds::defaults(),
                                         FakeHeaderCipher::ServerSide);
        }
    }

    ServerStream &add(const FakeWorldPacket &packet)
    {
        const quint32 size = quint32(packet.body.size() + 2);
        const bool large = m_build == 12340
            && (packet.headerForm == FakeWorldPacket::LargeHeader
                || (packet.headerForm == FakeWorldPacket::AutoHeader && size > 0x7FFF));
        addHeader(serverHeader(size, packet.opcode, large));
        m_bytes += packet.body;
        return *this;
    }
    // A header without its body, such as a size of 2 or a broken one.
    ServerStream &addHeader(QByteArray header)
    {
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

bool writeWorldSeeds()
{
    bool ok = true;
    for (int build : {8606, 12340}) {
        for (bool cipher : {false, true}) {
            const quint8 flags = quint8((build == 12340 ? 0x02 : 0) | (cipher ? 0x04 : 0));
            const QString prefix = QString::number(build) + (cipher ? "-cipher-" : "-clear-");

            ServerStream session(build, cipher);
            for (const FakeWorldPacket &packet : sessionPackets(build))
                session.add(packet);
            ok &= writeSeed("worldsocket", prefix + "session",
                            FuzzInput::encode(session.bytes(), 0, flags));
            ok &= writeSeed("worldsocket", prefix + "session-cut",
                            FuzzInput::encode(session.bytes(), 13, flags | 0x01));

            // A busy zone: packets nobody listens to, an empty one, and a pong between them.
            ServerStream busy(build, cipher);
            for (int i = 0; i < 8; ++i)
                busy.add({quint16(Opcode::SMSG_UPDATE_OBJECT + (i % 3)), QByteArray(40 + i, 'u')});
            busy.addHeader(serverHeader(2, Opcode::SMSG_PONG, false));
            busy.add(FakeWorldPackets::pong(1));
            ok &= writeSeed("worldsocket", prefix + "busy-zone",
                            FuzzInput::encode(busy.bytes(), 1, flags));

            // A size that leaves no room for the opcode gives the stream up.
            ServerStream broken(build, cipher);
            broken.add(FakeWorldPackets::pong(2));
            broken.addHeader(serverHeader(1, Opcode::SMSG_PONG, false));
            broken.add(FakeWorldPackets::pong(3));
            ok &= writeSeed("worldsocket", prefix + "broken-size",
                            FuzzInput::encode(broken.bytes(), 0, flags | 0x01));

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    g_root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TIRALO_FUZZ_CORPUS_DIR);
    const bool ok = writeRealmSeeds() && writeWorldSeeds();
    std::fprintf(stderr, "%s %s\n", ok ? "Seeds written to" : "Could not write the seeds to",
                 qPrintable(g_root));
    return ok ? 0 : 1;
}
