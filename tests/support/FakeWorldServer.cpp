/*
 * Runs the fake world server's side of each client connection. FakeWorldConnection cuts the
 * client's bytes into packets, deciphering each header once the session packet has switched the
 * cipher on, and hands every packet to FakeWorldServer::handle. handle records the packet and
 * computes the canned answer through answer, answerSession or answerChat. A hook registered for
 * that opcode may replace the reply, and the resulting script then runs on the connection; greet
 * does the same for the challenge sent on connect. Shared settings and records sit under m_lock
 * and are copied out before any hook or script runs, so test threads can change them while
 * connections are being served.
 */
#include "FakeWorldServer.h"

#include "FakeBytes.h"
#include "FakeConnection.h"
#include "FakeCrypto.h"
#include "FakeHeaderCipher.h"

#include <QMutexLocker>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>

using namespace FakeOpcode;

namespace {
// The gate a login's answer waits at while held until released.
constexpr char kLoginVerifyGate[] = "login-verify";
} // namespace

// A client of the fake world server: deciphers and frames the client's packets, frames and
// enciphers what the fake sends, and keeps the connection's sign-in, character and channels.
class FakeWorldConnection : public FakeConnection
{
public:
    FakeWorldConnection(FakeWorldServer *server, QTcpSocket *socket, int index)
        : FakeConnection(server, socket, index)
        , m_world(server)
    { }

    // 0 means a both-builds fake that the session packet has not yet told; createConnection
    // otherwise copies the served build here.
    int build = 0;
    // Chosen in greet and sent in the challenge; answerSession uses it to check the client's
    // digest.
    quint32 serverSeed = 0;
    // Null until a session packet with a known key arrives. From then on, every header in both
    // directions goes through it, including the session's own response.
    std::unique_ptr<FakeHeaderCipher> cipher;
    // Set only when the session answer is success (12); until then charactersOf falls back to the
    // default list.
    QByteArray account;
    bool authenticated = false;
    FakeCharacter character;
    // Channel name and id in join order; channelIndex compares names exactly, case included.
    QList<QPair<QString, quint32>> channels;
    // Sent in each login answer's time-sync request and then incremented, so the first login sends
    // 0.
    quint32 timeSyncCounter = 0;
    // Whether the first say has set the flood off, and whether the flood still waits for that
    // say's answer to go first.
    bool flooded = false;
    bool floodDue = false;

    // The build to write headers and bodies for: a both-builds fake answers as 12340 until the
    // session packet tells.
    int layoutBuild() const
    {
        if (build)
            return build;
        const int served = m_world->build();
        return served ? served : FakeWorldServer::Build12340;
    }

    // Linear search by exact name; -1 when the connection has not joined that channel.
    int channelIndex(const QString &name) const
    {
        for (int i = 0; i < channels.size(); ++i) {
            if (channels.at(i).first == name)
                return i;
        }
        return -1;
    }

    // Records the error, then queues a close, so any reply already queued for this connection goes
    // out first.
    void closeAfterProtocolError(const QString &message)
    {
        protocolError(message);
        run(FakeScript().close());
    }

protected:
    // Every new connection is greeted at once with the challenge, or with whatever the connect
    // hook chose.
    void onStarted() override { m_world->greet(this); }

    QByteArray encode(const FakeScript::Step &step) override
    {
        switch (step.kind) {
        case FakeScript::Step::Packet:
            // A server header's size counts the 2 opcode bytes plus the body: a 10-byte body gives
            // size 12.
            return header(quint32(step.data.size()) + 2, step.opcode, step.form) + step.data;
        case FakeScript::Step::Header:
            // A Header step writes a header with the script's own size and no body, which is how a
            // script sends a header that disagrees with what follows.
            return header(step.size, step.opcode, step.form);
        default:
            // Any other step goes out as raw bytes, with no header and no cipher.
            return step.data;
        }
    }

