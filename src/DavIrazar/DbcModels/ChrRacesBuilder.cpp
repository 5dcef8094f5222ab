#include "ChrRacesBuilder.h"

namespace {
constexpr int buildWithoutFactionColumn = 8606;
}

ChrRacesBuilder::ChrRacesBuilder(int expansion)
    : BaseModelBuilder<ChrRacesModel>(expansion)
{ }

QSharedPointer<ChrRacesModel> ChrRacesBuilder::get(int key)
{
    QSharedPointer<ChrRacesModel> model = BaseModelBuilder<ChrRacesModel>::get(key);
    // By the row's race id, not the key: a missing row (race id 0) gives the table's default.
    if (expansion == buildWithoutFactionColumn)
        model->setAlliance(Wow::races.value(model->raceId()).faction);
    return model;
}
