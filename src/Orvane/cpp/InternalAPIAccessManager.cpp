#include "InternalAPIAccessManager.h"

#include "ApiRequest.h"
#include "ApiSettings.h"
#include "EndedReply.h"
#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SyncNetworkAccessManager.h"
#include "SystemProxyFactory.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace {

QString operationName(QNetworkAccessManager::Operation operation)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return QStringLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:
        return QStringLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QStringLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QStringLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QStringLiteral("DELETE");
    case QNetworkAccessManager::CustomOperation:
        return QStringLiteral("CUSTOM");
    case QNetworkAccessManager::UnknownOperation:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

void deleteReply(QNetworkReply *reply)
{
    // The blocking access hands the reply to the calling thread: whoever lets go last, it is freed
    // there, by that thread's loop or at the latest when that thread ends.
    reply->deleteLater();
}

} // namespace

InternalAPIAccessManager::InternalAPIAccessManager(QObject *parent)
    : QObject(parent)
    , m_manager(new SyncNetworkAccessManager)
{
    m_manager->setProxyFactory(new SystemProxyFactory);
}

InternalAPIAccessManager::~InternalAPIAccessManager()
{
    // Replies still held belong to their callers' threads, not to the ending one.
    delete m_manager;
}

QSharedPointer<QNetworkReply> InternalAPIAccessManager::get(const QString &path,
                                                            qint64 maxAnswerBytes)
{
    return send(Verb::Get, path, QByteArray(), maxAnswerBytes);
}

QSharedPointer<QNetworkReply> InternalAPIAccessManager::post(const QString &path,
                                                             qint64 maxAnswerBytes)
{
    return send(Verb::Post, path, QByteArray(), maxAnswerBytes);
}

QSharedPointer<QNetworkReply> InternalAPIAccessManager::post(const QString &path,
                                                             const QJsonObject &object,
                                                             qint64 maxAnswerBytes)
{
    return send(Verb::Post, path, jsonBody(object), maxAnswerBytes);
}

QSharedPointer<QNetworkReply>
InternalAPIAccessManager::put(const QString &path, const QJsonObject &object, qint64 maxAnswerBytes)
{
    return send(Verb::Put, path, jsonBody(object), maxAnswerBytes);
}

QByteArray InternalAPIAccessManager::jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QSharedPointer<QNetworkReply> InternalAPIAccessManager::send(Verb verb, const QString &path,
                                                             const QByteArray &body,
                                                             qint64 maxAnswerBytes)
{
    ApiRequest request(path);
    signRequest(request, body);
    if (!request.hasServiceAddress()) {
        // The web client is off; start-up has said so once, so no line per request.
        const QNetworkAccessManager::Operation operation = verb == Verb::Get
            ? QNetworkAccessManager::GetOperation
            : verb == Verb::Post ? QNetworkAccessManager::PostOperation
                                 : QNetworkAccessManager::PutOperation;
        return QSharedPointer<QNetworkReply>(
            new EndedReply(operation, request, QNetworkReply::UnknownNetworkError,
                           QStringLiteral("No web service address is set")),
            deleteReply);
    }
    QNetworkReply *reply = nullptr;
    switch (verb) {
    case Verb::Get:
        reply = m_manager->get(request, maxAnswerBytes);
        break;
    case Verb::Post:
        reply = m_manager->post(request, body, maxAnswerBytes);
        break;
    case Verb::Put:
        reply = m_manager->put(request, body, maxAnswerBytes);
        break;
    }
    const QSharedPointer<QNetworkReply> shared(reply, deleteReply);
    logReplyErrors(reply);
    return shared;
}

QString InternalAPIAccessManager::errorText(const QNetworkReply &reply)
{
    // Qt quotes only the address it was given, and that never holds the user information (the
    // blocking access keeps it out); a reply refused before anything was sent says nothing of
    // the address.
    return reply.errorString();
}

void InternalAPIAccessManager::signRequest(ApiRequest &request, const QByteArray &body)
{
    request.setRawHeader(
        "X-Ti-Signature",
        QMessageAuthenticationCode::hash(body, signingKey(), QCryptographicHash::Sha1).toHex());
}

QByteArray InternalAPIAccessManager::signingKey()
{
    return ApiSettings::current().signingKey();
}

void InternalAPIAccessManager::logReplyErrors(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::NoError)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = QString::fromUtf8(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    // Whatever made the reply, the line never shows user information.
    const QString address = reply->request().url().toString(QUrl::RemoveUserInfo);
    // One pass: a "%1" inside a value stays text.
    const QString text = QStringLiteral("Reply error: \n\t %1 \n\t Status code: %2 %3 \n\t "
                                        "Request: %4 %5 ")
                             .arg(errorText(*reply), QString::number(status), reason,
                                  operationName(reply->operation()), address);
    TLOG_WARNING(LogCat::Api).noquote() << text;
}
