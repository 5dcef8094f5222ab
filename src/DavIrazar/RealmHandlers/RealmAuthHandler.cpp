/*
 * Drives the realm sign-in as a chain of signals and slots: initConnections links the handler's
 * start to opening the socket, the socket's connection to the challenge, the challenge reply to
 * the proof, and the proof reply to success or failure. Each reply is checked before the next step
 * runs, and every failure goes through emitAuthError, whose authFailed stops the handler. The
 * retry state (hash width, new-challenge count, salt flag) is reset by clearData and steers the
 * two cases that sign in again on a new connection. The password is overwritten when replaced, and
 * both it and the expected M2 when the handler is destroyed.
 */
#include "RealmAuthHandler.h"

#include "AccountText.h"
#include "Log.h"
#include "LogCategories.h"
#include "PacketDump.h"
#include "RealmAuthPackets.h"
#include "RealmLogonProof.h"
#include "RealmSocket.h"
#include "Srp6.h"

#include <QLocale>

#include <openssl/crypto.h>

namespace {

// Registered during static initialization so these types can travel through queued connections
// between threads; only the registration matters, not the stored ints.
const int registeredChallenge = qRegisterMetaType<sAuthLogonChallenge_S>("sAuthLogonChallenge_S");
const int registeredAuthResult = qRegisterMetaType<AuthResult>("AuthResult");

// Result codes of the realm server that the user interface tells apart.
enum : int {
    CodeFailed = 1,
    CodeBanned = 3,
    CodeUnknownAccount = 4,
    CodeIncorrectPassword = 5,
    CodeAlreadyOnline = 6,
    CodeServerFull = 8,
    CodeVersionInvalid = 9,
    CodeVersionInvalid2 = 10,
    CodeSuspended = 12,
};

// Overwrites the bytes through OPENSSL_cleanse before clearing, so the old contents are not simply
// left in the released buffer.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

QByteArray bytesOf(const quint8 *data, int size)
{
    return QByteArray(reinterpret_cast<const char *>(data), size);
}

} // namespace

RealmAuthHandler::RealmAuthHandler()
    : RealmAuthHandlerNotifier(nullptr, RoleHandler)
{
    // Direct connections, so each outcome is logged in the emitting thread as it is emitted,
    // before any queued receiver runs.
    connect(
        this, &RealmAuthHandlerNotifier::authFailed, this,
        [](AuthResult code) {
            TLOG_DEBUG(LogCat::Default).noquote()
                << "Realm auth failed! Error:" << hexString(qint64(code));
        },
        Qt::DirectConnection);
    connect(
        this, &RealmAuthHandlerNotifier::authSuccessfull, this,
        [] { TLOG_DEBUG(LogCat::Default).noquote() << "Realm auth successfull!"; },
        Qt::DirectConnection);
}

RealmAuthHandler::~RealmAuthHandler()
{
    retireLifeGuard();
    // The password is overwritten here and in setPassword; the stored M2 only here.
    wipe(password);
    wipe(m_m2_hash);
}

void RealmAuthHandler::setAccount(const QString &text)
{
    account = AccountText::toWire(text);
}

void RealmAuthHandler::setPassword(const QString &text)
{
    // The old password is overwritten before the new one replaces it.
    wipe(password);
    password = AccountText::toWire(text);
}

void RealmAuthHandler::setRealmlist(const QString &text)
{
    realmlist = text;
}

void RealmAuthHandler::initConnections()
{
    auto *realmSocket = socket<RealmSocket>();
    // UniqueConnection keeps a repeated initConnections from wiring any step twice; AutoConnection
    // queues the calls that cross threads.
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(this, &HandlerOrNotifier::handleStarted, this, &RealmAuthHandler::connectToRealmServer,
            unique);
    // The socket's links are made only when a socket is attached; without one the run stops at
    // connectToRealmServer.
    if (realmSocket) {
        connect(realmSocket, &WowSocket::connected, this, &RealmAuthHandler::sendLogonChallenge,
                unique);
        connect(realmSocket, &RealmSocket::recvLogonChallenge, this,
                &RealmAuthHandler::handleLogonChallenge, unique);
    }
    connect(this, &RealmAuthHandler::logonChallengeSuccess, this, &RealmAuthHandler::sendLogonProof,
            unique);
    if (realmSocket) {
        connect(realmSocket, &RealmSocket::recvLogonProof, this,
                &RealmAuthHandler::handleLogonProof, unique);
    }
    connect(this, &RealmAuthHandler::logonProofSuccess, this,
            &RealmAuthHandlerNotifier::authSuccessfull, unique);
    // These two links end the run: every failure through stopHandleUnsuccess, the success through
    // stopHandleSuccess.
    connect(this, &RealmAuthHandlerNotifier::authFailed, this,
            &HandlerOrNotifier::stopHandleUnsuccess, unique);
    connect(this, &RealmAuthHandlerNotifier::authSuccessfull, this,
            &HandlerOrNotifier::stopHandleSuccess, unique);
}

