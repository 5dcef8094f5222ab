#pragma once

#include "WorldCharListHandlerNotifier.h"
#include "WorldPacket.h"

#include <QPointer>

class CharacterListRelay;
class WorldCharListHandlerNotifierModel;

// Asks the world server for the account's characters, offers them to the interface and
// emits the one the user chooses. The per-build classes read the records.
class WorldCharListHandler : public WorldCharListHandlerNotifier
{
    Q_OBJECT
public:
    WorldCharListHandler();
    ~WorldCharListHandler() override;

    // From any thread (QML's); runs chooseCharacter in the handler's thread.
    Q_INVOKABLE void chooseCharacterLater(uint index);

    // Handler's thread only.
    QList<Player> characters() const { return m_characters; }

public slots:
    void onNotifierAttached(HandlerOrNotifier *notifier) override;

private slots:
    void chooseCharacter(uint index);
    void handleCharEnum(WorldPacket packet);
    void sendCharEnum();

protected:
    void initConnections() override;
    void clearData() override;
    // Reads one record at the packet's position and appends its character; false, with
    // nothing appended, when the body ends inside the record.
    virtual bool parseCharacter(WorldPacket &packet) = 0;
    // For the builds' parsers.
    bool parseRecord(WorldPacket &packet, int blockSize);

private:
    QList<Player> m_characters;
    CharacterListRelay *m_relay = nullptr;
    QList<QPointer<WorldCharListHandlerNotifierModel>> m_models;
};
