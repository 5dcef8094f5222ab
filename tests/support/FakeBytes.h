#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Little-endian writer for the bodies the fake servers send; each call names its width, so a
// body reads like the wire table it follows.
class FakeByteWriter
{
public:
    FakeByteWriter &u8(quint8 value);
    FakeByteWriter &u16(quint16 value);
    FakeByteWriter &u32(quint32 value);
    FakeByteWriter &u64(quint64 value);
    FakeByteWriter &f32(float value);
    // UTF-8 bytes and the terminating NUL.
    FakeByteWriter &cstring(const QString &text);
    // The bytes as given and a NUL (account names travel in the local 8-bit encoding).
    FakeByteWriter &cstring(const QByteArray &bytes);
    FakeByteWriter &cstring(const char *utf8) { return cstring(QByteArray(utf8)); }
    FakeByteWriter &raw(const QByteArray &bytes);
    FakeByteWriter &zeros(int count);
    // Mask byte, then only the non-zero bytes of the guid (the 12340 packed guid).
    FakeByteWriter &packedGuid(quint64 guid);

    const QByteArray &data() const { return m_data; }
    int size() const { return int(m_data.size()); }

private:
    QByteArray m_data;
};

// Little-endian reader over a client message. A read past the end yields zero or an empty
// value and clears ok(), so a parser checks once at the end instead of after every field.
class FakeByteReader
{
public:
    explicit FakeByteReader(const QByteArray &data, int offset = 0);

    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    // Bytes up to the next NUL (which is consumed); without a NUL the rest is taken and ok()
    // turns false.
    QByteArray cstring();
    QByteArray raw(int count);
    void skip(int count);

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_offset >= m_data.size(); }
    int offset() const { return m_offset; }
    int remaining() const { return int(m_data.size()) - m_offset; }

private:
    bool take(int count);

    QByteArray m_data;
    int m_offset = 0;
    bool m_ok = true;
};
