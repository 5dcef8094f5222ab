#pragma once

#include "PartnerServer.h"
#include "TwinObject.h"

#include <QList>
#include <QObject>

// What both halves of the partner-server model hold: the partners as objects for QML, in the web
// service's order, and the selected one. Every pointer names a record owned by the backend.
class PartnerServersModelTwin : public TwinObject
{
    Q_OBJECT
public:
    using TwinObject::TwinObject;
    Kind twinKind() const override { return KindTwin; }
    virtual void twinFamilyMember() = 0;

    QList<QObject *> partnersModel() const { return m_partnersModel; }
    PartnerServer *currentPartnerServer() const { return m_currentPartnerServer; }

protected:
    QList<QObject *> m_partnersModel;
    PartnerServer *m_currentPartnerServer = nullptr;
};
