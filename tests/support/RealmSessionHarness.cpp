/*
 * Builds a realm session out of one socket and two handlers, and tracks when it ends. start()
 * makes the socket and, for a BC or WOTLK build, that build's authentication handler plus the
 * realmlist handler, all homed in the harness's thread. A successful authentication starts the
 * realmlist handler, and its success emits finishedSuccess and so calls stop(). stop() asks each
 * handler to stop and the socket to close later. Every handler finish and the socket's disconnect
 * then run checkSessionActive(), which ends the session once nothing runs; that end schedules the
 * socket's deletion.
 */
#include "RealmSessionHarness.h"

#include "HandlerNotifier.h"
#include "RealmAuthHandler243.h"
#include "RealmAuthHandler335.h"
#include "RealmRealmlistHandler.h"
#include "RealmSocket.h"

#include <QThread>

RealmSessionHarness::RealmSessionHarness(QObject *parent)
    : QObject(parent)
{
    // This is the first connection to sessionDeactivated, so the socket's deletion is scheduled on
    // every deactivation before receivers connected later run.
    connect(this, &RealmSessionHarness::sessionDeactivated, this,
            &RealmSessionHarness::onSessionDeactivate);
}

RealmSessionHarness::~RealmSessionHarness()
{
    // Entries left null by createHandler's padding are harmless here, since deleting a null
    // pointer does nothing.
    qDeleteAll(m_handlers);
    // m_socket is a QPointer, so this is null once the socket was deleted after a deactivation.
    delete m_socket.data();
}

RealmAuthHandler *RealmSessionHarness::authHandler() const
{
    // QList::value() returns nullptr for an index out of range, so both accessors return null
    // before start().
    return qobject_cast<RealmAuthHandler *>(m_handlers.value(RealmAuthHandlerId));
}

RealmRealmlistHandler *RealmSessionHarness::realmlistHandler() const
{
    return qobject_cast<RealmRealmlistHandler *>(m_handlers.value(RealmRealmlistHandlerId));
}

template<class Handler>
Handler *RealmSessionHarness::createHandler(HandlerId id)
{
    auto *handler = new Handler;
    // Pads with nulls so the id indexes the list. Creating id 1 in an empty list gives [null,
    // handler], and id 0 later replaces the null.
    while (m_handlers.size() <= id)
        m_handlers.append(nullptr);
    m_handlers[id] = handler;
    handler->enableThreading(thread());
    // A failed handler stops the whole session, and every finish, successful or not, rechecks
    // whether the session is still active.
    connect(handler, &HandlerOrNotifier::handleFinishedUnsuccess, this, &RealmSessionHarness::stop);
    connect(handler, &HandlerOrNotifier::handleFinished, this,
            &RealmSessionHarness::checkSessionActive);
    return handler;
}

void RealmSessionHarness::start()
{
    m_socket = new RealmSocket;
    m_socket->moveToThread(thread());
    RealmAuthHandler *auth = nullptr;
    // Only these two builds get handlers. Any other build returns before anything is connected or
    // m_active is set.
    if (build == Expansion::BC)
        auth = createHandler<RealmAuthHandler243>(RealmAuthHandlerId);
    else if (build == Expansion::WOTLK)
        auth = createHandler<RealmAuthHandler335>(RealmAuthHandlerId);
    else
        return;
    auto *list = createHandler<RealmRealmlistHandler>(RealmRealmlistHandlerId);
    // Emitted with both handlers in the list but before sockets, credentials or either start, so
    // listeners can attach to them first.
    emit backendHandlersChanged();
    auth->setSocket<WowSocket>(m_socket);
    list->setSocket<WowSocket>(m_socket);
    auth->setAccount(account);
    auth->setPassword(password);
    auth->setRealmlist(realmlist);

    // UniqueConnection keeps a repeated start() from linking finishedSuccess to stop() twice.
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(m_socket, &WowSocket::socketError, this, &RealmSessionHarness::connectionBroken,
            unique);
    connect(m_socket, &WowSocket::disconnected, this, &RealmSessionHarness::checkSessionActive,
            unique);
    connect(auth, &RealmAuthHandler::sessionKeyCreated, this, &RealmSessionHarness::setSessionKey,
            unique);
    connect(auth, &HandlerOrNotifier::handleFinishedSuccess, list, &HandlerOrNotifier::startHandle,
            unique);
    connect(list, &RealmRealmlistHandlerNotifier::realmChoosed, this,
            &RealmSessionHarness::setRealm, unique);
    connect(list, &HandlerOrNotifier::handleFinishedSuccess, this,
            &RealmSessionHarness::finishedSuccess, unique);
    connect(this, &RealmSessionHarness::finishedSuccess, this, &RealmSessionHarness::stop, unique);
    // Set before startHandle() because checkSessionActive() ignores finishes that arrive while the
    // session is inactive.
    m_active = true;
    auth->startHandle();
}

void RealmSessionHarness::stop()
{
    // Calling stop() before start() or after a deactivation does nothing.
    if (!m_active)
        return;
    for (QObject *object : qAsConst(m_handlers)) {
        if (auto *handler = qobject_cast<HandlerOrNotifier *>(object))
            handler->stopHandleSuccessLater();
    }
    // The socket may already be gone, because the QPointer turns null when it is deleted.
    if (m_socket)
        m_socket->closeConnectionLater();
}

void RealmSessionHarness::checkSessionActive()
{
    if (!m_active)
        return;
    for (QObject *object : qAsConst(m_handlers)) {
        auto *handler = qobject_cast<HandlerOrNotifier *>(object);
        if (handler && handler->isHandlerRunning())
            return;
    }
    if (m_socket && m_socket->tcpState() != QAbstractSocket::UnconnectedState)
        return;
    // Cleared before the signal, so receivers reading isActive() see false and a repeated check
    // returns early.
    m_active = false;
    emit sessionDeactivated();
}

void RealmSessionHarness::setSessionKey(const QByteArray &key)
{
    // Repeating the same key emits nothing, but setRealm() below emits on every call.
    if (key == m_sessionKey)
        return;
    m_sessionKey = key;
    emit sessionKeyChanged(key);
}

void RealmSessionHarness::setRealm(const RealmInfo &realm)
{
    m_realm = realm;
    emit realmChanged(realm);
}

void RealmSessionHarness::connectionBroken()
{
    emit connectionBrokenReported();
}

void RealmSessionHarness::onSessionDeactivate()
{
    if (m_socket)
        m_socket->deleteLater();
    // Cleared at once, so realmSocket() and stop() see no socket while the deletion is still
    // pending.
    m_socket = nullptr;
}
