#pragma once

// Gives SQLite a heap of its own in the fuzz targets, apart from the sanitizer's allocator.
//
// SQLite is a system library, built without the sanitizers and not what the targets fuzz, yet
// opening a game-data database and preparing a statement make it allocate and free hundreds of
// small blocks, each of which the sanitizer's allocator served with two recorded stack traces and
// a stay in its quarantine: a switch of game data between two inputs cost more than the input.
// Here its blocks come from size classes carved out of large slabs, which are ordinary heap
// blocks held for the life of the process, so a block of ours that only SQLite points to still
// counts as reachable for the leak checker. What is lost: the sanitizer no longer sees SQLite's
// own heap, whose code it does not instrument anyway.
namespace SqliteHeap {

// Must run before the first connection opens (SQLite takes its allocator when it initialises).
// False, and SQLite keeps the sanitizer's allocator, when SQLite refuses.
bool install();

} // namespace SqliteHeap