void RealmAuthHandler::clearData()
{
    // Resets only the retry state, so each run starts with the fixed-width form and no new
    // challenges asked for; account, password and realm list stay.
    m_width = Srp6::Width::Fixed;
    m_newChallenges = 0;
    m_saltTopByteZero = false;
}

void RealmAuthHandler::logHandling() const
{
    TLOG_DEBUG(LogCat::Handlers).noquote()
        << QString::fromLatin1(metaObject()->className()) + QLatin1Char(':') << "Handling...";
}

void RealmAuthHandler::connectToRealmServer()
{
    // The challenge cuts the name to kMaxAccountLength bytes, so a longer account fails here
    // instead of signing in under a shortened name.
    if (account.size() > RealmAuthPackets::kMaxAccountLength) {
        TLOG_CRITICAL(LogCat::Handlers).noquote()
            << "Account name of" << account.size() << "bytes is longer than"
            << RealmAuthPackets::kMaxAccountLength << "bytes; not connecting";
        // Never inside the start: whoever started this handler is still in its own start then,
        // and would miss the end of the run.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The handler may have stopped before the queued call runs; then nothing more is
                // reported.
                if (isHandlerRunning())
                    emitAuthError(CodeFailed);
            },
            Qt::QueuedConnection);
        return;
    }
    TLOG_DEBUG(LogCat::Default).noquote()
        << "Try connect to realm server" << realmlist << ":" << QString::number(kRealmPort);
    if (WowSocket *wowSocket = socket())
        wowSocket->openConnectionLater(realmlist, kRealmPort);
}

void RealmAuthHandler::sendLogonChallenge()
{
    logHandling();
    WowSocket *wowSocket = socket();
    if (!wowSocket)
        return;
    // The locale name comes from the process's default QLocale and becomes a four-byte code in
    // logonChallenge; the local address comes from the connected socket.
    RealmPacket packet = RealmAuthPackets::logonChallenge(
        account, quint16(expansion()), QLocale().name(), wowSocket->localAddress());
    wowSocket->sendPacket(&packet, true);
}

void RealmAuthHandler::handleLogonChallenge(RealmPacket packet)
{
    logHandling();
    // Checked in order: a reply too short for its result, a non-zero server result (passed on as
    // its own code), a missing block, then a block with wrong lengths, an even or zero N, or B
    // divisible by N. All but the server's own code fail as CodeFailed.
    const RealmAuthPackets::ChallengeReply reply =
        RealmAuthPackets::readChallengeReply(packet.data());
    if (!reply.hasResult) {
        TLOG_WARNING(LogCat::Handlers).noquote() << "Logon challenge reply ends before its result";
        emitAuthError(CodeFailed);
        return;
    }
    if (reply.result != 0) {
        emitAuthError(reply.result);
        return;
    }
    if (!reply.hasBlock) {
        TLOG_WARNING(LogCat::Handlers).noquote()
            << "Logon challenge reply too short:" << packet.data().size() << "bytes";
        emitAuthError(CodeFailed);
        return;
    }
    const QString fault = RealmAuthPackets::blockFault(reply.block);
    if (!fault.isEmpty()) {
        TLOG_WARNING(LogCat::Handlers).noquote() << "Unusable logon challenge:" << fault;
        emitAuthError(CodeFailed);
        return;
    }
    emit logonChallengeSuccess(reply.block);
}

