#include "GameSessionBackend.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "RealmSessionBackend.h"
#include "RealmSessionFrontend.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "WorldSessionBackend.h"
#include "WorldSessionFrontend.h"

#include <QThread>

GameSessionBackend::GameSessionBackend()
{
    constructorBase();
    networkThread()->start(QThread::LowPriority);
}

GameSessionBackend::~GameSessionBackend()
{
    if (isSessionActive()) {
        stop();
        // Bounded: a session that cannot end must not hold the process up for ever.
        waitForDeactivation(kBoundedWaitMs);
    }
    // The network thread is shared by every session of the process and ended by the program's
    // teardown, so that a later game session in the same process still finds it running.
}

RealmSessionBackend *GameSessionBackend::realmSession() const
{
    return m_realm;
}

WorldSessionBackend *GameSessionBackend::worldSession() const
{
    return m_world;
}

QThread *GameSessionBackend::backendThread()
{
    return networkThread();
}

void GameSessionBackend::threadedConstructor()
{
    TLOG_DEBUG(LogCat::Default) << "Session thread started:" << QThread::currentThread();
}

void GameSessionBackend::writeExpansion(Expansion::Addon expansion)
{
    if (m_expansion == expansion)
        return;
    m_expansion = expansion;
    emit expansionChanged(expansion);
}

void GameSessionBackend::adoptRealmSession(RealmSessionBackend *session)
{
    // Null means "none handed over": it never clears what another frontend gave.
    if (session)
        m_realm = session;
}

void GameSessionBackend::adoptWorldSession(WorldSessionBackend *session)
{
    if (session)
        m_world = session;
}

void GameSessionBackend::setRealmSessionBackend(RealmSessionFrontend *s)
{
    if (!s)
        return;
    adoptRealmSession(qobject_cast<RealmSessionBackend *>(s->backend()));
}

void GameSessionBackend::setWorldSessionBackend(WorldSessionFrontend *s)
{
    if (!s)
        return;
    adoptWorldSession(qobject_cast<WorldSessionBackend *>(s->backend()));
}

void GameSessionBackend::start()
{
    if (isSessionActive()) {
        TLOG_DEBUG(LogCat::Default) << "Game session already active; start ignored";
        return;
    }
    if (m_expansion != Expansion::BC && m_expansion != Expansion::WOTLK) {
        TLOG_CRITICAL(LogCat::Default) << "Unsupported build:" << m_expansion;
        return;
    }
    RealmSessionBackend *realm = m_realm;
    WorldSessionBackend *world = m_world;
    if (!realm || !world) {
        TLOG_CRITICAL(LogCat::Default) << "No realm or world session to start";
        return;
    }

    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(realm, &SessionTwin::sessionDeactivated, this, &GameSessionBackend::checkSessionActive,
            unique);
    connect(world, &SessionTwin::sessionDeactivated, this, &GameSessionBackend::checkSessionActive,
            unique);
    connect(this, &SessionTwin::sessionDeactivated, this, &GameSessionBackend::clearNameCache,
            unique);
    connect(realm, &SessionTwin::connectionBroken, this, &SessionTwin::connectionBroken, unique);
    connect(world, &SessionTwin::connectionBroken, this, &SessionTwin::connectionBroken, unique);
    connect(realm, &SessionTwin::error, this, &SessionTwin::error, unique);
    connect(world, &SessionTwin::error, this, &SessionTwin::error, unique);
    connect(this, &SessionTwin::error, this, &GameSessionBackend::stop, unique);
    // Before the realm session's own start links its success to its stop, so the world session
    // starts first.
    disconnect(m_worldStart);
    m_worldStart = connect(realm, &RealmSessionTwin::finishedSuccess, world,
                           &WorldSessionBackend::start, unique);

    realm->setAccount(m_account);
    realm->setPassword(m_password);
    realm->setExpansion(expansion());
    world->setAccount(m_account);
    world->setPassword(m_password);
    world->setExpansion(expansion());
    connect(realm, &RealmSessionBackend::sessionKeyChanged, world,
            &WorldSessionBackend::setSessionKey, unique);
    connect(realm, &RealmSessionBackend::realmChanged, world, &WorldSessionBackend::setRealm,
            unique);

    realm->start();
    setSessionActive(true);
    // A realm session that ended inside its own start deactivated while this one was not active
    // yet: nothing else would end it.
    checkSessionActive();
}

void GameSessionBackend::stop()
{
    if (!isSessionActive())
        return;
    // Going back from the realm list must not start the world session.
    disconnect(m_worldStart);
    if (m_realm)
        m_realm->stop();
    if (m_world)
        m_world->stop();
}

void GameSessionBackend::stopAsAsked()
{
    // Again here: a world run that the realm's success started after the frontend dropped is
    // in the lists now.
    if (m_realm)
        m_realm->dropQueued();
    if (m_world)
        m_world->dropQueued();
    stop();
}

void GameSessionBackend::checkSessionActive()
{
    if (!isSessionActive())
        return;
    if ((m_realm && m_realm->isSessionActive()) || (m_world && m_world->isSessionActive()))
        return;
    setSessionActive(false);
}

void GameSessionBackend::clearNameCache()
{
    sharedServerData()->clearCache();
}