    void consume(QByteArray &input) override
    {
        for (;;) {
            // m_haveHeader keeps a deciphered header across calls while its body is still short.
            // Each header must be deciphered exactly once, because the cipher advances with every
            // byte.
            if (!m_haveHeader) {
                if (input.size() < 6)
                    return;
                m_current = FakeWorldPacket();
                m_current.connection = index();
                m_current.wireHeader = input.left(6);
                QByteArray plain = m_current.wireHeader;
                if (cipher) {
                    cipher->decrypt(plain.data(), 6);
                    m_current.enciphered = true;
                }
                input.remove(0, 6);
                // Client header: size big-endian, then the opcode and two more bytes
                // little-endian, six bytes in all.
                m_current.sizeField = qFromBigEndian<quint16>(plain.constData());
                m_current.opcode = qFromLittleEndian<quint16>(plain.constData() + 2);
                m_current.headerTail = qFromLittleEndian<quint16>(plain.constData() + 4);
                // The size counts those four opcode bytes, so anything below 4 cannot frame a
                // body. The rest of the input is dropped and the connection closed.
                if (m_current.sizeField < 4) {
                    input.clear();
                    closeAfterProtocolError(
                        QStringLiteral("client header with size %1 (opcode %2): below 4")
                            .arg(QString::number(m_current.sizeField),
                                 QString::number(m_current.opcode)));
                    return;
                }
                m_haveHeader = true;
            }
            // Size 4 gives an empty body; size 14 waits for 10 body bytes.
            const int bodyLength = m_current.sizeField - 4;
            if (input.size() < bodyLength)
                return;
            m_current.body = input.left(bodyLength);
            input.remove(0, bodyLength);
            m_haveHeader = false;
            // The session packet switches the cipher on before the next header is read.
            m_world->handle(this, m_current);
        }
    }

private:
    QByteArray header(quint32 size, quint16 opcode, FakeWorldPacket::HeaderForm form)
    {
        QByteArray bytes;
        // 8606 never uses the large form. In 12340, the large form is used when asked for, or in
        // Auto mode when the size exceeds 0x7FFF.
        const bool large = layoutBuild() != FakeWorldServer::Build8606
            && (form == FakeWorldPacket::LargeHeader
                || (form == FakeWorldPacket::AutoHeader && size > 0x7FFF));
        if (large) {
            if (size > 0x7FFFFF)
                protocolError(
                    QStringLiteral("a script sends a packet of size %1, beyond 23 bits").arg(size));
            // Three size bytes with the top bit set as the marker: size 0x12345 becomes 0x81 0x23
            // 0x45. Sizes beyond 23 bits are reported as an error but still written, with their
            // high bits lost.
            bytes.append(char(0x80 | ((size >> 16) & 0x7F)));
            bytes.append(char((size >> 8) & 0xFF));
            bytes.append(char(size & 0xFF));
        } else {
            // A SmallHeader asked for with a size over 0xFFFF silently keeps the low 16 bits; only
            // Auto mode reports it.
            if (size > 0xFFFF && form == FakeWorldPacket::AutoHeader)
                protocolError(
                    QStringLiteral("a script sends a packet of size %1, beyond 16 bits").arg(size));
            bytes.append(char((size >> 8) & 0xFF));
            bytes.append(char(size & 0xFF));
        }
        bytes.append(char(opcode & 0xFF));
        bytes.append(char(opcode >> 8));
        // The whole header, 4 or 5 bytes, is enciphered; the body never is.
        if (cipher)
            cipher->encrypt(bytes.data(), int(bytes.size()));
        return bytes;
    }

    FakeWorldServer *m_world;
    bool m_haveHeader = false;
    FakeWorldPacket m_current;
};

FakeWorldServer::FakeWorldServer(QObject *parent)
    : FakeServer(parent)
    , m_seeds(FakeSeeds::fromSettings())
{
    // Registering the type lets FakeWorldPacket travel in queued signals such as packetReceived.
    qRegisterMetaType<FakeWorldPacket>();
}

FakeWorldServer::~FakeWorldServer() = default;

