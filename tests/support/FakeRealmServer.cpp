/*
 * Plays the realm side of sign-in. FakeRealmConnection cuts the byte stream into logon challenges,
 * logon proofs and realm-list requests and passes each to FakeRealmServer::handle(). handle()
 * records the request, builds a canned reply, lets a per-command hook replace or pass it, and runs
 * the resulting script on the connection. The challenge reply creates a FakeSrp6Server for the
 * connection from the account's salt and verifier; the proof reply checks the client's proof
 * against it, stores the session key and emits sessionKeyCreated. Accounts, settings, hooks and
 * records are shared with test threads under m_lock, and the fixed realm port is shared between
 * processes by claiming a loopback address through a locked file.
 */
#include "FakeRealmServer.h"

#include "FakeBytes.h"
#include "FakeConnection.h"
#include "FakeSrp6Server.h"

#include <QFile>
#include <QMutexLocker>
#include <QTcpSocket>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A client of the fake realm server: frames the realm commands (which carry no length of their
// own) and keeps the SRP6 state of its sign-in.
class FakeRealmConnection : public FakeConnection
{
public:
    FakeRealmConnection(FakeRealmServer *server, QTcpSocket *socket, int index)
        : FakeConnection(server, socket, index)
        , m_realm(server)
    { }

    // Null until a challenge is accepted; each new challenge resets it.
    std::unique_ptr<FakeSrp6Server> srp;
    QByteArray account;
    // Stays 0 until a challenge arrives; handle() then lays out the realm list as for 12340.
    quint16 build = 0;

protected:
    void onStarted() override
    {
        // The server speaks first only when a connect hook is set. The hook fills exchange.reply,
        // and its request carries only the connection index.
        const FakeRealmServer::Hook hook = m_realm->setting(m_realm->m_connectHook);
        if (!hook)
            return;
        FakeRealmExchange exchange;
        exchange.request.connection = index();
        hook(exchange);
        run(exchange.reply);
    }

    void consume(QByteArray &input) override
    {
        while (!input.isEmpty()) {
            const quint8 command = quint8(input.at(0));
            int length = 0;
            switch (command) {
            case FakeRealmServer::LogonChallenge:
            case 2: // reconnect challenge: the same layout
                // Four bytes are needed before the size field can be read.
                if (input.size() < 4)
                    return;
                // The length is the 16-bit little-endian size at bytes 2 and 3 plus the four
                // header bytes. For example, size bytes 0x22 0x00 give 38.
                length = 4 + (quint8(input.at(2)) | quint8(input.at(3)) << 8);
                break;
            case FakeRealmServer::LogonProof:
                // A proof is always 75 bytes.
                length = 1 + 32 + 20 + 20 + 1 + 1;
                break;
            case FakeRealmServer::RealmList:
                length = 5;
                break;
            default:
                protocolError(QStringLiteral("unknown realm command %1; %2 bytes dropped")
                                  .arg(QString::number(command), QString::number(input.size())));
                // After an unknown command the framing is lost, so all buffered input is dropped.
                input.clear();
                return;
            }
            // An incomplete message stays in input for the next read.
            if (input.size() < length)
                return;
            FakeRealmRequest request;
            request.command = command;
            request.bytes = input.left(length);
            request.connection = index();
            input.remove(0, length);
            // handle() runs the reply script before the next message is cut.
            m_realm->handle(this, request);
        }
    }

private:
    FakeRealmServer *m_realm;
};

FakeRealm FakeRealm::pointingAt(const FakeServer &world, const QString &name, quint8 id)
{
    FakeRealm realm;
    realm.name = name;
    // The realm points at the given server's current address and port, joined with a colon.
    realm.address = world.address().toString() + QLatin1Char(':') + QString::number(world.port());
    realm.id = id;
    return realm;
}

FakeRealmServer::FakeRealmServer(QObject *parent)
    : FakeServer(parent)
{
    // Registered so that FakeRealmRequest can travel through queued signal connections.
    qRegisterMetaType<FakeRealmRequest>();
}

FakeRealmServer::~FakeRealmServer()
{
    releaseAddressClaim();
}

