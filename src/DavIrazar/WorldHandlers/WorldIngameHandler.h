#pragma once

#include "Utilities/LiveRegistry.h"
#include "WorldIngameHandlerNotifier.h"
#include "WorldPacket.h"

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

// Enters the world with the chosen character and keeps it present for the whole world session:
// player login, a ping every 30 s, answers to time synchronisation, the zone report; passes on
// the login confirmation, the zone and the server's notifications. Both builds.
class WorldIngameHandler : public WorldIngameHandlerNotifier
{
    Q_OBJECT
public:
    static constexpr int PingIntervalMs = 30000;
    static constexpr quint32 TimeSyncOffset = 1000000;

    // Milliseconds since local midnight, as the packets carry it.
    using Clock = std::function<quint32()>;
    static quint32 localTimeOfDayMs();

    WorldIngameHandler();
    ~WorldIngameHandler() override;

    // Test seams, before the handler is moved to its thread: the clock read for pings and time
    // answers, and the ping interval.
    void setClock(Clock clock);
    void setPingInterval(int ms);

    // Whether the world has let the character of this run in (SMSG_LOGIN_VERIFY_WORLD): a server
    // that loads the character apart from its socket drops chat that comes before. Any thread.
    bool isInWorld() const { return m_inWorld.load(std::memory_order_acquire); }

    // Whether a handler pointer, possibly stale, still names a live handler; see LiveRegistry.
    using Registry = LiveRegistry<WorldIngameHandler>;

    // Handler's thread only.
    Player player() const { return m_player; }
    qint32 latency() const { return m_latency; }
    quint32 zoneId() const { return m_zoneId; }

public slots:
    void setPlayer(Player player);
    void sendZoneUpdate();

signals:
    void receivedZoneId(quint32 zoneId);
    void receivedTimeSyncReq(quint32 counter);

private slots:
    void handlePong(WorldPacket p);
    void handleNotification(WorldPacket p);
    void handleLoginVerify(WorldPacket p);
    void handleInitWorldStates(WorldPacket p);
    void handleTimeSyncReq(WorldPacket p);
    void sendPlayerLogin();
    void sendPing();
    void sendTimeSyncResp(quint32 counter);
    void startPingTimer();

protected:
    void initConnections() override;

private:
    // The world socket while running; null (and nothing sent) otherwise.
    bool send(WorldPacket &packet);

    Player m_player;
    // Only a chosen character ever enters the world, never the sample one.
    bool m_playerChosen = false;
    qint32 m_latency = 0;
    QTimer m_pingTimer;
    quint32 m_zoneId = 0;
    Clock m_clock;
    std::atomic<bool> m_inWorld{false};

    const std::shared_ptr<Registry::Guard> m_liveGuard;
};
