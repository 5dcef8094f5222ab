// Linked into every test executable of the ThreadSanitizer build. Debian's Qt is not built with
// ThreadSanitizer, so the order that its mutexes and its event queues give is invisible to it,
// and every value handed on through them would be reported as a race. This file tells the
// sanitizer about exactly those hand-offs, and nothing else: the executable's own definitions of
// the Qt functions named below take the place of Qt's for calls from our code, mark the
// acquire or release, and call Qt's own.
//
// Mutexes and semaphores are marked on their own address. Queued work (queued signals, queued
// calls, posted events, deferred deletes, the end of a thread's event loop, after which the thread
// runs its deferred deletes) is marked as Qt's own locks order it: on the event queue of the
// thread it goes to, released where it is posted to that thread and acquired by that thread
// before each event it delivers (each round of its event loop takes the queue's lock before it
// delivers anything, timers included). A thread learns nothing of a post to another thread, and
// an emit that posts nothing (no connection, or only direct ones) marks nothing.
//
// Qt's own posts are marked where its dispatcher wakes the receiving thread's event loop (see
// g_main_context_wakeup below). That comes only after the event is queued, and the receiving
// thread may take the event before it, so every post that passes through our code is marked
// before Qt has it. For an emit, the threads it posts to are found as Qt's emit finds them, in
// the sender's connections (Qt's private headers tell their layout).
//
// Qt copies a queued call's arguments inside its own code, after the hand-off to Qt was marked
// and right before it posts the event. The copies are made by the constructor that each type
// registers, so every type registered from our code registers a constructor that copies and then
// marks, before the post, the queues that the emit or the call it is made for posts to. A copy can
// also go undelivered, with its event, when the receiver is deleted first, in the thread that
// deletes it: each such type also registers a destructor that acquires, before it destroys, what
// the value's own construction and the copies made from it marked, on the value's address. Only
// that: a thread that destroys a value learns of the threads that made it or copied it, up to
// then, and of no other hand-off of theirs.
//
// Functors and member functions that Qt calls for us (connections, invokeMethod) are kept by Qt
// with a reference count of its own and freed by whichever thread drops the last reference, at
// times as part of Qt's bookkeeping of connections: each goes behind a wrapper whose calls mark
// their end and whose deletion acquires those marks.
//
// Two threads may tear down a sender and its receiver at once. The receiver's end, holding Qt's
// lock on the receiver, asks the sender for its class and tells it of the disconnection, and the
// sender's end cuts its connections under the same locks before it goes on: the disconnection is
// marked on the sender and acquired where Qt's destructor reports the object removed, after its
// connections and children and before its private data goes.
//
// Qt frees its implicitly shared blocks (the data of QString, QByteArray, QVector) in the thread
// that drops the last reference, and the other references may have been dropped inside Qt,
// unseen: that free is Qt's own and not counted as an access, like every other allocation call
// that Qt makes (see tsan.supp). Qt calls free() last there, so the sanitizer would take the
// caller of Qt's function for the caller of free().
//
// Two waits end inside Qt, where no call of ours can mark them: a blocking queued call returns
// when Qt's own semaphore is released after the slot ran, and QThread::wait() returns when Qt's
// own wait condition says the thread has finished, deferred deletes of its end included. The
// blocking call is therefore run through a slot that marks its own end, and every thread we start
// deletes a marker last among the deletes its end makes, which a successful wait acquires.
// QThread::isFinished() says so as soon as the thread's function has returned, from inside Qt,
// before anything of ours could mark it: a value the thread left is read after wait().

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QtCore/private/qmetaobject_p.h>
#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

template<typename Function>
Function qtFunction(const char *symbol)
{
    void *address = dlvsym(RTLD_NEXT, symbol, "Qt_5");
    if (!address)
        address = dlsym(RTLD_NEXT, symbol);
    return reinterpret_cast<Function>(address);
}

