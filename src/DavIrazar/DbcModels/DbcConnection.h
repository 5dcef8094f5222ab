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
    // readers must reopen it. Any thread.
    static void publish(const QString &path);
    // No game-data database is open from now on: reads fail as for a missing database. Any
    // thread.
    static void withdraw();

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
