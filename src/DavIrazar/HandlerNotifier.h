#pragma once

#include "Expansion.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "QObjectNotifier.h"
#include "Sockets/WowSocket.h"
#include "Utilities/LifeGuard.h"
#include "Utilities/LiveRegistry.h"
#include "Utilities/SignalBinder.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class QThread;
class ServerData;

// Base of every protocol handler and of every handler's QML notifier. A handler runs one protocol
// step on a socket in a worker thread; a notifier lives in the GUI thread, is attached to one
// handler through its `handler` property and re-emits the handler's signals while the handler
// broadcasts. Notifier classes declare the signals; handler classes derive from them.
class HandlerOrNotifier : public QObjectNotifier
{
    Q_OBJECT
    Q_PROPERTY(HandlerOrNotifier *handler READ handler WRITE setHandler NOTIFY handlerChanged)
public:
    enum Role { RoleNotifier = 0, RoleHandler = 1 };
    Q_ENUM(Role)
    enum HandleState { HandleIdle = 0, HandleStarted = 1, HandleSucceeded = 2, HandleFailed = 3 };
    Q_ENUM(HandleState)

    // The signals a history keeps while nothing listens, the newest: a server that floods a
    // handler (chat) must not take the memory with it.
    static constexpr size_t SignalHistoryLimit = 10000;

    // Handlers pass no parent and RoleHandler; QML makes notifiers with no parent.
    explicit HandlerOrNotifier(QObject *parent = nullptr, int role = RoleNotifier);
    ~HandlerOrNotifier() override;

    // The protocol build this handler speaks; the per-build authentication handlers say which.
    virtual Expansion::Addon expansion() const;

    int role() const { return m_role; }
    HandleState handleState() const { return HandleState(m_state.load(std::memory_order_relaxed)); }
    // Readable from any thread (the sessions ask it from theirs).
    bool isHandlerRunning() const { return handleState() == HandleStarted; }
    // Handler's thread only, like every broadcast and history member.
    bool isBroadcastEnabled() const { return m_broadcast; }

    // Moves the handler into a thread and starts that thread at low priority. With no thread the
    // handler creates one, owns it and ends it when it is destroyed. Blocks while the handler's
    // current thread moves it when the caller runs elsewhere.
    void enableThreading(QThread *thread = nullptr);
    QThread *workerThread() const { return m_workerThread; }

    void setServerData(ServerData *serverData) { m_serverData = serverData; }
    ServerData *serverData() const { return m_serverData; }

    // Binds the handler to its socket: a failure of the socket ends a running handler
    // unsuccessfully. An object that is not a SocketClass is refused and logged. A run links the
    // socket to the handler and its stop cuts those links: delete a handler once stopped, or once
    // its socket is gone. Where a running handler is deleted beside a live socket, QObject's
    // destructor cuts them, and Qt 5.15 then loses the slot object of a link that the socket's
    // thread is queuing a packet through at that moment.
    template<class SocketClass>
    void setSocket(QObject *object);
    WowSocket *socket() const { return m_socket; }
    // The socket as one of the protocol's classes; null, and logged, when it is another kind.
    template<class SocketClass>
    SocketClass *socket() const;

    // Notifier: the handler it is attached to, null once that handler has begun to go.
    HandlerOrNotifier *handler() const;
    // Notifier: attaches to the handler. The pointer may come from a handler list that lags its
    // session, so it is only looked up, never followed: a handler that has gone counts as none.
    // When the handler goes later, the notifier detaches by itself (handlerChanged with null).
    void setHandler(HandlerOrNotifier *handler);

    using Guard = LifeGuard<HandlerOrNotifier>;
    // For whoever holds this handler outside its session's list: handlers die at the end of each
    // run, in their own threads, so such a holder uses it only inside a Guard::Access.
    std::weak_ptr<Guard> lifeGuard() const { return m_guard; }

    // Any thread, the user's stop of the handler's run, ahead of the stop itself: from here on
    // the packets still queued to the handler are dropped instead of handled (as after a stop),
    // for the run's whole remaining life. What its notifiers were relayed before still reaches
    // them: a listener that must say nothing more once the user stopped drops it itself.
    void dropQueued();

