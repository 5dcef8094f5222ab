#pragma once

#include "RealmPacket.h"
#include "WorldPacket.h"

#include <QByteArray>
#include <QString>

// "0x" and the upper-case hex digits of n, without leading zeros.
QByteArray hexString(qint64 n);

// Text dumps of packets for the packet logs: lines joined by line feeds, the last line empty.
QString dumpClientRealmPacket(const RealmPacket &packet);
QString dumpServerRealmPacket(const RealmPacket &packet);
QString dumpClientWorldPacket(const WorldPacket &packet);
QString dumpServerWorldPacket(const WorldPacket &packet);
