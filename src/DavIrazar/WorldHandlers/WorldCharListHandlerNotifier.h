#pragma once

#include "HandlerNotifier.h"
#include "Player.h"

#include <QList>

// The character screen's view of the character list. The list travels as values: every
// receiver gets characters that nobody else can delete under it.
class WorldCharListHandlerNotifier : public HandlerOrNotifier
{
    Q_OBJECT
public:
    explicit WorldCharListHandlerNotifier(QObject *parent = nullptr, int role = RoleNotifier);
    ~WorldCharListHandlerNotifier() override;

signals:
    void errorNoCharacters();
    void charEnumSuccess(QList<Player> chars);
    void charChoosed(Player player);
};