// The realm port is fixed, so parallel test processes share it by address. A fake keeps its
// address claimed for its whole life, also while it is not listening: a test that stops
// listening to see a refused connection must not find another process's fake there. The claim
// is a lock on a file named after the address, which its holder removes while still holding
// the lock; a file that a claimer locked is its claim only if the name still leads to it then.
bool FakeRealmServer::claimAddress(int last)
{
    // Any previous claim is released first, so a fake holds at most one.
    releaseAddressClaim();
    // Always the machine's own folder, never TMPDIR's: a test's child program runs with a
    // temporary folder of its own, and its fakes must see the claims of every other process.
    const QByteArray path = QByteArrayLiteral("/tmp/tiralo-fake-realm-")
        + QByteArray::number(::geteuid()) + "-127.0.0." + QByteArray::number(last) + ".lock";
    // O_NOFOLLOW makes the open fail when the name is a symbolic link.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat opened = {};
    struct stat named = {};
    // The lock is non-blocking, so a held claim fails at once. The fstat and lstat comparison
    // detects a file that was unlinked, and perhaps recreated, between the open and the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0
        || ::lstat(path.constData(), &named) != 0 || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino) {
        // Held by a live fake, or removed by its last holder after this open.
        ::close(fd);
        return false;
    }
    m_addressClaim = fd;
    m_addressClaimPath = path;
    return true;
}

void FakeRealmServer::releaseAddressClaim()
{
    if (m_addressClaim < 0)
        return;
    ::unlink(m_addressClaimPath.constData());
    ::close(m_addressClaim);
    m_addressClaim = -1;
    m_addressClaimPath.clear();
}

QString FakeRealmServer::addressClaimPath() const
{
    // Read through inServerThread(), as listen() claims and releases addresses there.
    return inServerThread([this] { return QFile::decodeName(m_addressClaimPath); });
}

bool FakeRealmServer::listen()
{
    return inServerThread([this] {
        for (int last = 1; last < 255; ++last) {
            if (!claimAddress(last))
                continue;
            // (127 << 24) | last builds 127.0.0.last as a 32-bit address.
            if (listenOn(QHostAddress(quint32((127u << 24) | quint32(last))), Port))
                return true;
        }
        // Drops the claim of the last address tried, whose port was busy.
        releaseAddressClaim();
        qCWarning(lcFakeServer) << "No loopback address has port" << Port << "free";
        return false;
    });
}

bool FakeRealmServer::listen(const QHostAddress &address)
{
    // No address claim is taken for an explicit address.
    return listenOn(address, Port);
}

void FakeRealmServer::addAccount(const QString &name, const QString &password)
{
    FakeRealmAccount account;
    // Name and password are upper-cased, as the credentials hash expects both.
    account.name = name.toUpper().toLocal8Bit();
    account.password = password.toUpper().toLocal8Bit();
    addAccount(account);
}

void FakeRealmServer::addAccount(const FakeRealmAccount &account)
{
    QMutexLocker locker(&m_lock);
    // An account of the same name is replaced.
    m_accounts.insert(account.name, account);
}

void FakeRealmServer::removeAccount(const QString &name)
{
    QMutexLocker locker(&m_lock);
    // Upper-cased the same way as in addAccount(), so the key matches.
    m_accounts.remove(name.toUpper().toLocal8Bit());
}

void FakeRealmServer::setHashWidth(FakeCrypto::HashWidth width)
{
    changeSetting(m_width, width);
}

void FakeRealmServer::setServerPrivateKey(const QByteArray &privateKey)
{
    changeSetting(m_privateKey, privateKey);
}

// A positive count covers that many challenges and is decremented by each; a negative value stays
// on for every challenge.
void FakeRealmServer::setZeroTopByteB(int challenges)
{
    changeSetting(m_zeroTopByteB, challenges);
}

void FakeRealmServer::setZeroTopByteSalt(bool on)
{
    changeSetting(m_zeroTopByteSalt, on);
}

void FakeRealmServer::setSecurityFlags(quint8 flags)
{
    changeSetting(m_securityFlags, flags);
}

