#include "PacketDump.h"

#include "Opcode.h"
#include "RealmCmd.h"

namespace {

// One pass over all three arguments, so a name can never be substituted again.
QString codeLine(const char *label, const QByteArray &name, quint32 value)
{
    return QString::fromLatin1(label).arg(QString::fromLatin1(name),
                                          QString::fromLatin1(hexString(qint64(value))),
                                          QString::number(value));
}

} // namespace

QByteArray hexString(qint64 n)
{
    return "0x" + QByteArray::number(n, 16).toUpper();
}

QStringList dumpClientRealmPacket(const RealmPacket &packet)
{
    const auto cmd = quint32(packet.cmd());
    QStringList lines;
    lines << QStringLiteral("CLIENT:")
          << codeLine("CMD: %1 (%2) (%3)", RealmCmd::name(packet.cmd()), cmd)
          << QStringLiteral("SIZE: 1 (uint8 cmd) + ") + QString::number(packet.data().size() - 1)
          << QStringLiteral("DUMP: (with header)") << packet.hexDump() << QString();
    return lines;
}

QStringList dumpServerRealmPacket(const RealmPacket &packet)
{
    const auto cmd = quint32(packet.cmd());
    QStringList lines;
    lines << QStringLiteral("SERVER:")
          << codeLine("CMD: %1 (%2) (%3)", RealmCmd::name(packet.cmd()), cmd)
          << QStringLiteral("SIZE: 1 (uint8 cmd) + ") + QString::number(packet.data().size())
          << QStringLiteral("DUMP: (without header)") << packet.hexDump() << QString();
    return lines;
}

QStringList dumpClientWorldPacket(WorldPacket packet)
{
    QStringList lines;
    lines << QStringLiteral("CLIENT:")
          << codeLine("OPCODE: %1 (%2) (%3)", Opcode::name(packet.opcode()), packet.opcode())
          << QStringLiteral("SIZE: 2 (uint16 size) + 2 (uint16 opcode) + 2 (uint16 nil) + ")
            + QString::number(qint64(packet.size()) - 4)
          << QStringLiteral("DUMP: (with header)") << packet.hexDump() << QString();
    return lines;
}

QStringList dumpServerWorldPacket(WorldPacket packet)
{
    const bool big = packet.isBigPacket();
    const QString body = QString::number(qint64(packet.size()) - 2);
    QStringList lines;
    lines << QStringLiteral("SERVER:");
    if (big)
        lines << QStringLiteral("BIG PACKET");
    lines << codeLine("OPCODE: %1 (%2) (%3)", Opcode::name(packet.opcode()), packet.opcode())
          << (big ? QStringLiteral("SIZE: 3 (uint8[3] size) + 2 (uint16 opcode) + ") + body
                  : QStringLiteral("SIZE: 2 (uint16 size) + 2 (uint16 opcode) + ") + body)
          << QStringLiteral("DUMP: (without header)") << packet.hexDump() << QString();
    return lines;
}
