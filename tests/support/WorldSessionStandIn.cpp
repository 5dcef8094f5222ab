#include "WorldSessionStandIn.h"

#include "DeleteHere.h"
#include "HandlerNotifier.h"
#include "Log.h"
#include "LogCategories.h"
#include "ProtocolSeeds.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldAuthHandler243.h"
#include "WorldAuthHandler335.h"
#include "WorldCharListHandler243.h"
#include "WorldCharListHandler335.h"
#include "WorldIngameHandler.h"
#include "WorldResolveHandler243.h"
#include "WorldResolveHandler335.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"

#include <QThread>

#include <algorithm>

WorldSessionStandIn::WorldSessionStandIn(QObject *parent)
    : QObject(parent)
{ }

WorldSessionStandIn::~WorldSessionStandIn()
{
    tearDown();
}

void WorldSessionStandIn::setSettings(const Settings &settings)
{
    m_settings = settings;
}

QList<HandlerOrNotifier *> WorldSessionStandIn::handlers() const
{
    QMutexLocker locker(&m_lock);
    return m_handlers;
}

HandlerOrNotifier *WorldSessionStandIn::handler(HandlerId id) const
{
    QMutexLocker locker(&m_lock);
    return m_byId.value(id);
}

WorldSocket *WorldSessionStandIn::socket() const
{
    QMutexLocker locker(&m_lock);
    return m_socket;
}

Player WorldSessionStandIn::player() const
{
    QMutexLocker locker(&m_lock);
    return m_player;
}

template<class Handler>
Handler *WorldSessionStandIn::createHandler(HandlerId id)
{
    auto *handler = new Handler;
    {
        QMutexLocker locker(&m_lock);
        // The resolver's id is past the end of the list when it is created: it goes last.
        m_handlers.insert(qMin(int(id), m_handlers.size()), handler);
        m_byId.insert(id, handler);
    }
    handler->enableThreading(networkThread());
    handler->setServerData(sharedServerData());
    connect(handler, &HandlerOrNotifier::handleFinishedUnsuccess, this, &WorldSessionStandIn::stop);
    connect(handler, &HandlerOrNotifier::handleFinished, this,
            &WorldSessionStandIn::checkSessionActive);
    return handler;
}

