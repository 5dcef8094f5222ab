#include "ProgramLifecycle.h"

#include "ChatProcessorBackend.h"
#include "ChatProcessorFrontend.h"
#include "CoreBackend.h"
#include "CoreFrontend.h"
#include "GameSessionBackend.h"
#include "GameSessionFrontend.h"
#include "InternalAPIBackend.h"
#include "InternalAPIFrontend.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "PartnerServersModelBackend.h"
#include "PartnerServersModelFrontend.h"
#include "ProtocolSeeds.h"
#include "RealmSessionBackend.h"
#include "RealmSessionFrontend.h"
#include "SharedSessionObjects.h"
#include "TwinMgr.h"
#include "Utilities/TempFolder.h"
#include "Utilities/ThreadReaper.h"
#include "WorldSessionBackend.h"
#include "WorldSessionFrontend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWeakPointer>

namespace ProgramLifecycle {

void prepareTempFolder()
{
    TempFolder::setUpPaths();
    removeTempRoot();
}

void setUpApplication(QCoreApplication *app)
{
    registerLogCategories(Logger::instance());
    // Handlers hand lists of their objects to notifiers in other threads.
    qRegisterMetaType<QList<QObject *>>("QList<QObject*>");
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { removeTempRoot(); });
}

QLocale setDefaultLocale(const QString &requested)
{
    QString name = requested;
    if (name.isEmpty())
        name = QLocale::system().uiLanguages().value(0);
    QLocale locale(name);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")
        || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        locale = QLocale(QStringLiteral("en_US"));
    }
    QLocale::setDefault(locale);
    return locale;
}

void loadProtocolSeeds()
{
    setSessionProtocolSeeds(ProtocolSeeds::load());
}

void registerTwins()
{
    TwinMgr *twins = TwinMgr::instance();
    twins->registerFrontend<GameSessionFrontend>(QStringLiteral("GameSession"));
    twins->registerBackend<GameSessionBackend>(QStringLiteral("GameSession"));
    twins->registerFrontend<RealmSessionFrontend>(QStringLiteral("RealmSession"));
    twins->registerBackend<RealmSessionBackend>(QStringLiteral("RealmSession"));
    twins->registerFrontend<WorldSessionFrontend>(QStringLiteral("WorldSession"));
    twins->registerBackend<WorldSessionBackend>(QStringLiteral("WorldSession"));
    twins->registerFrontend<ChatProcessorFrontend>(QStringLiteral("ChatProcessor"));
    twins->registerBackend<ChatProcessorBackend>(QStringLiteral("ChatProcessor"));
    twins->registerFrontend<CoreFrontend>(QStringLiteral("Core"));
    twins->registerBackend<CoreBackend>(QStringLiteral("Core"));
    twins->registerFrontend<InternalAPIFrontend>(QStringLiteral("InternalAPI"));
    twins->registerBackend<InternalAPIBackend>(QStringLiteral("InternalAPI"));
    twins->registerFrontend<PartnerServersModelFrontend>(QStringLiteral("PartnerServersModel"));
    twins->registerBackend<PartnerServersModelBackend>(QStringLiteral("PartnerServersModel"));
}

bool stopGameSession(GameSessionFrontend *gameSession, int waitMsecs)
{
    auto *backend = gameSession ? qobject_cast<SessionTwin *>(gameSession->backend()) : nullptr;
    if (!backend)
        return true;
    QEventLoop loop;
    QObject::connect(gameSession, &SessionTwin::sessionDeactivated, &loop, &QEventLoop::quit);
    if (!backend->isSessionActive())
        return true;
    gameSession->stop();
    const QDeadlineTimer deadline(waitMsecs);
    while (backend->isSessionActive() && !deadline.hasExpired()) {
        QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
    if (backend->isSessionActive()) {
        TLOG_WARNING(LogCat::Default) << "The game session did not end within" << waitMsecs << "ms";
        return false;
    }
    return true;
}

bool tearDown(GameSessionFrontend *gameSession, int waitMsecs)
{
    const bool stopped = stopGameSession(gameSession, waitMsecs);
    const bool networkEnded = stopNetworkThreadBounded(waitMsecs);
    // Handler threads that ended themselves with their run are joined here, so none is still
    // exiting while the process's libraries tear down.
    const bool reaped = ThreadReaper::reap(waitMsecs);
    if (!reaped) {
        TLOG_WARNING(LogCat::Default) << "Handler threads did not end within" << waitMsecs << "ms";
    }
    return networkEnded && reaped && stopped;
}

bool releaseFrontend(std::unique_ptr<TwinObject> frontend, int waitMsecs)
{
    if (!frontend)
        return true;
    const QWeakPointer<TwinObject> backend = frontend->sharedBackend();
    QThread *const thread = backend ? frontend->backend()->thread() : nullptr;
    frontend.reset();
    // Another frontend still holds it, or it lives here: nothing ends now.
    if (!backend.isNull() || !thread || thread == QThread::currentThread())
        return true;
    // The backend ends its own thread once it has been destroyed there. That thread's object is
    // deleted by this thread's event loop, which does not run during the wait.
    if (thread->wait(QDeadlineTimer(waitMsecs)))
        return true;
    TLOG_WARNING(LogCat::Default) << "A backend's thread did not end within" << waitMsecs << "ms";
    return false;
}

bool stopNetworkThreadBounded(unsigned long waitMsecs)
{
    if (stopNetworkThread(waitMsecs))
        return true;
    TLOG_WARNING(LogCat::Default) << "The network thread did not end within" << waitMsecs << "ms";
    return false;
}

} // namespace ProgramLifecycle
