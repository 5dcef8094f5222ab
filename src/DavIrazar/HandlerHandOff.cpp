#include "HandlerHandOff.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct InUse
{
    QMutex lock;
    QList<HandlerHandOff *> handOffs;
};

// Never destroyed: a handler may end while the process's statics go.
InUse &inUse()
{
    static InUse *instance = new InUse;
    return *instance;
}

// Set by tests; under InUse::lock, as handlers of an earlier test may still be taken.
std::function<void()> s_afterTaking;

} // namespace

HandlerHandOff::HandlerHandOff(Prepare prepare, QObject *parent)
    : QObject(parent)
    , m_prepare(std::move(prepare))
{
    InUse &use = inUse();
    QMutexLocker locker(&use.lock);
    use.handOffs.append(this);
}

HandlerHandOff::~HandlerHandOff()
{
    QList<QObject *> taken;
    {
        InUse &use = inUse();
        QMutexLocker locker(&use.lock);
        use.handOffs.removeOne(this);
        taken.swap(m_taken);
    }
    qDeleteAll(taken);
}

void HandlerHandOff::prepare(QObject *handler)
{
    Prepare prepare;
    {
        InUse &use = inUse();
        QMutexLocker locker(&use.lock);
        if (!use.handOffs.isEmpty())
            prepare = use.handOffs.constLast()->m_prepare;
    }
    if (prepare)
        prepare(handler);
}

namespace {

HandlerHandOff *handOffFor(const InUse &use, const QObject *handler)
{
    HandlerHandOff *to = use.handOffs.isEmpty() ? nullptr : use.handOffs.constLast();
    return to && to->thread() != handler->thread() ? to : nullptr;
}

} // namespace

bool HandlerHandOff::isInUseFor(const QObject *handler)
{
    InUse &use = inUse();
    QMutexLocker locker(&use.lock);
    return handOffFor(use, handler);
}

bool HandlerHandOff::takeOver(QObject *handler, const std::function<void(QThread *)> &moveInto)
{
    std::function<void()> afterTaking;
    {
        // Held throughout, so the hand-off cannot go between the move and the taking: whatever it
        // took, it deletes.
        InUse &use = inUse();
        QMutexLocker locker(&use.lock);
        HandlerHandOff *to = handOffFor(use, handler);
        if (!to)
            return false;
        moveInto(to->thread());
        // Only now can its deletion begin (here, or as the hand-off goes): the handler's thread
        // is done with it.
        to->m_taken.append(handler);
        if (to->m_taken.size() == 1)
            QMetaObject::invokeMethod(to, &HandlerHandOff::deleteTaken, Qt::QueuedConnection);
        afterTaking = s_afterTaking;
    }
    if (afterTaking)
        afterTaking();
    return true;
}

void HandlerHandOff::setAfterTaking(std::function<void()> hook)
{
    QMutexLocker locker(&inUse().lock);
    s_afterTaking = std::move(hook);
}

void HandlerHandOff::deleteTaken()
{
    QList<QObject *> taken;
    {
        QMutexLocker locker(&inUse().lock);
        taken.swap(m_taken);
    }
    qDeleteAll(taken);
}
