/*
 * Provides the startup and shutdown steps of the program as free functions. Startup sets the
 * temporary paths, log categories, metatypes, default locale, protocol seeds and the front/back
 * twin classes per session name. Shutdown works in a fixed order: stop the game session, then the
 * network thread, then join handler threads. Each step waits at most the same bound, so the worst
 * case is about three bounds. Each step logs a warning when it runs out of time. endAtOnce leaves
 * the process without running destructors.
 */
#include "ProgramLifecycle.h"

#include "ChatProcessorBackend.h"
#include "ChatProcessorFrontend.h"
#include "GameSessionBackend.h"
#include "GameSessionFrontend.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "ProtocolSeeds.h"
#include "RealmSessionBackend.h"
#include "RealmSessionFrontend.h"
#include "SharedSessionObjects.h"
#include "TwinMgr.h"
#include "TwinObject.h"
#include "Utilities/TempFolder.h"
#include "Utilities/ThreadReaper.h"
#include "WorldSessionBackend.h"
#include "WorldSessionFrontend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
    // The core thread may still be copying game data: it makes no folder once this has begun.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { TempFolder::removeAtEnd(); });
}

// An empty request falls back to the first system UI language. A name that is still empty, is "C"
// or "POSIX", or resolves to no real language becomes en_US. For example, requested "" with the
// system languages ["de-DE"] gives de-DE, and requested "C" gives en_US.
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

void registerSessionTwins()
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
}

// Returns true when there is no backend or it is already inactive. Otherwise it stops the session
// and waits in a local event loop. Each pass arms a single-shot timer for the remaining time, and
// the loop quits on sessionDeactivated or that timer, then the activity is checked again. For
// example, with 3000 ms and a deactivation at 200 ms, the first pass ends early and true is
// returned. A negative wait never expires. The timers die with the loop, because it is their
// context object.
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
        // At least 1 ms, because remainingTime is 0 at expiry and -1 for a deadline that never
        // expires.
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

// All three steps run even when an earlier one fails. The result is true only when every one of
// them ended in time.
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

// Collects the distinct threads of the frontends' backends. It skips null pointers, the network
// thread and the caller's own thread, which cannot be waited on from here. QPointer lets
// waitForThreadsToEnd treat a deleted QThread as ended.
QList<QPointer<QThread>> backendThreads(const QList<TwinObject *> &frontends)
{
    QList<QPointer<QThread>> threads;
    for (TwinObject *frontend : frontends) {
        TwinObject *backend = frontend ? frontend->backend() : nullptr;
        QThread *thread = backend ? backend->thread() : nullptr;
        if (!thread || thread == networkThread() || thread == QThread::currentThread()
            || threads.contains(thread)) {
            continue;
        }
        threads.append(thread);
    }
    return threads;
}

// Polls until every QPointer is null or the deadline passes. Each round processes events for up to
// 10 ms and then sleeps 5 ms.
bool waitForThreadsToEnd(const QList<QPointer<QThread>> &threads, int waitMsecs)
{
    const auto anyLeft = [&threads] {
        return std::any_of(threads.cbegin(), threads.cend(),
                           [](const QPointer<QThread> &thread) { return !thread.isNull(); });
    };
    const QDeadlineTimer deadline(waitMsecs);
    while (anyLeft() && !deadline.hasExpired()) {
        // Outside any event loop, deferred deletions run here too.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    if (anyLeft()) {
        TLOG_WARNING(LogCat::Default) << "Service threads did not end within" << waitMsecs << "ms";
        return false;
    }
    return true;
}

bool stopNetworkThreadBounded(unsigned long waitMsecs)
{
    if (stopNetworkThread(waitMsecs))
        return true;
    TLOG_WARNING(LogCat::Default) << "The network thread did not end within" << waitMsecs << "ms";
    return false;
}

// std::_Exit runs no atexit handlers or static destructors and does not flush stdio, so both
// streams are flushed first.
void endAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace ProgramLifecycle