bool FakeWorldServer::listen(const QHostAddress &address, quint16 port)
{
    return listenOn(address, port);
}

void FakeWorldServer::setBuild(int build)
{
    // Connections opened later take this build; the ones already open keep the build they copied,
    // unless it was 0.
    changeSetting(m_build, build);
}

int FakeWorldServer::build() const
{
    return setting(m_build);
}

int FakeWorldServer::connectionBuild() const
{
    // Reads the newest connection in the server's thread; 0 when there is none or it has not yet
    // sent its session packet.
    return inServerThread([this] {
        auto *connection = static_cast<FakeWorldConnection *>(newestConnection());
        return connection ? connection->build : 0;
    });
}

void FakeWorldServer::setSeeds(const FakeSeeds &seeds)
{
    changeSetting(m_seeds, seeds);
}

FakeSeeds FakeWorldServer::seeds() const
{
    return setting(m_seeds);
}

void FakeWorldServer::setServerSeed(quint32 seed)
{
    // 0 makes greet draw a random nonzero seed for each connection.
    changeSetting(m_serverSeed, seed);
}

void FakeWorldServer::setAuthResponse(int code)
{
    // Any code of 0 or more is sent for every session whatever the client sent; a negative value
    // lets answerSession decide.
    changeSetting(m_authResponse, code);
}

void FakeWorldServer::setSessionKey(const QByteArray &account, const QByteArray &sessionKey)
{
    QMutexLocker locker(&m_lock);
    // An account with no key here gets code 21 with no cipher switched on.
    m_sessionKeys.insert(account, sessionKey);
}

void FakeWorldServer::setCharacters(const QByteArray &account,
                                    const QList<FakeCharacter> &characters)
{
    QMutexLocker locker(&m_lock);
    // A list for this account takes the place of the default list for it only.
    m_characters.insert(account, characters);
}

void FakeWorldServer::setCharacters(const QList<FakeCharacter> &characters)
{
    changeSetting(m_defaultCharacters, characters);
}

void FakeWorldServer::addPlayer(const FakeCharacter &player)
{
    QMutexLocker locker(&m_lock);
    m_players.append(player);
}

void FakeWorldServer::setSayEcho(quint64 guid)
{
    // Guid 0 turns the say echo off, and with it the flood, which starts from an echoed say.
    changeSetting(m_sayEcho, guid);
}

void FakeWorldServer::setSayFlood(int lines, bool paced)
{
    QMutexLocker locker(&m_lock);
    // A negative count becomes 0, which turns the flood off.
    m_sayFlood = qMax(0, lines);
    m_sayFloodPaced = paced;
}

void FakeWorldServer::setFloodPacer(QObject *pacer)
{
    changeSetting(m_floodPacer, pacer);
}

QString FakeWorldServer::floodText(int line, int count)
{
    static const QString words = QStringLiteral(
        "anyone up for the dungeon tonight, we still need a healer and a tank who knows the "
        "last boss, bring potions and food, we meet at the gates at nine and leave at once; "
        "whoever is late waits for the next run, and the loot is shared as always by need ");
    QString text = QStringLiteral("flood ") + QString::number(line) + QStringLiteral(" of ")
        + QString::number(count);
    // Every ninth: about two and a half rows of words, so three rows; the others from none to
    // half a row.
    const int extra = line % 9 == 0 ? 190 : (line * 7) % 40;
    if (extra > 0)
        text += QLatin1Char(' ') + words.left(extra).trimmed();
    return text;
}

void FakeWorldServer::setWhisperInform(bool on)
{
    changeSetting(m_whisperInform, on);
}

void FakeWorldServer::setMotd(const QStringList &lines)
{
    changeSetting(m_motd, lines);
}

void FakeWorldServer::setLoginVerifyHold(int ms)
{
    changeSetting(m_loginVerifyHold, ms);
}

void FakeWorldServer::releaseLoginVerify()
{
    // Lets any login answer held at the gate go out.
    openGate(QString::fromLatin1(kLoginVerifyGate));
}

