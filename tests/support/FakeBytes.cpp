/*
 * Serializes and parses little-endian wire values for the fake servers: the writer appends each
 * field to one growing buffer and returns itself for chaining, while the reader walks an offset
 * through its copy of the data. Every sized read goes through take(), which on a short read jumps
 * to the end and clears ok(), so each later read also yields zero or an empty value.
 */
#include "FakeBytes.h"

#include <QtEndian>

#include <cstring>

FakeByteWriter &FakeByteWriter::u8(quint8 value)
{
    m_data.append(char(value));
    return *this;
}

FakeByteWriter &FakeByteWriter::u16(quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 2);
    return *this;
}

FakeByteWriter &FakeByteWriter::u32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 4);
    return *this;
}

FakeByteWriter &FakeByteWriter::u64(quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    m_data.append(bytes, 8);
    return *this;
}

FakeByteWriter &FakeByteWriter::f32(float value)
{
    quint32 bits = 0;
    static_assert(sizeof(bits) == sizeof(value), "float must be 32 bits wide");
    // The float's bit pattern goes out unchanged as a little-endian u32.
    std::memcpy(&bits, &value, sizeof(bits));
    return u32(bits);
}

FakeByteWriter &FakeByteWriter::cstring(const QString &text)
{
    return cstring(text.toUtf8());
}

FakeByteWriter &FakeByteWriter::cstring(const QByteArray &bytes)
{
    m_data.append(bytes);
    m_data.append('\0');
    return *this;
}

FakeByteWriter &FakeByteWriter::raw(const QByteArray &bytes)
{
    m_data.append(bytes);
    return *this;
}

FakeByteWriter &FakeByteWriter::zeros(int count)
{
    // A zero or negative count writes nothing.
    if (count > 0)
        m_data.append(QByteArray(count, '\0'));
    return *this;
}

FakeByteWriter &FakeByteWriter::packedGuid(quint64 guid)
{
    quint8 mask = 0;
    QByteArray bytes;
    // Bit i of the mask marks byte i, least significant first, as sent: guid 0x0000000500000001
    // gives mask 0x11 followed by the bytes 01 05, and a zero guid is the mask 0 alone.
    for (int i = 0; i < 8; ++i) {
        const quint8 byte = quint8(guid >> (8 * i));
        if (byte != 0) {
            mask |= quint8(1u << i);
            bytes.append(char(byte));
        }
    }
    u8(mask);
    return raw(bytes);
}

FakeByteReader::FakeByteReader(const QByteArray &data, int offset)
    : m_data(data)
    , m_offset(qBound(0, offset, int(data.size())))
{ }

bool FakeByteReader::take(int count)
{
    // take() only checks; each caller advances the offset itself after reading. A negative count
    // fails like one that runs past the end.
    if (count < 0 || remaining() < count) {
        m_offset = int(m_data.size());
        m_ok = false;
        return false;
    }
    return true;
}

quint8 FakeByteReader::u8()
{
    if (!take(1))
        return 0;
    return quint8(m_data.at(m_offset++));
}

quint16 FakeByteReader::u16()
{
    if (!take(2))
        return 0;
    const quint16 value = qFromLittleEndian<quint16>(m_data.constData() + m_offset);
    m_offset += 2;
    return value;
}

quint32 FakeByteReader::u32()
{
    if (!take(4))
        return 0;
    const quint32 value = qFromLittleEndian<quint32>(m_data.constData() + m_offset);
    m_offset += 4;
    return value;
}

quint64 FakeByteReader::u64()
{
    if (!take(8))
        return 0;
    const quint64 value = qFromLittleEndian<quint64>(m_data.constData() + m_offset);
    m_offset += 8;
    return value;
}

QByteArray FakeByteReader::cstring()
{
    // The search starts at the current offset; the NUL is consumed but not returned.
    const int end = int(m_data.indexOf('\0', m_offset));
    if (end < 0) {
        const QByteArray rest = m_data.mid(m_offset);
        m_offset = int(m_data.size());
        m_ok = false;
        return rest;
    }
    const QByteArray text = m_data.mid(m_offset, end - m_offset);
    m_offset = end + 1;
    return text;
}

QByteArray FakeByteReader::raw(int count)
{
    if (!take(count))
        return QByteArray();
    const QByteArray bytes = m_data.mid(m_offset, count);
    m_offset += count;
    return bytes;
}

void FakeByteReader::skip(int count)
{
    // A failed skip has already been moved to the end inside take().
    if (take(count))
        m_offset += count;
}
