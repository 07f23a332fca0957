/*
 * Reports the calling thread's stack size on Windows as the distance between its stack limits.
 */
#include <windows.h>

#include <cstddef>

std::size_t current_thread_stack_size() {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return static_cast<std::size_t>(high - low);
}
