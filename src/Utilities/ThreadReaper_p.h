#pragma once

#include <functional>

// For the reaper's tests: the points where a call in another thread can come between, so a
// test can let it come there every time.
namespace ThreadReaper {

enum class Step {
    // A call has claimed adopted threads and let go of the lock to join them.
    Joining,
    // reap() has nothing it can join now and is about to wait for a change, without the lock.
    Waiting,
};

// Called at each step, in the thread that takes it; an empty hook removes it.
void setStepHook(std::function<void(Step)> hook);

} // namespace ThreadReaper