void FakeRealmServer::setChallengeResult(int code)
{
    changeSetting(m_challengeResult, code);
}

void FakeRealmServer::setProofResult(int code)
{
    changeSetting(m_proofResult, code);
}

void FakeRealmServer::setDefaultRealmAddress(const QString &address)
{
    changeSetting(m_defaultRealmAddress, address);
}

void FakeRealmServer::addRealm(const FakeRealm &realm)
{
    QMutexLocker locker(&m_lock);
    m_realms.append(realm);
}

void FakeRealmServer::setRealms(const QList<FakeRealm> &realms)
{
    changeSetting(m_realms, realms);
}

QList<FakeRealm> FakeRealmServer::realms() const
{
    return setting(m_realms);
}

void FakeRealmServer::onConnect(Hook hook)
{
    changeSetting(m_connectHook, std::move(hook));
}

void FakeRealmServer::onCommand(quint8 command, Hook hook)
{
    QMutexLocker locker(&m_lock);
    // A null hook removes the command's hook.
    if (hook)
        m_hooks.insert(command, std::move(hook));
    else
        m_hooks.remove(command);
}

void FakeRealmServer::clearHooks()
{
    QMutexLocker locker(&m_lock);
    m_connectHook = nullptr;
    m_hooks.clear();
}

FakeConnection *FakeRealmServer::createConnection(QTcpSocket *socket, int index)
{
    return new FakeRealmConnection(this, socket, index);
}

void FakeRealmServer::handle(FakeRealmConnection *connection, const FakeRealmRequest &request)
{
    {
        QMutexLocker locker(&m_lock);
        // Recorded under the lock, before the signal, so a waiter woken by it already finds the
        // request.
        m_requests.append(request);
    }
    emit requestReceived(request);

    FakeRealmExchange exchange;
    exchange.request = request;
    switch (request.command) {
    case LogonChallenge:
        exchange.canned = challengeReply(connection, request.bytes);
        break;
    case LogonProof:
        exchange.canned = proofReply(connection, request.bytes);
        break;
    case RealmList:
        // Before any challenge the build is 0, and the realm list falls back to the 12340 layout.
        exchange.canned = realmListReply(connection->build ? connection->build : 12340);
        recordEvent(QStringLiteral("realm-list: %1 realms").arg(realms().size()));
        break;
    default:
        break;
    }
    // The hook is copied out of the settings, so it runs without the lock. It receives the canned
    // reply and decides what to send; without a hook, the canned reply is sent.
    const Hook hook = setting(m_hooks).value(request.command);
    if (hook)
        hook(exchange);
    else
        exchange.answerCanned();
    connection->run(exchange.reply);
}