void FakeWorldServer::onConnect(Hook hook)
{
    changeSetting(m_connectHook, std::move(hook));
}

void FakeWorldServer::onOpcode(quint16 opcode, Hook hook)
{
    QMutexLocker locker(&m_lock);
    // Passing an empty hook removes that opcode's hook instead of storing it.
    if (hook)
        m_hooks.insert(opcode, std::move(hook));
    else
        m_hooks.remove(opcode);
}

void FakeWorldServer::clearHooks()
{
    QMutexLocker locker(&m_lock);
    // The connect hook goes too, not only the per-opcode hooks.
    m_connectHook = nullptr;
    m_hooks.clear();
}

void FakeWorldServer::push(const FakeWorldPacket &packet)
{
    // Wraps one packet in a script; it takes the same path as a scripted push.
    push(FakeScript().packet(packet));
}

FakeConnection *FakeWorldServer::createConnection(QTcpSocket *socket, int index)
{
    auto *connection = new FakeWorldConnection(this, socket, index);
    // The build is copied at connect time, so a later setBuild does not change how an already-open
    // connection frames its packets.
    connection->build = build();
    return connection;
}

QList<FakeCharacter> FakeWorldServer::charactersOf(const QByteArray &account) const
{
    QMutexLocker locker(&m_lock);
    // An account without its own list gets the default characters.
    return m_characters.value(account, m_defaultCharacters);
}

FakeCharacter FakeWorldServer::player(quint64 guid) const
{
    QMutexLocker locker(&m_lock);
    // Search order is the per-account lists in key order, then the defaults, then the added
    // players; the first match wins. Guid 0 never matches, and the returned empty character, with
    // guid 0, is what callers treat as "not found".
    QList<QList<FakeCharacter>> groups = m_characters.values();
    groups.append(m_defaultCharacters);
    groups.append(m_players);
    for (const QList<FakeCharacter> &group : qAsConst(groups)) {
        for (const FakeCharacter &character : group) {
            if (character.guid == guid && guid != 0)
                return character;
        }
    }
    return FakeCharacter{};
}

FakeCharacter FakeWorldServer::player(const QString &name) const
{
    QMutexLocker locker(&m_lock);
    QList<QList<FakeCharacter>> groups = m_characters.values();
    groups.append(m_defaultCharacters);
    groups.append(m_players);
    for (const QList<FakeCharacter> &group : qAsConst(groups)) {
        for (const FakeCharacter &character : group) {
            // Names match without case; an empty name never matches.
            if (character.name.compare(name, Qt::CaseInsensitive) == 0 && !name.isEmpty())
                return character;
        }
    }
    return FakeCharacter{};
}

void FakeWorldServer::greet(FakeWorldConnection *connection)
{
    QMutexLocker locker(&m_lock);
    quint32 seed = m_serverSeed;
    const int served = m_build;
    const Hook hook = m_connectHook;
    // The lock is released before the hook runs, so a hook can call the server's own setters.
    locker.unlock();
    // Retries until the random word is nonzero, so 0 never reaches a client as a seed.
    while (seed == 0) {
        const QByteArray bytes = FakeCrypto::randomBytes(4);
        seed = qFromLittleEndian<quint32>(bytes.constData());
    }
    connection->serverSeed = seed;
    FakeWorldExchange exchange;
    exchange.request.connection = connection->index();
    exchange.build = connection->build;
    // The challenge uses the served build, so a both-builds fake (0) sends the form both builds
    // can read.
    exchange.canned.append(FakeWorldPackets::authChallenge(served, seed));
    if (hook)
        hook(exchange);
    else
        exchange.answerCanned();
    connection->run(exchange.reply);
}

