#pragma once

#include "Expansion.h"
#include "RealmSessionTwin.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>

class RealmSocket;

// One realm sign-in: the connection to the realm server, the build's authentication handler and
// the realm-list handler, chained so that a chosen realm ends the session with success. Lives in
// the network thread; only the game session starts and stops it.
class RealmSessionBackend final : public RealmSessionTwin
{
    Q_OBJECT
    Q_PROPERTY(QString realmlist MEMBER m_realmlist NOTIFY realmlistChanged)
    Q_PROPERTY(RealmInfo realm MEMBER m_realm NOTIFY realmChanged)
public:
    enum HandlerId { RealmAuthHandlerId = 0, RealmRealmlistHandlerId = 1 };
    Q_ENUM(HandlerId)

    RealmSessionBackend();
    ~RealmSessionBackend() override;

    Kind twinKind() const override { return KindBackend; }
    void realmSessionMember() override { }

    // Network thread (tests read them there).
    RealmSocket *socket() const;
    QByteArray sessionKey() const { return m_sessionKey; }
    Expansion::Addon expansion() const { return Expansion::Addon(m_expansion); }

public slots:
    void setAccount(QString a);
    void setPassword(QString a);
    void setExpansion(Expansion::Addon arg);
    void setSessionKey(QByteArray arg);
    void setRealm(RealmInfo arg);

    void start() override;
    void stop() override;

signals:
    void realmlistChanged(QString v);
    void realmChanged(RealmInfo);
    void sessionKeyChanged(QByteArray);

protected slots:
    void checkSessionActive() override;

private slots:
    void onSessionDeactivate();

protected:
    QThread *backendThread() override;
    void reportSocketError(const WowSocket *socket) override;

private:
    template<class T>
    T *createHandler(HandlerId id);

    QPointer<RealmSocket> m_socket;
    int m_expansion = Expansion::UNKNOWN;
    QString m_account;
    QString m_password;
    QByteArray m_sessionKey;
};
