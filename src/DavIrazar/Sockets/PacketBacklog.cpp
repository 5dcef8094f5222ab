#include "PacketBacklog.h"

class PacketBacklog::Place
{
public:
    explicit Place(std::shared_ptr<PacketBacklog> backlog)
        : m_backlog(std::move(backlog))
    { }
    ~Place() { m_backlog->giveBack(); }
    Place(const Place &) = delete;
    Place &operator=(const Place &) = delete;

private:
    // Keeps the count alive as long as a copy of the packet may still be queued somewhere.
    const std::shared_ptr<PacketBacklog> m_backlog;
};

PacketBacklog::PacketBacklog(std::function<void()> resume)
    : m_resume(std::move(resume))
{ }

PacketBacklog::Ticket PacketBacklog::take()
{
    m_count.fetch_add(1, std::memory_order_relaxed);
    return std::make_shared<const Place>(shared_from_this());
}

bool PacketBacklog::mustPause()
{
    if (m_count.load() < kLimit)
        return false;
    m_paused.store(true);
    // Drained meanwhile, before the flag was up: nobody else saw the pause, so read on here.
    if (m_count.load() <= kResumeAt && m_paused.exchange(false))
        return false;
    return true;
}

void PacketBacklog::giveBack()
{
    // Whoever takes the flag down resumes: this thread or the reader's own check above, never both.
    if (m_count.fetch_sub(1) - 1 <= kResumeAt && m_paused.load() && m_paused.exchange(false)) {
        QMutexLocker locker(&m_resumeLock);
        if (m_resume)
            m_resume();
    }
}

void PacketBacklog::detach()
{
    QMutexLocker locker(&m_resumeLock);
    m_resume = nullptr;
}
