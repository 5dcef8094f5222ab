#pragma once

#include <functional>

// For tests of the temporary folder's users.
namespace TempFolder {

// Called each time withTempDir() returns, in its thread, once it has let go of the folder: a test
// can begin the end right after a write, as a quit in another thread can. An empty hook removes
// it.
void setUsedHook(std::function<void()> hook);

} // namespace TempFolder
