#include "LogSpy.h"

#include <QMutexLocker>
#include <QStringList>

#include <atomic>

namespace {
std::atomic<LogSpy *> s_spy{nullptr};
}

LogSpy::LogSpy()
{
    // Whole before it is published: a thread that logs may find this spy at once, and reads
    // m_previous without a lock.
    m_previous = qInstallMessageHandler(&LogSpy::handler);
    m_outer = s_spy.exchange(this);
}

LogSpy::~LogSpy()
{
    qInstallMessageHandler(m_previous);
    s_spy.store(m_outer);
}

void LogSpy::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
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