    Q_INVOKABLE void enableBroadcastLater();
    Q_INVOKABLE void disableBroadcastLater(bool isSaveHistory);

    // The handler's own thread, as it is to be deleted: where a QML engine of another thread may
    // have been shown handlers (HandlerHandOff), the handler is handed to that thread, which
    // deletes it, and answers true; it is then done with, as if deleted (and it may be deleted
    // already: the caller touches it no more): it leaves its guard and its own thread, its timers
    // stop, and nothing queued or called later reaches it. False, and nothing done, otherwise:
    // delete it here. A deletion through its thread's queue (deleteLater) comes here by itself.
    bool handOverForDeletion();

signals:
    void handlerChanged(HandlerOrNotifier *handler);
    void notifierAttached(HandlerOrNotifier *notifier);
    void broadcastEnabledChanged(bool b);
    void broadcastDisabled();
    void broadcastEnabled();
    void handleStarted();
    void handleFinished();
    void handleFinishedSuccess();
    void handleFinishedUnsuccess();

public slots:
    void enableBroadcast();
    void disableBroadcast(bool isSaveHistory);
    void startHandle();
    // Any thread: wires the handler's receivers at once and queues the start behind everything
    // already queued to the handler, so whatever those receivers let through lands after it.
    void startHandleLater();
    void stopHandleSuccess();
    // Any thread: what the handler has not yet taken from its queue is dropped from now on;
    // the stop itself follows through the queue.
    void stopHandleSuccessLater();
    void stopHandleUnsuccess();

protected slots:
    // Called in the handler's thread once a notifier has attached; the notifier is alive for the
    // whole call (its destruction waits), so do not block here on the notifier's thread.
    virtual void onNotifierAttached(HandlerOrNotifier *notifier);

protected:
    bool event(QEvent *event) override;

    // How every ...Later method reaches its slot: queued from another thread, at once from the
    // handler's own; never once the handler has been handed over for deletion, when it lives in
    // the interface's thread and a call from there would otherwise run the slot there.
    template<class Call>
    void invokeLater(Call call);

    // The first statement of the destructor of every class derived from this one, whether or
    // not it is the most derived: threads that use the object through its guard (sessions,
    // notifiers, handlers serving a notifier) finish, and none starts, before any part of the
    // object goes. Later calls do nothing.
    void retireLifeGuard();

    // Wiring of the socket's receive signals and of the handler's own, run by every start:
    // make the connections unique.
    virtual void initConnections();
    // The links through which others hand the handler work in its thread (the socket's packets,
    // a cache's requests): only unique connects, from any thread. Run by every start before
    // initConnections, or by startHandleLater in the caller's thread before the start reaches the
    // handler, so that nothing sent meanwhile is missed.
    virtual void connectReceivers();
    // Whether a stop has been asked for (or has run) since the last start: packets still queued
    // to the handler are then dropped instead of handled, so that a stop takes effect whatever
    // the backlog.
    bool isStopRequested() const
    {
        return m_stopRequested.load(std::memory_order_acquire)
            || m_dropQueued.load(std::memory_order_acquire);
    }
    // Runs at the end of every stop, after the socket links are cut.
    virtual void onStopHandle();
    // Runs in the new thread once the handler has moved there.
    virtual void onMovedToThread();
    // Runs first in every start, to drop the results of an earlier run.
    virtual void clearData();

private slots:
    void notifyHandler(HandlerOrNotifier *handler);
    void saveSignalToHistory();
    void emitSingalsHistory();
    void moveToThreadSlot();
    void enableBroadcastForNotifier(HandlerOrNotifier *notifier);
    void disableBroadcastForNotifier(HandlerOrNotifier *notifier);
    void makeConnectionsWithNotifier(HandlerOrNotifier *notifier);

private:
    class SignalArguments;
    class RunRecorder;

