/*
 * Implements the character value. The two metatype registrations run at static initialization,
 * before any queued signal carries a Player or QList<Player>. Copy construction and assignment
 * build a new QObject base and copy every field and the source's parent, since a QObject cannot be
 * copied itself. The icon getters turn the race, gender and class keys into image file names
 * through the Wow lookup tables.
 */
#include "Player.h"

#include "Log.h"
#include "LogCategories.h"
#include "WowTypes.h"

namespace {

// Characters, and lists of them, cross threads by value in queued signals from the first
// handler on.
const int registeredPlayer = qRegisterMetaType<Player>("Player");
// The variables only exist to force the registrations; their values are never read.
const int registeredPlayerList = qRegisterMetaType<QList<Player>>("QList<Player>");

} // namespace

Player::Player()
    : m_name(QStringLiteral("Testname"))
    , m_level(68)
    , m_race(5)
    , m_classId(9)
    , m_gender(1)
    , m_guid(872634)
{ }

Player::Player(quint64 guid, const QString &name, quint8 level, quint8 race, quint8 classId,
               quint8 gender)
    : m_name(name)
    , m_level(level)
    , m_race(race)
    , m_classId(classId)
    , m_gender(gender)
    , m_guid(guid)
{ }

// The base is a new QObject with no parent, so the object name and signal connections of the
// source stay behind. Only the parent is taken over, and only when the source has one.
Player::Player(const Player &other)
    : QObject()
    , m_name(other.m_name)
    , m_level(other.m_level)
    , m_race(other.m_race)
    , m_classId(other.m_classId)
    , m_gender(other.m_gender)
    , m_guid(other.m_guid)
{
    if (other.parent())
        setParent(other.parent());
}

Player &Player::operator=(const Player &other)
{
    if (this == &other)
        return *this;
    // As in the copy constructor, the target ends up under the source's parent. Since operator==
    // compares only GUIDs, the parent plays no part in equality.
    if (parent() != other.parent())
        setParent(other.parent());
    m_guid = other.m_guid;
    m_name = other.m_name;
    m_level = other.m_level;
    m_race = other.m_race;
    m_classId = other.m_classId;
    m_gender = other.m_gender;
    return *this;
}

Player::~Player() = default;

QString Player::iconRace() const
{
    // The race must be found before the gender is looked up. A miss in either table ends the
    // lookup with the same error image.
    const auto race = Wow::races.constFind(m_race);
    if (race == Wow::races.constEnd()) {
        TLOG_CRITICAL(LogCat::Default).noquote() << "Unknown race!";
        return QStringLiteral("races_error.png");
    }
    const auto gender = Wow::genderNames.constFind(m_gender);
    if (gender == Wow::genderNames.constEnd()) {
        TLOG_CRITICAL(LogCat::Default).noquote() << "Unknown gender!";
        return QStringLiteral("races_error.png");
    }
    // A race entry whose name is R, with gender name G, gives "races_R-G.png", and the whole
    // string, the prefix included, is lowercased.
    return QStringLiteral("races_%1-%2.png").arg(race->name, *gender).toLower();
}

QString Player::iconClass() const
{
    const auto classEntry = Wow::classNames.constFind(m_classId);
    if (classEntry == Wow::classNames.constEnd()) {
        TLOG_CRITICAL(LogCat::Default).noquote() << "Unknown class!";
        return QStringLiteral("classes_error.png");
    }
    // A class name C gives "classes_c.png", lowercased like the race icon.
    return QStringLiteral("classes_%1.png").arg(*classEntry).toLower();
}
