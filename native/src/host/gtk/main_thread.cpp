#include "host/gtk/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace pictorn::host::gtk {

namespace {

std::thread::id main_thread_id;
std::atomic<bool> accepting{true};

struct Posted {
    std::function<void()> run;
    std::function<void()> dropped;
    bool ran = false;
};

}  // namespace

void mark_main_thread() {
    main_thread_id = std::this_thread::get_id();
    accepting = true;
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void stop_main_loop_work() { accepting = false; }

bool main_loop_accepts_work() { return accepting; }

void post_to_main(std::function<void()> run, std::function<void()> dropped) {
    auto* posted = new Posted{std::move(run), std::move(dropped)};
    // Always queued (never run on the calling thread, as g_main_context_invoke may).
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* task = static_cast<Posted*>(data);
            task->ran = true;
            task->run();
            return G_SOURCE_REMOVE;
        },
        posted,
        [](gpointer data) {
            auto* task = static_cast<Posted*>(data);
            if (!task->ran && task->dropped) task->dropped();
            delete task;
        });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace pictorn::host::gtk
