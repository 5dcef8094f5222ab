#pragma once

// The twin families of the program and the console client: the session core's, then the
// application's services (core, web API, partner-server model), registered in that order before
// any frontend is made.
namespace ProgramTwins {

void registerAll();

} // namespace ProgramTwins
