#pragma once

class ProtocolSeeds;
class QThread;
class ServerData;

// The one network thread of the process: hosts the session backends, the sockets, most handlers
// and the name cache. Built on first use, not started (the game session starts it), never
// deleted, so no static destructor ever meets it running.
QThread *networkThread();

// The one player-name cache of the process, living in networkThread(). Built on first use and
// never deleted.
ServerData *sharedServerData();

// For whoever ends the process (entry point, console tool, test fixture), once the game session
// has stopped: quits networkThread() when it was ever built and waits at most waitMsecs for it.
// Returns whether the thread is not running any more.
bool stopNetworkThread(unsigned long waitMsecs = 5000);

// The world header seeds every world session keys its socket with: the built-in ones until
// start-up has read the settings and set them. Any thread.
ProtocolSeeds sessionProtocolSeeds();
void setSessionProtocolSeeds(const ProtocolSeeds &seeds);
