#pragma once

#include "PartnerServersModelTwin.h"

// The face of the partner-server model that QML creates. It follows the backend's list and
// selection as they change; a frontend made after the list arrived asks for it with
// loadPropertiesFromBackendLater() and waitForPropertiesLoaded().
class PartnerServersModelFrontend : public PartnerServersModelTwin
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> partnersModel READ partnersModel NOTIFY partnersModelChanged)
    Q_PROPERTY(PartnerServer *currentPartnerServer READ currentPartnerServer NOTIFY
                   currentPartnerServerChanged)
public:
    static constexpr char twinNameText[] = "PartnerServersModel";

    explicit PartnerServersModelFrontend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override
    {
        return &PartnerServersModelTwin::staticMetaObject;
    }
    QString twinName() override { return QLatin1String(twinNameText); }
    void twinFamilyMember() override { }

    Q_INVOKABLE void setCurrentPartnerServerLater(uint serverId);
    // Clears the selection here at once (and says so, even when there was none), then in the
    // backend.
    Q_INVOKABLE void resetCurrentPartnerServer();

signals:
    TWIN_READ_SLOT(setPartnersModelObjects)
    void partnersModelChanged(QList<QObject *> partnersModel);
    TWIN_READ_SLOT(setCurrentPartnerServer)
    void currentPartnerServerChanged(PartnerServer *currentPartnerServer);

private slots:
    void setPartnersModelObjects(const QList<QObject *> &partnersModel);
    void setCurrentPartnerServer(PartnerServer *partner);
};
