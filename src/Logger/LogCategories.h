#pragma once

class Logger;

// The log categories of the system, declared once. Log statements use these names.
namespace LogCat {
constexpr const char Default[] = "default";
constexpr const char WorldSockets[] = "world_sockets";
constexpr const char WorldSocketsSilent[] = "world_sockets_silent";
constexpr const char RealmSockets[] = "realm_sockets";
constexpr const char WorldPackets[] = "world_packets";
constexpr const char RealmPackets[] = "realm_packets";
constexpr const char Handlers[] = "handlers";
constexpr const char Api[] = "api";
constexpr const char Chat[] = "chat";
constexpr const char Twins[] = "twins";
constexpr const char TwinsDebug[] = "twins_debug";
constexpr const char MobileKeyboard[] = "mobile_keyboard";
} // namespace LogCat

// Registers the twelve categories with their prefixes and files, in table order. Every
// executable calls it right after its application object exists.
void registerLogCategories(Logger *logger);
