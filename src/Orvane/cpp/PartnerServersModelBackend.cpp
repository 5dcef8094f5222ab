#include "PartnerServersModelBackend.h"

#include "InternalAPIFrontend.h"

namespace {

// The model's values cross into the frontends' threads in queued calls.
const bool s_metaTypesRegistered = (qRegisterMetaType<PartnerServer *>("PartnerServer*"),
                                    qRegisterMetaType<QList<QObject *>>("QList<QObject*>"), true);

} // namespace

PartnerServersModelBackend::PartnerServersModelBackend(QObject *parent)
    : PartnerServersModelTwin(parent)
{
    Q_UNUSED(s_metaTypesRegistered)
    constructorBase();
}

PartnerServersModelBackend::~PartnerServersModelBackend() = default;

void PartnerServersModelBackend::writePartnersModel(const QList<QObject *> &partnersModel)
{
    if (partnersModel == m_partnersModel)
        return;
    m_partnersModel = partnersModel;
    emit partnersModelChanged(m_partnersModel);
}

void PartnerServersModelBackend::writeCurrentPartnerServer(PartnerServer *partner)
{
    if (partner == m_currentPartnerServer)
        return;
    m_currentPartnerServer = partner;
    emit currentPartnerServerChanged(m_currentPartnerServer);
}

void PartnerServersModelBackend::threadedConstructor()
{
    // Here, not in the constructor: the registry is locked while a backend is constructed.
    m_api = new InternalAPIFrontend(this);
    connect(m_api, &InternalAPITwin::getServerPartnersResponse, this,
            &PartnerServersModelBackend::updatePartnersModel);
    m_api->getServerPartnersLater();
}

void PartnerServersModelBackend::updatePartnersModel(const QList<PartnerServer> &partners)
{
    const quint32 currentId = m_currentPartnerServer ? m_currentPartnerServer->serverId : 0;
    const bool hadCurrent = m_currentPartnerServer != nullptr;
    if (!m_partners.isEmpty())
        m_retired.append(m_partners);
    // Copies of our own, made in this thread: the records handed out belong to this backend.
    m_partners = partners;
    m_partners.detach();
    m_partnersModel.clear();
    for (PartnerServer &partner : m_partners)
        m_partnersModel.append(&partner);
    emit partnersModelChanged(m_partnersModel);
    // The selection follows its id into the new list; it never points into a retired one.
    if (hadCurrent)
        setCurrentPartnerServer(currentId);
}

void PartnerServersModelBackend::setCurrentPartnerServer(quint32 serverId)
{
    m_currentPartnerServer = nullptr;
    for (PartnerServer &partner : m_partners) {
        if (partner.serverId == serverId) {
            m_currentPartnerServer = &partner;
            break;
        }
    }
    emit currentPartnerServerChanged(m_currentPartnerServer);
}

void PartnerServersModelBackend::resetCurrentPartnerServer()
{
    m_currentPartnerServer = nullptr;
    emit currentPartnerServerChanged(nullptr);
}
