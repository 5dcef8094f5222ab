#pragma once

#include "FakeCrypto.h"
#include "FakeServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

class FakeRealmConnection;

// An account the fake realm server knows. Name and password are upper-case bytes in the local
// 8-bit encoding, as the client hashes them.
struct FakeRealmAccount
{
    QByteArray name;
    QByteArray password; // empty when the verifier is given
    QByteArray salt; // 32 bytes little-endian; drawn when empty
    QByteArray verifier; // 32 bytes little-endian; computed from the password when empty
};

// One entry of the realm list.
struct FakeRealm
{
    QString name;
    QString address; // "host:port"
    quint8 type = 0;
    quint8 lock = 0;
    quint8 flags = 0; // 2: offline; 4: five build bytes follow the entry
    float population = 0.0f;
    quint8 characters = 0;
    quint8 zone = 1;
    quint8 id = 1;
    QByteArray buildInfo; // the five bytes for flags 4; from the client's build when empty

    // A realm whose address is where the given server listens.
    static FakeRealm pointingAt(const FakeServer &world, const QString &name, quint8 id = 1);
};

// One client message as the fake framed it: the command byte and the whole message.
struct FakeRealmRequest
{
    quint8 command = 0;
    QByteArray bytes; // command byte included
    int connection = 0;
};
Q_DECLARE_METATYPE(FakeRealmRequest)

// The fields of the client's logon challenge.
struct FakeRealmChallenge
{
    QByteArray gameName; // 4 bytes
    QByteArray version; // 3 bytes
    quint16 build = 0;
    QByteArray platform; // 4 bytes as on the wire
    QByteArray os; // 4 bytes as on the wire
    QByteArray locale; // 4 bytes as on the wire
    quint32 timezone = 0;
    quint32 ip = 0; // as the client wrote it
    QByteArray account;
};

// What a hook sees and decides: the request, the reply the fake would give, and the reply it
// will give (empty at first; an untouched reply is silence).
struct FakeRealmExchange
{
    FakeRealmRequest request; // empty on the connection hook
    QByteArray canned;
    FakeScript reply;

    void answerCanned() { reply.bytes(canned); }
};

// A realm (login) server for tests: signs clients in with its own SRP6 server side and lists
// realms that point at a fake world server, over loopback port 3724.
//
// Unscripted it answers as a real server: the logon challenge with B, g, N, the salt, 16 bytes
// and the security-flags byte with the extra bytes its flags call for (or [0, 0, 4] for an
// unknown account); the proof with [1, 0, M2, 10 more bytes] or the 4-byte failure
// [1, 4, 3, 0]; the realm list request with the list. A session key made by a good proof is
// announced by sessionKeyCreated (connect it to FakeWorldServer::setSessionKey).
//
// Scripting: onCommand(cmd, hook) replaces the answer to a command; the hook gets the canned
// reply and fills exchange.reply with any FakeScript (delays, pieces, merged replies, silence,
// closing). onConnect(hook) runs when a client connects. Hooks run in the fake's thread (see
// FakeServer). push() sends at any time. The fake's own state follows its canned answer whatever
// a hook sends instead (a good proof still makes and announces the session key).
//
//     realm.onCommand(FakeRealmServer::LogonChallenge, [](FakeRealmExchange &x) {
//         x.reply.bytes(x.canned).pieces({1, 3, 40});   // the challenge in four pieces
//     });
//     realm.onCommand(FakeRealmServer::LogonProof, [](FakeRealmExchange &x) {
//         x.reply.pause(200).close();                   // no answer, then hang up
//     });
//
// Records: receivedRequests() (framed client messages), receivedBytes(), lastChallenge().
class FakeRealmServer : public FakeServer
{
    Q_OBJECT

public:
    enum Command : quint8 { LogonChallenge = 0, LogonProof = 1, RealmList = 16 };
    static constexpr quint16 Port = 3724;
    using Hook = std::function<void(FakeRealmExchange &)>;

    explicit FakeRealmServer(QObject *parent = nullptr);
    ~FakeRealmServer() override;

