#include "Expansion.h"

#include <QAbstractSocket>
#include <QMetaType>

void Expansion::registerMetaTypes()
{
    qRegisterMetaType<Expansion::Addon>("Expansion::Addon");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}

namespace {
// Queued connections carrying these types may be made before any application object exists.
const bool s_metaTypesRegistered = (Expansion::registerMetaTypes(), true);
} // namespace
