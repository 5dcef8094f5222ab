#pragma once

#include "Expansion.h"
#include "WowTypes.h"

#include <QObject>
#include <QString>

class GameSessionFrontend;
class WorldSessionFrontend;

// Keeps the game-data database of the running world session open: a fresh working copy of the
// database for the session's build and the realm's locale when the world session becomes
// active, published to the threads that read it, and closed when the world session ends. Lives
// in the core thread with the two session frontends it follows.
class DbcManager : public QObject
{
    Q_OBJECT
public:
    explicit DbcManager(QObject *parent = nullptr);
    ~DbcManager() override;

    // The working copy of a resource in this process's temporary folder, made anew; empty when
    // the folder or the copy cannot be made.
    static QString copyResourceToTempDir(const QString &resourcePath);
    // Whether both files opened and every byte was written.
    static bool copyFile(const QString &source, const QString &target);

public slots:
    bool openDb(Expansion::Addon build, QString osLocale, Wow::RealmZone realmZone);

signals:
    void errorCantOpenDB();

private:
    void onWorldSessionActivated();
    void onWorldSessionDeactivated();
    static void closeDefaultConnection();

    WorldSessionFrontend *m_worldSession;
    // Long-lived, so reading the build never makes and drops a frontend on each sign-in.
    GameSessionFrontend *m_gameSession;
};
