// glibc keeps a loaded library's thread-local values in a block it allocates with malloc, one for
// each thread. When such a block starts 16 bytes into a page, clang 14's AddressSanitizer takes
// the 16 bytes before it for glibc's old block header: it reads its own allocator's header there
// as the block's bounds, and at exit the leak check scans that bogus range and dies ("Tracer
// caught signal 11", "LeakSanitizer has encountered a fatal error") instead of judging anything.
// Any test that loads Qt's plugins can draw such a block, rarely; this one does it every time:
// threads are started until one's block starts 16 bytes into a page, and that thread is still
// running when the process ends. The leak check must end clean.

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

std::mutex s_mutex;
std::condition_variable s_changed;
bool s_reported = false;
bool s_kept = false;

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROBE_LIBRARY\n", argv[0]);
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    using Probe = void *(*)();
    const auto probe = reinterpret_cast<Probe>(dlsym(library, "tiralo_dynamic_tls_block"));
    if (!probe) {
        std::fprintf(stderr, "no probe in %s\n", argv[1]);
        return 2;
    }

    for (int attempt = 1; attempt <= 100000; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_reported = false;
        }
        std::thread thread([probe] {
            const auto block = reinterpret_cast<std::uintptr_t>(probe());
            std::unique_lock<std::mutex> lock(s_mutex);
            s_kept = block % 4096 == 16;
            s_reported = true;
            const bool keep = s_kept;
            s_changed.notify_all();
            lock.unlock();
            // Stays, with its block, until the process ends; it waits on nothing the process's
            // end destroys.
            while (keep)
                pause();
        });
        std::unique_lock<std::mutex> lock(s_mutex);
        s_changed.wait(lock, [] { return s_reported; });
        if (s_kept) {
            lock.unlock();
            thread.detach();
            std::printf("a thread's block starts 16 bytes into a page (thread %d)\n", attempt);
            return 0;
        }
        lock.unlock();
        thread.join();
    }
    std::fprintf(stderr, "no thread's block started 16 bytes into a page\n");
    return 1;
}
