#pragma once

#include <QString>

// A resource that is not a database where the game data of build 12340 for the locale
// NotADatabase::locale() would be (the client ships none for it): the database manager copies it
// like a shipped database and must then fail to open it.
namespace NotADatabase {

// Makes the resource visible; the test-support library is static, so it is not by itself.
void registerResource();
QString locale();

} // namespace NotADatabase
