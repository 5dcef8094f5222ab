#pragma once

class QThread;

// Keeps the threads that ended themselves from inside (a handler that owns its thread and is
// deleted there can only ask it to quit) until someone outside can join them. Whoever ends the
// process reaps them, so no thread is still exiting while the process's libraries tear down.
namespace ThreadReaper {

// Takes over a thread that has been asked to quit; it is joined and deleted later. Any thread,
// including the adopted one itself.
void adopt(QThread *thread);

// Joins and deletes every adopted thread, waiting at most waitMsecs in all. Returns whether none
// is left. Never call it from an adopted thread.
bool reap(unsigned long waitMsecs);

} // namespace ThreadReaper