void FakeWorldServer::handle(FakeWorldConnection *connection, const FakeWorldPacket &packet)
{
    {
        QMutexLocker locker(&m_lock);
        // Recorded and signalled before any answer, so the record holds the packet even when the
        // answer closes the connection.
        m_packets.append(packet);
    }
    emit packetReceived(packet);

    FakeWorldExchange exchange;
    exchange.request = packet;
    // The canned answer is computed even when a hook replaces the reply. Connection state such as
    // the character, the channels or the cipher changes either way.
    exchange.canned = answer(connection, packet);
    exchange.build = connection->build;
    const Hook hook = setting(m_hooks).value(packet.opcode);
    if (hook) {
        hook(exchange);
    } else if (packet.opcode == CMSG_PLAYER_LOGIN && !exchange.canned.isEmpty()) {
        const int loginVerifyHold = setting(m_loginVerifyHold);
        if (loginVerifyHold > 0)
            exchange.reply.pause(loginVerifyHold);
        else if (loginVerifyHold == HoldLoginUntilReleased)
            exchange.reply.waitForGate(QString::fromLatin1(kLoginVerifyGate));
        const QString name = connection->character.name;
        // The "verified" event is recorded when the script reaches this step, after the pause or
        // the gate and just before the login packets are queued.
        exchange.reply.call(
            [this, name] { recordEvent(QStringLiteral("login: verified ") + name); });
        exchange.answerCanned();
    } else {
        exchange.answerCanned();
    }
    connection->run(exchange.reply);
    // The flood starts after this packet's reply, so the echo of the triggering say goes out
    // first.
    if (connection->floodDue) {
        connection->floodDue = false;
        recordEvent(QStringLiteral("flood: ") + QString::number(setting(m_sayFlood))
                    + QStringLiteral(" lines"));
        flood(connection, 1);
    }
}

void FakeWorldServer::flood(FakeWorldConnection *connection, int first)
{
    // A hundred lines a write, 10 ms apart (10,000 lines a second), or, unpaced, each write as
    // soon as the one before is out. Each next write is queued only when it is due, so the
    // answers to what the client asks meanwhile (the name of the flood's player) go out between
    // the writes, not after the whole flood, and an unpaced flood to a client that does not read
    // waits instead of piling up here.
    constexpr int linesPerWrite = 100;
    QMutexLocker locker(&m_lock);
    const int count = m_sayFlood;
    const bool paced = m_sayFloodPaced;
    const quint64 echo = m_sayEcho;
    const QPointer<QObject> pacer = m_floodPacer;
    locker.unlock();
    // With 250 lines the writes cover 1-100, 101-200 and 201-250; the last write schedules nothing
    // further.
    const int last = qMin(count, first + linesPerWrite - 1);
    FakeChatMessage message;
    message.type = 1;
    message.sender = echo;
    message.target = echo;
    QList<FakeWorldPacket> packets;
    packets.reserve(last - first + 1);
    for (int line = first; line <= last; ++line) {
        message.text = floodText(line, count);
        packets.append(FakeWorldPackets::messageChat(message));
    }
    FakeScript script;
    script.packets(packets);
    if (last < count) {
        if (paced)
            script.pause(10);
        else
            script.drain();
        // A guarded pointer, so a connection closed mid-flood just ends the flood.
        const QPointer<FakeConnection> next(connection);
        const auto writeNext = [this, next, last] {
            if (next)
                flood(static_cast<FakeWorldConnection *>(next.data()), last + 1);
        };
        if (pacer) {
            // There and back: the next write is queued here once the pacer's loop has come to it.
            script.call([this, pacer, writeNext] {
                // The hop goes to the pacer's thread and back to the server's, so the next write
                // waits until the pacer's event loop reaches it.
                QMetaObject::invokeMethod(pacer,
                                          [self = QPointer<FakeWorldServer>(this), writeNext] {
                                              if (self)
                                                  QMetaObject::invokeMethod(self, writeNext);
                                          });
            });
        } else {
            script.call(writeNext);
        }
    }
    connection->run(script);
}

