// Qt's X platform asks D-Bus for the session bus (for accessibility). Where none is set (no
// DBUS_SESSION_BUS_ADDRESS and no bus in XDG_RUNTIME_DIR, as under a bare X server), libdbus
// starts one itself: it forks this process to run dbus-launch, and a fork of a process whose
// threads use the sanitizers' allocator can hang in the child; where dbus-launch is missing or
// fails, libdbus also loses a block of its own (1,032 bytes) in functions it does not export,
// which a suppression could name only by the whole library. In a program linked with this (the
// program itself in the sanitizer builds), no session bus means no D-Bus, as the tests have it:
// DBUS_SESSION_BUS_ADDRESS=disabled:, which what the program starts inherits. A bus that is set,
// or that libdbus finds in XDG_RUNTIME_DIR, is used as ever.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The user's bus as libdbus looks for it before it starts one: a socket of the user's own.
bool userBusExists()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    char path[4096];
    if (std::snprintf(path, sizeof path, "%s/bus", runtime) >= int(sizeof path))
        return false;
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

// Before main, while the process has one thread.
__attribute__((constructor)) void noBusAutolaunch()
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !userBusExists())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

} // namespace
