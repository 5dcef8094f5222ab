#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// One character of the signed-in account: a small value that the character list creates, that
// travels by value to the in-game handler, the chat handler and the world session, and that the
// interface reads as a QML object. Never changed once handed on.
class Player : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(uint level READ level CONSTANT)
    Q_PROPERTY(QString iconRace READ iconRace CONSTANT)
    Q_PROPERTY(QString iconClass READ iconClass CONSTANT)
public:
    // The sample character every holder starts with until it is given the chosen one.
    Player();
    Player(quint64 guid, const QString &name, quint8 level, quint8 race, quint8 classId,
           quint8 gender);
    Player(const Player &other);
    Player &operator=(const Player &other);
    ~Player() override;

    // A character is its GUID: holders compare by it to tell whether the choice changed.
    bool operator==(const Player &other) const { return m_guid == other.m_guid; }
    bool operator!=(const Player &other) const { return !(*this == other); }

    QString name() const { return m_name; }
    // Unsigned integer, so QML shows 80 and not a character.
    uint level() const { return m_level; }
    quint8 race() const { return m_race; }
    quint8 classId() const { return m_classId; }
    quint8 gender() const { return m_gender; }
    quint64 guid() const { return m_guid; }

    // Bare image file names; the interface puts the image folder in front. Computed on every
    // read: a key outside the game-name tables gives the error image and one critical line.
    QString iconRace() const;
    QString iconClass() const;

private:
    QString m_name;
    quint8 m_level = 0;
    quint8 m_race = 0;
    quint8 m_classId = 0;
    quint8 m_gender = 0;
    quint64 m_guid = 0;
};

Q_DECLARE_METATYPE(Player)
