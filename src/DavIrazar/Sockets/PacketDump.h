#pragma once

#include "RealmPacket.h"
#include "WorldPacket.h"

#include <QByteArray>
#include <QStringList>

// "0x" and the upper-case hex digits of n, without leading zeros.
QByteArray hexString(qint64 n);

// Text dumps of packets for the packet logs, one entry a line, the last line empty.
QStringList dumpClientRealmPacket(const RealmPacket &packet);
QStringList dumpServerRealmPacket(const RealmPacket &packet);
QStringList dumpClientWorldPacket(WorldPacket packet);
QStringList dumpServerWorldPacket(WorldPacket packet);