// A thread's event queue, as Qt keeps it: in the thread's data, which a thread's objects share.
QThreadData *queueOf(const QObject *object)
{
    return object ? QObjectPrivate::get(object)->threadData.loadAcquire() : nullptr;
}

QThreadData *currentQueue()
{
    return QThreadData::get2(QThread::currentThread());
}

// Whether Qt posts a call of this type to an object of that queue's thread, as it decides: an
// automatic connection posts when the call is made in another thread.
bool posts(Qt::ConnectionType type, const QThreadData *queue)
{
    switch (Qt::ConnectionType(type & ~Qt::UniqueConnection)) {
    case Qt::QueuedConnection:
    case Qt::BlockingQueuedConnection:
        return true;
    case Qt::AutoConnection:
        return queue->threadId.loadRelaxed() != QThread::currentThreadId();
    default:
        return false;
    }
}

// The queues that the emit or the queued call that this thread is handing to Qt posts to, kept
// for the copies of its arguments that Qt makes before it posts. An emit of ours from a direct
// slot of another has its own.
constexpr int kPostedQueues = 16;

struct PostedQueues
{
    std::array<QThreadData *, kPostedQueues> queues{};
    int count = 0;

    // Marks the post to this queue, and keeps the queue for the copies (when there is room; the
    // post itself is marked in any case).
    void add(QThreadData *queue)
    {
        if (!queue)
            return;
        __tsan_release(queue);
        for (int i = 0; i < count; ++i) {
            if (queues[size_t(i)] == queue)
                return;
        }
        if (count < kPostedQueues)
            queues[size_t(count++)] = queue;
    }
    void markCopy() const
    {
        for (int i = 0; i < count; ++i)
            __tsan_release(queues[size_t(i)]);
    }
};

thread_local const PostedQueues *t_posting = nullptr;

// While Qt hands on an emit or a call, with its copies.
class Posting
{
public:
    explicit Posting(const PostedQueues &queues)
        : m_previous(t_posting)
    {
        t_posting = &queues;
    }
    ~Posting() { t_posting = m_previous; }
    Posting(const Posting &) = delete;
    Posting &operator=(const Posting &) = delete;

private:
    const PostedQueues *m_previous;
};

// Marks the queues that an emit posts to, and returns them. They are found as Qt's emit finds
// them: the sender's connections of the signal and those of every signal, whose receiver is still
// there and that Qt calls through the receiver's queue. The connection data is held, as Qt's emit
// holds it, so that no connection cut meanwhile is freed under the walk; by a relaxed count, which
// the sanitizer takes for no order between two threads that emit from one sender.
PostedQueues markEmit(QObject *sender, const QMetaObject *metaObject, int localSignalIndex)
{
    PostedQueues posted;
    QObjectPrivate *const senderPrivate = QObjectPrivate::get(sender);
    if (senderPrivate->blockSig)
        return posted;
    QObjectPrivate::ConnectionData *const connections = senderPrivate->connections.loadRelaxed();
    if (!connections)
        return posted;
    connections->ref.fetchAndAddRelaxed(1);
    if (const QObjectPrivate::SignalVector *signalVector =
            connections->signalVector.loadRelaxed()) {
        const auto addQueues = [&](const QObjectPrivate::ConnectionList &list) {
            for (QObjectPrivate::Connection *c = list.first.loadRelaxed(); c;
                 c = c->nextConnectionList.loadRelaxed()) {
                QThreadData *const queue = c->receiverThreadData.loadRelaxed();
                if (c->receiver.loadRelaxed() && queue
                    && posts(Qt::ConnectionType(c->connectionType), queue))
                    posted.add(queue);
            }
        };
        const int signalIndex = localSignalIndex + QMetaObjectPrivate::signalOffset(metaObject);
        if (signalIndex < signalVector->count())
            addQueues(signalVector->at(signalIndex));
        addQueues(signalVector->at(-1));
    }
    // The sender holds its own reference while it lives; dropping the last one here would mean
    // an emit from a sender that is gone.
    if (connections->ref.fetchAndAddRelaxed(-1) == 1)
        delete connections;
    return posted;
}

