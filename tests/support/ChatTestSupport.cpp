/*
 * Builds raw server frames, lets another thread's queued work and its replies catch up, asks the
 * shared name cache from a separate thread, and publishes a temporary copy of shipped game data
 * for as long as a test holds it.
 */
#include "ChatTestSupport.h"

#include "DbcModels/BaseModelBuilder.h"
#include "DbcModels/DbcConnection.h"
#include "ServerData.h"
#include "SharedSessionObjects.h"
#include "TestWaits.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <memory>

namespace ChatTestSupport {

QByteArray serverFrame(quint16 opcode, const QByteArray &body)
{
    // The size counts the two opcode bytes after it as well as the body: a 4-byte body with opcode
    // 0x1234 gives the bytes 00 06 34 12, then the body.
    const quint32 size = quint32(body.size()) + 2;
    QByteArray frame;
    frame += char((size >> 8) & 0xFF);
    frame += char(size & 0xFF);
    frame += char(opcode & 0xFF);
    frame += char(opcode >> 8);
    return frame + body;
}

void settle(QObject *object)
{
    // A blocking queued call to the current thread would wait on itself, so it is made only when
    // the object lives elsewhere; its return means the object's thread has worked through its
    // queue up to this call.
    if (object->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(
            object, [] {}, Qt::BlockingQueuedConnection);
    // Delivers what that thread posted back to this one while it caught up.
    QCoreApplication::sendPostedEvents();
}

QString lookUpName(quint64 guid)
{
    QString name;
    const std::unique_ptr<QThread> asker(
        QThread::create([&name, guid] { name = sharedServerData()->playerNameByGuid(guid); }));
    asker->start();
    // qWaitFor keeps serving this thread's events, so a fake server living here can answer the
    // lookup.
    const bool answered =
        QTest::qWaitFor([&asker] { return asker->isFinished(); }, TestWaits::scaled(10000));
    // Also orders the thread's write before the read below, for ThreadSanitizer too.
    asker->wait();
    return answered ? name : QStringLiteral("<hung>");
}

} // namespace ChatTestSupport

ShippedGameData::ShippedGameData(int build, const QString &locale)
{
    const QString resource = DbcConnection::resourcePath(build, locale);
    const QString copy = m_dir.filePath(QFileInfo(resource).fileName());
    // The database is opened from a copy in the temporary directory rather than from the resource
    // itself; an invalid directory or a failed copy leaves it closed and unpublished.
    m_open = m_dir.isValid() && QFile::copy(resource, copy);
    if (!m_open) {
        qWarning("cannot copy %s", qPrintable(resource));
        return;
    }
    DbcConnection::publish(copy);
    currentDbcExpansion = build;
}

ShippedGameData::~ShippedGameData()
{
    if (m_open)
        DbcConnection::withdraw();
    // Reset even when nothing was opened.
    currentDbcExpansion = 0;
}
