/*
 * Runs one realm sign-in in the network thread. start creates a fresh RealmSocket, the
 * authentication handler for the expansion and the realm-list handler. It chains them so that
 * authentication success starts the list and list success ends the session, then starts
 * authentication. stop cuts those chain links, asks every handler to stop and closes the
 * connection. checkSessionActive marks the session inactive once the run is over, and deactivation
 * releases the socket.
 */
#include "RealmSessionBackend.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "RealmAuthHandler243.h"
#include "RealmAuthHandler335.h"
#include "RealmRealmlistHandler.h"
#include "RealmSocket.h"
#include "SharedSessionObjects.h"

RealmSessionBackend::RealmSessionBackend()
{
    constructorBase();
    // After the base's own link, so the handler list is emptied before the socket goes.
    connect(this, &SessionTwin::sessionDeactivated, this,
            &RealmSessionBackend::onSessionDeactivate);
}

RealmSessionBackend::~RealmSessionBackend()
{
    // Deleting through a null QPointer does nothing.
    delete m_socket.data();
}

RealmSocket *RealmSessionBackend::socket() const
{
    return m_socket;
}

QThread *RealmSessionBackend::backendThread()
{
    return networkThread();
}

void RealmSessionBackend::reportSocketError(const WowSocket *socket)
{
    // A realm list whose name is not known is a typing error, not a refused connection: the
    // person is told which name to check. One argument only: the name is theirs, and may hold
    // "%1" itself.
    if (socket && socket->raisedError() == QAbstractSocket::HostNotFoundError) {
        emit error(tr("Realm server name not found: %1").arg(socket->hostName()));
        return;
    }
    // Every other error is reported the base class's way.
    SessionTwin::reportSocketError(socket);
}

void RealmSessionBackend::setAccount(QString a)
{
    m_account = a;
}

void RealmSessionBackend::setPassword(QString a)
{
    m_password = a;
}

void RealmSessionBackend::setExpansion(Expansion::Addon arg)
{
    m_expansion = arg;
}

void RealmSessionBackend::setSessionKey(QByteArray arg)
{
    // An unchanged key emits nothing.
    if (m_sessionKey == arg)
        return;
    m_sessionKey = arg;
    emit sessionKeyChanged(arg);
}

void RealmSessionBackend::setRealm(RealmInfo arg)
{
    // Unlike the key, the realm is announced on every call, even when it is unchanged.
    m_realm = arg;
    emit realmChanged(m_realm);
}

template<class T>
T *RealmSessionBackend::createHandler(HandlerId id)
{
    auto *handler = new T;
    insertHandler(id, handler);
    handler->enableThreading(networkThread());
    // Any handler's failure ends the whole session.
    connect(handler, &HandlerOrNotifier::handleFinishedUnsuccess, this, &RealmSessionBackend::stop);
    // Every finish, whether a success or a failure, checks whether the run is over.
    connect(handler, &HandlerOrNotifier::handleFinished, this,
            &RealmSessionBackend::checkSessionActive);
    return handler;
}

void RealmSessionBackend::start()
{
    // When mayStartRun refuses, nothing changes, including the current socket.
    if (!mayStartRun(m_expansion))
        return;
    // A socket left from an earlier run is released later, not deleted in the middle of a call.
    if (m_socket)
        m_socket->deleteLater();
    m_socket = new RealmSocket;
    m_socket->moveToThread(networkThread());

    RealmAuthHandler *auth = nullptr;
    // BC selects the 2.4.3 handler; every other value, including UNKNOWN, selects the 3.3.5 one.
    if (m_expansion == Expansion::BC)
        auth = createHandler<RealmAuthHandler243>(RealmAuthHandlerId);
    else
        auth = createHandler<RealmAuthHandler335>(RealmAuthHandlerId);
    auto *list = createHandler<RealmRealmlistHandler>(RealmRealmlistHandlerId);
    publishHandlers();

    // Both handlers share the single connection.
    auth->setSocket<WowSocket>(m_socket);
    list->setSocket<WowSocket>(m_socket);
    auth->setAccount(m_account);
    auth->setPassword(m_password);
    auth->setRealmlist(m_realmlist);

    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    RealmSocket *socket = m_socket;
    watchSocket(socket);
    connect(auth, &RealmAuthHandler::sessionKeyCreated, this, &RealmSessionBackend::setSessionKey,
            unique);
    // addChain records the links that stop cuts. The key and realm links are not recorded, so they
    // outlive a stop.
    addChain(connect(auth, &HandlerOrNotifier::handleFinishedSuccess, list,
                     &HandlerOrNotifier::startHandle, unique));
    connect(list, &RealmRealmlistHandlerNotifier::realmChoosed, this,
            &RealmSessionBackend::setRealm, unique);
    addChain(connect(list, &HandlerOrNotifier::handleFinishedSuccess, this,
                     &RealmSessionTwin::finishedSuccess, unique));
    // A chosen realm leads through finishedSuccess back to stop, which ends the session.
    addChain(connect(this, &RealmSessionTwin::finishedSuccess, this, &RealmSessionBackend::stop,
                     unique));

    // The session is marked active before authentication starts, so a failure it reports finds
    // stop willing to act.
    setSessionActive(true);
    auth->startHandle();
}

void RealmSessionBackend::stop()
{
    // When the session is inactive, stop does nothing, so a repeated stop does no harm.
    if (!isSessionActive())
        return;
    // Leaving the realm list must not start a world session, nor a running sign-in the list.
    cutChains();
    // Works on a copy of the list; null entries are skipped.
    const QList<HandlerOrNotifier *> list = handlerList();
    for (HandlerOrNotifier *handler : list) {
        if (handler)
            handler->stopHandleSuccessLater();
    }
    if (m_socket)
        m_socket->closeConnectionLater();
}

void RealmSessionBackend::checkSessionActive()
{
    if (isSessionActive() && isRunOver(m_socket))
        setSessionActive(false);
}

void RealmSessionBackend::onSessionDeactivate()
{
    // The socket is deleted later, and the pointer is cleared at once so that socket() returns
    // null from here on.
    if (m_socket)
        m_socket->deleteLater();
    m_socket = nullptr;
}
