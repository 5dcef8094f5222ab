#include "SenderNames.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "ServerData.h"

SenderNames::SenderNames(QObject *owner)
    : QObject(owner)
    , m_timer(this)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SenderNames::onWaitOver);
}

SenderNames::~SenderNames() = default;

void SenderNames::post(ServerData *names, quint64 guid, const QString &nameInPacket, Post post)
{
    if (!nameInPacket.isEmpty() || !ServerData::isPlayerGuid(guid)) {
        post(nameInPacket);
        return;
    }
    if (!names) {
        TLOG_CRITICAL(LogCat::Handlers) << "No name cache to name the sender" << guid;
        post(QString());
        return;
    }
    withName(names, guid, std::move(post));
}

void SenderNames::withName(ServerData *names, quint64 guid, Post post)
{
    auto waiting = m_waiting.find(guid);
    if (waiting != m_waiting.end()) {
        // Behind the lines of the same sender that wait already, even when the name has just
        // come in: its announcement releases them all in order.
        waiting->posts.append(std::move(post));
        return;
    }
    const QString cached = names->cachedPlayerName(guid);
    if (!cached.isNull()) {
        post(cached);
        return;
    }
    if (names->askAgainIfOverdue(guid)) {
        // A wait for this sender ran out during this stay: the line goes on at once; a name
        // that comes later names the lines after it.
        post(ServerData::unknownName());
        return;
    }

    if (m_subscribed != names) {
        if (m_subscribed)
            disconnect(m_subscribed, &ServerData::playerNameAdded, this, &SenderNames::onNameAdded);
        // Queued from the cache's thread: an announcement after the miss above always arrives
        // after this wait has been set up.
        connect(names, &ServerData::playerNameAdded, this, &SenderNames::onNameAdded,
                Qt::UniqueConnection);
        m_subscribed = names;
    }
    const qint64 deadline = m_clock.elapsed() + ServerData::nameWaitMsecs;
    waiting = m_waiting.insert(guid, Waiting{deadline, {std::move(post)}});
    m_byDeadline.emplace_back(guid, deadline);
    if (!m_timer.isActive())
        armTimer();
    names->askPlayerName(guid);
    // Answered at once (from the cache's own thread or by a resolver in this one): no need to
    // wait for the announcement.
    const QString answered = names->cachedPlayerName(guid);
    if (!answered.isNull())
        release(guid, answered);
}

void SenderNames::clear()
{
    m_waiting.clear();
    m_byDeadline.clear();
    m_timer.stop();
}

void SenderNames::onNameAdded(qulonglong guid, const QString &name)
{
    if (m_waiting.contains(guid))
        release(guid, name);
}

void SenderNames::onWaitOver()
{
    const qint64 now = m_clock.elapsed();
    while (!m_byDeadline.empty() && m_byDeadline.front().second <= now) {
        const auto [guid, deadline] = m_byDeadline.front();
        m_byDeadline.pop_front();
        const auto waiting = m_waiting.constFind(guid);
        if (waiting == m_waiting.constEnd() || waiting->deadline != deadline)
            continue;
        TLOG_CRITICAL(LogCat::Default) << "Resolve player name request aborted by timeout";
        // Not cached as the name; only the sender's later lines no longer wait.
        if (m_subscribed)
            m_subscribed->markNameOverdue(guid);
        release(guid, ServerData::unknownName());
    }
    armTimer();
}

void SenderNames::release(quint64 guid, const QString &name)
{
    const QVector<Post> posts = m_waiting.take(guid).posts;
    for (const Post &post : posts)
        post(name);
}

void SenderNames::armTimer()
{
    while (!m_byDeadline.empty()) {
        const auto &[guid, deadline] = m_byDeadline.front();
        const auto waiting = m_waiting.constFind(guid);
        if (waiting != m_waiting.constEnd() && waiting->deadline == deadline) {
            m_timer.start(int(qMax<qint64>(0, deadline - m_clock.elapsed())));
            return;
        }
        m_byDeadline.pop_front();
    }
    m_timer.stop();
}
