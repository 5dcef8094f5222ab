/*
 * Reads the timeout factor from the environment once and multiplies test waits by it, clamped to
 * int.
 */
#include "TestWaits.h"

#include <QtGlobal>

#include <limits>

namespace TestWaits {

int factor()
{
    static const int value = [] {
        bool ok = false;
        const int given = qEnvironmentVariableIntValue("TIRALO_TEST_TIMEOUT_FACTOR", &ok);
        // A missing, non-numeric, zero or negative value gives 1.
        return ok && given > 0 ? given : 1;
    }();
    return value;
}

int scaled(int ms)
{
    const qint64 wait = qint64(ms) * factor();
    // Example: 5000 ms at factor 3 gives 15000.
    return int(qMin<qint64>(wait, std::numeric_limits<int>::max()));
}

} // namespace TestWaits
