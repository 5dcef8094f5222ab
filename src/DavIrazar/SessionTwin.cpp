#include "SessionTwin.h"

#include "Expansion.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "ThreadedTcpSocket.h"
#include "WowSocket.h"

#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

SessionTwin::SessionTwin(QObject *parent)
    : TwinObject(parent)
{ }

SessionTwin::~SessionTwin()
{
    QList<Entry> remaining;
    {
        QMutexLocker locker(&m_handlersLock);
        remaining.swap(m_handlers);
    }
    if (kind() != KindBackend)
        return;
    for (auto run = m_endedRuns.crbegin(); run != m_endedRuns.crend(); ++run)
        remaining.append(run->handlers);
    // A backend destroyed during a run: handlers of its own thread go at once (or to the
    // interface's thread, where QML may hold them), the others (chat and resolution threads)
    // through their own threads' queues, never from here; last first, as at the end of a run.
    for (auto it = remaining.crbegin(); it != remaining.crend(); ++it) {
        if (!it->handler)
            continue;
        if (it->handler->thread() != QThread::currentThread())
            it->handler->deleteLater();
        else if (!it->handler->handOverForDeletion())
            delete it->handler;
    }
}

QList<QObject *> SessionTwin::handlers() const
{
    QMutexLocker locker(&m_handlersLock);
    QList<QObject *> list;
    list.reserve(m_handlers.size());
    for (const Entry &entry : m_handlers)
        list.append(entry.handler);
    return list;
}

void SessionTwin::dropQueued() const
{
    const QSharedPointer<TwinObject> strong = kind() == KindBackend ? nullptr : sharedBackend();
    const auto *session =
        kind() == KindBackend ? this : qobject_cast<const SessionTwin *>(strong.data());
    if (!session)
        return;
    const QList<Entry> run = session->snapshot();
    for (const Entry &entry : run) {
        const HandlerOrNotifier::Guard::Access alive(entry.guard.lock());
        if (alive)
            alive.get()->dropQueued();
    }
}

