#pragma once

#include "RealmAuthHandlerNotifier.h"
#include "RealmPacket.h"

#include <QByteArray>
#include <QString>

// Signs the player in to the realm server with the SRP6 exchange: connects, sends the logon
// challenge, answers the server's challenge with the proof, checks the server's proof and hands
// the 40-byte session key on. Lives in the network thread; the per-build leaves name the build.
class RealmAuthHandler : public RealmAuthHandlerNotifier
{
    Q_OBJECT
public:
    static constexpr quint16 kRealmPort = 3724;

    RealmAuthHandler();
    ~RealmAuthHandler() override;

    // Upper-cased and encoded as the wire wants them (AccountText).
    QByteArray account;
    QByteArray password;
    // The realm-list address, used whole as the host name.
    QString realmlist;

signals:
    void logonChallengeSuccess(sAuthLogonChallenge_S challenge);
    void logonProofSuccess();
    // The session key K; emitted before the proof is sent, so the session has it even when the
    // server then rejects the proof.
    void sessionKeyCreated(QByteArray key);

public slots:
    void setAccount(const QString &account);
    void setPassword(const QString &password);
    void setRealmlist(const QString &realmlist);
    // The protocol steps, reached through the wiring of initConnections.
    void handleLogonChallenge(RealmPacket packet);
    void handleLogonProof(RealmPacket packet);
    void connectToRealmServer();
    void sendLogonChallenge();
    void sendLogonProof(sAuthLogonChallenge_S challenge);

protected:
    void initConnections() override;

private:
    // A non-zero result code as signals: authFailed first, then the specific one.
    void emitAuthError(int code);
    void logHandling() const;

    // The M2 the last proof sent expects back.
    QByteArray m_m2_hash;
};
