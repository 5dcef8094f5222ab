#pragma once

#include "Expansion.h"
#include "Utilities/TempFolder.h"
#include "WowTypes.h"

#include <QObject>
#include <QString>

#include <memory>

class GameSessionFrontend;
class WorldSessionFrontend;

// Keeps the game-data database of the running world session open: a fresh working copy of the
// database for the session's build and the realm's locale when the world session becomes
// active, published to the threads that read it, and closed when the world session ends. Lives
// in the core thread with the two session frontends it follows. It never blocks that thread on
// another one, nor runs an event loop of its own: whatever it waits for arrives as an event.
class DbcManager : public QObject
{
    Q_OBJECT
public:
    explicit DbcManager(QObject *parent = nullptr);
    ~DbcManager() override;

    // The working copy of a resource in this process's temporary folder, made anew; empty when
    // the folder or the copy cannot be made, and then `result` (when given) says why.
    static QString copyResourceToTempDir(const QString &resourcePath,
                                         TempFolder::Result *result = nullptr);
    // Whether both files opened and every byte was written.
    static bool copyFile(const QString &source, const QString &target);

public slots:
    bool openDb(Expansion::Addon build, QString osLocale, Wow::RealmZone realmZone);

signals:
    void errorCantOpenDB();

private:
    // Ending: no copy or no open, as the program ends and removes its temporary folder.
    enum class Failure { None, Copy, Open, Ending };
    struct Outcome
    {
        Failure failure = Failure::None;
        QString subject; // the resource that could not be copied, or the copy that did not open
    };
    struct Awaited;

    void onWorldSessionActivated();
    void onGameSessionValues();
    void openForWorldSession();
    void onWorldSessionDeactivated();
    bool isWorldSessionActive() const;
    // Copies, opens and publishes (with the readers' token); logs nothing when it fails.
    Outcome prepare(Expansion::Addon build, const QString &osLocale, Wow::RealmZone realmZone,
                    quint64 token);
    static void logFailure(const Outcome &outcome);
    static void closeDefaultConnection();

    WorldSessionFrontend *m_worldSession;
    // Long-lived, so reading the build never makes and drops a frontend on each sign-in.
    GameSessionFrontend *m_gameSession;
    // The world session's starts, told in the network thread the moment they happen; each is
    // answered by one open in this thread, in the same order.
    const std::shared_ptr<Awaited> m_awaited;
    // Requests for the game session's values still to be answered.
    int m_valuesAsked = 0;
};
