#pragma once

#include "Expansion.h"
#include "InternalAPITwin.h"
#include "Player.h"

class InternalAPIAccessManager;

// The web API service's worker, in a thread of its own: performs the six calls one after
// another with blocking, signed requests, and keeps the ids the service gave to the current
// character and session, which the later calls need.
class InternalAPIBackend final : public InternalAPITwin
{
    Q_OBJECT
public:
    // What an answer may bring at most, by kind: nothing past it is read, and a longer answer
    // fails its call. The base address is plain http, so anyone on the path could otherwise
    // send any amount.
    static constexpr qint64 MaxIdAnswerBytes = 4 * 1024;
    // Ping and feedback: the body is not read, but the reply holds it until it is let go.
    static constexpr qint64 MaxUnreadAnswerBytes = 64 * 1024;
    static constexpr qint64 MaxJsonAnswerBytes = 256 * 1024;
    // The partners the first screen offers; a longer list is cut, with a warning.
    static constexpr int MaxPartners = 100;
    // How much of an unreadable id answer the log shows (with its length).
    static constexpr int IdDumpBytes = 32;

    explicit InternalAPIBackend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindBackend; }
    void twinFamilyMember() override { }

protected:
    void threadedConstructor() override;

private slots:
    void setCharacterId(quint32 id);
    void setSessionId(quint32 id);
    void createCharacter(const QString &realmlist, const QString &realmname,
                         Expansion::Addon expansion, const QString &account, const Player &player);
    void createSession(const QString &deviceModel, double density);
    void ping();
    void sendFeedback(quint32 rating, const QString &text, const QString &email);
    void checkForUpdate();
    void getServerPartners();

private:
    InternalAPIAccessManager *m_accessManager = nullptr;
    // The backend's own constants, the same as the settings' program version and build.
    const QString m_version = QStringLiteral("1.4.0");
    const qint32 m_build = 35;
    quint32 m_characterId = 0;
    quint32 m_sessionId = 0;
};
