#pragma once
// Carrying work over to the GTK main thread and waiting for it.
#include <functional>
#include <future>
#include <memory>

#include "result.h"

namespace pictorn::host::gtk {

// Call on the main thread before anything else of the host runs.
void mark_main_thread();
bool on_main_thread();
// After this, work posted from other threads fails at once instead of waiting
// for a loop that no longer runs.
void stop_main_loop_work();
bool main_loop_accepts_work();

// Queues run on the main loop; when the loop drops it unrun, dropped runs instead.
void post_to_main(std::function<void()> run, std::function<void()> dropped);

template <class T>
Result<T> call_on_main(std::function<Result<T>()> work) {
    if (on_main_thread()) return work();
    if (!main_loop_accepts_work()) return fail("the application is not running");
    auto done = std::make_shared<std::promise<Result<T>>>();
    auto answer = done->get_future();
    post_to_main([done, work = std::move(work)] { done->set_value(work()); },
                 [done] { done->set_value(fail("the application is not running")); });
    return answer.get();
}

}  // namespace pictorn::host::gtk
