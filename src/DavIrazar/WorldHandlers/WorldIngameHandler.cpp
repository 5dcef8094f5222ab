/*
 * Keeps a chosen character in the world. When the handler starts, it sends CMSG_PLAYER_LOGIN with
 * the character's guid and starts a repeating ping timer. From the world socket it takes pongs,
 * login verification, world states, notifications and time-sync requests. Each outgoing packet
 * goes through send, which drops it when the handler is not running or has no world socket. A
 * replaceable clock stamps pings and time-sync replies, and the latency from the last pong rides
 * on the next ping.
 */
#include "WorldIngameHandler.h"

#include "Log.h"
#include "LogCategories.h"
#include "Opcode.h"
#include "WorldSocket.h"

#include <QTime>

// Gives milliseconds since local midnight, from 0 to 86399999, or 0 when the time is invalid, so
// the value restarts at 0 every midnight.
quint32 WorldIngameHandler::localTimeOfDayMs()
{
    const QTime now = QTime::currentTime();
    return now.isValid() ? quint32(now.msecsSinceStartOfDay()) : 0u;
}

WorldIngameHandler::WorldIngameHandler()
    : WorldIngameHandlerNotifier(nullptr, RoleHandler)
    , m_pingTimer(this)
    , m_clock(&WorldIngameHandler::localTimeOfDayMs)
    , m_liveGuard(Registry::enter(this))
{
    // Repeats until the handler finishes or a ping cannot be sent.
    m_pingTimer.setInterval(PingIntervalMs);
    m_pingTimer.setSingleShot(false);
    connect(&m_pingTimer, &QTimer::timeout, this, &WorldIngameHandler::sendPing);
}

WorldIngameHandler::~WorldIngameHandler()
{
    // First: a thread that is about to look at the handler finishes before anything goes.
    Registry::leave(this, m_liveGuard);
    retireLifeGuard();
}

void WorldIngameHandler::setClock(Clock clock)
{
    // An empty clock restores the local time of day, so m_clock always has a target when it is
    // called.
    m_clock = clock ? std::move(clock) : Clock(&WorldIngameHandler::localTimeOfDayMs);
}

void WorldIngameHandler::setPingInterval(int ms)
{
    // Also applies to a running timer, which continues with the new interval.
    m_pingTimer.setInterval(ms);
}

void WorldIngameHandler::setPlayer(Player player)
{
    m_player = player;
    // sendPlayerLogin refuses to enter the world until this is set.
    m_playerChosen = true;
}

void WorldIngameHandler::initConnections()
{
    // Connected before startPingTimer, so the login is tried first and a failed login leaves the
    // timer off. UniqueConnection lets initConnections run again without doubling any slot.
    connect(this, &WorldIngameHandler::handleStarted, this, &WorldIngameHandler::sendPlayerLogin,
            Qt::UniqueConnection);
    connect(this, &WorldIngameHandler::handleStarted, this, &WorldIngameHandler::startPingTimer,
            Qt::UniqueConnection);
    connect(this, &WorldIngameHandler::handleFinished, &m_pingTimer, &QTimer::stop,
            Qt::UniqueConnection);
    // The cast gives null when there is no socket or it is not a world socket; then no socket
    // signals are connected.
    if (auto *world = qobject_cast<WorldSocket *>(socket())) {
        connect(world, &WorldSocket::recvPong, this, &WorldIngameHandler::handlePong,
                Qt::UniqueConnection);
        connect(world, &WorldSocket::recvNotification, this,
                &WorldIngameHandler::handleNotification, Qt::UniqueConnection);
        connect(world, &WorldSocket::recvLoginVerify, this, &WorldIngameHandler::handleLoginVerify,
                Qt::UniqueConnection);
        connect(world, &WorldSocket::recvInitWorldStates, this,
                &WorldIngameHandler::handleInitWorldStates, Qt::UniqueConnection);
        connect(world, &WorldSocket::recvTimeSyncReq, this, &WorldIngameHandler::handleTimeSyncReq,
                Qt::UniqueConnection);
    }
    connect(this, &WorldIngameHandler::receivedTimeSyncReq, this,
            &WorldIngameHandler::sendTimeSyncResp, Qt::UniqueConnection);
}

