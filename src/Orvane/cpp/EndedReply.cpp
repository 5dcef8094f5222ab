/*
 * Builds replies that are finished from birth: each constructor opens the device read-only, sets
 * the error and marks it finished. readData then serves the stored body from a read offset. Only
 * the constructor taking a body has one; the other two read as empty.
 */
#include "EndedReply.h"

#include <cstring>

EndedReply::EndedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                       NetworkError error, const QString &errorText, QObject *parent)
    : QNetworkReply(parent)
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly);
    setError(error, errorText);
    setFinished(true);
}

EndedReply::EndedReply(const QNetworkReply &ended, const QByteArray &body, QObject *parent)
    : QNetworkReply(parent)
    , m_body(body)
{
    copyFrom(ended);
    open(QIODevice::ReadOnly);
    setError(ended.error(), ended.errorString());
    setFinished(true);
}

EndedReply::EndedReply(const QNetworkReply &refused, NetworkError error, const QString &errorText,
                       QObject *parent)
    : QNetworkReply(parent)
{
    copyFrom(refused);
    open(QIODevice::ReadOnly);
    setError(error, errorText);
    setFinished(true);
}

qint64 EndedReply::bytesAvailable() const
{
    return m_body.size() - m_read + QNetworkReply::bytesAvailable();
}

qint64 EndedReply::readData(char *data, qint64 maxSize)
{
    // A 10-byte body with 4 bytes already read gives up to 6 bytes; once the offset reaches the
    // end, -1 reports the end of data.
    const qint64 size = qMin(maxSize, m_body.size() - m_read);
    if (size <= 0)
        return -1;
    std::memcpy(data, m_body.constData() + m_read, size_t(size));
    m_read += size;
    return size;
}

void EndedReply::copyFrom(const QNetworkReply &reply)
{
    setOperation(reply.operation());
    setRequest(reply.request());
    setUrl(reply.url());
    // Every standard attribute below User that the reply holds is copied, which keeps its HTTP
    // status.
    for (int attribute = 0; attribute < QNetworkRequest::User; ++attribute) {
        const QVariant value = reply.attribute(QNetworkRequest::Attribute(attribute));
        if (value.isValid())
            setAttribute(QNetworkRequest::Attribute(attribute), value);
    }
    const QList<RawHeaderPair> headers = reply.rawHeaderPairs();
    for (const RawHeaderPair &header : headers)
        setRawHeader(header.first, header.second);
}
