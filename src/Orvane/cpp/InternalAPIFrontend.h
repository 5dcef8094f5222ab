#pragma once

#include "Expansion.h"
#include "InternalAPITwin.h"
#include "Player.h"

// The face of the web API service that QML and the other services create: each call is queued
// to the one backend and returns at once; results come only as the shared signals.
class InternalAPIFrontend : public InternalAPITwin
{
    Q_OBJECT
public:
    static constexpr char twinNameText[] = "InternalAPI";

    explicit InternalAPIFrontend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override { return &InternalAPITwin::staticMetaObject; }
    QString twinName() override { return QLatin1String(twinNameText); }
    void twinFamilyMember() override { }

    Q_INVOKABLE void createCharacterLater(const QString &realmlist, const QString &realmname,
                                          Expansion::Addon expansion, const QString &account,
                                          const Player &player);
    Q_INVOKABLE void createSessionLater(const QString &deviceModel, double density);
    Q_INVOKABLE void pingLater();
    Q_INVOKABLE void sendFeedbackLater(uint rating, const QString &text, const QString &email);
    Q_INVOKABLE void checkForUpdateLater();
    Q_INVOKABLE void getServerPartnersLater();
};
