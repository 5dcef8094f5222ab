#pragma once

#include <QThread>

#include <atomic>
#include <cstdlib>

// How a process-wide service is disposed of at exit. Services that other threads may still be
// using when static destructors run specialise this to leave the object alive.
template<typename T>
struct SingletonTraits
{
    static void destroy(T *object) { delete object; }
};

// Lazy, thread-safe accessor of a process-wide service. The state word is 0 (none),
// 1 (being built) or 2 (built); whoever wins the 0 -> 1 swap builds, the others spin politely
// until it is published. The deleter is registered when the object has been built, so services
// go at exit in reverse order of their first use: one built on top of another (and perhaps
// using it in its destructor) goes first.
template<typename T>
class Singleton
{
public:
    static T *instance()
    {
        int state = s_state.load(std::memory_order_acquire);
        if (state == 2)
            return s_object;
        int expected = 0;
        if (state == 0 && s_state.compare_exchange_strong(expected, 1)) {
            s_object = new T;
            std::atexit(&destroyAtExit);
            s_state.store(2, std::memory_order_release);
            return s_object;
        }
        while (s_state.load(std::memory_order_acquire) != 2)
            QThread::yieldCurrentThread();
        return s_object;
    }

    static bool exists() { return s_state.load(std::memory_order_acquire) == 2; }

private:
    static void destroyAtExit() { SingletonTraits<T>::destroy(s_object); }

    static inline std::atomic<int> s_state{0};
    static inline T *s_object = nullptr;
};
