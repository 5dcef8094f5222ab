#pragma once

#include <QString>
#include <QUrl>

// The one kind of address the web client deals in: an absolute http or https address with a
// host. It sends requests only to such a base, and hands on only such addresses from the service
// (a partner's logo and site, a download), which the desktop opens; anything else could name a
// local file (Qt serves file: for GET and PUT), run a script, or name nothing at all.
namespace WebAddress {

// The text read as an address (tolerantly, as every address of the web client is read) when it
// is one of that kind; otherwise an empty address.
QUrl read(const QString &text);

} // namespace WebAddress
