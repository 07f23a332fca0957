#pragma once
// The process's heap after a large piece of work.

namespace pictorn::platform {

// Gives the heap's free pages back to the system. A capture moves tens of MB
// through the heap (pixels, PNG, data URL, event script); freed, they would
// otherwise stay with the process until the next capture reuses them.
void release_free_memory();

}  // namespace pictorn::platform
