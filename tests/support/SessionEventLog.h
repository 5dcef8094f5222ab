#pragma once

#include "SessionTwin.h"

#include <QObject>
#include <QStringList>

#include <functional>

class RealmAuthHandler;
class RealmSessionBackend;

// Records, in order, what a session frontend hears of its run (lists, activation, deactivation,
// broken connections), so tests can check the order in which the events arrive.
class SessionEventLog : public QObject
{
    Q_OBJECT
public:
    explicit SessionEventLog(SessionTwin *frontend, QObject *parent = nullptr);

    // "handlers N", "activated", "active true", "deactivated", "active false", "broken",
    // "error TEXT".
    QStringList events() const { return m_events; }
    void clear() { m_events.clear(); }
    int count(const QString &event) const { return m_events.count(event); }

private:
    SessionTwin *m_frontend;
    QStringList m_events;
};

namespace SessionTest {

// Runs `function` in the object's thread and returns when it has run there.
void runIn(QObject *context, const std::function<void()> &function);

// Live threads of the process, from the kernel's list.
int threadCount();

// Calls use(handler) in the network thread with each realm authentication handler the session
// makes, before the handler starts: direct links made there hear everything it emits, whenever
// notifiers attach. The calls end with context.
void onRealmAuthHandler(RealmSessionBackend *session, QObject *context,
                        const std::function<void(RealmAuthHandler *)> &use);

} // namespace SessionTest
