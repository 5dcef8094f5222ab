#pragma once

#include "BaseModelBuilder.h"

// Reads ChrRaces rows; for build 8606, whose race table has no faction column, it takes the
// faction from the client's own race table.
class ChrRacesBuilder : public BaseModelBuilder<ChrRacesModel>
{
public:
    explicit ChrRacesBuilder(int expansion);

    using BaseModelBuilder<ChrRacesModel>::get;
    QSharedPointer<ChrRacesModel> get(int key) override;
};
