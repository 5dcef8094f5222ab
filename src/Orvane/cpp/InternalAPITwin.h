#pragma once

#include "PartnerServer.h"
#include "TwinObject.h"

#include <QList>
#include <QString>

// What both halves of the web API service share: its answers, relayed from the backend to every
// frontend, whichever frontend asked.
class InternalAPITwin : public TwinObject
{
    Q_OBJECT
public:
    using TwinObject::TwinObject;
    Kind twinKind() const override { return KindTwin; }
    virtual void twinFamilyMember() = 0;

signals:
    void createCharacterResponse(quint32 id);
    void createSessionResponse(quint32 id);
    void sendFeedbackResponse();
    void sendFeedbackFailed();
    void checkForUpdateResponse(quint32 versionBuild, QString versionStr, QString changelogIntro,
                                QString changelogText, QString downloadUrl, bool isMandatory);
    void getServerPartnersFailed();
    void getServerPartnersResponse(QList<PartnerServer> partners);
};
