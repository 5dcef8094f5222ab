/*
 * The buffer is its own stream's device. Every constructor and every assignment loads the bytes
 * first and then calls setUp, which fixes the stream's format, opens the buffer read-write and
 * rewinds it, so reading and writing both start at the first byte. Strings are written as raw
 * bytes plus a NUL. They are read by scanning the backing array directly, not through the stream.
 */
#include "PacketBuffer.h"

#include <cstring>

PacketBuffer::PacketBuffer()
    : QBuffer()
    , QDataStream()
{
    setUp();
}

PacketBuffer::PacketBuffer(const QByteArray &bytes)
    : QBuffer()
    , QDataStream()
{
    setData(bytes);
    setUp();
}

PacketBuffer::PacketBuffer(const PacketBuffer &other)
    : QBuffer()
    , QDataStream()
{
    setData(other.data());
    setUp();
}

PacketBuffer &PacketBuffer::operator=(const PacketBuffer &other)
{
    if (this != &other) {
        // QBuffer::setData refuses to replace the data of an open buffer, so the buffer is closed
        // first; setUp opens it again.
        close();
        setData(other.data());
        setUp();
    }
    return *this;
}

PacketBuffer::~PacketBuffer() = default;

void PacketBuffer::setUp()
{
    // Single precision only takes effect from stream version 4.6 on, and with it a double is
    // written as 4 bytes, not 8.
    setVersion(QDataStream::Qt_5_2);
    setByteOrder(QDataStream::LittleEndian);
    setFloatingPointPrecision(QDataStream::SinglePrecision);
    open(QIODevice::ReadWrite);
    setDevice(this);
    seek(0);
    // A ReadPastEnd left from earlier reads would otherwise make readPastEnd() stay true for the
    // new data.
    resetStatus();
}

PacketBuffer &PacketBuffer::operator<<(const char *string)
{
    // A null pointer writes just the terminating NUL: one byte.
    const int length = string ? int(std::strlen(string)) : 0;
    writeRawData(string ? string : "", length);
    const char nul = '\0';
    writeRawData(&nul, 1);
    return *this;
}

PacketBuffer &PacketBuffer::operator<<(const QByteArray &bytes)
{
    writeRawData(bytes.constData(), bytes.size());
    return *this;
}

PacketBuffer &PacketBuffer::operator>>(QString &string)
{
    // Read straight from the buffer: scanning a byte at a time through the stream is the hot
    // path of every chat line.
    const QByteArray &bytes = buffer();
    const qint64 start = pos();
    if (start >= bytes.size()) {
        string = QString();
        return *this;
    }
    const char *begin = bytes.constData() + start;
    const qint64 available = bytes.size() - start;
    // For "ab\0cd" read from position 0, length is 2 and the position moves to 3. A second read
    // finds no NUL, takes "cd" and stops at 5, the end.
    const void *nul = std::memchr(begin, 0, size_t(available));
    const qint64 length = nul ? static_cast<const char *>(nul) - begin : available;
    string = length > 0 ? QString::fromUtf8(begin, int(length)) : QString();
    seek(start + length + (nul ? 1 : 0));
    return *this;
}

void PacketBuffer::chop(int n)
{
    if (n <= 0)
        return;
    // With size 10 and position 10, chopping 3 leaves position 7; with position 2, chopping 3
    // leaves position 0.
    const qint64 newPos = qMax<qint64>(0, pos() - n);
    buffer().chop(n);
    seek(qMin<qint64>(newPos, buffer().size()));
}

void PacketBuffer::appendHexDump(QString *text) const
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray &bytes = data();
    if (bytes.isEmpty())
        return;
    // Written in place, a row at a time: a large packet's dump is the longest text a session
    // makes.
    const int at = text->size();
    // Three characters per byte and a line feed between rows: 20 bytes need 60 + 1 = 61
    // characters.
    text->resize(at + 3 * bytes.size() + (bytes.size() - 1) / 16);
    QChar *out = text->data() + at;
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *const end = in + bytes.size();
    while (true) {
        const uchar *const rowEnd = in + qMin<qptrdiff>(16, end - in);
        for (; in != rowEnd; ++in) {
            *out++ = QLatin1Char(digits[*in >> 4]);
            *out++ = QLatin1Char(digits[*in & 0x0F]);
            *out++ = QLatin1Char(' ');
        }
        if (in == end)
            break;
        *out++ = QLatin1Char('\n');
    }
}
