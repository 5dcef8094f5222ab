#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// One realm of the realm list: what the world login connects to (host, port, id) and what the
// game data follows (zone). A small QObject used as a value: copied, compared, passed through
// queued signals, and read by QML through its two constant properties.
class RealmInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString realmName READ realmName CONSTANT)
    Q_PROPERTY(bool isOnline READ isOnline CONSTANT)
public:
    RealmInfo();
    // address is "host:port"; see splitAddress.
    RealmInfo(const QString &name, const QString &address, quint8 flags, quint8 id, quint8 lock,
              quint32 zone);
    // A copy has no parent: a value owned by the source's parent would be deleted twice.
    RealmInfo(const RealmInfo &other);
    RealmInfo &operator=(const RealmInfo &other);
    ~RealmInfo() override;

    // Same host (exact text) and port; the other members do not count.
    bool operator==(const RealmInfo &other) const;
    bool operator!=(const RealmInfo &other) const { return !(*this == other); }

    QString realmName() const { return name; }
    // Neither flagged offline (flags 1 or 2) nor locked.
    bool isOnline() const;

    QString name;
    QString host;
    quint16 port = 0;
    quint8 id = 0;
    quint8 flags = 0;
    quint8 lock = 0;
    quint32 zone = 1;

private:
    // Host: the text before the first ":" (all of it without one). Port: the text up to the next
    // ":" or the end as a decimal number, 0 when missing or not a number from 0 to 65535.
    void splitAddress(const QString &address);
};

Q_DECLARE_METATYPE(RealmInfo)
