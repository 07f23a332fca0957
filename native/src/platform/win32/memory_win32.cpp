#include "platform/memory.h"

namespace pictorn::platform {

// The Windows heap decommits large free blocks itself.
void release_free_memory() {}

void return_large_blocks_when_freed() {}

}  // namespace pictorn::platform
