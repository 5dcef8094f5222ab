#pragma once

#include <QtGlobal>

// The QObjects made in this thread (the one that makes the counter) since it was made and still
// alive, whatever they are and whoever owns them: a leaked object with a parent that outlives it
// is counted too, which no look through the object trees would find. Qt tells of each QObject's
// birth and end through the table of hooks it keeps for tools (qtHookData, which GammaRay and
// heaptrack read); the counter takes the two hooks while it lives, and passes each call on to the
// hook that was there before. One counter at a time.
class LiveQObjects
{
public:
    LiveQObjects();
    ~LiveQObjects();
    LiveQObjects(const LiveQObjects &) = delete;
    LiveQObjects &operator=(const LiveQObjects &) = delete;

    // Whether this Qt has the hooks (a build without them counts nothing).
    bool isCounting() const { return m_counting; }
    int count() const;

private:
    bool m_counting = false;
};
