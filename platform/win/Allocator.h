#pragma once
// The C library allocator's settings of the program, made once at the start of main before any
// thread starts; the tests' and the benchmarks' mains make the same so that they measure the program.
#include <malloc.h>

namespace plat {

// Blocks of 1 MB and more (pictures being checked, decoded and shown) are mapped afresh and given
// back to the system when freed. glibc otherwise raises that threshold to the size of the largest
// block freed (up to 32 MB) and serves the next ones from the freeing thread's arena, which keeps
// them: every thread that once held a picture would keep its memory, and the bound of the memory
// pictures may hold together would not hold for the process.
constexpr int kMappedBlockBytes = 1 << 20;
// Free memory at the top of a heap is given back once it passes this. glibc raises this threshold
// with the one above (to twice it) while it moves that one itself; with the map threshold set by
// hand it stays at 128 KB, and a thread whose blocks another thread frees by the batch gives its
// pages back and faults them in again for every batch: the import's picture readers, whose pictures
// its committer frees a group at a time (up to 8 MB), took six times the page faults (16 000 for
// 10 000 rows of 30 KB pictures, 2 800 with this) and their share of the machine's TLB flushes.
// A heap keeps at most this much free at its top; the peaks stay as they were.
constexpr int kKeptTopBytes = 4 << 20;

inline void SetProgramAllocator()
{
    ::mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    ::mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
}

}  // namespace plat
