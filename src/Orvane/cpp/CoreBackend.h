#pragma once

#include "CoreTwin.h"

class DbcManager;
class GameSessionFrontend;
class Statistic;

// The core service's worker, in a thread of its own: hosts the background services no form owns
// (a game-session frontend, the game-data database manager and the statistics driver), and turns
// a game-data database that cannot be prepared into its error, which also stops the game session.
class CoreBackend final : public CoreTwin
{
    Q_OBJECT
public:
    explicit CoreBackend(QObject *parent = nullptr);
    ~CoreBackend() override;

    Kind twinKind() const override { return KindBackend; }
    void twinFamilyMember() override { }

    // The services, null until the threaded constructor has run; core thread only.
    Statistic *statistic() const { return m_statistic; }
    DbcManager *dbcManager() const { return m_dbcManager; }
    GameSessionFrontend *gameSession() const { return m_gameSession; }

protected:
    void threadedConstructor() override;

private:
    Statistic *m_statistic = nullptr;
    DbcManager *m_dbcManager = nullptr;
    GameSessionFrontend *m_gameSession = nullptr;
};
