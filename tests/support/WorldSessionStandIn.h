#pragma once

#include "Expansion.h"
#include "Player.h"
#include "RealmInfo.h"
#include "WorldSessionBackend.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class HandlerOrNotifier;
class WorldSocket;

// Stands in for the world session's backend in the suites of the sign-in and presence handlers,
// with what those need and the session does not offer (short intervals, a clock, handlers that
// outlive the run until the test lets them go, no chat handlers): lives in the network thread,
// creates the world socket and the world handlers of its build, and wires, starts, stops and
// watches them as the world session does; the ids are the session's. Without the chat handlers
// the first zone report is answered with the zone update at once, as the channel handler's
// "default channels joined" would. Chat is tested on the world session itself.
class WorldSessionStandIn : public QObject
{
    Q_OBJECT
public:
    using HandlerId = WorldSessionBackend::HandlerId;
    static constexpr HandlerId WorldAuthHandlerId = WorldSessionBackend::WorldAuthHandlerId;
    static constexpr HandlerId WorldCharListHandlerId = WorldSessionBackend::WorldCharListHandlerId;
    static constexpr HandlerId WorldIngameHandlerId = WorldSessionBackend::WorldIngameHandlerId;
    static constexpr HandlerId WorldResolveHandlerId = WorldSessionBackend::WorldResolveHandlerId;

    // What tests may change before the start.
    struct Settings
    {
        Expansion::Addon build = Expansion::UNKNOWN;
        QString account;
        QString password;
        RealmInfo realm;
        QByteArray sessionKey;
        int connectionLostMs = 0; // 0: the socket's own interval
        int pingIntervalMs = 0; // 0: the in-game handler's own interval
        std::function<quint32()> clock; // empty: the local time of day
    };

    explicit WorldSessionStandIn(QObject *parent = nullptr);
    ~WorldSessionStandIn() override;

    void setSettings(const Settings &settings);

    // Any thread.
    bool isActive() const { return m_active.load(); }
    QList<HandlerOrNotifier *> handlers() const;
    HandlerOrNotifier *handler(HandlerId id) const;
    WorldSocket *socket() const;
    Player player() const;

public slots:
    void start();
    void stop();
    void checkSessionActive();
    // Deletes the handlers and the socket, each in its own thread; the stand-in can be deleted
    // afterwards.
    void tearDown();

signals:
    void backendHandlersChanged();
    void playerChanged(Player player);
    void connectionBroken();
    void sessionActivated();
    void sessionDeactivated();

private slots:
    void setPlayer(Player player);

private:
    template<class Handler>
    Handler *createHandler(HandlerId id);

    Settings m_settings;
    std::atomic<bool> m_active{false};
    mutable QMutex m_lock; // guards what other threads read: the lists, the socket, the player
    QList<HandlerOrNotifier *> m_handlers;
    QHash<int, HandlerOrNotifier *> m_byId;
    WorldSocket *m_socket = nullptr;
    Player m_player;
    // The stand-in's thread: stops still going through a handler's queue, and whether this run
    // has been stopped.
    int m_pendingStops = 0;
    bool m_stopSent = false;
};