void RealmAuthHandler::sendLogonProof(sAuthLogonChallenge_S challenge)
{
    logHandling();
    // B is little-endian, so index top is its most significant byte.
    const int top = Srp6::kValueLength - 1;
    // Only in the fixed-width form. With kMaxNewChallenges 3, up to three challenges whose B has a
    // zero top byte are answered by signing in again; a fourth such challenge gets its proof
    // anyway.
    if (m_width == Srp6::Width::Fixed && challenge.B[top] == 0
        && m_newChallenges < kMaxNewChallenges) {
        // Either form of the proof may be refused, the server's habit is unknown, and the next
        // challenge brings another B.
        ++m_newChallenges;
        TLOG_DEBUG(LogCat::Handlers).noquote()
            << "B has a zero top byte; asking for a new challenge" << m_newChallenges << "of"
            << kMaxNewChallenges;
        signInAgain();
        return;
    }
    // Remembered for handleLogonProof, which retries at minimal width only when this byte is zero.
    m_saltTopByteZero = challenge.s[top] == 0;
    const RealmLogonProof::Challenge values{
        bytesOf(challenge.B, sizeof(challenge.B)), bytesOf(challenge.g, sizeof(challenge.g)),
        bytesOf(challenge.N, sizeof(challenge.N)), bytesOf(challenge.s, sizeof(challenge.s))};
    const RealmLogonProof proof = RealmLogonProof::build(values, account, password, m_width);
    if (!proof.isValid()) {
        TLOG_CRITICAL(LogCat::Handlers).noquote() << "Can't compute the logon proof";
        emitAuthError(CodeFailed);
        return;
    }
    emit sessionKeyCreated(proof.sessionKey());
    // Kept to compare with the M2 the server sends back in its proof reply.
    m_m2_hash = proof.M2();
    RealmPacket packet = RealmAuthPackets::logonProof(proof.A(), proof.M1());
    if (WowSocket *wowSocket = socket())
        wowSocket->sendPacket(&packet, true);
}

void RealmAuthHandler::handleLogonProof(RealmPacket packet)
{
    logHandling();
    const QByteArray body = packet.data();
    if (body.isEmpty()) {
        emitAuthError(CodeFailed);
        return;
    }
    const int result = quint8(body.at(0));
    // Example: a fixed-width proof refused with code 4 while the salt's top byte is zero switches
    // to minimal width and signs in again. If that proof is refused too, m_width is no longer
    // Fixed, so code 4 reaches emitAuthError and becomes authFailedCredentialsIncorrect. The
    // minimal width also turns off the new-challenge check in sendLogonProof until clearData.
    if (result == CodeUnknownAccount && m_width == Srp6::Width::Fixed && m_saltTopByteZero) {
        // Servers that hash the salt at minimal width refuse the fixed-width proof of an account
        // whose salt has a zero top byte, as they refuse a wrong password: one more sign-in with
        // their form tells the two apart.
        m_width = Srp6::Width::Minimal;
        TLOG_DEBUG(LogCat::Handlers).noquote()
            << "Proof refused and the salt has a zero top byte; signing in once more with B and "
               "the salt hashed at minimal width";
        signInAgain();
        return;
    }
    if (result != 0) {
        emitAuthError(result);
        return;
    }
    // M2 and 10 bytes the client does not use; before any proof was sent nothing matches.
    const QByteArray m2 = body.mid(1, Srp6::kDigestLength);
    // A short body gives mid fewer than kDigestLength bytes, which fails the size test instead of
    // comparing a partial hash.
    if (m2.size() != Srp6::kDigestLength || m2 != m_m2_hash) {
        TLOG_CRITICAL(LogCat::Handlers).noquote() << "m_m2_hash verification failed!";
        emitAuthError(CodeFailed);
        return;
    }
    emit logonProofSuccess();
}

// Goes through connectToRealmServer, so the account-length check runs again and sendLogonChallenge
// follows on the socket's next connected signal.
void RealmAuthHandler::signInAgain()
{
    // The socket replaces the old connection, which the server may have ended already: neither
    // its end nor its error ends this sign-in.
    connectToRealmServer();
}

void RealmAuthHandler::emitAuthError(int code)
{
    // Code 0 is success, so nothing is reported for it.
    if (code == 0)
        return;
    emit authFailed(AuthResult(code));
    // Example: 12 gives authFailed, then authFailedBanned; 2, which has no case, is logged and
    // gives authFailed, then authFailedUnknownError.
    switch (code) {
    case CodeBanned:
    case CodeSuspended:
        emit authFailedBanned();
        break;
    case CodeUnknownAccount:
    case CodeIncorrectPassword:
        emit authFailedCredentialsIncorrect();
        break;
    case CodeAlreadyOnline:
        emit authFailedAlreadyLogged();
        break;
    case CodeServerFull:
        emit authFailedServerFull();
        break;
    case CodeVersionInvalid:
    case CodeVersionInvalid2:
        emit authFailedVersionInvalid();
        break;
    default:
        TLOG_WARNING(LogCat::Handlers).noquote()
            << "Realm auth failed with unknown error:" << hexString(code);
        emit authFailedUnknownError();
        break;
    }
}
