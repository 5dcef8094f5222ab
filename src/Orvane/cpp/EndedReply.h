#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// A reply that has ended, as the web client hands it back: a copy of one that Qt ended (its
// error, status, headers and the body the client took off it), or one that the client ended
// itself with an error, for a request it refuses to make (no usable service address, a request
// thread that has ended) or an answer it refuses to read past the bound of its call. Callers read
// it like any ended reply.
class EndedReply : public QNetworkReply
{
    Q_OBJECT
public:
    // Refused before anything was sent; the body is empty.
    EndedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
               NetworkError error, const QString &errorText, QObject *parent = nullptr);
    // The reply as Qt ended it, with the body taken off it.
    EndedReply(const QNetworkReply &ended, const QByteArray &body, QObject *parent = nullptr);
    // The reply refused part-way with this error, keeping its HTTP status; the body is empty.
    EndedReply(const QNetworkReply &refused, NetworkError error, const QString &errorText,
               QObject *parent = nullptr);

    void abort() override { }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    // The operation, request, address, attributes and headers of that reply.
    void copyFrom(const QNetworkReply &reply);

    QByteArray m_body;
    qint64 m_read = 0;
};
