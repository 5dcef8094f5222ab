#pragma once

#include <QLocale>
#include <QString>

#include <memory>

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

// The program's seven twin families, in its order, before any frontend is made.
void registerTwins();

// Stops the game session when it runs and waits at most waitMsecs for its end (logged when the
// time runs out). Returns whether it is inactive.
bool stopGameSession(GameSessionFrontend *gameSession, int waitMsecs = 5000);

// Quits networkThread and waits for it at most waitMsecs (logged when the time runs out). The
// sockets released when the sessions ended are deleted in that thread before it finishes, and
// each ends its TCP thread as it goes. Returns whether the thread has ended.
bool stopNetworkThreadBounded(unsigned long waitMsecs = 5000);

// The orderly end: the game session first (bounded), then networkThread with the sockets' TCP
// threads, then the handlers' own threads (each bounded). Call it before the last game-session
// frontend goes.
bool tearDown(GameSessionFrontend *gameSession, int waitMsecs = 5000);

// Releases a frontend whose backend lives in a thread of its own (the core, the web API). When
// it was the backend's last frontend, waits at most waitMsecs until the backend has been
// destroyed in its thread and that thread has ended (logged when the time runs out), so nothing
// of it still runs while the process ends. Returns whether that is so. Main thread only (it owns
// the thread objects of such backends), after the application object exists.
bool releaseFrontend(std::unique_ptr<TwinObject> frontend, int waitMsecs = 5000);

} // namespace ProgramLifecycle
