#pragma once

#include <QByteArray>
#include <QString>

// Account names and passwords as both logins (realm and world) send and hash them: upper case by
// QString's full Unicode mapping, then the local 8-bit encoding. Both must convert the same way,
// or the world server's digest of the realm's session would not match.
namespace AccountText {

QByteArray toWire(const QString &text);

} // namespace AccountText