QList<FakeWorldPacket> FakeWorldServer::answer(FakeWorldConnection *connection,
                                               const FakeWorldPacket &packet)
{
    // Answers use the layout build, so before the session packet a both-builds fake answers in the
    // 12340 form.
    const int build = connection->layoutBuild();
    FakeByteReader reader(packet.body);
    switch (packet.opcode) {
    case CMSG_AUTH_SESSION:
        return answerSession(connection, packet.body);
    case CMSG_CHAR_ENUM: {
        const QList<FakeCharacter> characters = charactersOf(connection->account);
        recordEvent(QStringLiteral("characters: ") + QString::fromLocal8Bit(connection->account)
                    + QLatin1Char(' ') + QString::number(characters.size()));
        return {FakeWorldPackets::charEnum(build, characters)};
    }
    case CMSG_PLAYER_LOGIN: {
        const quint64 guid = reader.u64();
        const QList<FakeCharacter> characters = charactersOf(connection->account);
        for (const FakeCharacter &character : characters) {
            // Only characters of the signed-in account's list, or the default list, can be logged
            // in.
            if (character.guid != guid)
                continue;
            connection->character = character;
            recordEvent(QStringLiteral("login: ") + character.name + QStringLiteral(" guid ")
                        + QString::number(guid));
            QList<FakeWorldPacket> packets{FakeWorldPackets::loginVerifyWorld(character)};
            const QStringList motd = setting(m_motd);
            if (!motd.isEmpty())
                packets.append(FakeWorldPackets::motd(motd));
            packets.append(FakeWorldPackets::initWorldStates(build, character.map, character.zone));
            packets.append(FakeWorldPackets::timeSyncRequest(connection->timeSyncCounter++));
            return packets;
        }
        recordEvent(QStringLiteral("login: unknown guid ") + QString::number(guid));
        // An unknown guid gets no answer at all, and the connection's character stays as it was.
        return {};
    }
    case CMSG_PING:
        // The pong echoes the ping's first word.
        return {FakeWorldPackets::pong(reader.u32())};
    case CMSG_NAME_QUERY: {
        const quint64 guid = reader.u64();
        const FakeCharacter found = player(guid);
        if (found.guid != 0)
            return {FakeWorldPackets::nameQueryResponse(build, found)};
        recordEvent(QStringLiteral("name-query: unknown guid ") + QString::number(guid));
        // 8606 has no not-found form here, so an unknown guid gets silence.
        if (build == Build8606)
            return {};
        return {FakeWorldPackets::nameNotFound(build, guid)};
    }
    case CMSG_MESSAGECHAT:
        return answerChat(connection, packet.body);
    case CMSG_JOIN_CHANNEL: {
        const quint32 channelId = reader.u32();
        // The body is the channel id, two skipped bytes, then the name.
        reader.skip(2);
        const QString name = QString::fromUtf8(reader.cstring());
        if (connection->channelIndex(name) >= 0) {
            // Joining twice leaves the list as it is and answers "already a member" with the
            // player's own guid.
            return {FakeWorldPackets::channelNotify(
                FakeWorldPackets::PlayerAlreadyMember, name,
                FakeByteWriter().u64(connection->character.guid).data())};
        }
        connection->channels.append(qMakePair(name, channelId));
        recordEvent(QStringLiteral("channel: joined ") + name);
        return {FakeWorldPackets::youJoined(name, channelId)};
    }
    case CMSG_LEAVE_CHANNEL: {
        // The leave body skips a 4-byte word before the name; the answer carries the id stored
        // when the channel was joined.
        reader.skip(4);
        const QString name = QString::fromUtf8(reader.cstring());
        const int position = connection->channelIndex(name);
        if (position < 0)
            return {FakeWorldPackets::notMember(name)};
        const quint32 channelId = connection->channels.takeAt(position).second;
        recordEvent(QStringLiteral("channel: left ") + name);
        return {FakeWorldPackets::youLeft(name, channelId)};
    }
    default:
        return {};
    }
}

