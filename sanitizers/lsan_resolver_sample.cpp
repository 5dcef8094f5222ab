// Shows why sanitizers/lsan.supp names glibc's resolver, with nothing of ours: a thread that has
// looked a name up through the resolver (Qt's host lookups run in threads of Qt's own) keeps a
// copy of each name server's address, which glibc frees only at the very end of the thread, after
// its thread-specific values have been destroyed. The sanitizers forget a thread while they
// destroy those values, and QThread::wait() returns before either: a process that ends right
// after its lookup thread has ended may check for leaks while that thread is between the two,
// with the copy held by nothing they still look at. Here the thread is held there, so that
// LeakSanitizer reports the 28-byte copy, allocated in __res_context_send, every run; with
// --stay it is held before its end, where nothing is reported.

#include <QThread>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <pthread.h>
#include <resolv.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

std::atomic<bool> s_held{false};
pthread_key_t s_lastKey;

// Destroyed in the last round of the ending thread's values, after the sanitizers' own value, which
// puts itself back until that round: the thread is held once the sanitizers have forgotten it and
// before glibc frees its resolver state.
void holdTheEnd(void *value)
{
    const auto round = reinterpret_cast<std::intptr_t>(value);
    if (round < PTHREAD_DESTRUCTOR_ITERATIONS) {
        pthread_setspecific(s_lastKey, reinterpret_cast<void *>(round + 1));
        return;
    }
    s_held = true;
    pause();
}

class LookUp : public QThread
{
public:
    explicit LookUp(bool stay)
        : m_stay(stay)
    { }

protected:
    void run() override
    {
        // A name server of its own on the loopback address, tried once: the lookup goes through
        // the resolver's send step whatever the machine's resolv.conf holds, and ends at once.
        res_init();
        _res.nscount = 1;
        sockaddr_in &server = _res.nsaddr_list[0];
        std::memset(&server, 0, sizeof server);
        server.sin_family = AF_INET;
        server.sin_port = htons(53);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _res.retrans = 1;
        _res.retry = 1;
        unsigned char answer[512];
        res_query("nosuchhost.invalid", ns_c_in, ns_t_a, answer, sizeof answer);
        if (m_stay) {
            s_held = true;
            pause();
        }
        pthread_setspecific(s_lastKey, reinterpret_cast<void *>(std::intptr_t(1)));
    }

private:
    const bool m_stay;
};

} // namespace

int main(int argc, char *argv[])
{
    const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    pthread_key_create(&s_lastKey, holdTheEnd);
    // Held before its end, the thread keeps its object; ended, it is done with it.
    auto *thread = new LookUp(stay);
    thread->start();
    if (!stay) {
        thread->wait();
        delete thread;
    }
    while (!s_held)
        usleep(1000);
    return 0;
}
