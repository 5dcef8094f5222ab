#include "HandlerNotifier.h"

#include "HandlerHandOff.h"
#include "Utilities/ThreadReaper.h"

#include <QEvent>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <unordered_map>

namespace {
// A run's results are a handful of signals; a server that floods one (notifications) must not
// make the record grow without end.
constexpr size_t s_runRecordLimit = 1000;

// Handler pointers travel in queued attachments and in QML properties; lists of a handler's
// objects in its signals, which are kept for late notifiers.
const bool s_metaTypesRegistered = (qRegisterMetaType<HandlerOrNotifier *>("HandlerOrNotifier*"),
                                    qRegisterMetaType<QList<QObject *>>("QList<QObject*>"), true);

QMetaMethod saveSignalSlot()
{
    const QMetaObject &meta = HandlerOrNotifier::staticMetaObject;
    return meta.method(meta.indexOfSlot("saveSignalToHistory()"));
}

// The class that declares a handler's notifier signals: the one right below HandlerOrNotifier.
const QMetaObject *notifierClassOf(const QMetaObject *meta)
{
    for (; meta && meta != &HandlerOrNotifier::staticMetaObject; meta = meta->superClass()) {
        if (meta->superClass() == &HandlerOrNotifier::staticMetaObject)
            return meta;
    }
    return nullptr;
}

// The meta-types of a signal's parameters, as a recorder copies them.
QVector<int> argumentTypes(QObject *source, const QMetaMethod &signal)
{
    QVector<int> types;
    types.reserve(signal.parameterCount());
    for (int i = 0; i < signal.parameterCount(); ++i) {
        int type = signal.parameterType(i);
        if (type == QMetaType::UnknownType) {
            // A type the moc could not name may still be registered by the class itself.
            void *argv[] = {&type, &i};
            QMetaObject::metacall(source, QMetaObject::RegisterMethodArgumentMetaType,
                                  signal.methodIndex(), argv);
            if (type == -1)
                type = QMetaType::UnknownType;
        }
        types.append(type);
    }
    return types;
}

// The signals of a class that a screen's history keeps, and those that a notifier attaching
// late is told of, by method index with their signatures.
struct KeptSignal
{
    int index;
    QString signature;
    QVector<int> types; // of its parameters
};

struct KeptSignals
{
    std::vector<KeptSignal> history;
    std::vector<KeptSignal> run;
};

std::unique_ptr<KeptSignals> findKeptSignals(QObject *object, const QMetaObject *meta)
{
    auto kept = std::make_unique<KeptSignals>();
    // Only what the notifier class declares is worth keeping for a screen; the lifecycle and
    // broadcast signals describe the present, not a history.
    if (const QMetaObject *notifierMeta = meta->superClass()) {
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            const QByteArray signature = method.methodSignature();
            if (notifierMeta->indexOfSignal(signature.constData()) < 0
                || HandlerOrNotifier::staticMetaObject.indexOfMethod(signature.constData()) >= 0)
                continue;
            kept->history.push_back(
                {i, QString::fromLatin1(signature), argumentTypes(object, method)});
        }
    }
    const auto keepForRun = [&kept, object](const QMetaMethod &signal) {
        kept->run.push_back({signal.methodIndex(), QString::fromLatin1(signal.methodSignature()),
                             argumentTypes(object, signal)});
    };
    if (const QMetaObject *notifierMeta = notifierClassOf(meta)) {
        for (int i = notifierMeta->methodOffset(); i < notifierMeta->methodCount(); ++i) {
            if (notifierMeta->method(i).methodType() == QMetaMethod::Signal)
                keepForRun(notifierMeta->method(i));
        }
    }
    keepForRun(QMetaMethod::fromSignal(&HandlerOrNotifier::handleStarted));
    keepForRun(QMetaMethod::fromSignal(&HandlerOrNotifier::handleFinished));
    keepForRun(QMetaMethod::fromSignal(&HandlerOrNotifier::handleFinishedSuccess));
    keepForRun(QMetaMethod::fromSignal(&HandlerOrNotifier::handleFinishedUnsuccess));
    return kept;
}