bool SessionTwin::waitForDeactivation(int timeoutMs)
{
    QEventLoop loop;
    bool deactivated = false;
    connect(this, &SessionTwin::sessionDeactivated, &loop, [&loop, &deactivated] {
        deactivated = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!deactivated) {
        TLOG_WARNING(LogCat::Default)
            << metaObject()->className() << "did not become inactive within" << timeoutMs << "ms";
    }
    return deactivated;
}

void SessionTwin::testThread()
{
    TLOG_DEBUG(LogCat::Default) << QThread::currentThread();
}

void SessionTwin::start()
{
    setSessionActive(true);
}

void SessionTwin::stop()
{
    setSessionActive(false);
}

void SessionTwin::setSessionActive(bool b)
{
    switch (kind()) {
    case KindBackend:
        TLOG_DEBUG(LogCat::Default) << metaObject()->className() << "session active:" << b;
        if (m_active.load() == b)
            return;
        m_active.store(b);
        emit backendSessionActiveChanged(b);
        return;
    case KindFrontend:
        if (m_active.load() == b)
            return;
        m_active.store(b);
        emit sessionActiveChanged(b);
        return;
    default:
        return;
    }
}

void SessionTwin::checkSessionActive() { }

void SessionTwin::onSessionDeactivated()
{
    // The ended run's links go with it; most are cut by a stop already.
    cutChains();
    QList<Entry> ended;
    {
        QMutexLocker locker(&m_handlersLock);
        ended.swap(m_handlers);
    }
    const quint64 announcement = ++m_announcements;
    emit backendHandlersChanged({}, announcement);
    keepUntilHeard(ended, announcement);
}

void SessionTwin::keepUntilHeard(Entries ended, quint64 announcement)
{
    EndedRun run;
    run.announcement = announcement;
    run.waiting = hearingFrontends();
    run.handlers = std::move(ended);
    if (run.waiting.isEmpty() || run.handlers.isEmpty()) {
        deleteHandlers(run.handlers);
        return;
    }
    m_endedRuns.append(run);
    QTimer::singleShot(kEndedRunBoundMs, this, [this, announcement] {
        for (int i = 0; i < m_endedRuns.size(); ++i) {
            if (m_endedRuns.at(i).announcement != announcement)
                continue;
            TLOG_WARNING(LogCat::Default)
                << metaObject()->className() << "let an ended run's handlers go before"
                << m_endedRuns.at(i).waiting.size() << "frontends had heard its end, after"
                << kEndedRunBoundMs << "ms";
            deleteHandlers(m_endedRuns.takeAt(i).handlers);
            return;
        }
    });
}

void SessionTwin::announcementTaken(quint64 announcement, const TwinObject *frontend)
{
    for (int i = 0; i < m_endedRuns.size();) {
        EndedRun &run = m_endedRuns[i];
        if (run.announcement <= announcement)
            run.waiting.removeAll(frontend);
        if (run.waiting.isEmpty())
            deleteHandlers(m_endedRuns.takeAt(i).handlers);
        else
            ++i;
    }
}

void SessionTwin::frontendDetached(const TwinObject *frontend)
{
    // One destroyed hears nothing more.
    announcementTaken(m_announcements, frontend);
}

void SessionTwin::deleteHandlers(const Entries &handlers)
{
    // Deletions queued to one thread run in the order they were queued (the channels handler
    // shares the chat handler's thread). Where QML may hold the handlers, each is handed on to
    // the interface's thread there, which deletes it (HandlerHandOff).
    for (auto it = handlers.crbegin(); it != handlers.crend(); ++it) {
        if (it->handler)
            it->handler->deleteLater();
    }
}

void SessionTwin::publishHandlers()
{
    emit backendHandlersChanged(snapshot(), ++m_announcements);
}

void SessionTwin::setHandlers(SessionTwin::Entries handlers, quint64 announcement)
{
    // A list heard late may name handlers already gone; they keep their places, empty.
    for (Entry &entry : handlers) {
        const std::shared_ptr<HandlerOrNotifier::Guard> guard = entry.guard.lock();
        if (!guard || guard->isRetiring())
            entry.handler = nullptr;
    }
    {
        QMutexLocker locker(&m_handlersLock);
        m_handlers = handlers;
    }
    emit handlersChanged();
    // Whatever attaches to the handlers as the list changes has done so.
    const QSharedPointer<TwinObject> strong = sharedBackend();
    auto *backendSession = qobject_cast<SessionTwin *>(strong.data());
    if (!backendSession || announcement == 0)
        return;
    const TwinObject *self = this;
    QMetaObject::invokeMethod(
        backendSession,
        [backendSession, announcement, self] {
            backendSession->announcementTaken(announcement, self);
        },
        Qt::QueuedConnection);
}

void SessionTwin::constructorBase()
{
    static const int entries = qRegisterMetaType<SessionTwin::Entries>();
    Q_UNUSED(entries)
    TwinObject::constructorBase();
    if (kind() != KindBackend)
        return;
    // Made while the backend is built, so they run before anything a frontend or another
    // service connects later.
    connect(
        this, &SessionTwin::backendSessionActiveChanged, this,
        [this](bool active) {
            if (active)
                emit sessionActivated();
            else
                emit sessionDeactivated();
        },
        Qt::DirectConnection);
    connect(this, &SessionTwin::sessionDeactivated, this, &SessionTwin::onSessionDeactivated);
    // The end of this thread (the program's end) waits for no frontend: what was kept for them
    // goes, and Qt deletes what is of this thread as the thread finishes.
    connect(
        thread(), &QThread::finished, this,
        [this] {
            for (const EndedRun &run : qAsConst(m_endedRuns))
                deleteHandlers(run.handlers);
            m_endedRuns.clear();
        },
        Qt::DirectConnection);
}

void SessionTwin::prepareAfterBackendChanged()
{
    TwinObject::prepareAfterBackendChanged();
    auto *backendSession = qobject_cast<SessionTwin *>(backend());
    if (!backendSession) {
        setHandlers({}, 0);
        return;
    }
    // Connected before the list is read: an announcement in between comes after that list, and
    // the last one heard is the latest.
    connect(backendSession, &SessionTwin::backendHandlersChanged, this, &SessionTwin::setHandlers);
    setHandlers(backendSession->snapshot(), 0);
    connect(backendSession, &SessionTwin::backendSessionActiveChanged, this,
            &SessionTwin::setSessionActive);
}

void SessionTwin::insertHandler(int position, HandlerOrNotifier *handler)
{
    Entry entry;
    entry.handler = handler;
    entry.guard = handler ? handler->lifeGuard() : std::weak_ptr<HandlerOrNotifier::Guard>();
    QMutexLocker locker(&m_handlersLock);
    m_handlers.insert(qBound(0, position, int(m_handlers.size())), entry);
}

QList<HandlerOrNotifier *> SessionTwin::handlerList() const
{
    QMutexLocker locker(&m_handlersLock);
    QList<HandlerOrNotifier *> list;
    list.reserve(m_handlers.size());
    for (const Entry &entry : m_handlers)
        list.append(entry.handler);
    return list;
}

bool SessionTwin::isAnyHandlerRunning() const
{
    const QList<HandlerOrNotifier *> list = handlerList();
    for (HandlerOrNotifier *handler : list) {
        if (handler && handler->isHandlerRunning())
            return true;
    }
    return false;
}

bool SessionTwin::mayStartRun(int expansion) const
{
    if (isSessionActive()) {
        TLOG_DEBUG(LogCat::Default) << metaObject()->className() << "already active; start ignored";
        return false;
    }
    if (expansion != Expansion::BC && expansion != Expansion::WOTLK) {
        TLOG_CRITICAL(LogCat::Default) << "Unsupported build:" << expansion;
        return false;
    }
    return true;
}

void SessionTwin::watchSocket(WowSocket *socket)
{
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    // Handed the socket itself: a handler that hears the error first can end the run, which lets
    // go of its socket, before the error reaches this listener.
    const QPointer<WowSocket> failed(socket);
    connect(socket, &WowSocket::socketError, this, [this, failed] { reportSocketError(failed); });
    connect(socket, &WowSocket::disconnected, this, &SessionTwin::checkSessionActive, unique);
    if (ThreadedTcpSocket *tcp = socket->tcpSocket()) {
        connect(tcp, &QAbstractSocket::stateChanged, this,
                [this](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::UnconnectedState)
                        checkSessionActive();
                });
    }
}

void SessionTwin::reportSocketError(const WowSocket *socket)
{
    Q_UNUSED(socket)
    emit connectionBroken();
}

void SessionTwin::addChain(const QMetaObject::Connection &chain)
{
    m_chains.append(chain);
}

void SessionTwin::cutChains()
{
    for (const QMetaObject::Connection &chain : qAsConst(m_chains))
        disconnect(chain);
    m_chains.clear();
}

bool SessionTwin::isRunOver(const WowSocket *socket) const
{
    if (isAnyHandlerRunning())
        return false;
    return !socket || socket->tcpState() == QAbstractSocket::UnconnectedState;
}

SessionTwin::Entries SessionTwin::snapshot() const
{
    QMutexLocker locker(&m_handlersLock);
    return m_handlers;
}
