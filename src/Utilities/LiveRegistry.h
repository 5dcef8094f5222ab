#pragma once

#include "LifeGuard.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

// Tells, from any thread, whether a bare pointer that may have gone stale still names a live
// object of class T, and keeps that object alive while it is used. The pointer is only looked
// up, never followed, so a stale one is harmless. An object enters in its constructor and leaves
// first thing in its most-derived destructor; leaving waits until every use begun in another
// thread has ended. Should the address be reused by a new object of T, the pointer names that
// one: it is live and of the right class.
template<class T>
class LiveRegistry
{
public:
    using Guard = LifeGuard<T>;

    LiveRegistry() = delete;

    // The guard the object keeps and hands back to leave().
    static std::shared_ptr<Guard> enter(T *object)
    {
        auto guard = std::make_shared<Guard>(object);
        Table &t = table();
        QMutexLocker locker(&t.lock);
        t.guards.insert(object, guard);
        return guard;
    }

    static void leave(T *object, const std::shared_ptr<Guard> &guard)
    {
        {
            Table &t = table();
            QMutexLocker locker(&t.lock);
            const auto it = t.guards.constFind(object);
            if (it != t.guards.constEnd() && it.value().lock() == guard)
                t.guards.erase(it);
        }
        // Outside the table's lock: this waits for the users of the object.
        guard->clear();
    }

    // The guard of a live object, or an empty one.
    static std::weak_ptr<Guard> find(const T *object)
    {
        if (!object)
            return {};
        Table &t = table();
        QMutexLocker locker(&t.lock);
        return t.guards.value(const_cast<T *>(object));
    }

private:
    struct Table
    {
        QMutex lock;
        QHash<T *, std::weak_ptr<Guard>> guards;
    };

    // Never destroyed, so an object that leaves during static destruction still finds it.
    static Table &table()
    {
        static Table *instance = new Table;
        return *instance;
    }
};
