#pragma once

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

// The packets a socket has handed on to handlers in other threads and that these have not handled
// yet. A server can write faster than a handler's thread handles (a chat flood), and every packet
// queued between them is memory: the socket stops reading at the limit, leaving the bytes to the
// kernel, whose window then closes, and reads on once the backlog has drained to the resume mark.
//
// Each packet handed on carries a ticket, shared by all its copies (the queued ones included):
// the packet counts until its last copy is gone, whether its handler handled it, dropped it after
// a stop, or went with it still queued.
class PacketBacklog : public std::enable_shared_from_this<PacketBacklog>
{
public:
    // A few thousand chat lines: a couple of megabytes, and milliseconds of the chat thread's work.
    static constexpr int kLimit = 4000;
    static constexpr int kResumeAt = 1000;

    using Ticket = std::shared_ptr<const void>;

    // `resume` runs in the thread where the backlog drains to the resume mark after a pause;
    // it only asks the reader to read on.
    explicit PacketBacklog(std::function<void()> resume);

    // The reader's thread, for each packet it hands on.
    Ticket take();
    // The reader's thread, before each packet: true when it must stop reading until resumed.
    // Once it said so, `resume` is called exactly once, when the backlog has drained.
    bool mustPause();
    // Any thread.
    int count() const { return m_count.load(std::memory_order_relaxed); }
    bool isPaused() const { return m_paused.load(); }
    // From here on `resume` is never called (its target goes); waits for a call under way.
    void detach();

private:
    class Place;
    void giveBack();

    std::atomic<int> m_count{0};
    std::atomic<bool> m_paused{false};
    QMutex m_resumeLock;
    std::function<void()> m_resume;
};
