#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class QObject;

// Helpers for the chat tests: frames fed to a world socket as if they came off the wire, a way to
// let a handler's thread catch up without waiting on a clock, and the shipped game data.
namespace ChatTestSupport {

// One server packet with its header in clear (size big-endian, opcode little-endian), as both
// builds frame it before the header cipher is on.
QByteArray serverFrame(quint16 opcode, const QByteArray &body);

// Returns once everything queued to the object's thread before the call has run there, and
// everything that thread has queued to the calling thread meanwhile has been delivered.
void settle(QObject *object);

// The shared name cache's answer for the guid, asked as the chat thread asks it: blocking, in a
// thread of its own, while this thread's event loop keeps running (a fake server or a resolver
// here can answer). "<hung>" when no answer came within 10 s.
QString lookUpName(quint64 guid);

} // namespace ChatTestSupport

// A working copy of a shipped game-data database, opened the way the database manager opens it,
// with its build as the build of the open database; closed again when it goes.
class ShippedGameData
{
public:
    ShippedGameData(int build, const QString &locale);
    ~ShippedGameData();
    ShippedGameData(const ShippedGameData &) = delete;
    ShippedGameData &operator=(const ShippedGameData &) = delete;

    bool isOpen() const { return m_open; }

private:
    QTemporaryDir m_dir;
    bool m_open = false;
};
