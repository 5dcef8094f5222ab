#pragma once

#include "RealmRealmlistHandlerNotifier.h"

// A realm-list notifier that also keeps the last list for a QML view. It holds copies of its own,
// made from the handler's snapshot in its own thread: handlers die at the end of every session
// run, and the view may read the list long after.
class RealmRealmlistHandlerNotifierModel : public RealmRealmlistHandlerNotifier
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> realmsModel READ realmsModel NOTIFY realmsModelChanged)
public:
    explicit RealmRealmlistHandlerNotifierModel(QObject *parent = nullptr);
    ~RealmRealmlistHandlerNotifierModel() override;

    // RealmInfo objects owned by the model, in list order.
    QList<QObject *> realmsModel() const { return m_realmsModel; }

signals:
    void realmsModelChanged();

public slots:
    // Replaces the list with copies of the given RealmInfo objects, which need to live only for
    // this call; other objects are skipped. The previous copies are deleted later, so a view
    // still bound to them is not left with dangling objects while it rebinds.
    void updateRealmsModel(const QList<QObject *> &realms);

private:
    QList<QObject *> m_realmsModel;
};
