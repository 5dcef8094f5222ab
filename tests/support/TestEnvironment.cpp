#include "TestEnvironment.h"

#include "Logger/Log.h"
#include "Logger/LogCategories.h"
#include "SharedSessionObjects.h"
#include "TestWaits.h"
#include "Utilities/ThreadReaper.h"

#include <QLocale>

namespace TestEnvironment {

void setUp()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
    QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // No process logger here: Qt Test's own handler shows every line in the test output and
    // lets tests match lines with QTest::ignoreMessage or a LogSpy.
}

void tearDown()
{
    if (!stopNetworkThread(TestWaits::scaled(5000))) {
        TLOG_WARNING(LogCat::Default) << "The network thread did not end in time";
    }
    // Threads that ended themselves are joined before the libraries' exit handlers run.
    if (!ThreadReaper::reap(TestWaits::scaled(5000))) {
        TLOG_WARNING(LogCat::Default) << "Worker threads did not end in time";
    }
}

} // namespace TestEnvironment