    // Port 3724 on 127.0.0.1, or the next address (127.0.0.2, .3, ...) when that one is taken
    // or claimed by a live fake of another process, so parallel test processes never collide;
    // the address stays claimed until this fake is destroyed, also after stopListening().
    bool listen();
    // Port 3724 on exactly this address.
    bool listen(const QHostAddress &address);
    // The file whose lock claims the address listen() found; removed when the claim ends.
    QString addressClaimPath() const;

    // Accounts. The two-text form upper-cases and converts like the client; salt and verifier
    // are made at the first challenge for the account.
    void addAccount(const QString &name, const QString &password);
    void addAccount(const FakeRealmAccount &account);
    void removeAccount(const QString &name);

    // SRP behaviour: hashing habit, a fixed private b (little-endian; empty: a fresh b with a
    // non-zero top byte of B for every challenge).
    void setHashWidth(FakeCrypto::HashWidth width);
    void setServerPrivateKey(const QByteArray &privateKey);
    // Zero top bytes, where the hashing habits part company: B of the next `challenges`
    // challenges (a fresh b each time; -1: every challenge), and the salt drawn for an account
    // at its first challenge (an account's salt stays as it was drawn).
    void setZeroTopByteB(int challenges);
    void setZeroTopByteSalt(bool on);
    void setSecurityFlags(quint8 flags);
    // A non-zero code makes every challenge answer [0, 0, code]; -1 decides by the account.
    void setChallengeResult(int code);
    // A non-zero code makes every proof fail with [1, code, 3, 0]; -1 decides by the proof.
    void setProofResult(int code);

    // Realms without an address get this one (a fake world server's "host:port").
    void setDefaultRealmAddress(const QString &address);
    void addRealm(const FakeRealm &realm);
    void setRealms(const QList<FakeRealm> &realms);
    QList<FakeRealm> realms() const;

    void onConnect(Hook hook);
    void onCommand(quint8 command, Hook hook);
    void clearHooks();

    // The realm list reply (command, size and body) as the fake sends it for a client build.
    QByteArray realmListReply(quint16 build = 12340) const;

    QList<FakeRealmRequest> receivedRequests() const;
    QList<FakeRealmRequest> receivedRequests(quint8 command) const;
    // Runs the event loop of the calling thread until count requests of the command have come
    // in, or the time is up.
    bool waitForRequests(quint8 command, int count = 1, int timeoutMs = 5000);
    FakeRealmChallenge lastChallenge() const;
    // The key of the account's last good proof; empty when none.
    QByteArray sessionKey(const QByteArray &account) const;
    void clearRecords() override;

signals:
    void requestReceived(const FakeRealmRequest &request);
    void sessionKeyCreated(const QByteArray &account, const QByteArray &sessionKey);

protected:
    FakeConnection *createConnection(QTcpSocket *socket, int index) override;
    QString kind() const override { return QStringLiteral("realm"); }

private:
    friend class FakeRealmConnection;
    void handle(FakeRealmConnection *connection, const FakeRealmRequest &request);
    QByteArray challengeReply(FakeRealmConnection *connection, const QByteArray &request);
    QByteArray proofReply(FakeRealmConnection *connection, const QByteArray &request);
    static QByteArray securityFlagBytes(quint8 flags);

    bool claimAddress(int last);
    void releaseAddressClaim();

    // The server's thread's own.
    int m_addressClaim = -1;
    QByteArray m_addressClaimPath;
    // Under the lock.
    QHash<QByteArray, FakeRealmAccount> m_accounts;
    FakeCrypto::HashWidth m_width = FakeCrypto::HashWidth::Fixed;
    QByteArray m_privateKey;
    int m_zeroTopByteB = 0;
    bool m_zeroTopByteSalt = false;
    quint8 m_securityFlags = 0;
    int m_challengeResult = -1;
    int m_proofResult = -1;
    QList<FakeRealm> m_realms;
    QString m_defaultRealmAddress;
    Hook m_connectHook;
    QHash<quint8, Hook> m_hooks;
    QList<FakeRealmRequest> m_requests;
    FakeRealmChallenge m_lastChallenge;
    QHash<QByteArray, QByteArray> m_sessionKeys;
};
