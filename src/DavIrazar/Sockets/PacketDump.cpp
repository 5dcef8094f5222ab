#include "PacketDump.h"

#include "Opcode.h"
#include "RealmCmd.h"

#include <cstdio>

namespace {

// A dump's text, made in one string of the right size: every packet of a session is dumped
// while the packet logs are on, so the dump must cost little beside the packet itself.
class DumpText
{
public:
    explicit DumpText(const PacketBuffer &packet)
        : m_packet(packet)
    {
        // The lines before the bytes, then three characters a byte and a line feed a row.
        const int bytes = packet.data().size();
        m_text.reserve(160 + 3 * bytes + bytes / 16);
    }

    DumpText &line(QLatin1String text)
    {
        m_text += text;
        m_text += QLatin1Char('\n');
        return *this;
    }

    // "LABEL NAME (0xHEX) (DECIMAL)": the name as one piece, never read for placeholders.
    DumpText &codeLine(QLatin1String label, const QByteArray &name, quint32 value)
    {
        char numbers[32];
        const int length =
            std::snprintf(numbers, sizeof numbers, " (0x%X) (%u)\n", uint(value), uint(value));
        m_text += label;
        m_text += QLatin1String(name);
        m_text += QLatin1String(numbers, length);
        return *this;
    }

    DumpText &sizeLine(QLatin1String label, qint64 rest)
    {
        m_text += label;
        m_text += QString::number(rest);
        m_text += QLatin1Char('\n');
        return *this;
    }

    // The bytes and the empty last line.
    QString finish(QLatin1String label)
    {
        line(label);
        m_packet.appendHexDump(&m_text);
        m_text += QLatin1Char('\n');
        return m_text;
    }

private:
    const PacketBuffer &m_packet;
    QString m_text;
};

} // namespace

QByteArray hexString(qint64 n)
{
    return "0x" + QByteArray::number(n, 16).toUpper();
}

QString dumpClientRealmPacket(const RealmPacket &packet)
{
    return DumpText(packet)
        .line(QLatin1String("CLIENT:"))
        .codeLine(QLatin1String("CMD: "), RealmCmd::name(packet.cmd()), quint32(packet.cmd()))
        .sizeLine(QLatin1String("SIZE: 1 (uint8 cmd) + "), packet.data().size() - 1)
        .finish(QLatin1String("DUMP: (with header)"));
}

QString dumpServerRealmPacket(const RealmPacket &packet)
{
    return DumpText(packet)
        .line(QLatin1String("SERVER:"))
        .codeLine(QLatin1String("CMD: "), RealmCmd::name(packet.cmd()), quint32(packet.cmd()))
        .sizeLine(QLatin1String("SIZE: 1 (uint8 cmd) + "), packet.data().size())
        .finish(QLatin1String("DUMP: (without header)"));
}

QString dumpClientWorldPacket(const WorldPacket &packet)
{
    return DumpText(packet)
        .line(QLatin1String("CLIENT:"))
        .codeLine(QLatin1String("OPCODE: "), Opcode::name(packet.opcode()), packet.opcode())
        .sizeLine(QLatin1String("SIZE: 2 (uint16 size) + 2 (uint16 opcode) + 2 (uint16 nil) + "),
                  qint64(packet.headerSize()) - 4)
        .finish(QLatin1String("DUMP: (with header)"));
}

QString dumpServerWorldPacket(const WorldPacket &packet)
{
    const bool big = packet.isBigPacket();
    DumpText text(packet);
    text.line(QLatin1String("SERVER:"));
    if (big)
        text.line(QLatin1String("BIG PACKET"));
    return text.codeLine(QLatin1String("OPCODE: "), Opcode::name(packet.opcode()), packet.opcode())
        .sizeLine(big ? QLatin1String("SIZE: 3 (uint8[3] size) + 2 (uint16 opcode) + ")
                      : QLatin1String("SIZE: 2 (uint16 size) + 2 (uint16 opcode) + "),
                  qint64(packet.headerSize()) - 2)
        .finish(QLatin1String("DUMP: (without header)"));
}