// Marks the queue of the object's thread when Qt posts a call of this type to it, and returns it.
PostedQueues markCall(const QObject *object, Qt::ConnectionType type)
{
    PostedQueues posted;
    QThreadData *const queue = queueOf(object);
    if (queue && posts(type, queue))
        posted.add(queue);
    return posted;
}

using ThreadDefaultContext = void *(*)();
const ThreadDefaultContext g_threadDefaultContext =
    qtFunction<ThreadDefaultContext>("g_main_context_get_thread_default");

// Before every event that a thread delivers: its queue's mark, and that of its event loop's
// context, which Qt's wake-ups of the thread mark (see g_main_context_wakeup below).
bool acquireBeforeDelivery(void **)
{
    __tsan_acquire(currentQueue());
    if (g_threadDefaultContext) {
        if (void *context = g_threadDefaultContext())
            __tsan_acquire(context);
    }
    return false; // deliver as usual
}

[[maybe_unused]] const bool g_registered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, &acquireBeforeDelivery);

// The registered constructors and destructors of our types, each behind a marking one of its own:
// they take no type, so each slot has a function of its own. The tables have locks that the
// sanitizer sees (a Qt mutex here would be one of the uninstrumented ones): types are registered
// by Qt's threads as well as ours, and a slot is read in whichever thread Qt then copies or
// destroys a value in, having found the marking function through Qt's own registry.
constexpr int kMarkedFunctions = 1024;

template<typename Function>
class MarkedFunctions
{
public:
    Function original(int slot) const { return m_originals[slot].load(std::memory_order_acquire); }
    // The slot of this function (the same for the same function: a type is registered again and
    // again), or -1 when every slot is taken.
    int slotFor(Function function)
    {
        const std::lock_guard<std::mutex> locker(m_lock);
        for (int i = 0; i < m_count; ++i) {
            if (m_originals[i].load(std::memory_order_relaxed) == function)
                return i;
        }
        if (m_count == kMarkedFunctions)
            return -1;
        m_originals[m_count].store(function, std::memory_order_release);
        return m_count++;
    }

private:
    std::atomic<Function> m_originals[kMarkedFunctions]{};
    int m_count = 0;
    std::mutex m_lock;
};

// Constant-initialised: types are registered while libraries load, before any dynamic
// initialisation of this file.
[[clang::require_constant_initialization]] MarkedFunctions<QMetaType::Constructor> g_constructors;
[[clang::require_constant_initialization]] MarkedFunctions<QMetaType::Destructor> g_destructors;

template<int Slot>
void *markedConstruct(void *where, const void *copy)
{
    void *made = g_constructors.original(Slot)(where, copy);
    // A copy, as Qt makes for a queued argument: it is complete before Qt posts the event.
    if (copy && t_posting)
        t_posting->markCopy();
    // And the values' own marks, which only their destruction acquires: the new value is
    // complete, and the copied one read, before any thread may destroy either.
    __tsan_release(made);
    if (copy)
        __tsan_release(const_cast<void *>(copy));
    return made;
}

// A queued argument is destroyed with its event: after the delivery, which has acquired the
// queue's marks already, or without one, when its receiver goes first and takes its posted
// events with it, in whichever thread deletes the receiver. The destruction reads and frees what
// the construction wrote, and only that: it acquires the value's own mark, never a queue's, which
// would hand this thread the past of every thread that posted there.
template<int Slot>
void markedDestruct(void *where)
{
    __tsan_acquire(where);
    g_destructors.original(Slot)(where);
}

template<int... Slots>
constexpr std::array<QMetaType::Constructor, sizeof...(Slots)>
markedConstructors(std::integer_sequence<int, Slots...>)
{
    return {{&markedConstruct<Slots>...}};
}

template<int... Slots>
constexpr std::array<QMetaType::Destructor, sizeof...(Slots)>
markedDestructors(std::integer_sequence<int, Slots...>)
{
    return {{&markedDestruct<Slots>...}};
}