// Found once per handler class, as every start of every handler needs them. Handlers are made
// in C++ only, so their meta-objects are their classes' own, which live as long as the process.
const KeptSignals &keptSignalsOfHandlerClass(HandlerOrNotifier *handler)
{
    static QMutex lock;
    static std::unordered_map<const QMetaObject *, std::unique_ptr<KeptSignals>> classes;
    const QMetaObject *meta = handler->metaObject();
    QMutexLocker locker(&lock);
    std::unique_ptr<KeptSignals> &kept = classes[meta];
    if (!kept)
        kept = findKeptSignals(handler, meta);
    return *kept;
}

template<class T>
bool sameOwner(const std::weak_ptr<T> &a, const std::weak_ptr<T> &b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// The arguments of one emission as values. A value of a type without a name stays invalid: a
// replay skips such a record.
QVariantList argumentValues(const QVector<int> &types, void **arguments)
{
    QVariantList values;
    values.reserve(types.size());
    for (int i = 0; i < types.size(); ++i) {
        const int type = types[i];
        if (type == QMetaType::QVariant)
            values.append(*static_cast<const QVariant *>(arguments[i + 1]));
        else
            values.append(QVariant(type, arguments[i + 1]));
    }
    return values;
}

// The first method index past QObject's own: a recorder's own members, by its qt_metacall.
int firstRecorderMethod()
{
    static const int index = QObject::staticMetaObject.methodCount();
    return index;
}
} // namespace

// The arguments of every emission of one signal of an object, in order, until taken: what a
// QSignalSpy keeps, without the event loop that each spy carries for its waits (two objects a
// signal, and every start of a handler makes a dozen).
class HandlerOrNotifier::SignalArguments : public QObject
{
public:
    SignalArguments(QObject *source, int signalIndex, const QVector<int> &types)
        : m_types(types)
    {
        // This object's one recording member.
        QMetaObject::connect(source, signalIndex, this, firstRecorderMethod(),
                             Qt::DirectConnection);
    }

    bool isEmpty() const { return m_emissions.isEmpty(); }
    QVariantList takeFirst() { return m_emissions.takeFirst(); }

    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override
    {
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id == 0)
            record(arguments);
        return id - 1;
    }

private:
    void record(void **arguments) { m_emissions.append(argumentValues(m_types, arguments)); }

    const QVector<int> m_types;
    QList<QVariantList> m_emissions;
};

// The run's record for notifiers that attach late: one object for every kept signal, whose
// emissions it appends to the record as they happen. Connected before the handler's own
// listeners, so an emission is in the record before anything it sets off.
class HandlerOrNotifier::RunRecorder : public QObject
{
public:
    // `kept` belongs to the handler's class and outlives the recorder.
    RunRecorder(HandlerOrNotifier *handler, const std::vector<KeptSignal> &kept,
                std::vector<SignalRecord> *record)
        : m_signals(kept)
        , m_record(record)
    {
        for (size_t i = 0; i < kept.size(); ++i) {
            QMetaObject::connect(handler, kept[i].index, this, firstRecorderMethod() + int(i),
                                 Qt::DirectConnection);
        }
    }

    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override
    {
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        const int count = int(m_signals.size());
        if (id < count)
            record(m_signals[size_t(id)], arguments);
        return id - count;
    }

private:
    void record(const KeptSignal &signal, void **arguments)
    {
        if (m_full)
            return;
        if (m_record->size() >= s_runRecordLimit) {
            TLOG_WARNING(LogCat::Handlers) << "A handler keeps no more signals for notifiers that "
                                              "attach late";
            // The record stays as it is; only the keeping ends.
            m_full = true;
            return;
        }
        m_record->push_back({signal.signature, argumentValues(signal.types, arguments)});
    }

    const std::vector<KeptSignal> &m_signals;
    std::vector<SignalRecord> *const m_record;
    bool m_full = false;
};

