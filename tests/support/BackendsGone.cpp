#include "BackendsGone.h"

#include "ProgramLifecycle.h"
#include "TestWaits.h"
#include "TwinObject.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QWeakPointer>

#include <atomic>
#include <functional>

struct BackendsGone::Watched
{
    // Written in the backend's thread as it is destroyed, read here once that is seen.
    struct Fate
    {
        std::atomic<bool> destroyed{false};
        QMutex lock;
        std::vector<Watched> heldFrontends;
    };

    QWeakPointer<TwinObject> backend;
    QPointer<QThread> thread;
    bool ownThread = false;
    std::shared_ptr<Fate> fate;
};

namespace {

using Watched = BackendsGone::Watched;

// Whether a call queued now to `context` has run: everything queued to its thread before has.
std::shared_ptr<std::atomic<bool>> queueMark(QObject *context)
{
    auto reached = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        context, [reached] { reached->store(true); }, Qt::QueuedConnection);
    return reached;
}

bool waitFor(const std::function<bool()> &condition, const QDeadlineTimer &deadline)
{
    return QTest::qWaitFor(condition, int(qMax<qint64>(0, deadline.remainingTime())));
}

// In the frontend's thread, while the frontend lives; false without a backend.
bool watchBackendOf(const TwinObject *frontend, Watched *watched)
{
    const QSharedPointer<TwinObject> backend = frontend->sharedBackend();
    if (!backend)
        return false;
    watched->backend = backend;
    watched->thread = backend->thread();
    // The program's own rule: a thread that is neither the network thread nor the caller's is
    // the backend's own, and ends after it.
    watched->ownThread =
        !ProgramLifecycle::backendThreads({const_cast<TwinObject *>(frontend)}).isEmpty();
    watched->fate = std::make_shared<Watched::Fate>();
    const std::weak_ptr<Watched::Fate> fate = watched->fate;
    // Direct, in the backend's thread: its children, the frontends it holds, still live here.
    QObject::connect(
        backend.data(), &QObject::destroyed, backend.data(),
        [fate](QObject *object) {
            const std::shared_ptr<Watched::Fate> record = fate.lock();
            if (!record)
                return;
            std::vector<Watched> held;
            for (const TwinObject *child : object->findChildren<TwinObject *>()) {
                Watched nested;
                if (child->kind() == TwinObject::KindFrontend && watchBackendOf(child, &nested))
                    held.push_back(std::move(nested));
            }
            {
                QMutexLocker locker(&record->lock);
                record->heldFrontends = std::move(held);
            }
            record->destroyed.store(true);
        },
        Qt::DirectConnection);
    return true;
}

} // namespace

BackendsGone::BackendsGone() = default;

BackendsGone::~BackendsGone()
{
    if (!m_watched.empty() && !wait())
        QTest::qFail("The backends of the test's frontends did not settle in time", __FILE__,
                     __LINE__);
}

void BackendsGone::watch(std::initializer_list<const TwinObject *> frontends)
{
    for (const TwinObject *frontend : frontends) {
        Watched watched;
        if (frontend && watchBackendOf(frontend, &watched))
            m_watched.push_back(std::move(watched));
    }
}

void BackendsGone::watch(const QList<TwinObject *> &frontends)
{
    for (const TwinObject *frontend : frontends)
        watch({frontend});
}

bool BackendsGone::wait(int timeoutMs)
{
    const QDeadlineTimer deadline(TestWaits::scaled(timeoutMs));
    bool settled = true;
    // By index: the backends of frontends that a deleted backend held join the list.
    for (size_t i = 0; i < m_watched.size(); ++i) {
        const Watched watched = m_watched[i];
        const std::shared_ptr<Watched::Fate> fate = watched.fate;
        if (const QSharedPointer<TwinObject> backend = watched.backend.toStrongRef()) {
            // Still held, by this call at least, so the call reaches it: behind the detaches.
            const auto detached = queueMark(backend.data());
            settled = waitFor([&detached] { return detached->load(); }, deadline) && settled;
        }
        // Left without a frontend, it is deleted in its thread.
        if (!watched.backend.toStrongRef())
            settled = waitFor([&fate] { return fate->destroyed.load(); }, deadline) && settled;
        if (!fate->destroyed.load())
            continue;
        {
            QMutexLocker locker(&fate->lock);
            for (Watched &held : fate->heldFrontends)
                m_watched.push_back(std::move(held));
            fate->heldFrontends.clear();
        }
        const QPointer<QThread> thread = watched.thread;
        if (watched.ownThread) {
            settled =
                waitFor([&thread] { return thread.isNull() || thread->isFinished(); }, deadline)
                && settled;
        } else if (thread && thread->isRunning()) {
            // A shared thread goes on: the rest of the deletion has run once a later call has.
            if (QAbstractEventDispatcher *queue = QAbstractEventDispatcher::instance(thread)) {
                const auto deleted = queueMark(queue);
                settled = waitFor([&deleted] { return deleted->load(); }, deadline) && settled;
            }
        }
    }
    m_watched.clear();
    return settled;
}
