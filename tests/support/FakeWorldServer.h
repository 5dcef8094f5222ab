#pragma once

#include "FakeSeeds.h"
#include "FakeServer.h"
#include "FakeWorldPackets.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class FakeWorldConnection;

// What the client's session packet said, and what the fake made of it.
struct FakeWorldSession
{
    int build = 0; // the build field
    QByteArray account;
    quint32 clientSeed = 0;
    quint32 serverSeed = 0; // the seed of the challenge this connection sent
    quint32 realmId = 0; // 12340 only
    QByteArray digest;
    bool digestValid = false; // the digest matched the account's session key
    int response = -1; // the result code the fake chose (before any hook)
    QByteArray body;
};

// What a hook sees and decides: the packet, the fake's own answer, and the answer it will give
// (empty at first; an untouched reply is silence).
struct FakeWorldExchange
{
    FakeWorldPacket request; // opcode 0 and no body on the connection hook
    int build = 0; // the connection's build, 0 while a both-builds fake does not know
    QList<FakeWorldPacket> canned;
    FakeScript reply;

    void answerCanned() { reply.packets(canned); }
};

// A world server for tests, for build 8606, 12340 or both: it speaks first with its challenge,
// checks the session packet's digest against the session key of the account, switches its
// header cipher on, and then plays a small world.
//
// Unscripted answers (canned):
//   connection          SMSG_AUTH_CHALLENGE (seed from setServerSeed, else random)
//   CMSG_AUTH_SESSION   cipher on (when the account has a key), then SMSG_AUTH_RESPONSE: 12, or
//                       13 for a wrong digest, 20 for another build, 21 (in clear) for an
//                       account without a key, or the code of setAuthResponse
//   CMSG_CHAR_ENUM      the account's characters in the build's record layout
//   CMSG_PLAYER_LOGIN   for a character of the list: SMSG_LOGIN_VERIFY_WORLD, SMSG_MOTD (when
//                       set), SMSG_INIT_WORLD_STATES (the character's map and zone),
//                       SMSG_TIME_SYNC_REQ, all in one write (held back by setLoginVerifyHold),
//                       recorded as "login: verified NAME" as it goes
//   CMSG_PING           SMSG_PONG echoing the clock value
//   CMSG_NAME_QUERY     the name of a character or player; an unknown guid gets the not-found
//                       flag (12340) or no answer (8606)
//   CMSG_MESSAGECHAT    say: echoed by the echo player (setSayEcho), the connection's first say
//                       then followed by the flood (setSayFlood); whisper to a known name:
//                       the inform (type 9, if on) and a whisper back from that name; to an
//                       unknown name: SMSG_CHAT_PLAYER_NOT_FOUND; channel: echoed from the
//                       player's own character if joined, else notice 5
//   CMSG_JOIN_CHANNEL   notice 2 with the client's channel id (notice 0x11 when already in)
//   CMSG_LEAVE_CHANNEL  notice 3, or notice 5 when not in it
// Everything else is recorded and not answered. A both-builds fake (the default) sends a
// challenge every build reads, takes the build from the session packet, and answers as 12340
// until one came in.
//
// Scripting: onOpcode(op, hook) replaces the answer to an opcode, onConnect(hook) the
// challenge; the hook gets the canned packets and fills exchange.reply with any FakeScript. Hooks
// run in the fake's thread (see FakeServer). The fake's own state follows its canned answer
// whatever a hook sends instead (the session packet still switches the cipher on, a login still
// picks the character). push() sends at any time (headers enciphered once the cipher is on):
//
//     world.onConnect([](FakeWorldExchange &) {});                    // silence after accept
//     world.onConnect([](FakeWorldExchange &x) { x.answerCanned(); x.answerCanned(); });
//     world.onOpcode(FakeOpcode::CMSG_AUTH_SESSION, [](FakeWorldExchange &x) {
//         x.reply.pause(1000);                                          // a slow answer
//         x.answerCanned();
//     });
//     world.push(FakeScript().packet(FakeWorldPackets::notification("hi")).pieces({1, 5}));
//
// Records: receivedPackets() (deciphered headers, opcode and body), receivedBytes() (the wire),
// lastSession(); packetReceived() fires for each client packet.
class FakeWorldServer : public FakeServer
{
    Q_OBJECT

public:
    enum Build { AnyBuild = 0, Build8606 = 8606, Build12340 = 12340 };
    using Hook = std::function<void(FakeWorldExchange &)>;

    explicit FakeWorldServer(QObject *parent = nullptr);
    ~FakeWorldServer() override;

