#include "Statistic.h"

#include "App.h"
#include "GameSessionFrontend.h"
#include "InternalAPIFrontend.h"
#include "RealmSessionBackend.h"
#include "RealmSessionFrontend.h"
#include "WorldIngameHandler.h"
#include "WorldSessionBackend.h"
#include "WorldSessionFrontend.h"

Statistic::Statistic(QObject *parent, int pingIntervalMs)
    : QObject(parent)
    , m_api(new InternalAPIFrontend(this))
    , m_gameSession(new GameSessionFrontend(this))
    , m_realmSession(new RealmSessionFrontend(this))
    , m_worldSession(new WorldSessionFrontend(this))
{
    m_pingTimer.setInterval(pingIntervalMs);
    m_pingTimer.setSingleShot(false);
    connect(&m_pingTimer, &QTimer::timeout, this, &Statistic::sendPing);
    connect(m_worldSession, &SessionTwin::handlersChanged, this, &Statistic::configureHandlers);
    connect(m_gameSession, &SessionTwin::sessionActiveChanged, this, [this](bool active) {
        if (!active)
            cleanup();
    });
    // Every choice, in the order made; queued behind it comes the login it leads to.
    if (auto *realmBackend = qobject_cast<RealmSessionBackend *>(m_realmSession->backend())) {
        connect(realmBackend, &RealmSessionBackend::realmChanged, this,
                &Statistic::rememberChosenRealm);
    }
}

Statistic::~Statistic() = default;

void Statistic::configureHandlers()
{
    // The list is either empty (no run) or holds every handler of the run.
    if (m_worldSession->handlers().size() <= WorldSessionBackend::WorldIngameHandlerId)
        return;
    // Unique, so a list announced again with the same handlers adds no second record per login;
    // in this order, so each login asks for the character, then the session, then the pings.
    m_worldSession->withHandler<WorldIngameHandler>(
        WorldSessionBackend::WorldIngameHandlerId, [this](WorldIngameHandler *handler) {
            connect(handler, &WorldIngameHandler::loginSuccessfull, this,
                    &Statistic::createCharacter, Qt::UniqueConnection);
            connect(handler, &WorldIngameHandler::loginSuccessfull, this, &Statistic::createSession,
                    Qt::UniqueConnection);
            connect(handler, &WorldIngameHandler::loginSuccessfull, &m_pingTimer,
                    qOverload<>(&QTimer::start), Qt::UniqueConnection);
        });
}

void Statistic::cleanup()
{
    m_pingTimer.stop();
}

void Statistic::createCharacter()
{
    const QString realmName = m_realmName.isNull() ? m_realmSession->realm().name : m_realmName;
    m_api->createCharacterLater(m_realmSession->realmlist(), realmName, m_gameSession->expansion(),
                                m_gameSession->account(), *m_worldSession->player());
}

void Statistic::createSession()
{
    const App *app = App::instance();
    m_api->createSessionLater(app->deviceModel, app->screenMetrics.physicalDpi);
}

void Statistic::sendPing()
{
    m_api->pingLater();
}

void Statistic::rememberChosenRealm(const RealmInfo &realm)
{
    m_realmName = realm.name;
}
