#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>
#include <utility>

class ServerData;

// Names the senders of received lines without ever blocking the thread: a line whose sender the
// name cache knows goes on at once; the others wait behind one request per sender until the
// name arrives or the cache's wait runs out, and then go on in the order they came. Lines of
// known senders pass them meanwhile. A sender whose wait ran out waits no more during the stay:
// its later lines go on at once with the placeholder until the cache learns its name. Lives in
// the thread of the handler that owns it.
class SenderNames : public QObject
{
    Q_OBJECT
public:
    using Post = std::function<void(const QString &name)>;

    // The owner: the handler whose lines wait here, so that this follows it into its thread.
    explicit SenderNames(QObject *owner);
    ~SenderNames() override;

    // Calls post with the sender's name: the one the packet carried when there is one, none for
    // a guid that is not a player's; else the cached name, now when the cache has it, otherwise
    // in this thread once it is known, or the cache's placeholder once the wait is over (at
    // once when an earlier wait for the sender ran out).
    void post(ServerData *names, quint64 guid, const QString &nameInPacket, Post post);
    // Drops every waiting line: a stopped handler posts nothing more.
    void clear();

private:
    struct Waiting
    {
        qint64 deadline = 0;
        QVector<Post> posts;
    };

    void withName(ServerData *names, quint64 guid, Post post);
    void onNameAdded(qulonglong guid, const QString &name);
    void onWaitOver();
    void release(quint64 guid, const QString &name);
    void armTimer();

    QHash<quint64, Waiting> m_waiting;
    // Every wait is equally long, so the oldest one ends first; entries whose sender was named
    // meanwhile are skipped.
    std::deque<std::pair<quint64, qint64>> m_byDeadline;
    QElapsedTimer m_clock;
    QTimer m_timer;
    ServerData *m_subscribed = nullptr;
};