// Returns false, with nothing sent, when the handler is not running or has no world socket.
bool WorldIngameHandler::send(WorldPacket &packet)
{
    if (!isHandlerRunning())
        return false;
    WorldSocket *world = socket<WorldSocket>();
    if (!world)
        return false;
    world->sendPacket(&packet, false);
    return true;
}

void WorldIngameHandler::sendPlayerLogin()
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    if (!m_playerChosen) {
        // Started without a choice (the session stopping while the list was shown): the sample
        // character must never enter the world.
        TLOG_WARNING(LogCat::Handlers) << "No character chosen, not entering the world";
        stopHandleUnsuccess();
        return;
    }
    // Without a world socket, send would drop the login silently, so the start fails instead.
    if (!socket<WorldSocket>()) {
        stopHandleUnsuccess();
        return;
    }
    // Each login is a new entry into the world.
    m_inWorld.store(false, std::memory_order_release);
    WorldPacket packet(Opcode::CMSG_PLAYER_LOGIN);
    packet << m_player.guid();
    send(packet);
    TLOG_DEBUG_NOFN(LogCat::Default)
        << "Try to login with name:" << m_player.name() << "guid:" << m_player.guid();
}

void WorldIngameHandler::startPingTimer()
{
    // Not after a login that could not go out.
    if (isHandlerRunning())
        m_pingTimer.start();
}

void WorldIngameHandler::sendPing()
{
    WorldPacket packet(Opcode::CMSG_PING);
    packet << m_clock() << quint32(m_latency);
    // A refused send stops the timer, so pings do not keep firing after a stop or the loss of the
    // socket.
    if (!send(packet))
        m_pingTimer.stop();
}

void WorldIngameHandler::handlePong(WorldPacket p)
{
    quint32 echo = 0;
    p >> echo;
    // Unsigned arithmetic: a pong after local midnight for a ping before it wraps to a small
    // negative value instead of overflowing.
    m_latency = qint32(m_clock() - echo);
}

void WorldIngameHandler::handleTimeSyncReq(WorldPacket p)
{
    quint32 counter = 0;
    p >> counter;
    // sendTimeSyncResp takes this signal and returns the counter unchanged.
    emit receivedTimeSyncReq(counter);
}

void WorldIngameHandler::sendTimeSyncResp(quint32 counter)
{
    WorldPacket packet(Opcode::CMSG_TIME_SYNC_RESP);
    // The clock plus TimeSyncOffset is added in quint32, so a sum past the maximum wraps.
    packet << counter << quint32(m_clock() + TimeSyncOffset);
    send(packet);
}

void WorldIngameHandler::handleLoginVerify(WorldPacket p)
{
    Q_UNUSED(p)
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    // Cleared again by the next sendPlayerLogin, so this marks the latest entry into the world.
    m_inWorld.store(true, std::memory_order_release);
    emit loginSuccessfull(m_player);
}

void WorldIngameHandler::handleInitWorldStates(WorldPacket p)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    quint32 mapId = 0;
    quint32 zoneId = 0;
    // The map id is read only to reach the zone id that follows it.
    p >> mapId >> zoneId;
    // Kept so that sendZoneUpdate can send the latest zone received.
    m_zoneId = zoneId;
    emit receivedZoneId(m_zoneId);
}

void WorldIngameHandler::handleNotification(WorldPacket p)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    QString text;
    p >> text;
    // Emitted unescaped; the chat handler reads the same packet and shows an escaped copy of it.
    emit notificationReceived(text);
}

void WorldIngameHandler::sendZoneUpdate()
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    WorldPacket packet(Opcode::CMSG_ZONEUPDATE);
    // Sends the zone from the last world-state packet; nothing goes out if send refuses it.
    packet << m_zoneId;
    send(packet);
}
