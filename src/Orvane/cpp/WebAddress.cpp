/*
 * Parses the text tolerantly, and keeps the result only when it is valid, uses http or https, and
 * has a host.
 */
#include "WebAddress.h"

namespace WebAddress {

QUrl read(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        return QUrl();
    }
    return url;
}

} // namespace WebAddress
