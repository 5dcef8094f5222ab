/*
 * Sends a name query for each guid that the shared server data reports as unknown, and emits each
 * decoded reply as a name entry for that data. initConnections keeps the world socket in a guarded
 * pointer. connectReceivers links the socket and the server data. The per-build subclasses decode
 * the replies and pass them to resolve.
 */
#include "WorldResolveHandler.h"

#include "Log.h"
#include "LogCategories.h"
#include "NameQueryCodec.h"
#include "Opcode.h"
#include "ServerData.h"
#include "WorldSocket.h"

const QString WorldResolveHandler::UnknownName = QStringLiteral("?????");

WorldResolveHandler::WorldResolveHandler()
    : WorldResolveHandlerNotifier(nullptr, RoleHandler)
{ }

WorldResolveHandler::~WorldResolveHandler()
{
    retireLifeGuard();
}

void WorldResolveHandler::initConnections()
{
    // Null when the socket is not a WorldSocket; sendNameQuery then logs the request and drops it.
    m_world = qobject_cast<WorldSocket *>(socket());
}

void WorldResolveHandler::connectReceivers()
{
    // Each link is made only when its side exists, and UniqueConnection stops repeated calls from
    // doubling queries or entries.
    if (auto *world = qobject_cast<WorldSocket *>(socket())) {
        connect(world, &WorldSocket::recvNameQueryResponse, this,
                &WorldResolveHandler::handleNameQueryResponse, Qt::UniqueConnection);
    }
    if (ServerData *names = serverData()) {
        connect(names, &ServerData::playerNameUnknown, this, &WorldResolveHandler::sendNameQuery,
                Qt::UniqueConnection);
        connect(this, &WorldResolveHandler::playerNameQueryResolved, names,
                &ServerData::addPlayerName, Qt::UniqueConnection);
    }
}

void WorldResolveHandler::sendNameQuery(qulonglong guid)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    // A request that arrives while the handler is stopped is dropped, not kept for later.
    if (!isHandlerRunning()) {
        TLOG_DEBUG(LogCat::Handlers) << "Not running, name query for" << guid << "not sent";
        return;
    }
    // Guid zero is refused before any packet is built.
    if (guid == 0) {
        TLOG_CRITICAL(LogCat::Handlers) << "requested player guid == 0";
        return;
    }
    if (!m_world) {
        TLOG_CRITICAL(LogCat::Handlers) << "No world socket, name query for" << guid << "not sent";
        return;
    }
    WorldPacket packet(Opcode::CMSG_NAME_QUERY);
    NameQueryCodec::writeQuery(packet, guid);
    m_world->sendPacket(&packet, false);
}

void WorldResolveHandler::resolve(quint64 guid, bool notFound, const QString &name)
{
    QString resolved = name;
    // Not-found is checked before length, and the placeholder is still emitted, so every reply
    // produces an entry.
    if (notFound) {
        TLOG_CRITICAL(LogCat::Handlers) << "Player name not found:" << guid;
        resolved = UnknownName;
    } else if (!NameQueryCodec::isNameLengthValid(name)) {
        TLOG_CRITICAL(LogCat::Handlers) << "Player name length outside bounds:" << name;
        resolved = UnknownName;
    }
    emit playerNameQueryResolved(guid, resolved);
}
