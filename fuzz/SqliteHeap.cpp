#include "SqliteHeap.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

// Coverage of the heap would only steer the fuzzer towards SQLite's block sizes, and its calls
// come by the thousand for each database opened.
#define TIRALO_NO_COVERAGE __attribute__((no_sanitize("coverage")))

namespace {

// In front of every payload: its usable size. Sixteen bytes keep the payload aligned as
// malloc's is.
constexpr size_t s_header = 16;
// Blocks of 32 bytes to 128 KiB, header included; larger ones come from malloc one by one.
constexpr int s_classes = 13;
constexpr size_t s_slabSize = size_t(1) << 20;

constexpr size_t blockSize(int sizeClass)
{
    return size_t(32) << sizeClass;
}

TIRALO_NO_COVERAGE int classOf(size_t block)
{
    return block <= 32 ? 0 : 64 - __builtin_clzll(block - 1) - 5;
}

struct Heap
{
    std::mutex lock;
    void *freeBlocks[s_classes] = {};
    char *slab = nullptr;
    size_t slabLeft = 0;
    // Never read: held so that a slab whose blocks are all free still counts as reachable.
    std::vector<char *> slabs;
};

// Never destroyed: SQLite frees blocks while the process exits.
TIRALO_NO_COVERAGE Heap &heap()
{
    static Heap *const instance = new Heap;
    return *instance;
}

TIRALO_NO_COVERAGE void *takeBlock(int sizeClass)
{
    Heap &h = heap();
    std::lock_guard<std::mutex> locker(h.lock);
    if (void *block = h.freeBlocks[sizeClass]) {
        h.freeBlocks[sizeClass] = *static_cast<void **>(block);
        return block;
    }
    const size_t size = blockSize(sizeClass);
    if (h.slabLeft < size) {
        // Zeroed, as every block given back is: see release().
        char *slab = static_cast<char *>(std::calloc(1, s_slabSize));
        if (!slab)
            return nullptr;
        h.slabs.push_back(slab);
        h.slab = slab;
        h.slabLeft = s_slabSize;
    }
    char *block = h.slab;
    h.slab += size;
    h.slabLeft -= size;
    return block;
}

TIRALO_NO_COVERAGE void giveBlock(void *block, int sizeClass)
{
    Heap &h = heap();
    std::lock_guard<std::mutex> locker(h.lock);
    *static_cast<void **>(block) = h.freeBlocks[sizeClass];
    h.freeBlocks[sizeClass] = block;
}

TIRALO_NO_COVERAGE size_t &usableSize(void *payload)
{
    return *reinterpret_cast<size_t *>(static_cast<char *>(payload) - s_header);
}

TIRALO_NO_COVERAGE void *allocate(int bytes)
{
    if (bytes <= 0)
        return nullptr;
    const size_t block = size_t(bytes) + s_header;
    const int sizeClass = classOf(block);
    const bool classed = sizeClass < s_classes;
    char *start = static_cast<char *>(classed ? takeBlock(sizeClass) : std::malloc(block));
    if (!start)
        return nullptr;
    void *payload = start + s_header;
    usableSize(payload) = (classed ? blockSize(sizeClass) : block) - s_header;
    return payload;
}

TIRALO_NO_COVERAGE void release(void *payload)
{
    if (!payload)
        return;
    char *start = static_cast<char *>(payload) - s_header;
    const int sizeClass = classOf(usableSize(payload) + s_header);
    if (sizeClass < s_classes) {
        // The leak checker scans the slabs whole, free blocks too: a pointer of ours left in one
        // would keep its target counted as reachable.
        std::memset(start, 0, blockSize(sizeClass));
        giveBlock(start, sizeClass);
    } else {
        std::free(start);
    }
}

TIRALO_NO_COVERAGE int sizeOf(void *payload)
{
    return payload ? int(usableSize(payload)) : 0;
}

// SQLite passes a block of its own and a size above 0.
TIRALO_NO_COVERAGE void *reallocate(void *payload, int bytes)
{
    const size_t usable = usableSize(payload);
    if (size_t(bytes) <= usable)
        return payload;
    void *moved = allocate(bytes);
    if (!moved)
        return nullptr;
    std::memcpy(moved, payload, usable);
    release(payload);
    return moved;
}

TIRALO_NO_COVERAGE int roundUp(int bytes)
{
    return (bytes + 7) & ~7;
}

int initialise(void *)
{
    return SQLITE_OK;
}

void shutDown(void *) { }

} // namespace

bool SqliteHeap::install()
{
    static const sqlite3_mem_methods methods = {allocate, release,    reallocate, sizeOf,
                                                roundUp,  initialise, shutDown,   nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}
