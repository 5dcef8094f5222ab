/*
 * Forwards QML's selection requests to the backend by method name and keeps its own copies of the
 * backend's list and selection, announcing each only when the new value differs from the one it
 * holds.
 */
#include "PartnerServersModelFrontend.h"

PartnerServersModelFrontend::PartnerServersModelFrontend(QObject *parent)
    : PartnerServersModelTwin(parent)
{
    constructorBase();
}

void PartnerServersModelFrontend::setCurrentPartnerServerLater(uint serverId)
{
    invokeBackend("setCurrentPartnerServer", Q_ARG(quint32, serverId));
}

void PartnerServersModelFrontend::resetCurrentPartnerServer()
{
    m_currentPartnerServer = nullptr;
    emit currentPartnerServerChanged(nullptr);
    invokeBackend("resetCurrentPartnerServer");
}

void PartnerServersModelFrontend::setPartnersModelObjects(const QList<QObject *> &partnersModel)
{
    // Lists that hold the same pointers in the same order count as unchanged, so no signal goes
    // out.
    if (partnersModel == m_partnersModel)
        return;
    m_partnersModel = partnersModel;
    emit partnersModelChanged(m_partnersModel);
}

void PartnerServersModelFrontend::setCurrentPartnerServer(PartnerServer *partner)
{
    if (partner == m_currentPartnerServer)
        return;
    m_currentPartnerServer = partner;
    emit currentPartnerServerChanged(m_currentPartnerServer);
}
