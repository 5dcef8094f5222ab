#pragma once

#include "RealmInfo.h"

#include <QObject>
#include <QVector>

#include <memory>

// A copy of the realm list that lives as long as someone still holds it, so a queued delivery
// never depends on the handler's own objects.
using RealmSnapshot = std::shared_ptr<const QVector<RealmInfo>>;
Q_DECLARE_METATYPE(RealmSnapshot)

// Carries the realm list's snapshots to the attached models. A child of the handler, not the
// handler itself: the handler's broadcast changes cut every handler-to-notifier connection, and
// these must survive them. Signal delivery also stays safe when a model is destroyed in its own
// thread while a snapshot is on its way.
class RealmSnapshotRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void snapshotReady(RealmSnapshot realms);
};
