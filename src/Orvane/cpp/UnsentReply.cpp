/*
 * Builds a reply that is finished, open for reading and failed with the given error from its
 * construction, so no network work is ever started.
 */
#include "UnsentReply.h"

UnsentReply::UnsentReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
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

// No body to give: every read returns -1, which QIODevice takes as the end of data.
qint64 UnsentReply::readData(char *data, qint64 maxSize)
{
    Q_UNUSED(data)
    Q_UNUSED(maxSize)
    return -1;
}