HandlerOrNotifier::HandlerOrNotifier(QObject *parent, int role)
    : QObjectNotifier(parent)
    , m_role(role)
    , m_guard(role == RoleHandler ? HandlerRegistry::enter(this) : std::make_shared<Guard>(this))
{
    Q_UNUSED(s_metaTypesRegistered)
    if (m_role == RoleHandler) {
        // One reaction in place of three slots: the notifier may be gone by the time the queued
        // attachment runs here, and all three steps must see it alive (its guard held).
        connect(this, &HandlerOrNotifier::notifierAttached, this,
                &HandlerOrNotifier::onNotifierAttachedGuarded);
        // First listeners of the two finishing signals, so that handleFinished reaches its
        // listeners before anyone else hears how the run ended.
        connect(this, &HandlerOrNotifier::handleFinishedSuccess, this,
                &HandlerOrNotifier::handleFinished);
        connect(this, &HandlerOrNotifier::handleFinishedUnsuccess, this,
                &HandlerOrNotifier::handleFinished);
        // Here, before any other thread can see the handler.
        HandlerHandOff::prepare(this);
    } else {
        connect(this, &HandlerOrNotifier::handlerChanged, this, &HandlerOrNotifier::notifyHandler);
    }
}

HandlerOrNotifier::~HandlerOrNotifier()
{
    // Done already by the derived destructors; kept for objects of this very class.
    retireLifeGuard();
    // Cut before the watcher goes with the children: a handler that goes in its own thread at
    // this moment would otherwise announce its end to a receiver being destroyed, and Qt loses
    // the function object of a queued link in that case.
    disconnect(m_handlerGone);

    if (m_ownsThread && m_workerThread) {
        if (QThread::currentThread() == m_workerThread) {
            // The thread cannot join itself.
            releaseOwnThread();
        } else {
            m_workerThread->quit();
            m_workerThread->wait();
            ThreadReaper::forget(m_workerThread);
            delete m_workerThread;
            m_workerThread = nullptr;
        }
    }
    m_spies.clear();
    m_history.clear();
    m_runRecorder.reset();
    m_runRecord.clear();
}

bool HandlerOrNotifier::handOverForDeletion()
{
    if (m_role != RoleHandler)
        return false;
    if (isHandedOver())
        return true;
    if (!HandlerHandOff::isInUseFor(this))
        return false;
    // What its deletion here would do first, waiting for whoever uses it through its guard: no
    // one reaches it that way any more. Should the hand-off be gone by the move, it is deleted
    // here, guard retired.
    retireLifeGuard();
    // The interface's thread may delete the handler as soon as the move is done: its lock is let
    // go inside the move, and nothing of it is touched after.
    return HandlerHandOff::takeOver(this, [this](QThread *into) {
        // Held across the move: a call that finds the handler in the interface's thread finds
        // it handed over too.
        QMutexLocker locker(&m_handOverLock);
        m_handedOver.store(true, std::memory_order_release);
        // Its timers (a ping, a wait for names) must not fire in the interface's thread, and the
        // thread it made for itself ends.
        for (QTimer *timer : findChildren<QTimer *>())
            timer->stop();
        releaseOwnThread();
        moveToThread(into);
    });
}

bool HandlerOrNotifier::isHandedOver() const
{
    QMutexLocker locker(&m_handOverLock);
    return m_handedOver.load(std::memory_order_acquire);
}

void HandlerOrNotifier::releaseOwnThread()
{
    if (!m_ownsThread || !m_workerThread)
        return;
    m_workerThread->quit();
    ThreadReaper::adopt(m_workerThread);
    m_workerThread = nullptr;
    m_ownsThread = false;
}

bool HandlerOrNotifier::event(QEvent *event)
{
    if (m_role == RoleHandler) {
        // Handed over, it waits in the interface's thread for its deletion: what still comes for
        // it is dropped, as its deletion would have dropped it. Its move's own notice goes through.
        if (event->type() != QEvent::ThreadChange && m_handedOver.load(std::memory_order_acquire))
            return true;
        if (event->type() == QEvent::DeferredDelete && handOverForDeletion())
            return true;
    }
    return QObjectNotifier::event(event);
}

