#include "LogSpy.h"

#include <QMutexLocker>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace {
std::atomic<LogSpy *> s_spy{nullptr};
// Held by every message the spies take, for the whole of its handling, and by a spy's coming and
// going: a spy is never destroyed under a thread that is still writing into it. Recursive, since
// the handler that a spy hands a message on to may raise one of its own.
std::recursive_mutex s_inUse;
} // namespace

LogSpy::LogSpy()
{
    std::lock_guard<std::recursive_mutex> guard(s_inUse);
    m_previous = qInstallMessageHandler(&LogSpy::handler);
    m_outer = s_spy.exchange(this);
}

LogSpy::~LogSpy()
{
    std::lock_guard<std::recursive_mutex> guard(s_inUse);
    qInstallMessageHandler(m_previous);
    s_spy.store(m_outer);
}

void LogSpy::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::lock_guard<std::recursive_mutex> guard(s_inUse);
    LogSpy *spy = s_spy.load();
    if (!spy)
        return;
    {
        QMutexLocker locker(&spy->m_lock);
        spy->m_entries.append({type, QString::fromUtf8(context.category),
                               QString::fromUtf8(context.function), message});
    }
    if (spy->m_previous)
        spy->m_previous(type, context, message);
}

QList<LogSpy::Entry> LogSpy::entries() const
{
    QMutexLocker locker(&m_lock);
    return m_entries;
}

QStringList LogSpy::messages(const QString &category, int type) const
{
    QStringList result;
    const QList<Entry> all = entries();
    for (const Entry &entry : all) {
        if (entry.category == category && (type < 0 || entry.type == type))
            result.append(entry.message);
    }
    return result;
}

bool LogSpy::contains(const QString &category, const QString &fragment, int type) const
{
    return count(category, fragment, type) > 0;
}

int LogSpy::count(const QString &category, const QString &fragment, int type) const
{
    int n = 0;
    const QStringList all = messages(category, type);
    for (const QString &message : all) {
        if (message.contains(fragment))
            ++n;
    }
    return n;
}

void LogSpy::clear()
{
    QMutexLocker locker(&m_lock);
    m_entries.clear();
}
