/*
 * Turns each signal a session frontend emits into one text line, appended to m_events in arrival
 * order, so tests can compare sequences. The SessionTest helpers run a function in an object's
 * thread, hook each realm authentication handler when the session publishes its handler list, and
 * count the process's threads.
 */
#include "SessionEventLog.h"

#include "RealmAuthHandler.h"
#include "RealmSessionBackend.h"

#include <QDir>
#include <QThread>

SessionEventLog::SessionEventLog(SessionTwin *frontend, QObject *parent)
    : QObject(parent)
    , m_frontend(frontend)
{
    connect(frontend, &SessionTwin::handlersChanged, this, [this] {
        // Records the handler count at the moment of the signal, not at the moment the log is
        // read.
        m_events << QStringLiteral("handlers ") + QString::number(m_frontend->handlers().size());
    });
    connect(frontend, &SessionTwin::sessionActivated, this,
            [this] { m_events << QStringLiteral("activated"); });
    connect(frontend, &SessionTwin::sessionDeactivated, this, [this] {
        // What a reaction to the deactivation reads.
        m_events << QStringLiteral("deactivated");
        // Reads the state from inside the deactivation reaction, so the log shows whether the
        // active flag was already cleared when the signal was emitted.
        m_events << QStringLiteral("read active ")
                + QLatin1String(m_frontend->isSessionActive() ? "true" : "false");
    });
    connect(frontend, &SessionTwin::sessionActiveChanged, this, [this](bool active) {
        m_events << QStringLiteral("active ") + QLatin1String(active ? "true" : "false");
    });
    connect(frontend, &SessionTwin::connectionBroken, this,
            [this] { m_events << QStringLiteral("broken"); });
    connect(frontend, &SessionTwin::error, this,
            [this](const QString &text) { m_events << QStringLiteral("error ") + text; });
}

namespace SessionTest {

void runIn(QObject *context, const std::function<void()> &function)
{
    // A blocking queued call into the caller's own thread would deadlock, so the function runs
    // directly there.
    if (context->thread() == QThread::currentThread())
        function();
    else
        QMetaObject::invokeMethod(context, function, Qt::BlockingQueuedConnection);
}

void onRealmAuthHandler(RealmSessionBackend *session, QObject *context,
                        const std::function<void(RealmAuthHandler *)> &use)
{
    // DirectConnection runs the lambda in the emitting thread during the emission, before the new
    // handlers start. The context's destruction ends the link.
    QObject::connect(
        session, &SessionTwin::backendHandlersChanged, context,
        [session, use] {
            const QList<QObject *> handlers = session->handlers();
            // Guards the index and the cast, so use() only ever receives a real RealmAuthHandler.
            auto *handler = handlers.size() > RealmSessionBackend::RealmAuthHandlerId
                ? qobject_cast<RealmAuthHandler *>(
                    handlers.at(RealmSessionBackend::RealmAuthHandlerId))
                : nullptr;
            if (handler)
                use(handler);
        },
        Qt::DirectConnection);
}

int threadCount()
{
    // Linux lists one directory per thread under /proc/self/task, and the count is 0 where that
    // folder does not exist.
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace SessionTest
