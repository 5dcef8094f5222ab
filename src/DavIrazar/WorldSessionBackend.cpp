#include "WorldSessionBackend.h"

#include "ChatChannelsHandler.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SharedSessionObjects.h"
#include "WorldAuthHandler243.h"
#include "WorldAuthHandler335.h"
#include "WorldCharListHandler243.h"
#include "WorldCharListHandler335.h"
#include "WorldChatHandler.h"
#include "WorldIngameHandler.h"
#include "WorldResolveHandler243.h"
#include "WorldResolveHandler335.h"
#include "WorldSocket243.h"
#include "WorldSocket335.h"

WorldSessionBackend::WorldSessionBackend()
    : m_guard(std::make_shared<Guard>(this))
{
    constructorBase();
    // After the base's own link, so the handler list is emptied before the socket goes: a
    // finished stay leaves no TCP thread behind.
    connect(this, &SessionTwin::sessionDeactivated, this,
            &WorldSessionBackend::onSessionDeactivate);
}

WorldSessionBackend::~WorldSessionBackend()
{
    m_guard->clear();
    delete m_socket.data();
}

WorldSocket *WorldSessionBackend::socket() const
{
    return m_socket;
}

QThread *WorldSessionBackend::backendThread()
{
    return networkThread();
}

void WorldSessionBackend::setAccount(QString arg)
{
    m_account = arg;
}

void WorldSessionBackend::setPassword(QString arg)
{
    m_password = arg;
}

void WorldSessionBackend::setExpansion(Expansion::Addon arg)
{
    m_expansion = arg;
}

void WorldSessionBackend::setSessionKey(QByteArray arg)
{
    m_sessionKey = arg;
}

void WorldSessionBackend::setRealm(RealmInfo arg)
{
    m_realm = arg;
    emit realmChanged(m_realm);
}

void WorldSessionBackend::setPlayer(Player pl)
{
    m_player = pl;
    emit playerChanged(m_player);
}

template<class T>
T *WorldSessionBackend::createHandler(HandlerId id)
{
    auto *handler = new T;
    insertHandler(id, handler);
    handler->enableThreading(networkThread());
    handler->setServerData(sharedServerData());
    connect(handler, &HandlerOrNotifier::handleFinishedUnsuccess, this, &WorldSessionBackend::stop);
    connect(handler, &HandlerOrNotifier::handleFinished, this,
            &WorldSessionBackend::checkSessionActive);
    return handler;
}

void WorldSessionBackend::start()
{
    if (!mayStartRun(m_expansion))
        return;
    if (m_socket)
        m_socket->deleteLater();

    // The positions follow from the creation order: the resolver, created third, ends up last.
    WorldAuthHandler *auth = nullptr;
    WorldCharListHandler *charList = nullptr;
    WorldResolveHandler *resolver = nullptr;
    if (m_expansion == Expansion::WOTLK) {
        m_socket = new WorldSocket335(sessionProtocolSeeds());
        auth = createHandler<WorldAuthHandler335>(WorldAuthHandlerId);
        charList = createHandler<WorldCharListHandler335>(WorldCharListHandlerId);
        resolver = createHandler<WorldResolveHandler335>(WorldResolveHandlerId);
    } else {
        m_socket = new WorldSocket243(sessionProtocolSeeds());
        auth = createHandler<WorldAuthHandler243>(WorldAuthHandlerId);
        charList = createHandler<WorldCharListHandler243>(WorldCharListHandlerId);
        resolver = createHandler<WorldResolveHandler243>(WorldResolveHandlerId);
    }
    m_socket->moveToThread(networkThread());
    auto *ingame = createHandler<WorldIngameHandler>(WorldIngameHandlerId);
    auto *chat = createHandler<WorldChatHandler>(WorldChatHandlerId);
    auto *channels = createHandler<ChatChannelsHandler>(ChatChannelsHandlerId);
    publishHandlers();

    WorldSocket *socket = m_socket;
    auth->setSocket<WorldSocket>(socket);
    charList->setSocket<WorldSocket>(socket);
    ingame->setSocket<WorldSocket>(socket);
    chat->setSocket<WorldSocket>(socket);
    chat->enableThreading();
    channels->setSocket<WorldSocket>(socket);
    channels->enableThreading(chat->workerThread());
    resolver->setSocket<WorldSocket>(socket);
    resolver->enableThreading();

    auth->setAccount(m_account);
    auth->setPassword(m_password);
    auth->setRealm(m_realm);
    auth->setSessionKey(m_sessionKey);

    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    // For a handler of another thread: wired at once in this thread, started through its queue,
    // so that what the server answers to this thread's next request is never missed there.
    const auto wiredAtOnce = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(charList, &WorldCharListHandlerNotifier::charChoosed, ingame,
            &WorldIngameHandler::setPlayer);
    connect(charList, &WorldCharListHandlerNotifier::charChoosed, chat,
            &WorldChatHandler::setPlayer);
    connect(charList, &WorldCharListHandlerNotifier::charChoosed, this,
            &WorldSessionBackend::setPlayer);
    watchSocket(socket);
    addChain(connect(auth, &HandlerOrNotifier::handleFinishedSuccess, charList,
                     &HandlerOrNotifier::startHandle, unique));
    addChain(connect(auth, &HandlerOrNotifier::handleFinishedSuccess, resolver,
                     &HandlerOrNotifier::startHandleLater, wiredAtOnce));
    addChain(connect(charList, &HandlerOrNotifier::handleFinishedSuccess, ingame,
                     &HandlerOrNotifier::startHandle, unique));
    addChain(connect(auth, &HandlerOrNotifier::handleFinishedSuccess, chat,
                     &HandlerOrNotifier::startHandleLater, wiredAtOnce));
    channels->takeChannelMessagesFrom(chat);
    addChain(connect(ingame, &WorldIngameHandlerNotifier::loginSuccessfull, channels,
                     &HandlerOrNotifier::startHandleLater, wiredAtOnce));
    const QMetaObject::Connection zone =
        connect(ingame, &WorldIngameHandler::receivedZoneId, channels,
                &ChatChannelsHandler::joinToDefaultChannels, unique);
    addChain(zone);
    // Once per stay: later zones no longer join the default channels.
    connect(channels, &ChatChannelsHandler::joinedDefaultChannels, channels,
            [zone] { QObject::disconnect(zone); });
    addChain(connect(channels, &ChatChannelsHandler::joinedDefaultChannels, ingame,
                     &WorldIngameHandler::sendZoneUpdate, unique));

    m_pendingStops = 0;
    m_stopSent = false;
    setSessionActive(true);
    auth->startHandle();
}

