#include "NotADatabase.h"

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initNotADatabase()
{
    Q_INIT_RESOURCE(NotADatabase);
}

namespace NotADatabase {

void registerResource()
{
    initNotADatabase();
}

QString locale()
{
    return QStringLiteral("de_DE");
}

} // namespace NotADatabase