void HandlerOrNotifier::retireLifeGuard()
{
    if (m_role == RoleHandler)
        HandlerRegistry::leave(this, m_guard);
    else
        m_guard->clear();
}

Expansion::Addon HandlerOrNotifier::expansion() const
{
    return Expansion::UNKNOWN;
}

HandlerOrNotifier *HandlerOrNotifier::handler() const
{
    const std::shared_ptr<Guard> guard = m_handlerGuard.lock();
    return guard && !guard->isRetiring() ? m_handler : nullptr;
}

void HandlerOrNotifier::setHandler(HandlerOrNotifier *handler)
{
    const std::weak_ptr<Guard> guard = HandlerRegistry::find(handler);
    {
        const Guard::Access alive(guard.lock());
        HandlerOrNotifier *live = alive.get();
        if (live == this->handler())
            return;
        disconnect(m_handlerGone);
        m_handler = live;
        m_handlerGuard = live ? guard : std::weak_ptr<Guard>();
        if (live) {
            // Announced in the handler's thread as it goes, queued here. Not with this object as
            // the context: the handler cuts every link to its notifiers at each broadcast change.
            if (!m_handlerWatch)
                m_handlerWatch = new QObject(this);
            m_handlerGone = connect(live, &QObject::destroyed, m_handlerWatch,
                                    [this, guard] { forgetHandler(guard); });
        }
    }
    emit handlerChanged(m_handler);
}

void HandlerOrNotifier::forgetHandler(const std::weak_ptr<Guard> &guard)
{
    // A handler attached before the current one may announce its end late.
    if (!m_handler || !sameOwner(guard, m_handlerGuard))
        return;
    disconnect(m_handlerGone);
    m_handler = nullptr;
    m_handlerGuard.reset();
    emit handlerChanged(nullptr);
}

void HandlerOrNotifier::dropQueued()
{
    m_dropQueued.store(true, std::memory_order_release);
}

void HandlerOrNotifier::enableBroadcastLater()
{
    invokeLater([this] { enableBroadcast(); });
}

void HandlerOrNotifier::disableBroadcastLater(bool isSaveHistory)
{
    invokeLater([this, isSaveHistory] { disableBroadcast(isSaveHistory); });
}

// --- Lifecycle ---

void HandlerOrNotifier::startHandle()
{
    beginRun(true);
}

void HandlerOrNotifier::beginRun(bool connectReceiversNow)
{
    TLOG_DEBUG(LogCat::Handlers) << metaObject()->className() << "started in thread:" << thread();
    m_stopRequested.store(false, std::memory_order_release);
    // A new run: what a late notifier needs is this run's story only.
    dropRunRecord();
    keepRunForLateNotifiers();
    clearData();
    if (connectReceiversNow)
        connectReceivers();
    initConnections();
    // A stop cuts every link with the socket, its failure link included; a restarted handler
    // must still end when its socket fails.
    watchSocketFailure();
    m_state.store(HandleStarted, std::memory_order_relaxed);
    emit handleStarted();
}

void HandlerOrNotifier::startHandleLater()
{
    if (QThread::currentThread() == thread()) {
        if (!isHandedOver())
            startHandle();
        return;
    }
    // Queued first, wired second: a packet can only reach the handler's queue behind the start,
    // which then finds its receivers wired.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isHandedOver())
                beginRun(false);
        },
        Qt::QueuedConnection);
    connectReceivers();
}

void HandlerOrNotifier::stopHandleSuccess()
{
    if (!isHandlerRunning())
        return;
    TLOG_DEBUG(LogCat::Handlers) << metaObject()->className() << "about to stop";
    finishHandle();
    m_state.store(HandleSucceeded, std::memory_order_relaxed);
    emit handleFinishedSuccess();
}

