#pragma once

#include "RealmAuthHandlerNotifier.h"
#include "RealmPacket.h"
#include "Srp6.h"

#include <QByteArray>
#include <QString>

// Signs the player in to the realm server with the SRP6 exchange: connects, sends the logon
// challenge, answers the server's challenge with the proof, checks the server's proof and hands
// the 40-byte session key on. Lives in the network thread; the per-build leaves name the build.
//
// Servers differ in how they hash B and the salt (Srp6::Width), and a proof of the wrong form is
// refused like a wrong password. The forms differ only when the value's top byte is zero, so:
// a challenge whose B has a zero top byte gets no proof but a new challenge on a new connection
// (B is the server's and changes with every challenge), at most kMaxNewChallenges times; and a
// fixed-width proof refused with code 4 while the salt (the account's, fixed) has a zero top
// byte is followed by one more sign-in with the minimal-width form before the failure counts.
class RealmAuthHandler : public RealmAuthHandlerNotifier
{
    Q_OBJECT
public:
    static constexpr quint16 kRealmPort = 3724;
    static constexpr int kMaxNewChallenges = 3;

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
    void clearData() override;

private:
    // A non-zero result code as signals: authFailed first, then the specific one.
    void emitAuthError(int code);
    void logHandling() const;
    // Ends the connection and signs in again on a new one, from the challenge on.
    void signInAgain();

    // The M2 the last proof sent expects back.
    QByteArray m_m2_hash;
    // This run's sign-in: how B and the salt are hashed, how many new challenges were asked
    // for, and whether the last proof's salt had a zero top byte.
    Srp6::Width m_width = Srp6::Width::Fixed;
    int m_newChallenges = 0;
    bool m_saltTopByteZero = false;
};
