/*
 * Holds the game session's account, password, expansion and its realm and world session frontends,
 * and reaches the backend by name for start and stop. Each setter stores and signals only a
 * changed value. Once a backend is in place, prepareAfterBackendChanged hands it the current
 * session backends and wires later frontend changes to hand theirs over too.
 */
#include "GameSessionFrontend.h"

#include "GameSessionBackend.h"
#include "RealmSessionBackend.h"
#include "RealmSessionFrontend.h"
#include "WorldSessionBackend.h"
#include "WorldSessionFrontend.h"

GameSessionFrontend::GameSessionFrontend(QObject *parent)
    : GameSessionTwin(parent)
{
    constructorBase();
}

void GameSessionFrontend::setRealmsession(RealmSessionFrontend *realmsession)
{
    if (m_realmsession == realmsession)
        return;
    m_realmsession = realmsession;
    emit realmSessionFrontendChanged(realmsession);
}

void GameSessionFrontend::setWorldsession(WorldSessionFrontend *worldsession)
{
    if (m_worldsession == worldsession)
        return;
    m_worldsession = worldsession;
    emit worldSessionFrontendChanged(worldsession);
}

void GameSessionFrontend::setAccount(const QString &v)
{
    if (m_account == v)
        return;
    m_account = v;
    emit accountChanged(v);
}

void GameSessionFrontend::setPassword(const QString &v)
{
    if (m_password == v)
        return;
    m_password = v;
    emit passwordChanged(v);
}

void GameSessionFrontend::setExpansion(Expansion::Addon v)
{
    if (m_expansion == v)
        return;
    m_expansion = v;
    emit expansionChanged(v);
}

void GameSessionFrontend::start()
{
    invokeBackend("start");
}

void GameSessionFrontend::dropQueued() const
{
    if (m_realmsession)
        m_realmsession->dropQueued();
    if (m_worldsession)
        m_worldsession->dropQueued();
}

void GameSessionFrontend::stop()
{
    // Dropped here first so the runs' backlog stops being handled at once, not only when the
    // queued stopAsAsked reaches the backend's thread.
    dropQueued();
    invokeBackend("stopAsAsked");
}

void GameSessionFrontend::prepareAfterBackendChanged()
{
    GameSessionTwin::prepareAfterBackendChanged();
    handOverRealmSession();
    // From now on a new realm session frontend is handed over as soon as it is set.
    connect(this, &GameSessionFrontend::realmSessionFrontendChanged, this,
            &GameSessionFrontend::handOverRealmSession);
    handOverWorldSession();
    connect(this, &GameSessionFrontend::worldSessionFrontendChanged, this,
            &GameSessionFrontend::handOverWorldSession);
}

// The session frontends live here and may be gone by the time a queued call runs in the
// network thread: what travels is their backend, held by a strong reference until it has been
// adopted there.
void GameSessionFrontend::handOverRealmSession()
{
    auto *game = qobject_cast<GameSessionBackend *>(backend());
    // Without a game backend or a realm session there is nothing to adopt; a later backend or
    // session change calls this again.
    if (!game || !m_realmsession)
        return;
    const QSharedPointer<TwinObject> session = m_realmsession->sharedBackend();
    // AutoConnection adopts at once when the game backend lives in this thread, and queues into
    // its thread otherwise.
    QMetaObject::invokeMethod(
        game,
        [game, session] {
            // A backend of another class than RealmSessionBackend arrives as null.
            game->adoptRealmSession(qobject_cast<RealmSessionBackend *>(session.data()));
        },
        Qt::AutoConnection);
}

void GameSessionFrontend::handOverWorldSession()
{
    auto *game = qobject_cast<GameSessionBackend *>(backend());
    if (!game || !m_worldsession)
        return;
    // Held as a strong reference, as for the realm session, until the queued call runs.
    const QSharedPointer<TwinObject> session = m_worldsession->sharedBackend();
    QMetaObject::invokeMethod(
        game,
        [game, session] {
            game->adoptWorldSession(qobject_cast<WorldSessionBackend *>(session.data()));
        },
        Qt::AutoConnection);
}
