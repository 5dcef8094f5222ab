#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Records every log message raised while it exists (any thread), then hands it on to the handler
// that was installed before, so test output still shows it.
class LogSpy
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString function;
        QString message;
    };

    LogSpy();
    ~LogSpy();
    LogSpy(const LogSpy &) = delete;
    LogSpy &operator=(const LogSpy &) = delete;

    QList<Entry> entries() const;
    // Messages (in order) of a category, optionally of one level only.
    QStringList messages(const QString &category, int type = -1) const;
    bool contains(const QString &category, const QString &fragment, int type = -1) const;
    int count(const QString &category, const QString &fragment, int type = -1) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_lock;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
    LogSpy *m_outer = nullptr;
};
