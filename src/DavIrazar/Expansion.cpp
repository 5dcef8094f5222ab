#include "Expansion.h"

#include <QAbstractSocket>
#include <QMetaType>

void Expansion::registerMetaTypes()
{
    qRegisterMetaType<Expansion::Addon>("Expansion::Addon");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    // The sessions follow their TCP sockets' state from the network thread.
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
}

namespace {
// Queued connections carrying these types may be made before any application object exists.
const bool s_metaTypesRegistered = (Expansion::registerMetaTypes(), true);
} // namespace
