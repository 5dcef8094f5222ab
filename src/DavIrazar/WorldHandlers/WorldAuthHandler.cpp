/*
 * Drives the world sign-in as a chain of signals connected to this object. handleStarted opens the
 * connection once a realm, a socket and a 40-byte session key are present. The socket's challenge
 * goes to the build's reader, which uses acceptChallenge, refuseChallenge and computeDigest, then
 * emits authChallangeSuccess to reach sendAuthSession. The response byte ends in authSuccessfull
 * or authFailed, each wired to stop the handler. m_challenged, reset by clearData, admits one
 * challenge per connection.
 */
#include "WorldAuthHandler.h"

#include "AccountText.h"
#include "Log.h"
#include "LogCategories.h"
#include "RealmInfo.h"
#include "WorldAuthCodec.h"
#include "WorldSocket.h"

namespace {

constexpr int SessionKeyLength = 40;

} // namespace

WorldAuthHandler::WorldAuthHandler()
    : WorldAuthHandlerNotifier(nullptr, RoleHandler)
{
    // The constructor connects these logging lambdas once, and the log line is written inside the
    // emit itself; initConnections adds the stopping slots separately.
    connect(
        this, &WorldAuthHandler::authSuccessfull, this,
        [] { TLOG_DEBUG_NOFN(LogCat::Default) << "World auth successful!"; }, Qt::DirectConnection);
    connect(
        this, &WorldAuthHandler::authFailed, this,
        [](ResponseCodes code) {
            TLOG_DEBUG_NOFN(LogCat::Default) << "World auth failed! Error:" << quint32(code);
        },
        Qt::DirectConnection);
}

WorldAuthHandler::~WorldAuthHandler()
{
    retireLifeGuard();
}

void WorldAuthHandler::setAccount(QString account)
{
    // Stored already converted for the wire, because the digest and the session packet both use
    // these bytes as they stand.
    m_account = AccountText::toWire(account);
}

void WorldAuthHandler::setPassword(QString password)
{
    Q_UNUSED(password)
}

void WorldAuthHandler::setRealm(RealmInfo realm)
{
    // A copy is held, and a later call replaces the earlier realm.
    m_realm = std::make_unique<RealmInfo>(realm);
}

void WorldAuthHandler::setSessionKey(QByteArray key)
{
    m_sessionKey = key;
}

quint8 WorldAuthHandler::realmId() const
{
    return m_realm ? m_realm->id : 0;
}

void WorldAuthHandler::initConnections()
{
    // UniqueConnection makes repeated initConnections calls harmless, since each link then exists
    // at most once.
    connect(this, &WorldAuthHandler::handleStarted, this, &WorldAuthHandler::openConnection,
            Qt::UniqueConnection);
    // Without a WorldSocket, neither the challenge nor the response ever reaches this handler.
    if (auto *world = qobject_cast<WorldSocket *>(socket())) {
        connect(world, &WorldSocket::recvAuthChallenge, this,
                &WorldAuthHandler::handleAuthChallange, Qt::UniqueConnection);
        connect(world, &WorldSocket::recvAuthResponse, this, &WorldAuthHandler::handleAuthResponse,
                Qt::UniqueConnection);
    }
    // An OK response becomes authSuccessfull, which stops the handler as a success, while
    // authFailed stops it as a failure.
    connect(this, &WorldAuthHandler::authChallangeSuccess, this, &WorldAuthHandler::sendAuthSession,
            Qt::UniqueConnection);
    connect(this, &WorldAuthHandler::authResponseSuccess, this, &WorldAuthHandler::authSuccessfull,
            Qt::UniqueConnection);
    connect(this, &WorldAuthHandler::authFailed, this, &WorldAuthHandler::stopHandleUnsuccess,
            Qt::UniqueConnection);
    connect(this, &WorldAuthHandler::authSuccessfull, this, &WorldAuthHandler::stopHandleSuccess,
            Qt::UniqueConnection);
}

void WorldAuthHandler::clearData()
{
    // Lets the next connection accept its own challenge; the realm, account and key are kept.
    m_challenged = false;
}

