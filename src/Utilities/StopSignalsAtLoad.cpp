// The stop signals taken while a program loads, before main() and its application object: a stop
// that comes while the program is still starting waits until its StopSignals reads it, instead of
// ending the process by the signal's default action. Linked only into the programs that answer a
// stop (the window, the console client, the fake servers and web service): a test or a fuzz
// target linked with the library keeps the default dispositions, so Ctrl+C and kill end it, and
// libFuzzer, which leaves a signal alone that something took before it, reports as it ends.

#include "StopSignals.h"

namespace {

// An error is reported once the program makes its StopSignals.
[[maybe_unused]] const int s_takenAtLoad = StopSignals::takeSignals();

} // namespace
