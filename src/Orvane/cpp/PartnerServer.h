#pragma once

#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

// One partner game server as the web service lists it. A QObject so that QML reads its fields
// as properties, yet copied and passed by value like a plain record (queued signals, QVariant,
// the saved partner in the settings).
class PartnerServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint serverId MEMBER serverId CONSTANT)
    Q_PROPERTY(QString serverName MEMBER serverName CONSTANT)
    Q_PROPERTY(QUrl logo MEMBER logo CONSTANT)
    Q_PROPERTY(QString realmlist MEMBER realmlist CONSTANT)
    Q_PROPERTY(QUrl siteUrl MEMBER siteUrl CONSTANT)
public:
    explicit PartnerServer(QObject *parent = nullptr);
    PartnerServer(uint serverId, const QString &serverName, const QString &realmlist,
                  const QUrl &logo, const QUrl &siteUrl);
    // A copy has no parent: a record held by a QVariant or a QList and also by a parent would
    // otherwise be deleted twice.
    PartnerServer(const PartnerServer &other);
    // Copies the fields only; the target keeps its parent and thread.
    PartnerServer &operator=(const PartnerServer &other);
    ~PartnerServer() override;

    // Registers "PartnerServer" with its stream operators and "PartnerServerList". Runs during
    // static initialisation of every program that links the core library, so a settings file
    // holding a saved partner is read and rewritten intact; calling it again is harmless.
    static void registerMetaTypes();

    // False for a record whose stream ended before its last field (a settings file cut short or
    // edited by hand): its fields are then the default record's.
    bool isReadWhole() const { return m_readWhole; }

    uint serverId = 0;
    QString serverName;
    QUrl logo;
    QString realmlist;
    QUrl siteUrl;

private:
    friend QDataStream &operator>>(QDataStream &stream, PartnerServer &server);

    bool m_readWhole = true;
};

Q_DECLARE_METATYPE(PartnerServer)

using PartnerServerList = QList<PartnerServer>;

// The settings format of a saved partner: id, name, logo, realm list, site, in Qt's own
// data-stream encoding of each type (the other installations' files must read back).
QDataStream &operator<<(QDataStream &stream, const PartnerServer &server);
QDataStream &operator>>(QDataStream &stream, PartnerServer &server);
