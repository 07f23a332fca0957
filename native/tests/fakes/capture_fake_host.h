/*
 * Stands in for the windowing host by writing down what it is asked to do. The app hands its
 * windows a pointer to its journal, so a noted window call lands in that window's own list and,
 * prefixed with the label, in one sequence shared with the app's builds and emits. Calls are noted
 * before a scripted error is looked at, so failed attempts show up too. Windows keep a bare
 * pointer to the journal, so the app must outlive any use of them.
 */
#pragma once
// A host of plain records for the capture tests: windows whose operations can be
// made to fail, and an app that keeps what was emitted.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

namespace pictorn::fakes {

// The order of host calls across windows and app, safe to write from any thread.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Needs at least one entry, since back() of an empty vector is undefined.
    std::string back() { return entries().back(); }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

class CaptureFakeWindow : public host::Window {
public:
    explicit CaptureFakeWindow(std::string label, Journal* journal = nullptr)
        : label_(std::move(label)), journal_(journal) {}

    const std::string& label() const override { return label_; }
    Result<bool> is_visible() override {
        note("is_visible");
        if (visibility_fails) return fail("visibility query failed");
        return visible;
    }
    Result<void> show() override {
        note("show");
        if (!show_error.empty()) return fail(show_error);
        visible = true;
        return {};
    }
    Result<void> hide() override {
        note("hide");
        if (!hide_error.empty()) return fail(hide_error);
        visible = false;
        return {};
    }
    // Succeeds without a note, as set_always_on_top does, so neither appears in a recorded
    // sequence.
    Result<void> unminimize() override { return {}; }
    Result<void> set_focus() override {
        note("set_focus");
        if (!focus_error.empty()) return fail(focus_error);
        return {};
    }
    Result<void> set_always_on_top(bool) override { return {}; }
    void* native_handle() override { return nullptr; }
    void set_event_handler(host::WindowEventHandler handler) override { event_handler = std::move(handler); }

    // What the host would do on a close request: ask the handler, then close.
    bool request_close() {
        // The result is true when the close would go ahead. Nothing else changes: visible and the
        // app's window map stay as they were.
        host::WindowEvent event;
        event.kind = host::WindowEvent::Kind::CloseRequested;
        if (event_handler) event_handler(event);
        return !event.prevent_close;
    }

    // Takes the window's lock, then the journal's. A show on a window labelled overlay is kept as
    // "show" here and as "overlay.show" in the journal; without a journal only the window's own
    // list grows.
    void note(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls.push_back(call);
        if (journal_) journal_->add(label_ + "." + call);
    }

    bool visible = false;
    bool visibility_fails = false;
    std::string show_error, hide_error, focus_error;
    std::vector<std::string> calls;
    host::WindowEventHandler event_handler;

private:
    std::string label_;
    Journal* journal_;
    std::mutex mutex_;
};

struct EmittedEvent {
    std::string name;
    nlohmann::json payload;
    std::string text;  // as written, when emitted as text
};

class CaptureFakeApp : public host::App {
public:
    host::WindowPtr find_window(std::string_view label) override {
        auto found = windows.find(std::string(label));
        return found == windows.end() ? nullptr : found->second;
    }
    Result<host::WindowPtr> build_window(const host::WindowOptions& options) override {
        journal.add("build_window");
        // A refused build is still kept in built. A successful one replaces any window of the same
        // label, and the new window starts hidden whatever the options ask.
        built.push_back(options);
        if (!build_error.empty()) return fail(build_error);
        auto window = std::make_shared<CaptureFakeWindow>(options.label, &journal);
        windows[options.label] = window;
        return host::WindowPtr(window);
    }
    Result<void> emit(std::string_view event, const nlohmann::json& payload) override {
        journal.add("emit " + std::string(event));
        if (!emit_error.empty()) return fail(emit_error);
        std::lock_guard lock(mutex_);
        emitted.push_back({std::string(event), payload, {}});
        return {};
    }
    Result<void> emit_json_text(std::string_view event, const std::string& payload_json) override {
        journal.add("emit " + std::string(event));
        if (!emit_error.empty()) return fail(emit_error);
        std::lock_guard lock(mutex_);
        // Parsing throws on text that is not JSON; by then the journal has the emit, but emitted
        // does not.
        emitted.push_back({std::string(event), nlohmann::json::parse(payload_json), payload_json});
        return {};
    }
    void listen(std::string, host::EventHandler) override {}
    void exit(int) override {}

    std::shared_ptr<CaptureFakeWindow> add_window(const std::string& label) {
        auto window = std::make_shared<CaptureFakeWindow>(label, &journal);
        windows[label] = window;
        return window;
    }
    std::shared_ptr<CaptureFakeWindow> window(const std::string& label) {
        // The cast is unchecked, so a window a test puts into the public map itself must be a
        // CaptureFakeWindow too. An unknown label gives null.
        return std::static_pointer_cast<CaptureFakeWindow>(find_window(label));
    }

    std::map<std::string, host::WindowPtr> windows;
    std::vector<host::WindowOptions> built;
    std::vector<EmittedEvent> emitted;
    Journal journal;
    std::string build_error, emit_error;

private:
    std::mutex mutex_;
};

}  // namespace pictorn::fakes
