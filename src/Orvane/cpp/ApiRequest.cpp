#include "ApiRequest.h"

#include "ApiSettings.h"
#include "Config.h"

#include <QUrl>

ApiRequest::ApiRequest(const QString &path)
    : QNetworkRequest(QUrl(path, QUrl::TolerantMode))
{
    applyDefaults();
}

void ApiRequest::applyDefaults()
{
    const ApiSettings::Base base = ApiSettings::current().base();
    if (base.state == ApiSettings::BaseState::Usable) {
        // A plain text join, no separator: a base ends with "/", or the path continues its last
        // element.
        setUrl(QUrl(base.text + url().toString(), QUrl::TolerantMode));
        m_hasServiceAddress = true;
    }
    setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    setRawHeader("User-Agent",
                 QStringLiteral("Tiralo/%1/%2/%3")
                     .arg(Config::programVersion(), Config::programBuild(), QStringLiteral("4"))
                     .toLatin1());
}
