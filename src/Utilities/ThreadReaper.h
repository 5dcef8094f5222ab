#pragma once

class QThread;

// Keeps the threads that handlers make for themselves, from their making until someone joins
// them. A handler that owns its thread and is deleted there can only ask it to quit; whoever
// ends the process reaps them, waiting for those whose handlers are still to be deleted too, so
// no such thread still runs (or only starts its event loop) while the application object and
// the process's libraries go.
namespace ThreadReaper {

// A thread a handler has just made for itself. Any thread.
void track(QThread *thread);

// A tracked thread that its owner has joined and deleted itself. Any thread but that one.
void forget(QThread *thread);

// Takes over a thread that has been asked to quit; it is joined and deleted later. Any thread,
// including the adopted one itself.
void adopt(QThread *thread);

// Waits until every tracked thread has been adopted, joins and deletes each, waiting at most
// waitMsecs in all. A thread counts until it has been joined, also while another call joins it,
// and threads adopted meanwhile are joined too. Returns whether none is left. Never call it from
// a tracked thread.
bool reap(unsigned long waitMsecs);

} // namespace ThreadReaper
