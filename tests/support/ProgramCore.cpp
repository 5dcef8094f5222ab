#include "ProgramCore.h"

#include "CoreStandIn.h"
#include "ProgramLifecycle.h"
#include "Utilities/TempFolder.h"

ProgramCore::ProgramCore()
{
    ProgramLifecycle::registerTwins();
    if (m_temp.isValid())
        TempFolder::setUpPaths(m_temp.path());
    m_core = std::make_unique<CoreStandIn>();
}

ProgramCore::~ProgramCore() = default;
