/*
 * Reports the calling thread's stack size on Linux from its pthread attributes, or 0 if they can't
 * be read.
 */
#include <pthread.h>

#include <cstddef>

std::size_t current_thread_stack_size() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}
