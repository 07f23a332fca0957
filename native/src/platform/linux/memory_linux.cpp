#include "platform/memory.h"

#include <malloc.h>

namespace pictorn::platform {

// Free blocks below the mmap threshold stay in the heap; trimming hands their
// free pages back.
void release_free_memory() { malloc_trim(0); }

// Left to itself glibc raises both of its thresholds with every large block
// freed: pixel buffers then come from the heap and its per-thread arenas, and
// an arena keeps a free top of up to twice the largest such block, which
// malloc_trim does not reach. Every thread that had encoded a picture (the PNG
// encoder's helpers, the capture thread) kept 2 to 4 MB that way, and the
// process grew with each copy. Setting one threshold fixes both: blocks from
// 128 KiB up are mapped apart and unmapped when freed.
void return_large_blocks_when_freed() { mallopt(M_TRIM_THRESHOLD, 1 << 20); }

}  // namespace pictorn::platform