void WorldSessionStandIn::start()
{
    WorldSocket *socket = nullptr;
    WorldAuthHandler *auth = nullptr;
    WorldCharListHandler *charList = nullptr;
    WorldResolveHandler *resolver = nullptr;
    const ProtocolSeeds seeds = ProtocolSeeds::load();
    switch (m_settings.build) {
    case Expansion::BC:
        socket = new WorldSocket243(seeds);
        auth = createHandler<WorldAuthHandler243>(WorldAuthHandlerId);
        charList = createHandler<WorldCharListHandler243>(WorldCharListHandlerId);
        resolver = createHandler<WorldResolveHandler243>(WorldResolveHandlerId);
        break;
    case Expansion::WOTLK:
        socket = new WorldSocket335(seeds);
        auth = createHandler<WorldAuthHandler335>(WorldAuthHandlerId);
        charList = createHandler<WorldCharListHandler335>(WorldCharListHandlerId);
        resolver = createHandler<WorldResolveHandler335>(WorldResolveHandlerId);
        break;
    default:
        return;
    }
    auto *ingame = createHandler<WorldIngameHandler>(WorldIngameHandlerId);
    if (m_settings.pingIntervalMs > 0)
        ingame->setPingInterval(m_settings.pingIntervalMs);
    if (m_settings.clock)
        ingame->setClock(m_settings.clock);
    if (m_settings.connectionLostMs > 0)
        socket->setConnectionLostInterval(m_settings.connectionLostMs);
    {
        QMutexLocker locker(&m_lock);
        m_socket = socket;
    }
    emit backendHandlersChanged();

    socket->moveToThread(networkThread());
    for (HandlerOrNotifier *handler : handlers())
        handler->setSocket<WowSocket>(socket);
    resolver->enableThreading();

    auth->setAccount(m_settings.account);
    auth->setPassword(m_settings.password);
    auth->setRealm(m_settings.realm);
    auth->setSessionKey(m_settings.sessionKey);

    // Before the character list's own success link (made when it starts): the in-game handler
    // holds the character before the list finishes.
    connect(charList, &WorldCharListHandler::charChoosed, ingame, &WorldIngameHandler::setPlayer);
    connect(charList, &WorldCharListHandler::charChoosed, this, &WorldSessionStandIn::setPlayer);

    connect(socket, &WowSocket::socketError, this, &WorldSessionStandIn::connectionBroken,
            Qt::UniqueConnection);
    connect(socket, &WowSocket::disconnected, this, &WorldSessionStandIn::checkSessionActive,
            Qt::UniqueConnection);
    connect(auth, &HandlerOrNotifier::handleFinishedSuccess, charList,
            &HandlerOrNotifier::startHandle, Qt::UniqueConnection);
    connect(auth, &HandlerOrNotifier::handleFinishedSuccess, resolver,
            &HandlerOrNotifier::startHandle, Qt::UniqueConnection);
    connect(charList, &HandlerOrNotifier::handleFinishedSuccess, ingame,
            &HandlerOrNotifier::startHandle, Qt::UniqueConnection);
    // The channel handler's stand-in: the zone's channels are "joined" once per session,
    // and the zone update follows.
    auto zoneLink = std::make_shared<QMetaObject::Connection>();
    *zoneLink = connect(ingame, &WorldIngameHandler::receivedZoneId, ingame, [ingame, zoneLink] {
        QObject::disconnect(*zoneLink);
        ingame->sendZoneUpdate();
    });

    m_stopSent = false;
    m_active.store(true);
    emit sessionActivated();
    auth->startHandle();
}

void WorldSessionStandIn::stop()
{
    if (!m_active.load())
        return;
    m_stopSent = true;
    ++m_pendingStops;
    for (HandlerOrNotifier *handler : handlers()) {
        handler->stopHandleSuccessLater();
        if (handler->thread() == thread())
            continue;
        // As the session does: the run is over only once the stop has been through the
        // handler's queue, behind a start still on its way there (the resolver's, queued at the
        // sign-in's success). A handler is deleted (tearDown) before the stand-in, and its queue
        // with it.
        ++m_pendingStops;
        QMetaObject::invokeMethod(
            handler,
            [this] {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        --m_pendingStops;
                        checkSessionActive();
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    if (WorldSocket *world = socket())
        world->closeConnectionLater();
    --m_pendingStops;
    checkSessionActive();
}

void WorldSessionStandIn::checkSessionActive()
{
    if (!m_active.load() || m_pendingStops > 0)
        return;
    for (HandlerOrNotifier *handler : handlers()) {
        if (handler->isHandlerRunning())
            return;
    }
    WorldSocket *world = socket();
    if (world && world->tcpState() != QAbstractSocket::UnconnectedState)
        return;
    // A run that ended by itself is stopped first, as the session does.
    if (!m_stopSent) {
        stop();
        return;
    }
    m_active.store(false);
    emit sessionDeactivated();
}

void WorldSessionStandIn::setPlayer(Player player)
{
    {
        QMutexLocker locker(&m_lock);
        m_player = player;
    }
    emit playerChanged(player);
}

void WorldSessionStandIn::tearDown()
{
    QList<HandlerOrNotifier *> handlers;
    WorldSocket *socket = nullptr;
    {
        QMutexLocker locker(&m_lock);
        handlers.swap(m_handlers);
        m_byId.clear();
        socket = m_socket;
        m_socket = nullptr;
    }
    m_active.store(false);
    // From the end of the list, as the session does. A handler in a thread of its own comes here
    // first, so that it is never deleted while its thread may be delivering to it.
    std::reverse(handlers.begin(), handlers.end());
    for (HandlerOrNotifier *handler : qAsConst(handlers))
        deleteHere(handler);
    delete socket;
}
