#pragma once

#include "WorldPacket.h"
#include "WorldResolveHandlerNotifier.h"

#include <QPointer>

class WorldSocket;

// Turns the name cache's requests into name queries and the server's replies into cache
// entries. Runs in a thread of its own, so a query goes out and its reply comes in while the
// thread that asked for the name is blocked. The per-build classes read the replies.
class WorldResolveHandler : public WorldResolveHandlerNotifier
{
    Q_OBJECT
public:
    static const QString UnknownName;

    WorldResolveHandler();
    ~WorldResolveHandler() override;

signals:
    void playerNameQueryResolved(qulonglong guid, QString name);

protected slots:
    virtual void handleNameQueryResponse(WorldPacket packet) = 0;

private slots:
    void sendNameQuery(qulonglong guid);

protected:
    void initConnections() override;
    void connectReceivers() override;
    // The name to cache for a decoded reply: the name itself, or the placeholder when the server
    // does not know the guid or sent a name outside the bounds.
    void resolve(quint64 guid, bool notFound, const QString &name);

private:
    // The cache's requests stay connected after a stop; the socket they would go to may be gone
    // by then.
    QPointer<WorldSocket> m_world;
};
