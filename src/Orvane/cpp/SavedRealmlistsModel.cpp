#include "SavedRealmlistsModel.h"

#include "Config.h"
#include "Expansion.h"

SavedRealmlistsModel::SavedRealmlistsModel(QObject *parent)
    : QObject(parent)
{ }

QStringList SavedRealmlistsModel::modelData() const
{
    return Config::instance()->value(QLatin1String(RealmlistsKey)).toStringList();
}

QVariantList SavedRealmlistsModel::expansionData() const
{
    // The settings file keeps one entry as a typed value but several as a text list, which
    // reads back as strings: every entry is taken by its number.
    QVariantList expansions = Config::instance()->value(QLatin1String(ExpansionsKey)).toList();
    for (QVariant &entry : expansions) {
        const int build = entry.toInt();
        entry = build == Expansion::BC ? int(Expansion::BC) : int(Expansion::WOTLK);
    }
    return expansions;
}

int SavedRealmlistsModel::index() const
{
    return Config::instance()->value(QLatin1String(IndexKey), -1).toInt();
}

void SavedRealmlistsModel::saveRealmlist(const QString &realmlist, uint expansion)
{
    Config *config = Config::instance();
    QStringList realmlists = modelData();
    int position = realmlists.indexOf(realmlist);
    if (position < 0) {
        realmlists.append(realmlist);
        config->setValue(QLatin1String(RealmlistsKey), realmlists);
        position = realmlists.size() - 1;
    }
    config->setValue(QLatin1String(IndexKey), position);
    emit modelDataChanged();

    QVariantList expansions = config->value(QLatin1String(ExpansionsKey)).toList();
    // Addresses saved without a build get 8606; surplus builds are kept as they are.
    while (expansions.size() < realmlists.size())
        expansions.append(int(Expansion::BC));
    expansions[position] = expansion;
    config->setValue(QLatin1String(ExpansionsKey), expansions);
    emit expansionDataChanged();
}

void SavedRealmlistsModel::setCurrentRealmlist(const QString &realmlist)
{
    const int position = modelData().indexOf(realmlist);
    if (position < 0)
        return;
    Config::instance()->setValue(QLatin1String(IndexKey), position);
    emit modelDataChanged();
}

bool SavedRealmlistsModel::isRealmlistSaved(const QString &realmlist) const
{
    return modelData().contains(realmlist);
}
