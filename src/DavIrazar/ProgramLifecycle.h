#pragma once

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QThread>

class GameSessionFrontend;
class QCoreApplication;
class TwinObject;

// The start-up and shut-down steps that every program of the project runs in the same order
// (the graphical entry point, the console client): written once so they cannot drift apart.
namespace ProgramLifecycle {

// Before the application object exists: the temporary folder's paths, and whatever earlier runs
// of this user left there (never a live instance's folder).
void prepareTempFolder();

// Right after the application object exists: the log categories (before anything logs into
// them) and the removal of this process's temporary folder when the application quits.
void setUpApplication(QCoreApplication *app);

// The process's default locale: `requested` when given, else the system's first user-interface
// language. An empty, "C" or "POSIX" name, or one that names no language, means en_US, so the
// realm logon and the game data always get a real locale. Returns the locale that was set.
QLocale setDefaultLocale(const QString &requested = QString());

// The world header seeds from the settings store, for every world session of the run.
void loadProtocolSeeds();

// The session core's four twin families (game, realm and world session, chat input), in their
// order, before any frontend is made. The application's services add theirs after them
// (ProgramTwins::registerAll).
void registerSessionTwins();

// Stops the game session when it runs and waits at most waitMsecs for its end (logged when the
// time runs out). Returns whether it is inactive.
bool stopGameSession(GameSessionFrontend *gameSession, int waitMsecs = 5000);

// Quits networkThread and waits for it at most waitMsecs (logged when the time runs out). The
// sockets released when the sessions ended are deleted in that thread before it finishes, and
// each ends its TCP thread as it goes. Returns whether the thread has ended.
bool stopNetworkThreadBounded(unsigned long waitMsecs = 5000);

// The threads of their own that the backends of these frontends run in (not networkThread, not
// the caller's), to wait for once the frontends are gone: a backend whose last frontend goes is
// deleted in its thread, which then ends itself.
QList<QPointer<QThread>> backendThreads(const QList<TwinObject *> &frontends);

// Serves the calling thread's events (an ended backend thread is deleted there) until every
// given thread has ended and is gone, at most waitMsecs (logged when the time runs out).
// Returns whether all are gone. Call it from the thread that owns the thread objects, the main
// thread.
bool waitForThreadsToEnd(const QList<QPointer<QThread>> &threads, int waitMsecs = 5000);

// The orderly end: the game session first (bounded), then networkThread with the sockets' TCP
// threads, then the handlers' own threads (each bounded). Call it before the last game-session
// frontend goes.
bool tearDown(GameSessionFrontend *gameSession, int waitMsecs = 5000);

// Ends the process at once with the status, for an end that the orderly one cannot reach: no
// exit handler, no static destructor, and no thread waited for. Every line of the log is out
// already (each is flushed as it is written); what the standard streams hold besides is flushed.
[[noreturn]] void endAtOnce(int status);

} // namespace ProgramLifecycle