    // Any free port when port is 0.
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = 0);

    void setBuild(int build);
    int build() const;
    // The build of the newest connection, once known.
    int connectionBuild() const;
    // The seeds from the program's settings unless set here.
    void setSeeds(const FakeSeeds &seeds);
    FakeSeeds seeds() const;
    // 0: a random seed per connection.
    void setServerSeed(quint32 seed);
    // -1: the fake decides; any other value is the result byte of every session.
    void setAuthResponse(int code);

    // Characters of an account (as the session packet names it: upper-case); the list without
    // an account is for every account that has none of its own.
    void setCharacters(const QByteArray &account, const QList<FakeCharacter> &characters);
    void setCharacters(const QList<FakeCharacter> &characters);
    // Another player of the world, known to name queries and whispers.
    void addPlayer(const FakeCharacter &player);
    // The player that echoes every say (0: nobody).
    void setSayEcho(quint64 guid);
    // After the echo of each connection's first say, that many more says of the echo player
    // (0: none): the flood that scrolling and memory checks need. Paced, 10,000 a second;
    // unpaced, as fast as the client takes the bytes (each write once the one before is out).
    void setSayFlood(int lines, bool paced = true);
    // Before each next write of a flood, also one trip through the event loop of the pacer's
    // thread (null: none), so that a flood goes no faster than that thread takes events.
    void setFloodPacer(QObject *pacer);
    // The text of the flood's line (from 1 to count): lengths that change from line to line, and
    // every ninth long enough to wrap to three rows in the chat of a window of the default size.
    static QString floodText(int line, int count);
    void setWhisperInform(bool on);
    void setMotd(const QStringList &lines);
    // Holds the answer to a player login, as a busy server that loads the character does: for
    // that many milliseconds, or with HoldLoginUntilReleased until releaseLoginVerify(); 0 (the
    // default) answers at once. The connection's later answers wait behind it; what the client
    // sends meanwhile is recorded as it comes.
    static constexpr int HoldLoginUntilReleased = -1;
    void setLoginVerifyHold(int ms);
    // The held answer goes (one opening of its gate).
    void releaseLoginVerify();

    void onConnect(Hook hook);
    void onOpcode(quint16 opcode, Hook hook);
    void clearHooks();

    // Sends one packet to the newest connection.
    void push(const FakeWorldPacket &packet);
    using FakeServer::push;

    QList<FakeWorldPacket> receivedPackets() const;
    QList<FakeWorldPacket> receivedPackets(quint16 opcode) const;
    // How many name queries for the guid have come in.
    int nameQueriesFor(quint64 guid) const;
    // The guid a name query's body asks for; 0 when the body is too short to hold one.
    static quint64 queriedGuid(const QByteArray &body);
    FakeWorldSession lastSession() const;
    void clearRecords() override;
    // Runs the event loop of the calling thread until count packets of the opcode have come in,
    // or the time is up.
    bool waitForPackets(quint16 opcode, int count = 1, int timeoutMs = 5000);

    // A known character or player by guid or (case-insensitive) name; guid 0 when none.
    FakeCharacter player(quint64 guid) const;
    FakeCharacter player(const QString &name) const;

public slots:
    // The realm server's sessionKeyCreated lands here.
    void setSessionKey(const QByteArray &account, const QByteArray &sessionKey);

signals:
    void packetReceived(const FakeWorldPacket &packet);

protected:
    FakeConnection *createConnection(QTcpSocket *socket, int index) override;
    QString kind() const override { return QStringLiteral("world"); }

private:
    friend class FakeWorldConnection;
    void handle(FakeWorldConnection *connection, const FakeWorldPacket &packet);
    void greet(FakeWorldConnection *connection);
    QList<FakeWorldPacket> answer(FakeWorldConnection *connection, const FakeWorldPacket &packet);
    QList<FakeWorldPacket> answerSession(FakeWorldConnection *connection, const QByteArray &body);
    QList<FakeWorldPacket> answerChat(FakeWorldConnection *connection, const QByteArray &body);
    void flood(FakeWorldConnection *connection, int first);
    QList<FakeCharacter> charactersOf(const QByteArray &account) const;

    // Under the lock.
    int m_build = AnyBuild;
    FakeSeeds m_seeds;
    quint32 m_serverSeed = 0;
    int m_authResponse = -1;
    QHash<QByteArray, QByteArray> m_sessionKeys;
    QHash<QByteArray, QList<FakeCharacter>> m_characters;
    QList<FakeCharacter> m_defaultCharacters;
    QList<FakeCharacter> m_players;
    quint64 m_sayEcho = 0;
    int m_sayFlood = 0;
    bool m_sayFloodPaced = true;
    QPointer<QObject> m_floodPacer;
    bool m_whisperInform = true;
    QStringList m_motd;
    int m_loginVerifyHold = 0;
    Hook m_connectHook;
    QHash<quint16, Hook> m_hooks;
    QList<FakeWorldPacket> m_packets;
    FakeWorldSession m_lastSession;
};
