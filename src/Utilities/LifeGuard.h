#pragma once

#include <QReadWriteLock>

#include <atomic>
#include <memory>

// Lets other threads use an object only while it lives. The object owns one guard in a shared
// pointer and clears it first thing in its destructor; clearing waits until every Access taken
// in another thread has ended, and later Accesses find nothing. A QPointer cannot do this: it
// may be read as non-null while the object is being destroyed in its own thread.
template<class T>
class LifeGuard
{
public:
    explicit LifeGuard(T *object)
        : m_object(object)
    { }
    LifeGuard(const LifeGuard &) = delete;
    LifeGuard &operator=(const LifeGuard &) = delete;

    void clear()
    {
        m_retiring.store(true, std::memory_order_release);
        QWriteLocker locker(&m_lock);
        m_object = nullptr;
        m_cleared.store(true, std::memory_order_release);
    }

    // Without waiting: whether the object has begun its destruction.
    bool isCleared() const { return m_cleared.load(std::memory_order_acquire); }
    // Without waiting: whether clear() has been called, even if it still waits for the users.
    bool isRetiring() const { return m_retiring.load(std::memory_order_acquire); }

    // Keeps the object from being destroyed while in scope. Never block in it on the thread
    // that may be destroying the object.
    class Access
    {
    public:
        explicit Access(std::shared_ptr<LifeGuard> guard)
            : m_guard(std::move(guard))
        {
            if (m_guard) {
                m_guard->m_lock.lockForRead();
                m_object = m_guard->m_object;
            }
        }
        ~Access()
        {
            if (m_guard)
                m_guard->m_lock.unlock();
        }
        Access(const Access &) = delete;
        Access &operator=(const Access &) = delete;

        T *get() const { return m_object; }
        explicit operator bool() const { return m_object != nullptr; }

    private:
        std::shared_ptr<LifeGuard> m_guard;
        T *m_object = nullptr;
    };

private:
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    T *m_object;
    std::atomic<bool> m_cleared{false};
    std::atomic<bool> m_retiring{false};
};