QList<FakeWorldPacket> FakeWorldServer::answerSession(FakeWorldConnection *connection,
                                                      const QByteArray &body)
{
    FakeWorldSession session;
    session.body = body;
    session.serverSeed = connection->serverSeed;
    FakeByteReader reader(body);
    // Every layout starts with the build word, a skipped word and the account; the fields that
    // follow depend on the layout.
    session.build = int(reader.u32());
    reader.skip(4);
    session.account = reader.cstring();
    // This session's settings, taken at once: another thread may change them meanwhile.
    QMutexLocker settings(&m_lock);
    // The served build decides the layout; a both-builds fake (0) trusts the build the client
    // states.
    const int layout = m_build ? m_build : session.build;
    const QByteArray key = m_sessionKeys.value(session.account);
    const FakeSeeds seeds = m_seeds;
    const int authResponse = m_authResponse;
    settings.unlock();
    if (layout == Build12340) {
        reader.skip(4);
        session.clientSeed = reader.u32();
        reader.skip(8);
        session.realmId = reader.u32();
        reader.skip(8);
        session.digest = reader.raw(20);
        reader.skip(4);
    } else {
        session.clientSeed = reader.u32();
        session.digest = reader.raw(20);
        reader.skip(4);
    }

    const QString who = QString::fromLocal8Bit(session.account);
    // Stores the session for lastSession and builds the response with the connection's build at
    // this moment. Before the cipher step that build is the initial one, and 0 gives the 12340
    // form.
    auto finish = [&](quint8 code, bool enciphered) {
        session.response = code;
        {
            QMutexLocker locker(&m_lock);
            m_lastSession = session;
        }
        if (code == 12)
            recordEvent(QStringLiteral("world-auth: ok ") + who + QStringLiteral(" build ")
                        + QString::number(connection->build));
        else
            recordEvent(QStringLiteral("world-auth: failed ") + who + QStringLiteral(" code ")
                        + QString::number(code)
                        + (enciphered ? QString() : QStringLiteral(" (in clear)")));
        return QList<FakeWorldPacket>{FakeWorldPackets::authResponse(connection->build, code)};
    };

    // Unknown layouts get 20 in clear, without any further check.
    if (layout != Build8606 && layout != Build12340)
        return finish(20, false);
    // A body too short for its layout closes the connection with no answer.
    if (!reader.ok()) {
        connection->closeAfterProtocolError(
            QStringLiteral("session packet of %1 bytes is too short for build %2")
                .arg(QString::number(body.size()), QString::number(layout)));
        return {};
    }
    // Extra trailing bytes are only recorded; the session carries on.
    if (!reader.atEnd())
        recordProtocolError(QStringLiteral("session packet has %1 bytes after its last field")
                                .arg(reader.remaining()));

    if (connection->cipher)
        recordProtocolError(QStringLiteral("a second session packet on one connection"));
    // A missing key answers 21 in clear, before the cipher is created.
    if (key.isEmpty())
        return finish(21, false);
    connection->build = layout;
    // The cipher is switched on before the response is framed, so even a failure code goes out
    // enciphered.
    connection->cipher = FakeHeaderCipher::create(layout, key, seeds);
    session.digestValid =
        FakeCrypto::worldDigest(session.account, session.clientSeed, session.serverSeed, key)
        == session.digest;
    // Precedence: a forced code first, then a build mismatch (20), then a bad digest (13); only
    // otherwise 12.
    quint8 code = 12;
    if (authResponse >= 0)
        code = quint8(authResponse);
    else if (session.build != layout)
        code = 20;
    else if (!session.digestValid)
        code = 13;
    if (code == 12) {
        connection->authenticated = true;
        connection->account = session.account;
    }
    return finish(code, true);
}

