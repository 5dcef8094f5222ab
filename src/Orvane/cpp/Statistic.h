#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class GameSessionFrontend;
class InternalAPIFrontend;
class RealmInfo;
class RealmSessionFrontend;
class WorldSessionFrontend;

// Reports play to the web service: after every entry into the world the character, then a
// session, then a ping of that session at each interval until the game session ends. Reads what
// it sends from session frontends of its own; lives, with them and its timer, in the thread that
// made it (the core thread).
class Statistic : public QObject
{
    Q_OBJECT
public:
    static constexpr int PingIntervalMs = 40000;

    explicit Statistic(QObject *parent = nullptr, int pingIntervalMs = PingIntervalMs);
    ~Statistic() override;

private slots:
    void configureHandlers();
    void cleanup();
    void createCharacter();
    void createSession();
    void sendPing();
    void rememberChosenRealm(const RealmInfo &realm);

private:
    InternalAPIFrontend *m_api;
    GameSessionFrontend *m_gameSession;
    RealmSessionFrontend *m_realmSession;
    WorldSessionFrontend *m_worldSession;
    QTimer m_pingTimer;
    // The name of the realm the user chose last. The realm session frontend keeps the first
    // realm of an address, so a second realm on the same address would be named after the first.
    QString m_realmName;
};
