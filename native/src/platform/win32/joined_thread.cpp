/*
 * Runs a function on a new thread with a chosen stack size and blocks until it has finished.
 */
#include "platform/joined_thread.h"

#include <windows.h>

#include <string>

namespace pictorn::platform {

namespace {

struct Start {
    std::function<void()> body;
};

DWORD WINAPI thread_main(LPVOID data) {
    static_cast<Start*>(data)->body();
    return 0;
}

}  // namespace

Result<void> run_joined_thread(std::size_t stack_size, const std::string& name,
                               std::function<void()> body) {
    (void)name;
    Start start{std::move(body)};
    // The stack size is reserved address space, not memory committed up front. `start` lives in
    // this stack frame, so the wait below must outlast the thread's use of it.
    HANDLE thread = CreateThread(nullptr, stack_size, thread_main, &start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        DWORD code = GetLastError();
        return fail("thread creation failed (os error " + std::to_string(code) + ")");
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

}  // namespace pictorn::platform
