// Linked into every test executable of the ThreadSanitizer build. Debian's Qt is not built with
// ThreadSanitizer, so the order that its mutexes and its event queues give is invisible to it,
// and every value handed on through them would be reported as a race. This file tells the
// sanitizer about exactly those hand-offs, and nothing else: the executable's own definitions of
// the Qt functions named below take the place of Qt's for calls from our code, mark the
// acquire or release, and call Qt's own.
//
// Mutexes are marked on their own address. Queued work (signals, queued calls, posted events,
// deferred deletes) is marked on one point for the whole process: a release when it is handed to
// Qt and an acquire before Qt delivers any event. That is coarser than Qt's per-thread queues,
// so it may hide a race whose two sides are only ever ordered by unrelated queue traffic; it
// never reports one that is not there.

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);

namespace {

char g_queue;

template<typename Function>
Function qtFunction(const char *symbol)
{
    void *address = dlvsym(RTLD_NEXT, symbol, "Qt_5");
    if (!address)
        address = dlsym(RTLD_NEXT, symbol);
    return reinterpret_cast<Function>(address);
}

bool acquireBeforeDelivery(void **)
{
    __tsan_acquire(&g_queue);
    return false; // deliver as usual
}

[[maybe_unused]] const bool g_registered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, &acquireBeforeDelivery);

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qtFunction<void (*)(QMutex *)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qtFunction<bool (*)(QMutex *, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = qtFunction<void (*)(QMutex *)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

void QReadWriteLock::lockForRead()
{
    static const auto real =
        qtFunction<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock11lockForReadEv");
    real(this);
    __tsan_acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto real =
        qtFunction<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock12lockForWriteEv");
    real(this);
    __tsan_acquire(this);
}

void QReadWriteLock::unlock()
{
    static const auto real = qtFunction<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    real(this);
}

void QMetaObject::activate(QObject *sender, const QMetaObject *metaObject, int localSignalIndex,
                           void **argv)
{
    static const auto real = qtFunction<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_queue);
    real(sender, metaObject, localSignalIndex, argv);
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot,
                                   Qt::ConnectionType type, void *ret)
{
    static const auto real =
        qtFunction<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
            "ConnectionTypeEPv");
    __tsan_release(&g_queue);
    return real(object, slot, type, ret);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    static const auto real = qtFunction<void (*)(QObject *, QEvent *, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(&g_queue);
    real(receiver, event, priority);
}

void QObject::deleteLater()
{
    static const auto real = qtFunction<void (*)(QObject *)>("_ZN7QObject11deleteLaterEv");
    __tsan_release(&g_queue);
    real(this);
}
