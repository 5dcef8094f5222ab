/*
 * Turns each call from QML or the other services into a queued call of the backend slot of the
 * same name, so the caller returns at once and answers come later only as the shared
 * InternalAPITwin signals.
 */
#include "InternalAPIFrontend.h"

InternalAPIFrontend::InternalAPIFrontend(QObject *parent)
    : InternalAPITwin(parent)
{
    constructorBase();
}

void InternalAPIFrontend::createCharacterLater(const QString &realmlist, const QString &realmname,
                                               Expansion::Addon expansion, const QString &account,
                                               const Player &player)
{
    // The slot name and the Q_ARG types must match the backend's private slot exactly.
    invokeBackend("createCharacter", Q_ARG(QString, realmlist), Q_ARG(QString, realmname),
                  Q_ARG(Expansion::Addon, expansion), Q_ARG(QString, account),
                  Q_ARG(Player, player));
}

void InternalAPIFrontend::createSessionLater(const QString &deviceModel, double density)
{
    invokeBackend("createSession", Q_ARG(QString, deviceModel), Q_ARG(double, density));
}

void InternalAPIFrontend::pingLater()
{
    invokeBackend("ping");
}

void InternalAPIFrontend::sendFeedbackLater(uint rating, const QString &text, const QString &email)
{
    // The rating goes as quint32, the backend slot's type, not as uint.
    invokeBackend("sendFeedback", Q_ARG(quint32, rating), Q_ARG(QString, text),
                  Q_ARG(QString, email));
}

void InternalAPIFrontend::checkForUpdateLater()
{
    invokeBackend("checkForUpdate");
}

void InternalAPIFrontend::getServerPartnersLater()
{
    invokeBackend("getServerPartners");
}
