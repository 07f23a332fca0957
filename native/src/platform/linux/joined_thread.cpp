#include "platform/joined_thread.h"

#include <pthread.h>

#include <cstring>

namespace pictorn::platform {

namespace {

struct Start {
    std::function<void()> body;
    std::string name;
};

void* thread_main(void* data) {
    auto* start = static_cast<Start*>(data);
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

std::string os_error(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Result<void> run_joined_thread(std::size_t stack_size, const std::string& name,
                               std::function<void()> body) {
    Start start{std::move(body), name};
    pthread_attr_t attributes;
    if (int code = pthread_attr_init(&attributes)) return fail(os_error(code));
    int code = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread{};
    if (code == 0) code = pthread_create(&thread, &attributes, thread_main, &start);
    pthread_attr_destroy(&attributes);
    if (code) return fail(os_error(code));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace pictorn::platform