QByteArray FakeRealmServer::challengeReply(FakeRealmConnection *connection,
                                           const QByteArray &request)
{
    // The reader skips the four header bytes: the command, a byte the server does not read, and
    // the 16-bit size.
    FakeByteReader reader(request, 4);
    FakeRealmChallenge challenge;
    challenge.gameName = reader.raw(4);
    challenge.version = reader.raw(3);
    challenge.build = reader.u16();
    challenge.platform = reader.raw(4);
    challenge.os = reader.raw(4);
    challenge.locale = reader.raw(4);
    challenge.timezone = reader.u32();
    challenge.ip = reader.u32();
    const quint8 accountLength = reader.u8();
    challenge.account = reader.raw(accountLength);
    // A mismatch is only recorded; the challenge is still answered.
    if (!reader.ok() || !reader.atEnd()) {
        recordProtocolError(QStringLiteral("logon challenge of %1 bytes does not match its fields")
                                .arg(request.size()));
    }
    {
        QMutexLocker locker(&m_lock);
        m_lastChallenge = challenge;
    }
    connection->account = challenge.account;
    connection->build = challenge.build;
    // Dropping the old SRP state means a proof can only match this challenge.
    connection->srp.reset();
    const QString who = QString::fromLocal8Bit(challenge.account);
    recordEvent(QStringLiteral("realm-auth: challenge ") + who + QStringLiteral(" build ")
                + QString::number(challenge.build));

    auto refusal = [&](quint8 code) {
        recordEvent(QStringLiteral("realm-auth: failed ") + who + QStringLiteral(" code ")
                    + QString::number(code));
        return FakeByteWriter().u8(LogonChallenge).u8(0).u8(code).data();
    };
    // This challenge's settings, taken at once: another thread may change them meanwhile.
    QMutexLocker locker(&m_lock);
    const int challengeResult = m_challengeResult;
    const auto it = m_accounts.find(challenge.account);
    // A positive configured result refuses every challenge with that code; an unknown account is
    // refused with code 4.
    if (challengeResult > 0 || it == m_accounts.end()) {
        locker.unlock();
        return refusal(challengeResult > 0 ? quint8(challengeResult) : quint8(4));
    }
    FakeRealmAccount &known = it.value();
    // A salt is made once per account and kept, so later challenges reuse it. The loop retries
    // until the top byte is zero exactly when a zero one is asked for and the salt is not all
    // zero. With a zero top byte forced, it repeats only when bytes 0 to 30 are all zero.
    if (known.salt.isEmpty()) {
        // An ordinary salt (non-zero top byte) unless a test gives one or asks for a zero one.
        do {
            known.salt = FakeCrypto::randomBytes(32);
            if (m_zeroTopByteSalt)
                known.salt[31] = '\0';
        } while ((known.salt.at(31) == '\0') != m_zeroTopByteSalt
                 || FakeCrypto::minimalWidth(known.salt).isEmpty());
    }
    // Copies taken under the lock, so the SRP work below can run unlocked.
    const FakeRealmAccount account = known;
    const FakeCrypto::HashWidth width = m_width;
    QByteArray privateKey = m_privateKey;
    const bool zeroTopByteB = m_zeroTopByteB != 0;
    if (m_zeroTopByteB > 0)
        --m_zeroTopByteB;
    const quint8 securityFlags = m_securityFlags;
    locker.unlock();

    // A verifier stored with the account overrides the computed one.
    const QByteArray verifier = account.verifier.isEmpty()
        ? FakeCrypto::verifier(account.name, account.password, account.salt, width)
        : account.verifier;
    if (zeroTopByteB)
        privateKey = FakeSrp6Server::privateKeyGivingZeroTopByte(verifier);
    connection->srp =
        std::make_unique<FakeSrp6Server>(account.name, account.salt, verifier, privateKey, width);

    FakeByteWriter reply;
    // The reply carries the command, a zero byte and result 0, then B, the length and value of g,
    // the length and value of N, the salt, 16 random bytes, and the security flags followed by
    // their extra data.
    reply.u8(LogonChallenge).u8(0).u8(0);
    reply.raw(connection->srp->publicKey());
    reply.u8(1).u8(FakeCrypto::generator());
    reply.u8(32).raw(FakeCrypto::modulus());
    reply.raw(connection->srp->salt());
    reply.raw(FakeCrypto::randomBytes(16));
    reply.u8(securityFlags).raw(securityFlagBytes(securityFlags));
    return reply.data();
}

QByteArray FakeRealmServer::securityFlagBytes(quint8 flags)
{
    // Each set flag appends its block in bit order. For example, flags 0x05 append the PIN block
    // and then the single authenticator byte.
    FakeByteWriter extra;
    if (flags & 0x01)
        extra.u32(0x0A0B0C0D).raw(QByteArray(16, char(0x5A))); // PIN grid seed and salt
    if (flags & 0x02)
        extra.u8(8).u8(10).u8(2).u8(3).u64(0x0102030405060708ull); // matrix card
    if (flags & 0x04)
        extra.u8(1); // authenticator token required
    return extra.data();
}

