#pragma once

#include <QtTest>

// How long a test waits for what it expects. Every bounded wait of the suites is set, as their
// time limits are, for the AddressSanitizer build on a busy machine; a build whose suites get
// longer limits (TIRALO_TEST_TIMEOUT_FACTOR, which CTest hands every test in its environment)
// is as many times slower, and waits as many times longer. A time the program keeps itself (a
// time-out of its own that a test asserts) is no such wait and is never scaled.
namespace TestWaits {

// The factor of this run: 1 unless the environment says otherwise.
int factor();

// A wait of ms in the build the suites were timed for, in this run.
int scaled(int ms);

} // namespace TestWaits

// Qt Test's own tries without a time of their own wait five seconds: scaled too.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), TestWaits::scaled(5000))
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), TestWaits::scaled(5000))
#define QTRY_COMPARE(expr, expected)                                                               \
    QTRY_COMPARE_WITH_TIMEOUT((expr), expected, TestWaits::scaled(5000))