QList<FakeWorldPacket> FakeWorldServer::answerChat(FakeWorldConnection *connection,
                                                   const QByteArray &body)
{
    FakeByteReader reader(body);
    const quint32 type = reader.u32();
    const quint32 language = reader.u32();
    QString to;
    // Whispers (7) and channel messages (17) carry a target name before the text; other types
    // carry only the text.
    if (type == 7 || type == 17)
        to = QString::fromUtf8(reader.cstring());
    const QString text = QString::fromUtf8(reader.cstring());
    const FakeCharacter &me = connection->character;
    const QString speaker =
        me.name.isEmpty() ? QString::fromLocal8Bit(connection->account) : me.name;
    recordEvent(QStringLiteral("chat: type ") + QString::number(type) + QLatin1Char(' ')
                + (to.isEmpty() ? QString() : QLatin1Char('[') + to + QStringLiteral("] "))
                + speaker + QStringLiteral(": ") + text);

    QMutexLocker locker(&m_lock);
    const quint64 echo = m_sayEcho;
    const bool floods = m_sayFlood > 0;
    const bool whisperInform = m_whisperInform;
    locker.unlock();
    FakeChatMessage message;
    message.type = quint8(type);
    message.language = language;
    message.text = text;
    // A say is echoed from the echo guid to itself. The first say on each connection while a flood
    // is set marks the flood due, once only.
    if (type == 1) {
        if (echo == 0)
            return {};
        message.sender = echo;
        message.target = echo;
        if (floods && !connection->flooded) {
            connection->flooded = true;
            connection->floodDue = true;
        }
        return {FakeWorldPackets::messageChat(message)};
    }
    if (type == 7) {
        const FakeCharacter recipient = player(to);
        // An unknown whisper recipient gets "player not found" with the name as the client sent
        // it.
        if (recipient.guid == 0)
            return {FakeWorldPackets::chatPlayerNotFound(to)};
        QList<FakeWorldPacket> packets;
        message.sender = recipient.guid;
        message.target = me.guid;
        // The inform copy (type 9) goes before the whisper itself, both from the recipient to the
        // player.
        if (whisperInform) {
            message.type = 9;
            packets.append(FakeWorldPackets::messageChat(message));
        }
        message.type = 7;
        packets.append(FakeWorldPackets::messageChat(message));
        return packets;
    }
    if (type == 17) {
        // A channel message is echoed as the player's own only when the channel was joined;
        // otherwise the answer is "not a member".
        if (connection->channelIndex(to) < 0)
            return {FakeWorldPackets::notMember(to)};
        message.channel = to;
        message.sender = me.guid;
        return {FakeWorldPackets::messageChat(message)};
    }
    // Other chat types get no answer.
    return {};
}

QList<FakeWorldPacket> FakeWorldServer::receivedPackets() const
{
    QMutexLocker locker(&m_lock);
    return m_packets;
}

QList<FakeWorldPacket> FakeWorldServer::receivedPackets(quint16 opcode) const
{
    QList<FakeWorldPacket> result;
    const QList<FakeWorldPacket> all = receivedPackets();
    for (const FakeWorldPacket &packet : all) {
        if (packet.opcode == opcode)
            result.append(packet);
    }
    return result;
}

int FakeWorldServer::nameQueriesFor(quint64 guid) const
{
    int count = 0;
    // A query body shorter than 8 bytes counts as guid 0.
    for (const FakeWorldPacket &query : receivedPackets(FakeOpcode::CMSG_NAME_QUERY))
        count += queriedGuid(query.body) == guid;
    return count;
}

quint64 FakeWorldServer::queriedGuid(const QByteArray &body)
{
    return body.size() >= 8 ? qFromLittleEndian<quint64>(body.constData()) : 0;
}

bool FakeWorldServer::waitForPackets(quint16 opcode, int count, int timeoutMs)
{
    // The condition re-reads the records each time, so packets arriving from the server's thread
    // are seen.
    return waitUntil([this, opcode, count] { return receivedPackets(opcode).size() >= count; },
                     timeoutMs);
}

FakeWorldSession FakeWorldServer::lastSession() const
{
    QMutexLocker locker(&m_lock);
    return m_lastSession;
}

void FakeWorldServer::clearRecords()
{
    // Clears records only: settings, hooks and per-account data stay as they are.
    FakeServer::clearRecords();
    QMutexLocker locker(&m_lock);
    m_packets.clear();
    m_lastSession = FakeWorldSession();
}