void HandlerOrNotifier::stopHandleSuccessLater()
{
    m_stopRequested.store(true, std::memory_order_release);
    invokeLater([this] { stopHandleSuccess(); });
}

void HandlerOrNotifier::stopHandleUnsuccess()
{
    if (!isHandlerRunning())
        return;
    TLOG_DEBUG(LogCat::Handlers) << metaObject()->className() << "about to stop";
    finishHandle();
    // Made anew after the stop cut every link, so the socket closes after every other listener
    // of the failure has been served.
    if (m_socket && m_socket->tcpState() == QAbstractSocket::ConnectedState) {
        connect(this, &HandlerOrNotifier::handleFinishedUnsuccess, m_socket,
                &WowSocket::closeConnectionLater, Qt::UniqueConnection);
    }
    m_state.store(HandleFailed, std::memory_order_relaxed);
    emit handleFinishedUnsuccess();
}

void HandlerOrNotifier::finishHandle()
{
    if (!isHandlerRunning())
        return;
    // Packets queued before the links are cut still arrive: they find the handler stopping.
    m_stopRequested.store(true, std::memory_order_release);
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        disconnect(this, nullptr, m_socket, nullptr);
    }
    onStopHandle();
}

void HandlerOrNotifier::bindSocket(WowSocket *socket)
{
    if (socket == m_socket)
        return;
    // A handler speaks on one socket: the failure of a socket it left must not end it.
    if (m_socket) {
        disconnect(m_socket, &WowSocket::socketError, this,
                   &HandlerOrNotifier::stopHandleUnsuccess);
    }
    m_socket = socket;
    watchSocketFailure();
}

void HandlerOrNotifier::watchSocketFailure()
{
    if (m_socket) {
        connect(m_socket, &WowSocket::socketError, this, &HandlerOrNotifier::stopHandleUnsuccess,
                Qt::UniqueConnection);
    }
}

void HandlerOrNotifier::enableThreading(QThread *thread)
{
    QThread *previous = m_ownsThread ? m_workerThread : nullptr;
    if (thread) {
        m_workerThread = thread;
        m_ownsThread = false;
    } else {
        m_workerThread = new QThread;
        m_ownsThread = true;
        ThreadReaper::track(m_workerThread);
        TLOG_DEBUG(LogCat::Handlers) << "Create thread" << m_workerThread << "for handler" << this;
    }

    if (QThread::currentThread() == this->thread())
        moveToThreadSlot();
    else
        QMetaObject::invokeMethod(this, &HandlerOrNotifier::moveToThreadSlot,
                                  Qt::BlockingQueuedConnection);

    // The handler has left the thread it owned before that thread is ended, so it never lives
    // in a thread that is gone.
    if (previous && previous != m_workerThread) {
        if (QThread::currentThread() == previous) {
            previous->quit();
            ThreadReaper::adopt(previous);
        } else {
            previous->quit();
            previous->wait();
            ThreadReaper::forget(previous);
            delete previous;
        }
    }

    if (!m_workerThread->isRunning())
        m_workerThread->start(QThread::LowPriority);
}

void HandlerOrNotifier::moveToThreadSlot()
{
    moveToThread(m_workerThread);
    QMetaObject::invokeMethod(this, &HandlerOrNotifier::onMovedToThread, Qt::QueuedConnection);
}

void HandlerOrNotifier::onNotifierAttached(HandlerOrNotifier *) { }
void HandlerOrNotifier::initConnections() { }
void HandlerOrNotifier::connectReceivers() { }
void HandlerOrNotifier::onStopHandle() { }
void HandlerOrNotifier::onMovedToThread() { }
void HandlerOrNotifier::clearData() { }

// --- Notifiers ---

