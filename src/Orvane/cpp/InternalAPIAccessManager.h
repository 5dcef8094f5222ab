#pragma once

#include "SyncNetworkAccessManager.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QSharedPointer>

class ApiRequest;

// The entry point of every call to the web service: turns a path (and a JSON object) into a
// signed request, sends it with the blocking access and returns the ended reply, after logging it
// when it failed. Lives in the web-API backend's thread, which each call blocks.
//
// The reply is held by a shared pointer that deletes it in its own thread, the calling one. With no
// usable base address nothing is sent: the reply has failed at once (said once, at start-up).
class InternalAPIAccessManager : public QObject
{
    Q_OBJECT
public:
    explicit InternalAPIAccessManager(QObject *parent = nullptr);
    // Ends the blocking access's thread with it.
    ~InternalAPIAccessManager() override;

    // maxAnswerBytes: what the answer may bring at most; a longer one is not read past it, and
    // its reply has failed.
    QSharedPointer<QNetworkReply>
    get(const QString &path, qint64 maxAnswerBytes = SyncNetworkAccessManager::MaxBodyBytes);
    QSharedPointer<QNetworkReply>
    post(const QString &path, qint64 maxAnswerBytes = SyncNetworkAccessManager::MaxBodyBytes);
    QSharedPointer<QNetworkReply>
    post(const QString &path, const QJsonObject &object,
         qint64 maxAnswerBytes = SyncNetworkAccessManager::MaxBodyBytes);
    QSharedPointer<QNetworkReply>
    put(const QString &path, const QJsonObject &object,
        qint64 maxAnswerBytes = SyncNetworkAccessManager::MaxBodyBytes);

    // The body a JSON form sends: indented, members in sorted key order, a final line feed.
    static QByteArray jsonBody(const QJsonObject &object);

    // The reply's error text, as fit for a log line: Qt's texts quote the address, which holds
    // no user information by the time Qt sees it.
    static QString errorText(const QNetworkReply &reply);

private slots:
    void logReplyErrors(QNetworkReply *reply);

private:
    enum class Verb { Get, Post, Put };

    QSharedPointer<QNetworkReply> send(Verb verb, const QString &path, const QByteArray &body,
                                       qint64 maxAnswerBytes);
    // Sets X-Ti-Signature: HMAC-SHA1 of exactly these body bytes, 40 lower-case hex digits.
    static void signRequest(ApiRequest &request, const QByteArray &body);
    static QByteArray signingKey();

    SyncNetworkAccessManager *m_manager;
};
