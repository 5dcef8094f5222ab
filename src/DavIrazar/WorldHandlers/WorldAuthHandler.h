#pragma once

#include "WorldAuthHandlerNotifier.h"
#include "WorldPacket.h"

#include <QByteArray>

#include <memory>

class RealmInfo;
class WorldSocket;

// Signs in to the chosen realm's world server with the realm login's session key: answers the
// server's challenge with the session packet (whose send switches the header cipher on) and
// reports the server's verdict. The per-build classes read the challenge and write the packet.
class WorldAuthHandler : public WorldAuthHandlerNotifier
{
    Q_OBJECT
public:
    WorldAuthHandler();
    ~WorldAuthHandler() override;

public slots:
    void setAccount(QString account);
    // The world sign-in proves the session key, not the password: it is neither kept nor used.
    void setPassword(QString password);
    void setRealm(RealmInfo realm);
    void setSessionKey(QByteArray key);

signals:
    void authChallangeSuccess(uint serverSeed);
    void authResponseSuccess();

protected slots:
    void openConnection();
    virtual void handleAuthChallange(WorldPacket packet) = 0;
    virtual void sendAuthSession(uint serverseed) = 0;
    void handleAuthResponse(WorldPacket packet);

protected:
    void initConnections() override;
    void clearData() override;

    // For the builds' challenge readers: false (and the handler failed) when this connection
    // has had its challenge already.
    bool acceptChallenge();
    // For the builds' challenge readers, given a challenge too short for the build (which reads
    // `needed` bytes): the stream is given up as unreadable and the handler fails.
    void refuseChallenge(const WorldPacket &challenge, int needed);
    // The client seed and the digest for a server seed; false (handler failed) when libcrypto
    // could not give them.
    bool computeDigest(quint32 serverSeed, quint32 &clientSeed, QByteArray &digest);
    // Sends the finished session packet and switches the header cipher on in one step.
    void sendSessionPacket(WorldPacket &packet);

    const QByteArray &account() const { return m_account; }
    // The held realm's id; the caller made sure a realm is held.
    quint8 realmId() const;

private:
    void emitAuthError(quint8 result);

    std::unique_ptr<RealmInfo> m_realm;
    QByteArray m_account;
    QByteArray m_sessionKey;
    bool m_challenged = false;
};
