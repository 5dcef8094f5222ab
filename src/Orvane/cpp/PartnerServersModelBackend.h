#pragma once

#include "PartnerServersModelTwin.h"

class InternalAPIFrontend;

// The partner-server model's worker, in a thread of its own: asks the web service for the
// partners once, as soon as it exists, keeps the records and selects one by id.
class PartnerServersModelBackend final : public PartnerServersModelTwin
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> partnersModel READ partnersModel WRITE writePartnersModel NOTIFY
                   partnersModelChanged)
    Q_PROPERTY(PartnerServer *currentPartnerServer READ currentPartnerServer WRITE
                   writeCurrentPartnerServer NOTIFY currentPartnerServerChanged)
public:
    explicit PartnerServersModelBackend(QObject *parent = nullptr);
    ~PartnerServersModelBackend() override;

    Kind twinKind() const override { return KindBackend; }
    void twinFamilyMember() override { }

    // Writes through the meta-object: assign and notify only on a change.
    void writePartnersModel(const QList<QObject *> &partnersModel);
    void writeCurrentPartnerServer(PartnerServer *partner);

public slots:
    void updatePartnersModel(const QList<PartnerServer> &partners);
    void setCurrentPartnerServer(quint32 serverId);
    void resetCurrentPartnerServer();

signals:
    void partnersModelChanged(QList<QObject *> partnersModel);
    void currentPartnerServerChanged(PartnerServer *currentPartnerServer);

protected:
    void threadedConstructor() override;

private:
    QList<PartnerServer> m_partners;
    // Lists replaced by a later one: frontends may still point into them until they have the
    // new list, so they live as long as the backend.
    QList<QList<PartnerServer>> m_retired;
    InternalAPIFrontend *m_api = nullptr;
};
