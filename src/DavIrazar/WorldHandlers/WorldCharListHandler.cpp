#include "WorldCharListHandler.h"

#include "CharEnumCodec.h"
#include "Log.h"
#include "LogCategories.h"
#include "Opcode.h"
#include "WorldCharListHandlerNotifierModel.h"
#include "WorldCharListHandler_p.h"
#include "WorldSocket.h"

namespace {

// The model's own copies are made from objects that live only for the call.
void showInModel(WorldCharListHandlerNotifierModel *model, QList<Player> characters)
{
    QList<QObject *> objects;
    objects.reserve(characters.size());
    for (Player &character : characters)
        objects.append(&character);
    model->updateCharsModel(objects);
}

} // namespace

WorldCharListHandler::WorldCharListHandler()
    : WorldCharListHandlerNotifier(nullptr, RoleHandler)
    , m_relay(new CharacterListRelay(this))
{ }

WorldCharListHandler::~WorldCharListHandler()
{
    retireLifeGuard();
    clearData();
}

void WorldCharListHandler::chooseCharacterLater(uint index)
{
    invokeLater([this, index] { chooseCharacter(index); });
}

void WorldCharListHandler::initConnections()
{
    connect(this, &WorldCharListHandler::handleStarted, this, &WorldCharListHandler::sendCharEnum,
            Qt::UniqueConnection);
    if (auto *world = qobject_cast<WorldSocket *>(socket())) {
        connect(world, &WorldSocket::recvCharEnum, this, &WorldCharListHandler::handleCharEnum,
                Qt::UniqueConnection);
    }
    connect(this, &WorldCharListHandler::errorNoCharacters, this,
            &WorldCharListHandler::stopHandleUnsuccess, Qt::UniqueConnection);
    connect(this, &WorldCharListHandler::charChoosed, this,
            &WorldCharListHandler::stopHandleSuccess, Qt::UniqueConnection);
}

void WorldCharListHandler::clearData()
{
    m_characters.clear();
}

void WorldCharListHandler::sendCharEnum()
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    WorldSocket *world = socket<WorldSocket>();
    if (!world) {
        stopHandleUnsuccess();
        return;
    }
    WorldPacket packet(Opcode::CMSG_CHAR_ENUM);
    world->sendPacket(&packet, true);
}

void WorldCharListHandler::handleCharEnum(WorldPacket packet)
{
    TLOG_DEBUG_LINE(LogCat::Handlers, QStringLiteral("Handling..."));
    // A reply replaces what an earlier one listed.
    m_characters.clear();
    const quint8 count = CharEnumCodec::readCount(packet);
    if (count == 0) {
        emit errorNoCharacters();
        return;
    }
    TLOG_DEBUG_NOFN(LogCat::Default) << "Characters count:" << uint(count);
    for (uint i = 0; i < count; ++i) {
        if (!parseCharacter(packet)) {
            TLOG_WARNING(LogCat::Handlers).nospace() << "Character list cut short: " << i << " of "
                                                     << uint(count) << " characters readable";
            break;
        }
    }
    if (m_characters.isEmpty()) {
        TLOG_CRITICAL(LogCat::Handlers) << "No readable character in the list";
        emit errorNoCharacters();
        return;
    }
    // Models first, so a view that reacts to the signal finds the list in place.
    emit m_relay->charactersReady(m_characters);
    emit charEnumSuccess(m_characters);
}

bool WorldCharListHandler::parseRecord(WorldPacket &packet, int blockSize)
{
    CharEnumCodec::Record record;
    if (!CharEnumCodec::readRecord(packet, blockSize, record))
        return false;
    m_characters.append(
        Player(record.guid, record.name, record.level, record.race, record.classId, record.gender));
    return true;
}

void WorldCharListHandler::chooseCharacter(uint index)
{
    TLOG_DEBUG_NOFN(LogCat::Default) << "Choosed character index:" << index;
    if (!isHandlerRunning()) {
        // The choice is made; a late second one must not change the character in the world.
        TLOG_WARNING(LogCat::Handlers) << "Character list is not running, choice ignored";
        return;
    }
    if (index >= uint(m_characters.size())) {
        TLOG_CRITICAL(LogCat::Handlers).nospace()
            << "Character index " << index << " out of range (" << m_characters.size()
            << " characters)";
        return;
    }
    emit charChoosed(m_characters.at(int(index)));
}

void WorldCharListHandler::onNotifierAttached(HandlerOrNotifier *notifier)
{
    auto *model = qobject_cast<WorldCharListHandlerNotifierModel *>(notifier);
    if (!model)
        return;
    m_models.removeAll(nullptr);
    if (!m_models.contains(model)) {
        m_models.append(model);
        // The model is the context: its destruction ends the connection, and the copy is made
        // in its thread.
        connect(m_relay, &CharacterListRelay::charactersReady, model,
                [model](const QList<Player> &characters) { showInModel(model, characters); });
    }
    // Copies made here, in the handler's thread; the model makes its own objects from them in
    // its thread.
    const QList<Player> characters = m_characters;
    QMetaObject::invokeMethod(
        model, [model, characters] { showInModel(model, characters); }, Qt::QueuedConnection);
}
