// How the process's heap is tuned for serving, set once at start-up by every
// program that runs the engine (the service, the command-line tool, the web
// server module's children, the benchmarks).
//
// glibc's defaults suit short programs, not a server that builds and frees
// large values request after request:
// - it gives the top of the heap back to the kernel as soon as more than
//   128 KB are free there, so each rendered image or freed decoded tree is
//   trimmed (brk, a TLB flush) and the next request faults the pages in
//   again;
// - it maps blocks above a threshold with mmap of their own, and unmaps them
//   on free, which again costs the page faults on every call;
// - it keeps freed small blocks unmerged in "fast bins" and merges all of
//   them at the next large request: after a decoded tree of a million values
//   is freed, every such request walks the million (a third of json_decode's
//   time went there; merging at each free costs far less in all).
// TuneHeap keeps up to kHeapTrimThresholdBytes free at the top, maps only
// blocks of kHeapMmapThresholdBytes and more, and turns the fast bins off
// (the per-thread cache in front of them still serves the hot small sizes).
// Setting the trim threshold turns off glibc's dynamic mmap threshold (which
// would otherwise rise to the size of blocks freed), so both are always set
// together; the mmap threshold stays below the trim threshold, so freeing one
// mapped-size block never trims by itself. The price is up to 64 MB of freed
// memory kept by a process that once needed it.
//
// The values are constants rather than settings: they must be in force
// before the engine reads its settings, and every host sets the same.
#pragma once

#include <string>

namespace platform {

inline constexpr int kHeapTrimThresholdBytes = 64 << 20;
// Above the 1-2 MB results of codecs, JSON and CSV texts and images, which
// then come from the heap; glibc refuses more than 32 MB.
inline constexpr int kHeapMmapThresholdBytes = 16 << 20;
// The largest block size the fast bins hold: none.
inline constexpr int kHeapFastBinBytes = 0;

// The allocator's option call in mallopt's form: nonzero when the option was
// set. Tests pass one that refuses.
using HeapOptionCall = int (*)(int option, int value);

// mallopt; under AddressSanitizer or ThreadSanitizer, whose allocators
// replace glibc's and have no such options, a call that sets nothing and
// answers 1, so that sanitizer runs log no failure.
int SetHeapOption(int option, int value);

// Sets the three options through `call`, each tried even when another is
// refused. False when one was refused, with `failure` naming each refused
// option and value, for the host to log; the heap then keeps glibc's
// behaviour for that option. Call before threads start (mallopt is safe
// later too, but the tuning should cover every allocation).
bool TuneHeap(std::string& failure, HeapOptionCall call = &SetHeapOption);

}  // namespace platform
