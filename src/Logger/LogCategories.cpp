/*
 * Feeds a fixed table of categories to the logger, one row at a time; the three socket rows share
 * "/sockets.log", because addCategory reuses a file entry by its file name.
 */
#include "LogCategories.h"

#include "Logger.h"

void registerLogCategories(Logger *logger)
{
    struct Row
    {
        const char *name;
        const char *prefix;
        const char *file;
        // Whether this category's own file keeps the prefix; the console always shows it.
        bool prefixInFile;
        // When false, only critical lines of this category reach the console.
        bool toConsole;
    };
    static const Row rows[] = {
        {LogCat::Default, "", "/general.log", true, true},
        {LogCat::WorldSockets, "[World]", "/sockets.log", true, true},
        {LogCat::WorldSocketsSilent, "[World]", "/sockets.log", true, false},
        {LogCat::RealmSockets, "[Realm]", "/sockets.log", true, true},
        {LogCat::WorldPackets, "[World Pkt]", "/world_packets.log", false, false},
        {LogCat::RealmPackets, "[Realm Pkt]", "/realm_packets.log", false, false},
        {LogCat::Handlers, "[Handlers]", "/handlers.log", false, true},
        {LogCat::Api, "[InternalAPI]", "/api.log", false, true},
        {LogCat::Chat, "[Chat]", "/chat.log", false, false},
        {LogCat::Twins, "[Twins]", "/twins.log", false, false},
        {LogCat::TwinsDebug, "[Twins Debug]", "/twins_debug.log", false, false},
        {LogCat::MobileKeyboard, "[Keyboard]", "/mobile_keyboard_debug.log", false, false},
    };
    // A name repeated in a later row would replace the earlier category of that name.
    for (const Row &row : rows) {
        logger->addCategory(QString::fromLatin1(row.name), QString::fromLatin1(row.prefix),
                            QString::fromLatin1(row.file), row.prefixInFile, row.toConsole);
    }
}
