#include "platform/memory.h"

#include <malloc.h>

namespace pictorn::platform {

// glibc keeps freed blocks below its mmap threshold, which grows with every
// large block freed, in the heap and its per-thread arenas; trimming hands
// their free pages back.
void release_free_memory() { malloc_trim(0); }

}  // namespace pictorn::platform