void HandlerOrNotifier::notifyHandler(HandlerOrNotifier *handler)
{
    if (!handler)
        return;
    // Alive for the whole attachment; gone meanwhile, it gets nothing.
    const Guard::Access alive(HandlerRegistry::find(handler).lock());
    if (alive.get() != handler)
        return;
    {
        // The handler was just written into the property, so it lives; leave it the guard of
        // this notifier for its thread to check when the attachment arrives there. Guards are
        // only looked at here, never waited for: the handler's thread takes this lock while it
        // holds a notifier's guard.
        QMutexLocker locker(&handler->m_notifierGuardsLock);
        for (auto it = handler->m_notifierGuards.begin(); it != handler->m_notifierGuards.end();) {
            if (it.value()->isCleared())
                it = handler->m_notifierGuards.erase(it);
            else
                ++it;
        }
        handler->m_notifierGuards.insert(this, m_guard);
    }
    emit handler->notifierAttached(this);
}

std::shared_ptr<HandlerOrNotifier::Guard>
HandlerOrNotifier::attachedNotifierGuard(HandlerOrNotifier *notifier) const
{
    QMutexLocker locker(&m_notifierGuardsLock);
    return m_notifierGuards.value(notifier);
}

void HandlerOrNotifier::onNotifierAttachedGuarded(HandlerOrNotifier *notifier)
{
    const Guard::Access alive(attachedNotifierGuard(notifier));
    if (!alive || alive.get() != notifier)
        return;
    makeConnectionsWithNotifier(notifier);
    enableBroadcastForNotifier(notifier);
    onNotifierAttached(notifier);
    replayRunTo(notifier);
}

void HandlerOrNotifier::makeConnectionsWithNotifier(HandlerOrNotifier *notifier)
{
    const std::weak_ptr<Guard> guard = attachedNotifierGuard(notifier);
    // Nothing is linked to the notifier itself: one made once for the whole window lives through
    // many sessions' handlers and would keep a link of each, and cutting such a link from this
    // thread would have Qt ask the notifier for its meta-object here, while QML may be building
    // it in the notifier's thread. The pairs of notifiers that have gone, or that attach again,
    // are cut here instead; the others go with this handler.
    for (auto it = m_notifierLinks.begin(); it != m_notifierLinks.end();) {
        const std::shared_ptr<Guard> other = it->notifier.lock();
        if (other && !other->isRetiring() && !sameOwner(it->notifier, guard)) {
            ++it;
            continue;
        }
        disconnect(it->rebind);
        disconnect(it->unbind);
        it = m_notifierLinks.erase(it);
    }
    // Direct: both signals are emitted in this thread, and the notifier must be rebound before
    // a replay that follows at once. The handler is the context, not the notifier: cutting the
    // relays to the notifier must leave these in place. The guard keeps a dying notifier out of
    // reach.
    const QMetaObject::Connection rebind = connect(
        this, &HandlerOrNotifier::broadcastEnabled, this,
        [this, guard] {
            const Guard::Access alive(guard.lock());
            if (alive)
                enableBroadcastForNotifier(alive.get());
        },
        Qt::DirectConnection);
    const QMetaObject::Connection unbind = connect(
        this, &HandlerOrNotifier::broadcastDisabled, this,
        [this, guard] {
            const Guard::Access alive(guard.lock());
            if (alive)
                disableBroadcastForNotifier(alive.get());
        },
        Qt::DirectConnection);
    m_notifierLinks.push_back({guard, rebind, unbind});
}

void HandlerOrNotifier::enableBroadcastForNotifier(HandlerOrNotifier *notifier)
{
    disconnect(this, nullptr, notifier, nullptr);
    if (m_broadcast)
        notifier->bindSignalsFromObject(this);
}

void HandlerOrNotifier::disableBroadcastForNotifier(HandlerOrNotifier *notifier)
{
    disconnect(this, nullptr, notifier, nullptr);
}

// --- Broadcasting and history ---

void HandlerOrNotifier::enableBroadcast()
{
    if (m_broadcast)
        return;
    clearSignalSpies();
    m_broadcast = true;
    emit broadcastEnabledChanged(true);
    emit broadcastEnabled();
    emitSingalsHistory();
    clearSignalsHistory();
}

