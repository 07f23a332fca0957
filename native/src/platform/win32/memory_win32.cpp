#include "platform/memory.h"

namespace pictorn::platform {

// The Windows heap decommits large free blocks itself.
void release_free_memory() {}

}  // namespace pictorn::platform
