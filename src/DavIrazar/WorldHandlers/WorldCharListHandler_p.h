#pragma once

#include "Player.h"

#include <QList>
#include <QObject>

// Carries the character list to the attached models, as values: the models make their own
// objects in their own threads. A child of the handler, not the handler itself: the handler's
// broadcast changes cut every handler-to-notifier connection, and these must survive them.
class CharacterListRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void charactersReady(QList<Player> characters);
};
