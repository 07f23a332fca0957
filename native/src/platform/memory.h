#pragma once
// The process's heap after a large piece of work.

namespace pictorn::platform {

// Gives the heap's free pages back to the system. A capture moves tens of MB
// through the heap (pixels, PNG, data URL, event script); freed, they would
// otherwise stay with the process until the next capture reuses them.
void release_free_memory();

// Once at start: large blocks go back to the system as soon as they are freed,
// and no thread's share of the heap keeps much free memory.
void return_large_blocks_when_freed();

}  // namespace pictorn::platform