void HandlerOrNotifier::disableBroadcast(bool isSaveHistory)
{
    if (!m_broadcast)
        return;
    m_broadcast = false;
    // From here on a history, when asked for, keeps what the notifiers miss.
    dropRunRecord();
    emit broadcastEnabledChanged(false);
    emit broadcastDisabled();
    if (isSaveHistory)
        startSignalsHistory();
}

void HandlerOrNotifier::startSignalsHistory()
{
    const int save = saveSignalSlot().methodIndex();
    // A notifier's meta-object may be one QML made for that object alone.
    std::unique_ptr<KeptSignals> own;
    const KeptSignals &kept = m_role == RoleHandler ? keptSignalsOfHandlerClass(this)
                                                    : *(own = findKeptSignals(this, metaObject()));
    for (const KeptSignal &signal : kept.history) {
        if (m_spies.count(signal.index))
            continue;
        // The spy connects first, so it holds the arguments when saveSignalToHistory runs. By
        // index: the slot takes no arguments, so there is nothing to match.
        m_spies[signal.index] = {
            signal.signature, std::make_unique<SignalArguments>(this, signal.index, signal.types)};
        QMetaObject::connect(this, signal.index, this, save, Qt::AutoConnection);
    }
}

void HandlerOrNotifier::clearSignalSpies()
{
    m_spies.clear();
    disconnect(this, QMetaMethod(), this, saveSignalSlot());
}

void HandlerOrNotifier::clearSignalsHistory()
{
    m_history.clear();
    m_historyFull = false;
}

void HandlerOrNotifier::saveSignalToHistory()
{
    const QObject *source = sender();
    const int index = senderSignalIndex();
    // The spies record this object's own signals, by their index.
    const auto spy = source == this ? m_spies.find(index) : m_spies.end();
    if (index < 0 || spy == m_spies.end() || spy->second.second->isEmpty()) {
        const QMetaObject *meta = source ? source->metaObject() : metaObject();
        TLOG_CRITICAL(LogCat::Default)
            << "Can't save signal history for signal:" << meta->className()
            << (index >= 0 ? meta->method(index).methodSignature() : QByteArray()).constData();
        return;
    }
    if (m_history.size() >= SignalHistoryLimit) {
        if (!m_historyFull) {
            TLOG_WARNING(LogCat::Handlers)
                << metaObject()->className() << "keeps the newest" << SignalHistoryLimit
                << "signals until a screen listens: the oldest go";
            m_historyFull = true;
        }
        m_history.pop_front();
    }
    m_history.push_back({spy->second.first, spy->second.second->takeFirst()});
}

void HandlerOrNotifier::emitSingalsHistory()
{
    // At once, without a pause between records: a pause would hold this thread, its other
    // handlers and any stop queued here for as long as the history is long. Pacing what appears
    // is the screen's business. Each record is taken out before it goes: a receiver served
    // during the replay may start a new recording, which appends here (and may let the oldest
    // go).
    while (!m_history.empty()) {
        const SignalRecord record = std::move(m_history.front());
        m_history.pop_front();
        emitSavedSignal(this, record);
    }
}

void HandlerOrNotifier::keepRunForLateNotifiers()
{
    if (m_role != RoleHandler || !m_broadcast || m_runRecorder)
        return;
    m_runRecorder =
        std::make_unique<RunRecorder>(this, keptSignalsOfHandlerClass(this).run, &m_runRecord);
}

void HandlerOrNotifier::dropRunRecord()
{
    // Its end cuts its links to this object's signals.
    m_runRecorder.reset();
    m_runRecord.clear();
}

void HandlerOrNotifier::replayRunTo(HandlerOrNotifier *notifier)
{
    // Queued into the notifier's thread ahead of every relay that follows from here. Over a copy
    // (the records share their data): a notifier in this very thread is served at once, and
    // whatever it sets off may add to the record meanwhile.
    const std::vector<SignalRecord> run = m_runRecord;
    for (const SignalRecord &record : run)
        emitSavedSignal(notifier, record);
}
