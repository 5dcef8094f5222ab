#pragma once

#include <QNetworkRequest>
#include <QString>

// One request to the web service, from a path relative to its base address, with the headers
// every request carries. Built afresh for each request from the values installed at start-up
// (ApiSettings).
class ApiRequest : public QNetworkRequest
{
public:
    explicit ApiRequest(const QString &path);

    // Whether the address is a web service's: false when the web client is off (no usable base
    // address), and nothing may then be sent.
    bool hasServiceAddress() const { return m_hasServiceAddress; }

private:
    void applyDefaults();

    bool m_hasServiceAddress = false;
};
