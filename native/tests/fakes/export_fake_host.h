/*
 * Answers native dialogs from queues filled beforehand and keeps the options each one was opened
 * with. A test queues answers, runs the code, then reads the records back as copies. Save and
 * folder dialogs have separate queues, so their relative order does not matter. This state has its
 * own mutex beside the one in the base class, which still handles windows and emits.
 */
#pragma once
// FakeApp with scripted native dialogs and a recorded tray, for the save, folder
// and tray tests.
//   pictorn::fakes::DialogFakeApp app;
//   app.answer_save_dialog("/tmp/shot.png");   // or std::nullopt for a cancel
//   ... code under test ...
//   app.save_dialogs()[0].title
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_host.h"

namespace pictorn::fakes {

class DialogFakeApp : public FakeApp {
public:
    // --- what the test sets ---
    // Answers in turn; with none left the dialog is cancelled.
    void answer_save_dialog(std::optional<std::string> answer) {
        std::lock_guard lock(dialog_mutex_);
        save_answers_.push_back(std::move(answer));
    }
    void answer_folder_dialog(std::optional<std::string> answer) {
        std::lock_guard lock(dialog_mutex_);
        folder_answers_.push_back(std::move(answer));
    }
    // The failure stays in force for later calls until it is set to nullopt.
    void fail_create_tray(std::optional<std::string> text) {
        std::lock_guard lock(dialog_mutex_);
        tray_failure_ = std::move(text);
    }
    void set_default_window_icon(std::optional<host::RgbaImage> icon) {
        std::lock_guard lock(dialog_mutex_);
        default_icon_ = std::move(icon);
    }

    // --- what the test reads ---
    std::vector<host::SaveDialogOptions> save_dialogs() const {
        std::lock_guard lock(dialog_mutex_);
        return save_dialogs_;
    }
    std::vector<host::FolderDialogOptions> folder_dialogs() const {
        std::lock_guard lock(dialog_mutex_);
        return folder_dialogs_;
    }
    // The overlay's always-on-top state while each dialog was open (nullopt: no overlay).
    std::vector<std::optional<bool>> overlay_on_top_during_dialogs() const {
        std::lock_guard lock(dialog_mutex_);
        return on_top_during_;
    }
    std::optional<host::TrayOptions> tray() const {
        std::lock_guard lock(dialog_mutex_);
        return tray_;
    }

    // --- host::App ---
    std::optional<std::string> save_file_dialog(const host::SaveDialogOptions& options) override {
        // Looked up before dialog_mutex_ is taken, so the base class's lock and this one are not
        // held together.
        auto overlay = window("overlay");
        std::lock_guard lock(dialog_mutex_);
        save_dialogs_.push_back(options);
        on_top_during_.push_back(overlay ? std::optional<bool>(overlay->always_on_top()) : std::nullopt);
        return next(save_answers_);
    }
    std::optional<std::string> pick_folder_dialog(const host::FolderDialogOptions& options) override {
        std::lock_guard lock(dialog_mutex_);
        folder_dialogs_.push_back(options);
        return next(folder_answers_);
    }
    Result<void> create_tray(host::TrayOptions options) override {
        std::lock_guard lock(dialog_mutex_);
        // A scripted failure returns before the assignment, so a tray recorded earlier stays as it
        // was.
        if (tray_failure_) return fail(*tray_failure_);
        tray_ = std::move(options);
        return {};
    }
    std::optional<host::RgbaImage> default_window_icon() override {
        std::lock_guard lock(dialog_mutex_);
        return default_icon_;
    }

private:
    // The caller must hold dialog_mutex_. A queued nullopt and an empty queue look the same to the
    // code under test: with "/tmp/a.png" and nullopt queued, the first call gives the path, and
    // the second and later ones give a cancel.
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    mutable std::mutex dialog_mutex_;
    std::deque<std::optional<std::string>> save_answers_;
    std::deque<std::optional<std::string>> folder_answers_;
    std::vector<host::SaveDialogOptions> save_dialogs_;
    std::vector<host::FolderDialogOptions> folder_dialogs_;
    std::vector<std::optional<bool>> on_top_during_;
    std::optional<std::string> tray_failure_;
    std::optional<host::RgbaImage> default_icon_;
    std::optional<host::TrayOptions> tray_;
};

}  // namespace pictorn::fakes