void WorldSessionBackend::stop()
{
    if (!isSessionActive())
        return;
    m_stopSent = true;
    // Leaving the character list must not log a character in, nor a running sign-in list them.
    cutChains();
    // A handler of this thread stops at once, and its end checks the activity again: the stay
    // must not end here, which would hand the handlers of other threads to their deletion while
    // this loop still calls them. Held like a pending stop until every handler has been asked.
    ++m_pendingStops;
    const QList<HandlerOrNotifier *> list = handlerList();
    for (HandlerOrNotifier *handler : list) {
        if (!handler)
            continue;
        handler->stopHandleSuccessLater();
        if (handler->thread() == thread())
            continue;
        // Behind the stop in the handler's queue: once this has run there, nothing queued to
        // the handler before the stop (a start from the sign-in's success) is still to come.
        ++m_pendingStops;
        const std::weak_ptr<Guard> guard = m_guard;
        QMetaObject::invokeMethod(
            handler,
            [guard] {
                const Guard::Access alive(guard.lock());
                if (alive) {
                    WorldSessionBackend *session = alive.get();
                    QMetaObject::invokeMethod(
                        session,
                        [session] {
                            --session->m_pendingStops;
                            session->checkSessionActive();
                        },
                        Qt::QueuedConnection);
                }
            },
            Qt::QueuedConnection);
    }
    if (m_socket)
        m_socket->closeConnectionLater();
    --m_pendingStops;
    checkSessionActive();
}

void WorldSessionBackend::reportSocketError(const WowSocket *socket)
{
    // A server whose answers cannot be read would otherwise look like a broken connection: the
    // user is told what to check instead. The socket's log line names the settings.
    const auto *world = qobject_cast<const WorldSocket *>(socket);
    switch (world ? world->unreadable() : WorldSocket::Unreadable::Nothing) {
    case WorldSocket::Unreadable::Challenge:
        emit error(
            tr("World server does not speak build %1: check the game build").arg(world->build()));
        return;
    case WorldSocket::Unreadable::FirstHeader:
        emit error(tr("World server unreadable: check the build and [Protocol] seeds"));
        return;
    case WorldSocket::Unreadable::Nothing:
        break;
    }
    SessionTwin::reportSocketError(socket);
}

void WorldSessionBackend::checkSessionActive()
{
    if (!isSessionActive() || m_pendingStops != 0 || !isRunOver(m_socket))
        return;
    // A run can end by itself, nothing running and the connection gone, while the start of a
    // handler of another thread (the chat's, the resolver's) is still on its way there: it would
    // start in a session already over. The stop goes through those queues first, and the run is
    // over when it has come back.
    if (!m_stopSent) {
        stop();
        return;
    }
    setSessionActive(false);
}

void WorldSessionBackend::onSessionDeactivate()
{
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
}
