#pragma once

#include "Expansion.h"
#include "RealmInfo.h"
#include "RealmSocket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class HandlerOrNotifier;
class RealmAuthHandler;
class RealmRealmlistHandler;

// Wires a realm socket and the two realm handlers exactly as the realm session does (creation,
// handler list, connections, stop, activity), for tests and console tools until the session
// classes exist. It hosts the socket and the handlers in its own thread: move it to another
// thread before start() to run them there, as the network thread does.
class RealmSessionHarness : public QObject
{
    Q_OBJECT
public:
    enum HandlerId { RealmAuthHandlerId = 0, RealmRealmlistHandlerId = 1 };
    Q_ENUM(HandlerId)

    explicit RealmSessionHarness(QObject *parent = nullptr);
    // Destroys the handlers and the socket; call it in the harness's thread.
    ~RealmSessionHarness() override;

    // Set before start(), from the harness's thread.
    Expansion::Addon build = Expansion::WOTLK;
    QString account;
    QString password;
    QString realmlist;

    QList<QObject *> handlers() const { return m_handlers; }
    RealmAuthHandler *authHandler() const;
    RealmRealmlistHandler *realmlistHandler() const;
    RealmSocket *realmSocket() const { return m_socket; }
    bool isActive() const { return m_active; }
    QByteArray sessionKey() const { return m_sessionKey; }
    RealmInfo realm() const { return m_realm; }

public slots:
    void start();
    void stop();
    void checkSessionActive();
    void setSessionKey(const QByteArray &key);
    void setRealm(const RealmInfo &realm);
    void connectionBroken();

signals:
    void backendHandlersChanged();
    void sessionKeyChanged(const QByteArray &key);
    void realmChanged(const RealmInfo &realm);
    void finishedSuccess();
    void sessionDeactivated();
    void connectionBrokenReported();

private:
    template<class Handler>
    Handler *createHandler(HandlerId id);
    void onSessionDeactivate();

    QList<QObject *> m_handlers;
    QPointer<RealmSocket> m_socket;
    bool m_active = false;
    QByteArray m_sessionKey;
    RealmInfo m_realm;
};