const std::array<QMetaType::Constructor, kMarkedFunctions> g_markedConstructors =
    markedConstructors(std::make_integer_sequence<int, kMarkedFunctions>());
const std::array<QMetaType::Destructor, kMarkedFunctions> g_markedDestructors =
    markedDestructors(std::make_integer_sequence<int, kMarkedFunctions>());

// The marking function in place of this one; the function itself when every slot is taken.
template<typename Function>
Function markingFunction(Function function, MarkedFunctions<Function> &table,
                         const std::array<Function, kMarkedFunctions> &marked)
{
    if (!function)
        return function;
    const int slot = table.slotFor(function);
    return slot < 0 ? function : marked[size_t(slot)];
}

// A functor or member function handed to QMetaObject::invokeMethod or to a connection, behind one
// of these. Qt keeps it alive with a reference count of its own, and the thread that drops the
// last reference deletes it: the receiving one after a call, the calling one when the call ran
// first, or the one that cleans up a connection that was cut. Its making and each call mark the
// wrapper and the deletion acquires those marks, so the functor's making and the calls' reads of
// it (its captures included) come before its deletion in whichever thread. A blocking call also
// marks its end on the caller's own mark, which the caller acquires once Qt has woken it: Qt then
// only wakes the caller, and nothing of the caller's is touched after that.
class MarkedSlot : public QtPrivate::QSlotObjectBase
{
public:
    MarkedSlot(QtPrivate::QSlotObjectBase *slot, const void *end)
        : QSlotObjectBase(&impl)
        , m_slot(slot)
        , m_end(end)
    {
        // Qt hands it on under its own locks: a connection cut before any call is cleaned up by
        // the sender's thread.
        __tsan_release(this);
        // And a call may come in any thread as soon as Qt has it, even while the connecting
        // thread is still in connect(). Marked apart from the calls' own marks, so that a call
        // learns only of the making, never of an earlier call in another thread.
        __tsan_release(&m_slot);
    }

private:
    static void impl(int which, QSlotObjectBase *self, QObject *receiver, void **args, bool *ret)
    {
        auto *marked = static_cast<MarkedSlot *>(self);
        switch (which) {
        case Call: {
            __tsan_acquire(&marked->m_slot);
            const void *end = marked->m_end;
            marked->m_slot->call(receiver, args);
            __tsan_release(marked);
            if (end)
                __tsan_release(const_cast<void *>(end));
            break;
        }
        case Destroy:
            __tsan_acquire(marked);
            marked->m_slot->destroyIfLastRef();
            delete marked;
            break;
        case Compare:
            // A connection by member function is found again (a unique connection, a
            // disconnection) by comparing with the member function it calls.
            *ret = marked->m_slot->compare(args);
            // Read under Qt's lock of the connections, which the sanitizer does not see: the
            // deletion, in whichever thread, comes after.
            __tsan_release(marked);
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase *m_slot;
    const void *m_end;
};

// Deleted by the deferred deletes of a thread's end, after those posted before it (the TCP
// socket's among them). Made by the thread that starts the thread and handed to it, and deleted
// through a connection by name: a functor connected here would be freed by Qt's bookkeeping of
// connections in any thread, in an order the sanitizer cannot see.
class ThreadEndMarker : public QObject
{
public:
    explicit ThreadEndMarker(QThread *thread)
        : m_thread(thread)
    { }
    ~ThreadEndMarker() override { __tsan_release(m_thread); }

private:
    QThread *m_thread;
};

} // namespace

int QMetaType::registerNormalizedType(const ::QByteArray &normalizedTypeName, Destructor destructor,
                                      Constructor constructor, int size, TypeFlags flags,
                                      const QMetaObject *metaObject)
{
    using Register =
        int (*)(const ::QByteArray &, Destructor, Constructor, int, TypeFlags, const QMetaObject *);
    static const auto real = qtFunction<Register>(
        "_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlags"
        "INS_8TypeFlagEEPK11QMetaObject");
    return real(normalizedTypeName, markingFunction(destructor, g_destructors, g_markedDestructors),
                markingFunction(constructor, g_constructors, g_markedConstructors), size, flags,
                metaObject);
}

QMetaObject::Connection QObject::connectImpl(const QObject *sender, void **signal,
                                             const QObject *receiver, void **slotPtr,
                                             QtPrivate::QSlotObjectBase *slot,
                                             Qt::ConnectionType type, const int *types,
                                             const QMetaObject *senderMetaObject)
{
    using Connect = QMetaObject::Connection (*)(const QObject *, void **, const QObject *, void **,
                                                QtPrivate::QSlotObjectBase *, Qt::ConnectionType,
                                                const int *, const QMetaObject *);
    static const auto real = qtFunction<Connect>(
        "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionType"
        "EPKiPK11QMetaObject");
    return real(sender, signal, receiver, slotPtr, slot ? new MarkedSlot(slot, nullptr) : slot,
                type, types, senderMetaObject);
}

void QObject::disconnectNotify(const QMetaMethod &signal)
{
    static const auto real = qtFunction<void (*)(QObject *, const QMetaMethod &)>(
        "_ZN7QObject16disconnectNotifyERK11QMetaMethod");
    __tsan_release(this);
    real(this, signal);
}

extern "C" void qt_removeObject(QObject *object)
{
    static const auto real = qtFunction<void (*)(QObject *)>("qt_removeObject");
    __tsan_acquire(object);
    real(object);
}

void QArrayData::deallocate(QArrayData *data, size_t objectSize, size_t alignment) noexcept
{
    static const auto real =
        qtFunction<void (*)(QArrayData *, size_t, size_t)>("_ZN10QArrayData10deallocateEPS_mm");
    __tsan_ignore_thread_begin();
    real(data, objectSize, alignment);
    __tsan_ignore_thread_end();
}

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
    const PostedQueues posted = markEmit(sender, metaObject, localSignalIndex);
    const Posting posting(posted);
    real(sender, metaObject, localSignalIndex, argv);
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot,
                                   Qt::ConnectionType type, void *ret)
{
    static const auto real =
        qtFunction<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
            "ConnectionTypeEPv");
    if (type != Qt::BlockingQueuedConnection) {
        auto *marked = new MarkedSlot(slot, nullptr);
        // No copies: the functor was made here.
        markCall(object, type);
        return real(object, marked, type, ret);
    }
    // A mark of this call alone, alive until the caller has acquired it.
    const auto end = std::make_unique<char>(0);
    auto *marked = new MarkedSlot(slot, end.get());
    markCall(object, type);
    const bool invoked = real(object, marked, type, ret);
    __tsan_acquire(end.get());
    return invoked;
}

