#pragma once

#include <QSqlDatabase>
#include <QString>

// Gives every thread that reads game data a read-only SQL connection of its own to the database
// that the database manager has published. Qt refuses to use a connection outside the thread
// that opened it, so the manager (core thread) only publishes the file's path; each reading
// thread (chat thread) opens, closes and removes its own connection, always in that thread,
// when it finds before a query that the publication has changed.
class DbcConnection
{
public:
    DbcConnection() = delete;

    // Makes `path` (a working copy on disk) the open game-data database. Every call starts a new
    // generation, also with the same path: the manager replaces the file on each open, so
    // readers must reopen it. With the token of the awaited database, readers stop waiting.
    // Any thread.
    static void publish(const QString &path, quint64 token = 0);
    // No game-data database is open from now on: reads fail as for a missing database. Any
    // thread.
    static void withdraw();

    // A world session has started, and the database manager prepares its database: until it
    // publishes that database, gives up on it, or the session ends, readers wait for it (at
    // most kAwaitMs), so that the first read after the sign-in finds the database open.
    // Returns the token that publish() and giveUp() name. Any thread.
    static quint64 awaitDatabase();
    // The awaited database of that token will not come.
    static void giveUp(quint64 token);
    // The world session has ended: no database is awaited any more.
    static void stopAwaiting();
    static bool isAwaiting();
    static constexpr int kAwaitMs = 5000;

    static QString publishedPath();
    // Counts publications and withdrawals; starts at 0.
    static quint64 generation();

    // The calling thread's connection, first brought in line with the publication: reopened on
    // the published file when the generation has moved since this thread last looked, or a
    // registered but closed connection when nothing is published (queries on it fail without
    // ever falling back to another thread's default connection). Never invalid.
    static QSqlDatabase threadDatabase();
    // Closes and removes the calling thread's connection. Threads of QThread do it by
    // themselves when they finish, and every thread when it exits; call it to drop the
    // connection earlier.
    static void releaseThreadDatabase();

    // ":/assets/dbc/<build>_<locale>.db", the shipped database of a build and locale, with the
    // resource registered. Empty for a locale that is not a plain name (letters, digits and
    // '_' only), so no outside text shapes a path.
    static QString resourcePath(int build, const QString &locale);
};
