#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>

// The realm-list addresses the user signed in to, each with its protocol build, and the one
// used last. Holds nothing itself: every read goes to the settings store and every change is
// written there at once, so all instances agree and the lists survive restarts.
class SavedRealmlistsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList modelData READ modelData NOTIFY modelDataChanged)
    Q_PROPERTY(QVariantList expansionData READ expansionData NOTIFY expansionDataChanged)
    Q_PROPERTY(int index READ index NOTIFY modelDataChanged)
public:
    static constexpr char RealmlistsKey[] = "Saved/Realmlists";
    static constexpr char IndexKey[] = "Saved/RealmlistsIndex";
    static constexpr char ExpansionsKey[] = "Saved/RealmlistsExpansions";

    explicit SavedRealmlistsModel(QObject *parent = nullptr);

    QStringList modelData() const;
    // One build per saved address, by position; an entry without a known build reads as
    // 12340. The store itself is never rewritten by reading.
    QVariantList expansionData() const;
    int index() const;

    // Remembers the address (once, compared exactly) as the current one with its build.
    Q_INVOKABLE void saveRealmlist(const QString &realmlist, uint expansion);
    // Makes a saved address the current one; an address that is not saved changes nothing.
    Q_INVOKABLE void setCurrentRealmlist(const QString &realmlist);
    Q_INVOKABLE bool isRealmlistSaved(const QString &realmlist) const;

signals:
    void modelDataChanged();
    void expansionDataChanged();
};
