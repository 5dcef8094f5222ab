/*
 * Builds the network thread and the name cache once, on first use, by double-checked locking: an
 * acquire load serves the common case, and a recheck under s_buildLock lets only one caller build.
 * Protocol seeds are kept apart under their own lock and copied out whole.
 */
#include "SharedSessionObjects.h"

#include "Expansion.h"
#include "ProtocolSeeds.h"
#include "ServerData.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace {
// Constant-initialised, so their use never depends on the order in which files are initialised.
std::atomic<QThread *> s_networkThread{nullptr};
std::atomic<ServerData *> s_serverData{nullptr};
QBasicMutex s_buildLock;
QBasicMutex s_seedLock;
// Built on first use under the lock: a static ProtocolSeeds would depend on initialisation order.
ProtocolSeeds *s_seeds = nullptr;
} // namespace

QThread *networkThread()
{
    QThread *thread = s_networkThread.load(std::memory_order_acquire);
    if (thread)
        return thread;
    QMutexLocker locker(&s_buildLock);
    // Relaxed is enough here: the lock orders this load after the store of whoever built the
    // thread.
    thread = s_networkThread.load(std::memory_order_relaxed);
    if (!thread) {
        Expansion::registerMetaTypes();
        thread = new QThread;
        s_networkThread.store(thread, std::memory_order_release);
    }
    return thread;
}

ServerData *sharedServerData()
{
    ServerData *data = s_serverData.load(std::memory_order_acquire);
    if (data)
        return data;
    // Built before the lock is taken: ServerData's constructor calls networkThread(), which then
    // returns by its lock-free path instead of taking s_buildLock again.
    QThread *thread = networkThread();
    QMutexLocker locker(&s_buildLock);
    data = s_serverData.load(std::memory_order_relaxed);
    if (!data) {
        data = new ServerData;
        Q_ASSERT(data->thread() == thread);
        Q_UNUSED(thread)
        s_serverData.store(data, std::memory_order_release);
    }
    return data;
}

bool stopNetworkThread(unsigned long waitMsecs)
{
    QThread *thread = s_networkThread.load(std::memory_order_acquire);
    if (!thread)
        return true;
    thread->quit();
    return thread->wait(waitMsecs);
}

ProtocolSeeds sessionProtocolSeeds()
{
    QMutexLocker locker(&s_seedLock);
    // Copied out under the lock, so a concurrent set never tears it; before any set, a
    // default-constructed value.
    return s_seeds ? *s_seeds : ProtocolSeeds();
}

void setSessionProtocolSeeds(const ProtocolSeeds &seeds)
{
    QMutexLocker locker(&s_seedLock);
    if (!s_seeds)
        s_seeds = new ProtocolSeeds(seeds);
    else
        *s_seeds = seeds;
}
