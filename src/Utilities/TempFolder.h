#pragma once

#include <QString>

#include <functional>

// The program's folder under the system's temporary path: a root folder of this user's
// instances and, inside it, one folder per process that holds working copies of the game data.
// The temporary path is shared with every user of the machine, so nothing here follows a link,
// trusts a folder that another user owns, or touches a folder of an instance that still runs.
//
// Paths are set on the main thread at start-up and read from any thread afterwards.
QString tempRootPath();
QString tempDirPath();
void setTempRootPath(const QString &path);
void setTempDirPath(const QString &path);

// Deletes this process's folder and the folders of processes that no longer exist, then the
// root folder itself once it is empty. Folders of live instances are left alone, links are
// removed as links (never followed), and a root that is not a real folder of this user is not
// touched at all. Removes nothing while the root path is empty. Failures are ignored.
void removeTempRoot();

namespace TempFolder {

// The system temporary path when it is usable (absolute, an existing folder, not the file
// system's root); otherwise "/tmp".
QString systemTempPath();

// The root under a temporary path: "Tiralo", or "Tiralo-" and the user id, with a warning, when
// "Tiralo" exists but is not a folder of this user (another user's, or a planted link).
QString chooseRootPath(const QString &tempPath);

// Start-up: sets tempRootPath() and tempDirPath() (root and process id) under tempPath (the
// system temporary path when empty).
void setUpPaths(const QString &tempPath = QString());

// Creates the root and this process's folder, each with mode 0700 and owned by this user,
// when they do not exist yet. False, with a log line, when either exists but is not a real
// folder of this user or cannot be made.
bool ensureTempDir();

// What withTempDir() did, or why it did not.
enum class Result {
    Written,
    // The removal at the end had begun: `write` did not run. No error: a program that ends
    // needs no copies.
    EndBegun,
    // The folder could not be made (logged), or `write` failed. An error also when the end
    // begins right after: the removal waited for it.
    WriteFailed,
};

// Writes into this process's folder: runs `write` with the folder's path once ensureTempDir has
// made it; Written when `write` returns true. The removal at the end waits until it is done, so
// nothing it does is undone meanwhile. Never runs it once that removal has begun. Any thread.
Result withTempDir(const std::function<bool(const QString &dir)> &write);

// The end of the program: from now on no folder is made (what is being written finishes
// first), then removeTempRoot(). setUpPaths() allows folders again, for a program started anew
// in the same process.
void removeAtEnd();

} // namespace TempFolder