void WorldAuthHandler::openConnection()
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    // Checked before connecting, in this order, so a missing realm, a missing socket or a key of
    // the wrong length (say 39 bytes) fails at once instead of after the server's challenge.
    if (!m_realm) {
        TLOG_CRITICAL(LogCat::Handlers) << "m_realm is NULL";
        stopHandleUnsuccess();
        return;
    }
    WorldSocket *world = socket<WorldSocket>();
    if (!world) {
        stopHandleUnsuccess();
        return;
    }
    if (m_sessionKey.size() != SessionKeyLength) {
        TLOG_CRITICAL(LogCat::Handlers).nospace()
            << "No usable session key (" << m_sessionKey.size() << " bytes, " << SessionKeyLength
            << " expected)";
        stopHandleUnsuccess();
        return;
    }
    TLOG_DEBUG(LogCat::Default).noquote()
        << "Try connect to world server" << m_realm->host + ':' + QString::number(m_realm->port);
    // The challenge comes back through the socket's recvAuthChallenge, which initConnections
    // connects.
    world->openConnectionLater(m_realm->host, m_realm->port);
}

bool WorldAuthHandler::acceptChallenge()
{
    if (m_challenged) {
        // Answering would send a second session packet and switch the cipher on a second time,
        // which restarts both ciphers and loses the stream.
        TLOG_CRITICAL(LogCat::Handlers) << "Second auth challenge in one connection";
        stopHandleUnsuccess();
        return false;
    }
    m_challenged = true;
    return true;
}

void WorldAuthHandler::refuseChallenge(const WorldPacket &challenge, int needed)
{
    // Answering with seed 0 would only end in the loss time-out: the answer to the session
    // packet would not be read either.
    TLOG_CRITICAL(LogCat::Handlers).noquote().nospace()
        << "World server's challenge has " << challenge.data().size()
        << " bytes, too short for build " << int(expansion()) << ", which reads " << needed
        << ": the server speaks another build. Check the game build chosen for this realm list.";
    // With no socket there is nothing to refuse, but the handler still fails.
    if (WorldSocket *world = socket<WorldSocket>())
        world->refuseChallenge();
    stopHandleUnsuccess();
}

bool WorldAuthHandler::computeDigest(quint32 serverSeed, quint32 &clientSeed, QByteArray &digest)
{
    // The seed is drawn first because the digest hashes it; either failure stops the handler and
    // returns false, so the caller sends nothing.
    if (!WorldAuthCodec::makeClientSeed(clientSeed)) {
        TLOG_CRITICAL(LogCat::Handlers) << "Can't draw a client seed";
        stopHandleUnsuccess();
        return false;
    }
    digest = WorldAuthCodec::digest(m_account, clientSeed, serverSeed, m_sessionKey);
    // The codec's empty result on a hashing failure shows up here as a size other than 20.
    if (digest.size() != WorldAuthCodec::DigestLength) {
        TLOG_CRITICAL(LogCat::Handlers) << "Can't compute the auth digest";
        stopHandleUnsuccess();
        return false;
    }
    return true;
}

void WorldAuthHandler::sendSessionPacket(WorldPacket &packet)
{
    WorldSocket *world = socket<WorldSocket>();
    if (!world) {
        stopHandleUnsuccess();
        return;
    }
    // A failed cipher switch raises the socket's error, which ends this handler.
    world->sendAuthSession(&packet, m_sessionKey);
}

void WorldAuthHandler::handleAuthResponse(WorldPacket packet)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    // Only 12 counts as success; any other byte, including the 0 read from an empty body, goes to
    // emitAuthError.
    const quint8 result = WorldAuthCodec::readAuthResult(packet);
    if (result == WorldAuthCodec::ResultOk)
        emit authResponseSuccess();
    else
        emitAuthError(result);
}

void WorldAuthHandler::emitAuthError(quint8 result)
{
    // The general verdict first (it stops the handler), then exactly one specific one, so a
    // screen that shows both ends with the specific text.
    emit authFailed(ResponseCodes(result));
    // Several codes share one specific signal: 21 and 22 both give authFailedCredentialsIncorrect,
    // and an unlisted code such as 0 gives authFailedUnknownError plus a warning.
    switch (result) {
    case 20:
        emit authFailedVersionInvalid();
        break;
    case 21:
    case 22:
        emit authFailedCredentialsIncorrect();
        break;
    case 25:
    case 29:
        emit authFailedAlreadyLogged();
        break;
    case 27:
        emit authFailedServerFull();
        break;
    case 28:
    case 32:
        emit authFailedBanned();
        break;
    default:
        emit authFailedUnknownError();
        TLOG_WARNING(LogCat::Handlers) << "World auth failed with unknown error:" << uint(result);
        break;
    }
}
