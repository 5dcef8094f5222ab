#pragma once

#include <QObject>
#include <QString>
#include <QThread>

class DbcManager;
class GameSessionFrontend;

// Stands in for the core service until the graphical program has one: a thread of its own that
// hosts the game-data database manager beside a game-session frontend, and turns a database
// that cannot be prepared into an error that also stops the game session.
class CoreStandIn : public QObject
{
    Q_OBJECT
public:
    // Starts the core thread and builds its services there before returning.
    explicit CoreStandIn(QObject *parent = nullptr);
    // Destroys the services in their thread, then ends it (bounded wait, logged).
    ~CoreStandIn() override;

    // The core thread; its objects must only be used there.
    QThread *coreThread() const { return m_thread; }
    DbcManager *dbcManager() const { return m_dbcManager; }

    static QString cantOpenDbText();

signals:
    // Relayed into the creator's thread, like the core frontend's error.
    void error(QString errorText);

private:
    QThread *m_thread;
    QObject *m_services;
    DbcManager *m_dbcManager = nullptr;
    GameSessionFrontend *m_gameSession = nullptr;
};
