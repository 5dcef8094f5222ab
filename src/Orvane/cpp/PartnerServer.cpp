#include "PartnerServer.h"

PartnerServer::PartnerServer(QObject *parent)
    : QObject(parent)
{ }

PartnerServer::PartnerServer(uint serverId, const QString &serverName, const QString &realmlist,
                             const QUrl &logo, const QUrl &siteUrl)
    : serverId(serverId)
    , serverName(serverName)
    , logo(logo)
    , realmlist(realmlist)
    , siteUrl(siteUrl)
{ }

PartnerServer::PartnerServer(const PartnerServer &other)
    : QObject(nullptr)
    , serverId(other.serverId)
    , serverName(other.serverName)
    , logo(other.logo)
    , realmlist(other.realmlist)
    , siteUrl(other.siteUrl)
    , m_readWhole(other.m_readWhole)
{ }

PartnerServer &PartnerServer::operator=(const PartnerServer &other)
{
    serverId = other.serverId;
    serverName = other.serverName;
    logo = other.logo;
    realmlist = other.realmlist;
    siteUrl = other.siteUrl;
    m_readWhole = other.m_readWhole;
    return *this;
}

PartnerServer::~PartnerServer() = default;

void PartnerServer::registerMetaTypes()
{
    qRegisterMetaType<PartnerServer>("PartnerServer");
    qRegisterMetaTypeStreamOperators<PartnerServer>("PartnerServer");
    qRegisterMetaType<PartnerServerList>("PartnerServerList");
}

QDataStream &operator<<(QDataStream &stream, const PartnerServer &server)
{
    stream << quint32(server.serverId) << server.serverName << server.logo << server.realmlist
           << server.siteUrl;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, PartnerServer &server)
{
    quint32 serverId = 0;
    PartnerServer read;
    stream >> serverId >> read.serverName >> read.logo >> read.realmlist >> read.siteUrl;
    read.serverId = serverId;
    // Qt's settings do not look at the stream's status, so a record cut short would otherwise
    // pass for a partner with whatever fields were read.
    const bool whole = stream.status() == QDataStream::Ok;
    server = whole ? read : PartnerServer();
    server.m_readWhole = whole;
    return stream;
}

// Every program that links the core library (the linker is told to keep this unit) has the
// record's types before it first opens the settings file: a process without the stream
// operators would read a saved partner as invalid and write it back as "@Invalid()".
extern "C" {
int tiralo_partnerServerTypes = (PartnerServer::registerMetaTypes(), 1);
}
