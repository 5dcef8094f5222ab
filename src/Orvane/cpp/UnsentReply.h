#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

// A reply that has ended with an error before any byte was sent: what the web client hands back
// for a request it refuses to make (no usable service address, a request thread that has ended),
// so callers treat it like any failed request. Readable at once; its body is empty.
class UnsentReply : public QNetworkReply
{
    Q_OBJECT
public:
    UnsentReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                NetworkError error, const QString &errorText, QObject *parent = nullptr);

    void abort() override { }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
};
