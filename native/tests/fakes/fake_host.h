/*
 * Keeps windows, listeners and emits in memory so that host code can run without a display. The
 * app maps labels to shared windows; the code under test gets them through find_window or
 * build_window, while the test keeps its own pointers and reads the same objects. An emit is
 * recorded and then passed to the listeners on the calling thread. App and windows each have a
 * mutex, and the app may take a window's while holding its own, so code holding a window's lock
 * must not call into the app.
 */
#pragma once
// A host without windows on screen, for unit tests: records every window operation,
// every emit and every listener, and can be told to fail.
//   pictorn::fakes::FakeApp app;
//   auto settings = app.add_window("settings");
//   ... code under test ...
//   EXPECT_EQ(settings->operations(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace pictorn::fakes {

class FakeWindow : public host::Window {
public:
    explicit FakeWindow(std::string label, host::WindowOptions options = {})
        : label_(std::move(label)), options_(std::move(options)) {
        // Options without a label leave the window hidden whatever their visible flag says, so a
        // window added by label alone does not start out visible by a default.
        visible_ = options_.visible && !options_.label.empty();
    }

    // --- what the test sets ---
    // Operations named here ("show", "hide", "is_visible", ...) fail with this text.
    void fail_operation(const std::string& name, std::string text = "fake failure") {
        std::lock_guard lock(mutex_);
        failing_[name] = std::move(text);
    }
    void set_visible(bool visible) {
        std::lock_guard lock(mutex_);
        visible_ = visible;
    }
    // Gone: every operation fails from now on, as with a destroyed window.
    void set_gone() {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    // A close request as the user's click would raise it; true when a handler kept
    // the window open. Without a veto the window is gone.
    bool request_close() {
        host::WindowEventHandler handler;
        {
            // The handler is copied and then called without the lock, because it may well call
            // hide() or another method that takes this non-recursive mutex.
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        host::WindowEvent event{host::WindowEvent::Kind::CloseRequested, false};
        if (handler) handler(event);
        if (!event.prevent_close) {
            // Marked gone before Destroyed is raised, so a handler that looks the window up then
            // gets null from find_window.
            set_gone();
            host::WindowEvent destroyed{host::WindowEvent::Kind::Destroyed, false};
            if (handler) handler(destroyed);
        }
        return event.prevent_close;
    }

    // --- what the test reads ---
    std::vector<std::string> operations() const {
        std::lock_guard lock(mutex_);
        return operations_;
    }
    void clear_operations() {
        std::lock_guard lock(mutex_);
        operations_.clear();
    }
    bool visible() const {
        std::lock_guard lock(mutex_);
        return visible_;
    }
    bool gone() const {
        std::lock_guard lock(mutex_);
        return gone_;
    }
    bool always_on_top() const {
        std::lock_guard lock(mutex_);
        return on_top_;
    }
    // Needs no lock, as nothing assigns options_ after construction.
    const host::WindowOptions& options() const { return options_; }
    bool has_event_handler() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(handler_);
    }

    // --- host::Window ---
    const std::string& label() const override { return label_; }
    Result<bool> is_visible() override {
        std::lock_guard lock(mutex_);
        // Queries are not added to operations_, so polling the visibility does not disturb an
        // expected list.
        if (auto error = failure("is_visible")) return fail(*error);
        return visible_;
    }
    Result<void> show() override { return record("show", [this] { visible_ = true; }); }
    Result<void> hide() override { return record("hide", [this] { visible_ = false; }); }
    Result<void> unminimize() override { return record("unminimize", [] {}); }
    Result<void> set_focus() override { return record("set_focus", [] {}); }
    Result<void> set_always_on_top(bool on_top) override {
        // The entry carries the argument but the failure lookup uses the bare name: true is
        // recorded as "set_always_on_top:true" and checked as "set_always_on_top".
        return record(std::string("set_always_on_top:") + (on_top ? "true" : "false"),
                      [this, on_top] { on_top_ = on_top; }, "set_always_on_top");
    }
    void* native_handle() override { return nullptr; }
    Result<void> set_bounds(int32_t x, int32_t y, int32_t width, int32_t height) override {
        // Only the text is kept, as in "set_bounds:-2,0,800,600"; no position or size is stored.
        return record("set_bounds:" + std::to_string(x) + "," + std::to_string(y) + "," +
                          std::to_string(width) + "," + std::to_string(height),
                      [] {}, "set_bounds");
    }
    void set_event_handler(host::WindowEventHandler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

private:
    // The caller must hold mutex_. A gone window reports that first, even when the operation has a
    // scripted text of its own.
    std::optional<std::string> failure(const std::string& name) const {
        if (gone_) return std::string("the window no longer exists");
        auto found = failing_.find(name);
        if (found != failing_.end()) return found->second;
        return std::nullopt;
    }
    // Records the attempt first, then applies the change only if no failure is set, so a failed
    // show is listed but leaves visible_ alone. The change runs under mutex_ and must not call a
    // method that locks it. An empty name means the entry itself is the key for the failure
    // lookup.
    template <class Change>
    Result<void> record(const std::string& entry, Change change, const std::string& name = {}) {
        std::lock_guard lock(mutex_);
        operations_.push_back(entry);
        if (auto error = failure(name.empty() ? entry : name)) return fail(*error);
        change();
        return {};
    }

    std::string label_;
    host::WindowOptions options_;
    mutable std::mutex mutex_;
    std::vector<std::string> operations_;
    std::map<std::string, std::string> failing_;
    bool visible_ = false;
    bool gone_ = false;
    bool on_top_ = false;
    host::WindowEventHandler handler_;
};

class FakeApp : public host::App {
public:
    struct Emitted {
        std::string event;
        nlohmann::json payload;
    };

    // --- what the test sets ---
    std::shared_ptr<FakeWindow> add_window(const std::string& label, host::WindowOptions options = {}) {
        auto window = std::make_shared<FakeWindow>(label, std::move(options));
        std::lock_guard lock(mutex_);
        // Replaces a window of the same label; the old one lives on for whoever still holds it,
        // but can no longer be found.
        windows_[label] = window;
        return window;
    }
    void remove_window(const std::string& label) {
        std::lock_guard lock(mutex_);
        windows_.erase(label);
    }
    void fail_build_window(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        build_failure_ = std::move(text);
    }
    void fail_emit(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        emit_failure_ = std::move(text);
    }

    // --- what the test reads ---
    std::shared_ptr<FakeWindow> window(const std::string& label) {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(label);
        return found == windows_.end() ? nullptr : found->second;
    }
    std::vector<Emitted> emitted() const {
        std::lock_guard lock(mutex_);
        return emitted_;
    }
    std::vector<host::WindowOptions> built_windows() const {
        std::lock_guard lock(mutex_);
        return built_;
    }
    // A name appears once per handler and in alphabetical order, not in order of registration:
    // listening to b, a, b gives a, b, b.
    std::vector<std::string> listened_events() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        for (const auto& [name, handlers] : listeners_)
            for (size_t i = 0; i < handlers.size(); ++i) names.push_back(name);
        return names;
    }
    std::optional<int> exit_code() const {
        std::lock_guard lock(mutex_);
        return exit_code_;
    }

    // --- host::App ---
    host::WindowPtr find_window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(std::string(label));
        if (found == windows_.end() || found->second->gone()) return nullptr;
        return found->second;
    }
    Result<host::WindowPtr> build_window(const host::WindowOptions& options) override {
        std::lock_guard lock(mutex_);
        // Recorded before the failure check, so refused builds count as well.
        built_.push_back(options);
        if (build_failure_) return fail(*build_failure_);
        auto window = std::make_shared<FakeWindow>(options.label, options);
        // The constructor ignores visible when the label is empty; setting it here makes the built
        // window follow its options in that case too.
        window->set_visible(options.visible);
        windows_[options.label] = window;
        return host::WindowPtr(window);
    }
    Result<void> emit(std::string_view event, const nlohmann::json& payload) override {
        // Handlers are copied under the lock and run after it is released, so one may emit, listen
        // or look up a window without deadlock. A handler added during an emit is first called by
        // the next one. With a scripted failure nothing is recorded and no handler runs.
        std::vector<host::EventHandler> handlers;
        {
            std::lock_guard lock(mutex_);
            if (emit_failure_) return fail(*emit_failure_);
            emitted_.push_back({std::string(event), payload});
            auto found = listeners_.find(std::string(event));
            if (found != listeners_.end()) handlers = found->second;
        }
        for (const auto& handler : handlers) handler(payload);
        return {};
    }
    void listen(std::string event, host::EventHandler handler) override {
        std::lock_guard lock(mutex_);
        listeners_[std::move(event)].push_back(std::move(handler));
    }
    // Returns to the caller, unlike a real exit, so the code after it still runs. A second call
    // overwrites the code.
    void exit(int code) override {
        std::lock_guard lock(mutex_);
        exit_code_ = code;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
    std::map<std::string, std::vector<host::EventHandler>> listeners_;
    std::vector<Emitted> emitted_;
    std::vector<host::WindowOptions> built_;
    std::optional<std::string> build_failure_;
    std::optional<std::string> emit_failure_;
    std::optional<int> exit_code_;
};

// An invocation whose answers are recorded.
struct RecordedCall {
    int resolves = 0;
    int rejects = 0;
    std::string value;  // JSON text of the last answer
    host::Invocation invocation;

    // Both callbacks capture this, so the object must stay in place and outlive any answer, and
    // copying is deleted for that reason. They share value; the two counters tell which kind of
    // answer came and whether it came more than once.
    RecordedCall(std::string command, nlohmann::json args, bool bytes = false) {
        invocation.command = std::move(command);
        invocation.args = std::move(args);
        invocation.bytes_payload = bytes;
        invocation.resolve = [this](std::string json) {
            ++resolves;
            value = std::move(json);
        };
        invocation.reject = [this](std::string json) {
            ++rejects;
            value = std::move(json);
        };
    }
    RecordedCall(const RecordedCall&) = delete;
    RecordedCall& operator=(const RecordedCall&) = delete;
};

}  // namespace pictorn::fakes
