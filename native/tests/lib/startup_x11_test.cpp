// Start-up on a private X display: the program's windows, the command line, the
// settings window's close rule, the hand-over from a later launch and the autostart
// entry, seen through a probe build of the program (shell_probe.cpp).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_json.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A child process with a line protocol on its standard input and output.
class Probe {
public:
    // Starts the probe program with two pipes in place of its standard input and output. Only
    // variables named in env are replaced; the others, such as DISPLAY, are inherited.
    Probe(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            // The child must not keep the writing end of its own input, or it would never see that
            // input end.
            close(to_child[1]);
            close(from_child[0]);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            std::string program = PICTORN_SHELL_PROBE;
            argv.push_back(program.data());
            // execv wants pointers to writable characters, so the constant arguments are copied.
            // The copies and program stay in scope up to the call.
            std::vector<std::string> copies = args;
            for (auto& arg : copies) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and stream buffers
            // copied from the test process.
            _exit(127);
        }
        // The parent drops the child's ends. If it kept the writing end of the output pipe,
        // read_line would never reach the end after the probe exits.
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        output_ = fdopen(from_child[0], "r");
    }
    // Ends a probe that a failed test left running and waits for it, so no process stays behind.
    // After finish() the process is already collected and its id must not be used again.
    ~Probe() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_) fclose(output_);
        if (input_ >= 0) close(input_);
    }

    // The newline ends the command; the probe holds back text without one. A short or failed write
    // fails the test.
    void send(const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The first line not yet taken that starts with prefix, waiting for it if needed;
    // empty when the probe ended without it.
    std::string take(const std::string& prefix) {
        // Each call searches again from the first line, so lines passed over stay available. If
        // "settings-active" comes before "setup-done", taking "setup-done" first still leaves the
        // other for a later call. A line is handed out once, which lets "state" be asked for
        // repeatedly.
        for (size_t i = 0;; ++i) {
            while (i >= lines_.size()) {
                if (!read_line()) return {};
            }
            if (!taken_[i] && lines_[i].rfind(prefix, 0) == 0) {
                taken_[i] = true;
                return lines_[i];
            }
        }
    }
    // Everything the probe writes until it ends, then its exit status.
    int finish() {
        // Reads to the end before waiting. A probe blocked on a full pipe would never exit, and
        // the lines are kept for said().
        while (read_line()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        // A probe ended by a signal has no exit status and gives -1, which differs from every real
        // code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Looks at the lines read so far, taken or not, and doesn't wait for more. To show that
    // something was not said, first call finish() or take a line that must come after it.
    bool said(const std::string& prefix) const {
        for (const auto& line : lines_)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    // Blocks until a full line or the end of output. getline allocates the buffer, so it is freed
    // on both ways out.
    bool read_line() {
        char* line = nullptr;
        size_t capacity = 0;
        ssize_t length = getline(&line, &capacity, output_);
        if (length < 0) {
            free(line);
            return false;
        }
        std::string text(line, static_cast<size_t>(length));
        free(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        lines_.push_back(text);
        // Kept in step with lines_: take() uses the same index for both.
        taken_.push_back(false);
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    bool waited_ = false;
    std::vector<std::string> lines_;
    std::vector<bool> taken_;
};

// Gives each test a home folder of its own. Probes started in the same test share it, so a later
// launch sees the same configuration as the first.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pictorn-startup-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        home_ = mkdtemp(pattern);
        // NO_AT_BRIDGE keeps GTK from connecting to the accessibility bus.
        env_ = {{"HOME", home_}, {"XDG_CONFIG_HOME", home_ + "/config"}, {"NO_AT_BRIDGE", "1"}};
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    fs::path config_file() const { return fs::path(home_) / "config" / "pictorn-app" / "config.json"; }
    fs::path autostart_entry() const { return fs::path(home_) / "config" / "autostart" / "pictorn.desktop"; }

    // Must be called before start(), because the program reads the file during start-up. The
    // folder is created here since the program has not run yet.
    void write_config(bool close_to_tray, bool start_with_windows) {
        pictorn::AppConfig config = pictorn::default_app_config(home_ + "/Desktop/pictorn");
        config.general.closeToTray = close_to_tray;
        config.general.startWithWindows = start_with_windows;
        fs::create_directories(config_file().parent_path());
        std::ofstream(config_file()) << *pictorn::app_config_to_pretty_json(config);
    }
    // Reads the file through the program's own parser and writes it in compact form, so it can be
    // compared with the get_config reply as text. A missing or damaged file gives "unreadable".
    std::string stored_config_compact() const {
        std::ifstream in(config_file());
        std::stringstream text;
        text << in.rdbuf();
        auto config = pictorn::app_config_from_text(text.str());
        return config ? *pictorn::app_config_to_json(*config) : "unreadable";
    }
    std::unique_ptr<Probe> start(std::vector<std::string> args = {}) {
        return std::make_unique<Probe>(args, env_);
    }

    std::string home_;
    std::map<std::string, std::string> env_;
};

TEST_F(Startup, WindowsStartHiddenAndNoFlagShowsAndFocusesSettings) {
    auto probe = start();
    // Both windows exist before the setup step but are hidden; showing settings is the work of
    // that step.
    EXPECT_EQ(probe->take("before-setup"), "before-setup settings=hidden overlay=hidden");
    EXPECT_EQ(probe->take("setup-done"), "setup-done");
    EXPECT_EQ(probe->take("settings-active"), "settings-active");
    probe->send("state");
    EXPECT_EQ(probe->take("state"), "state settings=visible overlay=hidden");

    // The page reaches the program's commands through the page API.
    std::string reply = probe->take("reply get_config ");
    EXPECT_EQ(reply, "reply get_config " + stored_config_compact());
    // substr(5) cuts off "page " and leaves the JSON. The answers stand in the order in which the
    // probe's page made its calls.
    json answers = json::parse(probe->take("page ").substr(5))["answers"];
    EXPECT_EQ(answers[0]["resolved"], json::parse(stored_config_compact()));
    // Command names match exactly: another case or, in the next answer, a trailing blank makes an
    // unknown command, and the message repeats the name as sent.
    EXPECT_EQ(answers[1], json({{"rejected", "Command Get_Config not found"}}));
    EXPECT_EQ(answers[2], json({{"rejected", "Command get_config  not found"}}));
    EXPECT_EQ(answers[3], json({{"resolved", nullptr}}));
    EXPECT_EQ(answers[4], json({{"resolved", nullptr}}));

    // startWithWindows (true by default) wrote the autostart entry.
    std::ifstream entry(autostart_entry());
    std::stringstream text;
    text << entry.rdbuf();
    // The entry quotes the full path with links resolved and adds --silent, so a start at login
    // shows no window.
    EXPECT_NE(text.str().find("Exec=\"" + fs::canonical(PICTORN_SHELL_PROBE).string() + "\" --silent\n"),
              std::string::npos)
        << text.str();

    // The window keeps its minimum size.
    probe->send("shrink settings");
    // The probe asks for 100x100, and the manifest's minimum of 480x500 wins.
    EXPECT_EQ(probe->take("size "), "size 480x500");

    probe->send("quit");
    EXPECT_EQ(probe->finish(), 0);
}

// The first launch is silent, so the settings window can become visible only through the
// hand-over.
TEST_F(Startup, SilentShowsNothingAndALaterLaunchHandsOverAndExitsZero) {
    auto first = start({"--silent"});
    EXPECT_EQ(first->take("setup-done"), "setup-done");
    first->send("state");
    EXPECT_EQ(first->take("state"), "state settings=hidden overlay=hidden");

    auto second = start({"--capture"});
    EXPECT_EQ(second->finish(), 0);
    // finish() has read the whole output, so the missing line proves that the second launch ended
    // before its setup step.
    EXPECT_FALSE(second->said("before-setup"));

    EXPECT_EQ(first->take("settings-reopened"), "settings-reopened null");
    EXPECT_EQ(first->take("settings-active"), "settings-active");
    first->send("state");
    EXPECT_EQ(first->take("state"), "state settings=visible overlay=hidden");
    first->send("quit");
    EXPECT_EQ(first->finish(), 0);
}

// Both passes share one home folder. Each writes its configuration and autostart entry anew, and
// ends its probe with "quit" before the next pass starts.
TEST_F(Startup, CloseFollowsCloseToTrayAndALaterLaunchFindsWhatIsLeft) {
    for (bool close_to_tray : {true, false}) {
        SCOPED_TRACE(close_to_tray ? "closeToTray true" : "closeToTray false");
        write_config(close_to_tray, false);
        fs::create_directories(autostart_entry().parent_path());
        // Planted so that its absence below shows it was removed, rather than never written.
        std::ofstream(autostart_entry()) << "[Desktop Entry]\n";

        auto probe = start();
        // The probe watches for activity after the setup step, so this line also means the
        // autostart entry has been dealt with and can be checked without a delay.
        EXPECT_EQ(probe->take("settings-active"), "settings-active");
        // startWithWindows false removed the entry during start-up.
        EXPECT_FALSE(fs::exists(autostart_entry()));

        probe->send("close settings");
        EXPECT_EQ(probe->take("closed"), "closed");
        probe->send("state");
        // In both cases the first program still answers: closing the settings window for good
        // doesn't end it.
        EXPECT_EQ(probe->take("state"),
                  close_to_tray ? "state settings=hidden overlay=hidden" : "state settings=gone overlay=hidden");

        auto second = start();
        // A later launch exits with 0 even when there is no settings window left to show.
        EXPECT_EQ(second->finish(), 0);
        probe->send("state");
        if (close_to_tray) {
            EXPECT_EQ(probe->take("settings-reopened"), "settings-reopened null");
            EXPECT_EQ(probe->take("state"), "state settings=visible overlay=hidden");
        } else {
            EXPECT_EQ(probe->take("state"), "state settings=gone overlay=hidden");
            // The state line has been read by now, and with it everything printed before it, so
            // said() has the lines it needs.
            EXPECT_FALSE(probe->said("settings-reopened"));
        }
        probe->send("quit");
        EXPECT_EQ(probe->finish(), 0);
    }
}

}  // namespace