bool QMetaMethod::invoke(QObject *object, Qt::ConnectionType type, QGenericReturnArgument ret,
                         QGenericArgument a0, QGenericArgument a1, QGenericArgument a2,
                         QGenericArgument a3, QGenericArgument a4, QGenericArgument a5,
                         QGenericArgument a6, QGenericArgument a7, QGenericArgument a8,
                         QGenericArgument a9) const
{
    using Invoke = bool (*)(const QMetaMethod *, QObject *, Qt::ConnectionType,
                            QGenericReturnArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const auto real = qtFunction<Invoke>(
        "_ZNK11QMetaMethod6invokeEP7QObjectN2Qt14ConnectionTypeE22QGenericReturnArgument16"
        "QGenericArgumentS5_S5_S5_S5_S5_S5_S5_S5_S5_");
    if (type != Qt::BlockingQueuedConnection || !object
        || object->thread() == QThread::currentThread()) {
        const PostedQueues posted = markCall(object, type);
        const Posting posting(posted);
        return real(this, object, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    }
    // As Qt does for a blocking call, the arguments and the return value are passed by pointer
    // to the receiver's thread, which calls the method directly; only the wait is ours.
    bool called = false;
    const bool delivered = QMetaObject::invokeMethod(
        object,
        [&] {
            called = real(this, object, Qt::DirectConnection, ret, a0, a1, a2, a3, a4, a5, a6, a7,
                          a8, a9);
        },
        Qt::BlockingQueuedConnection);
    return delivered && called;
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    static const auto real = qtFunction<void (*)(QObject *, QEvent *, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    if (QThreadData *queue = queueOf(receiver))
        __tsan_release(queue);
    real(receiver, event, priority);
}

// Qt's event dispatcher wakes the receiving thread with this call after every post, once the
// event and its copied arguments are queued, on the context of that thread's event loop: also for
// posts that Qt makes inside its own libraries (queued signals that Qt Core's classes emit, its
// own posted events and queued calls), which no override here sees.
extern "C" void g_main_context_wakeup(void *context)
{
    static const auto real = qtFunction<void (*)(void *)>("g_main_context_wakeup");
    __tsan_release(context);
    real(context);
}

void QObject::deleteLater()
{
    static const auto real = qtFunction<void (*)(QObject *)>("_ZN7QObject11deleteLaterEv");
    if (QThreadData *queue = queueOf(this))
        __tsan_release(queue);
    real(this);
}

bool QMetaObject::invokeMethod(QObject *object, const char *member, Qt::ConnectionType type,
                               QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                               QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                               QGenericArgument a8, QGenericArgument a9)
{
    using Invoke = bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument);
    static const auto real = qtFunction<Invoke>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
        "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    if (type != Qt::BlockingQueuedConnection || !object
        || object->thread() == QThread::currentThread()) {
        const PostedQueues posted = markCall(object, type);
        const Posting posting(posted);
        return real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    }
    // As for QMetaMethod::invoke above.
    bool called = false;
    const bool delivered = QMetaObject::invokeMethod(
        object,
        [&] {
            called = real(object, member, Qt::DirectConnection, ret, a0, a1, a2, a3, a4, a5, a6, a7,
                          a8, a9);
        },
        Qt::BlockingQueuedConnection);
    return delivered && called;
}

void QSemaphore::acquire(int n)
{
    static const auto real = qtFunction<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto real =
        qtFunction<bool (*)(QSemaphore *, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = real(this, n);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto real =
        qtFunction<bool (*)(QSemaphore *, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = real(this, n, timeout);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

void QSemaphore::release(int n)
{
    static const auto real = qtFunction<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

void QThread::start(Priority priority)
{
    static const auto real =
        qtFunction<void (*)(QThread *, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // Direct: runs in the ending thread, which posts the marker to its own deferred deletes. Qt
    // does nothing for a thread that runs already.
    if (!isRunning()) {
        auto *marker = new ThreadEndMarker(this);
        marker->moveToThread(this);
        connect(this, SIGNAL(finished()), marker, SLOT(deleteLater()), Qt::DirectConnection);
    }
    // What this thread did before reaches the new one through the thread's creation, which the
    // sanitizer sees, and posts to the thread's queue from elsewhere are marked on the queue.
    real(this, priority);
    // But a post that Qt makes to a thread that has no event dispatcher yet wakes nobody, so
    // nothing marks it: return once the new thread has its dispatcher (a wait that only this
    // build makes).
    while (isRunning() && !QAbstractEventDispatcher::instance(this))
        yieldCurrentThread();
}

void QThread::quit()
{
    static const auto real = qtFunction<void (*)(QThread *)>("_ZN7QThread4quitEv");
    // The thread's end, its deferred deletes among them, is delivered by the thread after it.
    __tsan_release(QThreadData::get2(this));
    real(this);
}

void QThread::exit(int returnCode)
{
    static const auto real = qtFunction<void (*)(QThread *, int)>("_ZN7QThread4exitEi");
    __tsan_release(QThreadData::get2(this));
    real(this, returnCode);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real =
        qtFunction<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = qtFunction<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended)
        __tsan_acquire(this);
    return ended;
}
