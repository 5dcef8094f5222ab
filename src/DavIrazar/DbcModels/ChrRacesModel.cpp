#include "ChrRacesModel.h"

namespace {

// The race table's faction column is an integer; without a converter the property system would
// refuse it and every race would keep the initial Neutral. Numbers that name no faction count as
// Neutral, the faction of races that belong to neither side.
Wow::Faction factionFromNumber(qlonglong number)
{
    switch (number) {
    case Wow::Alliance:
        return Wow::Alliance;
    case Wow::Horde:
        return Wow::Horde;
    default:
        return Wow::Neutral;
    }
}

Wow::Faction factionFromInt(int number)
{
    return factionFromNumber(number);
}

bool registerFactionConverters()
{
    // SQLite hands integers over as qlonglong; int covers values set by hand.
    QMetaType::registerConverter<qlonglong, Wow::Faction>(&factionFromNumber);
    QMetaType::registerConverter<int, Wow::Faction>(&factionFromInt);
    return true;
}

} // namespace

ChrRacesModel::ChrRacesModel()
{
    static const bool convertersRegistered = registerFactionConverters();
    Q_UNUSED(convertersRegistered)
}
