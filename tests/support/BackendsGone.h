#pragma once

#include <QList>

#include <initializer_list>
#include <memory>
#include <vector>

class TwinObject;

// Keeps a test from returning while the backends of its frontends still act on those frontends'
// end: each frontend's detach, the deletion of a backend whose last frontend went, and the end of
// a backend's own thread all happen in the backends' threads, and log. A line logged after the
// test function has returned reaches Qt Test's message handler while it moves on to the next
// function, which it can crash. The frontends that a watched backend holds as its children are
// watched with it: their backends go after it.
//
// Declare it before the frontends it watches, so that it goes after them and waits then (a
// failure of the test when the backends do not settle in time):
//
//     BackendsGone backends;
//     InternalAPIFrontend api;
//     backends.watch({&api});
//
// or call wait() once the frontends are gone (in cleanup(), for a member). A backend that other
// frontends still hold stays; only the detaches of the gone frontends are waited for.
class BackendsGone
{
public:
    BackendsGone();
    ~BackendsGone();
    BackendsGone(const BackendsGone &) = delete;
    BackendsGone &operator=(const BackendsGone &) = delete;

    // While the frontends live; frontends without a backend are passed over.
    void watch(std::initializer_list<const TwinObject *> frontends);
    void watch(const QList<TwinObject *> &frontends);

    // Once the watched frontends are gone: serves this thread's events until their detaches have
    // been handled, the backends left without a frontend have been deleted, and their own threads
    // have ended, at most timeoutMs in all. Returns whether all of it happened; the watch list is
    // empty afterwards.
    bool wait(int timeoutMs = 30000);

    struct Watched;

private:
    std::vector<Watched> m_watched;
};