QByteArray FakeRealmServer::proofReply(FakeRealmConnection *connection, const QByteArray &request)
{
    const QString who = QString::fromLocal8Bit(connection->account);
    auto failure = [&](quint8 code) {
        recordEvent(QStringLiteral("realm-auth: failed ") + who + QStringLiteral(" code ")
                    + QString::number(code));
        return FakeByteWriter().u8(LogonProof).u8(code).u8(3).u8(0).data();
    };
    if (!connection->srp) {
        recordProtocolError(QStringLiteral("logon proof without an accepted challenge"));
        // Without an accepted challenge the proof cannot be checked, so it fails with code 4.
        return failure(4);
    }
    const int proofResult = setting(m_proofResult);
    // A configured failure code overrides the actual check.
    if (proofResult > 0)
        return failure(quint8(proofResult));
    // A occupies bytes 1 to 32 of the request and the client proof bytes 33 to 52.
    const QByteArray clientPublicKey = request.mid(1, 32);
    const QByteArray clientProof = request.mid(33, 20);
    if (!connection->srp->verifyClientProof(clientPublicKey, clientProof))
        return failure(4);

    const QByteArray key = connection->srp->sessionKey();
    {
        QMutexLocker locker(&m_lock);
        // Stored per account, replacing any earlier key for the same account.
        m_sessionKeys.insert(connection->account, key);
    }
    recordEvent(QStringLiteral("realm-auth: ok ") + who);
    emit sessionKeyCreated(connection->account, key);
    FakeByteWriter reply;
    reply.u8(LogonProof).u8(0).raw(connection->srp->serverProof());
    reply.u32(0x00800000).u32(0).u16(0); // account flags, survey id, login flags
    return reply.data();
}

QByteArray FakeRealmServer::realmListReply(quint16 build) const
{
    const QList<FakeRealm> realms = this->realms();
    const QString defaultAddress = setting(m_defaultRealmAddress);
    FakeByteWriter body;
    // The header is a zero 32-bit field followed by the realm count.
    body.u32(0).u16(quint16(realms.size()));
    for (const FakeRealm &realm : realms) {
        body.u8(realm.type).u8(realm.lock).u8(realm.flags);
        body.cstring(realm.name);
        body.cstring(realm.address.isEmpty() ? defaultAddress : realm.address);
        body.f32(realm.population).u8(realm.characters).u8(realm.zone).u8(realm.id);
        // Flag 0x04 adds build information: the realm's own bytes if it has any, otherwise a
        // default block carrying the client's build.
        if (realm.flags & 0x04) {
            if (realm.buildInfo.isEmpty() && build == 8606)
                body.u8(2).u8(4).u8(3).u16(build);
            else if (realm.buildInfo.isEmpty())
                body.u8(3).u8(3).u8(5).u16(build);
            else
                body.raw(realm.buildInfo);
        }
    }
    body.u8(0x10).u8(0);
    // The body is framed by the command and its 16-bit size.
    return FakeByteWriter().u8(RealmList).u16(quint16(body.size())).raw(body.data()).data();
}

QList<FakeRealmRequest> FakeRealmServer::receivedRequests() const
{
    QMutexLocker locker(&m_lock);
    return m_requests;
}

QList<FakeRealmRequest> FakeRealmServer::receivedRequests(quint8 command) const
{
    QList<FakeRealmRequest> result;
    // Filtered from a snapshot, so the lock is not held while filtering.
    const QList<FakeRealmRequest> all = receivedRequests();
    for (const FakeRealmRequest &request : all) {
        if (request.command == command)
            result.append(request);
    }
    return result;
}

bool FakeRealmServer::waitForRequests(quint8 command, int count, int timeoutMs)
{
    // Counts only requests of the given command, including those received before the call.
    return waitUntil([this, command, count] { return receivedRequests(command).size() >= count; },
                     timeoutMs);
}

FakeRealmChallenge FakeRealmServer::lastChallenge() const
{
    QMutexLocker locker(&m_lock);
    return m_lastChallenge;
}

QByteArray FakeRealmServer::sessionKey(const QByteArray &account) const
{
    QMutexLocker locker(&m_lock);
    return m_sessionKeys.value(account);
}

void FakeRealmServer::clearRecords()
{
    // The base records are cleared first, then the requests and the last challenge. Session keys,
    // accounts and settings are kept.
    FakeServer::clearRecords();
    QMutexLocker locker(&m_lock);
    m_requests.clear();
    m_lastChallenge = FakeRealmChallenge();
}