    // The start's steps; the receivers may already be wired by the caller of startHandleLater.
    void beginRun(bool connectReceiversNow);
    void finishHandle();
    void startSignalsHistory();
    void clearSignalSpies();
    void clearSignalsHistory();
    void bindSocket(WowSocket *socket);
    void watchSocketFailure();
    // The guard an attaching notifier left here, so that the handler's thread can tell whether
    // that notifier still lives when its queued attachment arrives.
    std::shared_ptr<Guard> attachedNotifierGuard(HandlerOrNotifier *notifier) const;
    void onNotifierAttachedGuarded(HandlerOrNotifier *notifier);
    // Notifier, its own thread: the handler behind `guard` has gone; detach when it is ours.
    void forgetHandler(const std::weak_ptr<Guard> &guard);
    bool isHandedOver() const;
    // The thread the handler made for itself ends once the current event is done there, and
    // whoever ends the process joins it. Only in that thread.
    void releaseOwnThread();

    // What a notifier that attaches late has missed: while the handler broadcasts and keeps no
    // history, every emission of its notifier class's signals and of the lifecycle signals is
    // kept for the run, and replayed to each notifier as it attaches, ahead of the live relays.
    // A handler may finish before the interface has even seen it in its session's list.
    void keepRunForLateNotifiers();
    void dropRunRecord();
    void replayRunTo(HandlerOrNotifier *notifier);

    WowSocket *m_socket = nullptr;
    QThread *m_workerThread = nullptr;
    ServerData *m_serverData = nullptr;
    // Notifier: the attached handler and its guard, through which alone it is reached.
    HandlerOrNotifier *m_handler = nullptr;
    std::weak_ptr<Guard> m_handlerGuard;
    QObject *m_handlerWatch = nullptr;
    QMetaObject::Connection m_handlerGone;
    const int m_role;
    std::atomic<int> m_state{HandleIdle};
    std::atomic<bool> m_stopRequested{false};
    // Handler: whether dropQueued() was called.
    std::atomic<bool> m_dropQueued{false};
    bool m_broadcast = true;
    bool m_ownsThread = false;
    // Set in the handler's thread as it is handed over, before the move, and read wherever a
    // call may reach it after: the lock orders the two.
    mutable QMutex m_handOverLock;
    std::atomic<bool> m_handedOver{false};
    std::deque<SignalRecord> m_history;
    // Whether the history has let its oldest signals go since it started.
    bool m_historyFull = false;
    // By the signal's index, with its signature, as the run's spies below.
    std::map<int, std::pair<QString, std::unique_ptr<SignalArguments>>> m_spies;
    std::vector<SignalRecord> m_runRecord;
    // Appends to m_runRecord while the run is kept; null otherwise.
    std::unique_ptr<RunRecorder> m_runRecorder;

    // Handler, its own thread: for each attached notifier, found by its guard, the links by which
    // a broadcast change binds its relays anew or cuts them.
    struct NotifierLinks
    {
        std::weak_ptr<Guard> notifier;
        QMetaObject::Connection rebind;
        QMetaObject::Connection unbind;
    };
    std::vector<NotifierLinks> m_notifierLinks;

    // Handlers enter the registry, so that a notifier can tell whether a pointer it is given
    // still names a live handler.
    using HandlerRegistry = LiveRegistry<HandlerOrNotifier>;
    const std::shared_ptr<Guard> m_guard;
    mutable QMutex m_notifierGuardsLock;
    QHash<HandlerOrNotifier *, std::shared_ptr<Guard>> m_notifierGuards;
};

template<class Call>
void HandlerOrNotifier::invokeLater(Call call)
{
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)]() mutable {
            if (!isHandedOver())
                call();
        },
        Qt::AutoConnection);
}

template<class SocketClass>
void HandlerOrNotifier::setSocket(QObject *object)
{
    SocketClass *socket = qobject_cast<SocketClass *>(object);
    if (!socket) {
        TLOG_CRITICAL(LogCat::Default) << "Unsupported socket type!";
        return;
    }
    bindSocket(socket);
}

template<class SocketClass>
SocketClass *HandlerOrNotifier::socket() const
{
    SocketClass *socket = qobject_cast<SocketClass *>(m_socket);
    if (!socket) {
        TLOG_CRITICAL(LogCat::Default) << "Unsupported socket type!";
    }
    return socket;
}
