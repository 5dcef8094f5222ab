#pragma once

#include <QBuffer>
#include <QDataStream>
#include <QString>

// A byte buffer with a little-endian data stream over it: the base of both packet kinds.
// Every value written has an explicit width: the operators below are the whole writing
// interface, so a plain char (4 bytes through QDataStream) or a length-prefixed string can never
// reach the wire by accident.
class PacketBuffer : public QBuffer, public QDataStream
{
    Q_OBJECT
public:
    PacketBuffer();
    explicit PacketBuffer(const QByteArray &bytes);
    PacketBuffer(const PacketBuffer &other);
    PacketBuffer &operator=(const PacketBuffer &other);
    ~PacketBuffer() override;

    PacketBuffer &operator<<(qint8 value) { return put(value); }
    PacketBuffer &operator<<(quint8 value) { return put(value); }
    PacketBuffer &operator<<(qint16 value) { return put(value); }
    PacketBuffer &operator<<(quint16 value) { return put(value); }
    PacketBuffer &operator<<(qint32 value) { return put(value); }
    PacketBuffer &operator<<(quint32 value) { return put(value); }
    PacketBuffer &operator<<(qint64 value) { return put(value); }
    PacketBuffer &operator<<(quint64 value) { return put(value); }
    PacketBuffer &operator<<(bool value) { return put(value); }
    PacketBuffer &operator<<(float value) { return put(value); }
    PacketBuffer &operator<<(double value) { return put(value); }
    // The bytes of a NUL-terminated string and its NUL, without a length prefix.
    PacketBuffer &operator<<(const char *string);
    // Raw bytes: no length prefix, no terminator.
    PacketBuffer &operator<<(const QByteArray &bytes);
    // Anything else (char, long, QString, ...) has no defined wire form.
    template<typename T>
    PacketBuffer &operator<<(const T &) = delete;

    PacketBuffer &operator>>(qint8 &value) { return get(value); }
    PacketBuffer &operator>>(quint8 &value) { return get(value); }
    PacketBuffer &operator>>(qint16 &value) { return get(value); }
    PacketBuffer &operator>>(quint16 &value) { return get(value); }
    PacketBuffer &operator>>(qint32 &value) { return get(value); }
    PacketBuffer &operator>>(quint32 &value) { return get(value); }
    PacketBuffer &operator>>(qint64 &value) { return get(value); }
    PacketBuffer &operator>>(quint64 &value) { return get(value); }
    PacketBuffer &operator>>(bool &value) { return get(value); }
    PacketBuffer &operator>>(float &value) { return get(value); }
    PacketBuffer &operator>>(double &value) { return get(value); }
    // A NUL-terminated UTF-8 string; stops at the end of the data and keeps what it read.
    PacketBuffer &operator>>(QString &string);
    template<typename T>
    PacketBuffer &operator>>(T &) = delete;

    // Drops the last n bytes and moves the position back by n, not below 0.
    void chop(int n);
    // Appends the whole buffer as rows of 16 upper-case hex bytes, each followed by a blank, the
    // rows joined by line feeds.
    void appendHexDump(QString *text) const;

    // True once a read ran past the end of the data.
    bool readPastEnd() const { return status() == QDataStream::ReadPastEnd; }
    // Bytes not read yet.
    qint64 remaining() const { return QBuffer::size() - pos(); }

private:
    void setUp();
    template<typename T>
    PacketBuffer &put(T value)
    {
        QDataStream::operator<<(value);
        return *this;
    }
    template<typename T>
    PacketBuffer &get(T &value)
    {
        QDataStream::operator>>(value);
        return *this;
    }
};

Q_DECLARE_METATYPE(PacketBuffer)
