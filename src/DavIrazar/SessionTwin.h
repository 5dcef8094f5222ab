#pragma once

#include "HandlerNotifier.h"
#include "TwinObject.h"

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

class WowSocket;

// Base of the game, realm and world session families: the activity flag, the handler list of
// the current run, and how a backend announces both to its frontends. Only the leaf backend and
// frontend constructors pair the object (constructorBase), never this class.
class SessionTwin : public TwinObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> handlers READ handlers NOTIFY handlersChanged)
    Q_PROPERTY(bool isSessionActive READ isSessionActive NOTIFY sessionActiveChanged)
public:
    // Every wait of the sessions on another thread ends after this long, with a log line.
    static constexpr int kBoundedWaitMs = 5000;
    // How long an ended run's handlers wait for the frontends to hear its end before they go:
    // far longer than a busy machine holds the interface's thread.
    static constexpr int kEndedRunBoundMs = 30000;

    // One handler of a run, with what tells another thread whether it still lives.
    struct Entry
    {
        HandlerOrNotifier *handler = nullptr;
        std::weak_ptr<HandlerOrNotifier::Guard> guard;
    };
    using Entries = QList<Entry>;

    explicit SessionTwin(QObject *parent = nullptr);
    ~SessionTwin() override;

    // Backend: the run's handlers; frontend: its copy, which lags the backend's by the queue.
    QList<QObject *> handlers() const;
    // Any thread.
    bool isSessionActive() const { return m_active.load(); }

    // Any thread: calls use(handler) with the handler at `position` of this object's list, cast
    // to Handler, while that handler cannot be destroyed; false when the position is empty, the
    // cast fails or the handler's run has ended. A frontend's list may still name handlers of an
    // ended run, which are destroyed in their own threads: this is how to touch them safely.
    // Do not wait in `use` on the handler's thread.
    template<class Handler, class Use>
    bool withHandler(int position, Use use) const;

    // Any thread, the user's stop, ahead of the stop itself: every handler of the current run
    // drops what is still queued to it (HandlerOrNotifier::dropQueued). A
    // frontend reaches its backend's list, which does not lag.
    void dropQueued() const;

    // Runs a local event loop until this object's sessionDeactivated() arrives, or at most
    // timeoutMs; the run out is logged. Call it right after stopping an active session.
    bool waitForDeactivation(int timeoutMs = kBoundedWaitMs);

    // Backend, own thread: tells the frontends the run's list as it is now.
    void publishHandlers();

    Q_INVOKABLE void testThread();

signals:
    void connectionBroken();
    void error(QString errorText);
    void sessionDeactivated();
    void sessionActivated();
    void sessionActiveChanged(bool isActive);
    void handlersChanged();
    // Carries the list as it was when announced, and the announcement's number: a frontend that
    // hears it late, after the run has ended even, still sees every run's handlers.
    void backendHandlersChanged(SessionTwin::Entries handlers, quint64 announcement);
    void backendSessionActiveChanged(bool);

public slots:
    virtual void start();
    virtual void stop();

protected slots:
    void setSessionActive(bool b);
    virtual void checkSessionActive();
    void onSessionDeactivated();

private slots:
    void setHandlers(SessionTwin::Entries handlers, quint64 announcement);

protected:
    void constructorBase() override;
    void prepareAfterBackendChanged() override;
    void frontendDetached(const TwinObject *frontend) override;

    // Backend, own thread: puts a handler of the new run into the list at `position`, or at the
    // end when the list is shorter (a QList is never inserted into past its end).
    void insertHandler(int position, HandlerOrNotifier *handler);
    // Backend, own thread: the run's handlers in list order.
    QList<HandlerOrNotifier *> handlerList() const;
    bool isAnyHandlerRunning() const;

    // The steps every leaf backend with a socket takes, in its own thread.
    // Whether start() may make a new run: not while one runs (ignored), and only for a build the
    // sessions speak (a critical line otherwise, and nothing is created).
    bool mayStartRun(int expansion) const;
    // The socket's error becomes reportSocketError(), and the activity is checked again whenever
    // the connection ends, also when it ends without disconnected() (a stop while connecting, a
    // refused connection): the socket becoming unconnected is what always comes.
    void watchSocket(WowSocket *socket);
    // A run's socket failed (null once it is gone): a broken connection, unless the session can
    // say why.
    virtual void reportSocketError(const WowSocket *socket);
    // A link by which one step of the run starts the next. A stop cuts them all first, so that
    // going back never starts the next step; the next run makes its own.
    void addChain(const QMetaObject::Connection &chain);
    void cutChains();
    // No handler of the run is still running and the socket, if any, is unconnected.
    bool isRunOver(const WowSocket *socket) const;

private:
    // The backend's list, copied under its lock: the frontends copy it from their threads.
    Entries snapshot() const;

    // Backend, own thread. An ended run's handlers stay until every frontend that heard of the
    // run has heard its end too, and so had the list with them in it: the window's notifiers
    // attach to them as a frontend takes a list, and a handler gone by then leaves its run's
    // outcome (a refused sign-in) untold. Each frontend takes announcements in their order.
    struct EndedRun
    {
        quint64 announcement = 0;
        QList<const TwinObject *> waiting;
        Entries handlers;
    };
    void keepUntilHeard(Entries ended, quint64 announcement);
    void announcementTaken(quint64 announcement, const TwinObject *frontend);
    // Last first: a handler that shares another's thread comes after the thread's owner in the
    // list, and must be gone before the owner ends that thread.
    static void deleteHandlers(const Entries &handlers);

    mutable QMutex m_handlersLock;
    QList<Entry> m_handlers;
    quint64 m_announcements = 0;
    QList<EndedRun> m_endedRuns;
    std::atomic<bool> m_active{false};
    QList<QMetaObject::Connection> m_chains;
};

Q_DECLARE_METATYPE(SessionTwin::Entries)

template<class Handler, class Use>
bool SessionTwin::withHandler(int position, Use use) const
{
    std::shared_ptr<HandlerOrNotifier::Guard> guard;
    {
        QMutexLocker locker(&m_handlersLock);
        if (position < 0 || position >= m_handlers.size())
            return false;
        guard = m_handlers.at(position).guard.lock();
    }
    const HandlerOrNotifier::Guard::Access alive(guard);
    Handler *handler = qobject_cast<Handler *>(alive.get());
    if (!handler)
        return false;
    use(handler);
    return true;
}
