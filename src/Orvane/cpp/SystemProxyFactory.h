#pragma once

#include <QNetworkProxyFactory>

// The system's proxy rules for the web client, with "no proxy" spelled out when the system names
// none, so every request has a proxy entry to use.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};
