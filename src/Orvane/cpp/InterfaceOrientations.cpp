/*
 * Keeps the orientation mask in one atomic value, so any thread reads the last mask stored.
 */
#include "InterfaceOrientations.h"

#include <atomic>

namespace {

std::atomic<uint> s_supportedInterfaceOrientations{0};

} // namespace

void setSupportedInterfaceOrientations(uint mask)
{
    s_supportedInterfaceOrientations.store(mask);
}

uint supportedInterfaceOrientations()
{
    return s_supportedInterfaceOrientations.load();
}
