// The GTK clipboard read back by another X client (xclip): the image as
// image/png, a path as text, while this process keeps serving the selection.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"

namespace {

// Runs the command on a helper thread while this thread serves the clipboard.
std::string run_while_serving(const std::string& command) {
    std::atomic<bool> done{false};
    std::string output;
    std::thread reader([&] {
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
            pclose(pipe);
        }
        done = true;
        g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    reader.join();
    return output;
}

class ClipboardX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display"; }
};

TEST_F(ClipboardX11, ImageIsOfferedAsPng) {
    const std::vector<uint8_t> rgba(2 * 2 * 4, 0x7f);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 1, 2, 3, 0xff};
    ASSERT_TRUE(pictorn::platform::write_clipboard_image({2, 2, rgba, png}));

    std::string targets = run_while_serving("xclip -selection clipboard -t TARGETS -o");
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    std::string served = run_while_serving("xclip -selection clipboard -t image/png -o");
    EXPECT_EQ(std::vector<uint8_t>(served.begin(), served.end()), png);
}

TEST_F(ClipboardX11, TextReplacesTheImage) {
    const std::vector<uint8_t> rgba(4, 0);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G'};
    ASSERT_TRUE(pictorn::platform::write_clipboard_image({1, 1, rgba, png}));
    const std::string path = "/tmp/pictorn/shares/pictorn_copy_2026-03-07_090503 \xc3\xa4.png";
    ASSERT_TRUE(pictorn::platform::write_clipboard_text(path));
    EXPECT_EQ(run_while_serving("xclip -selection clipboard -o"), path);
    std::string targets = run_while_serving("xclip -selection clipboard -t TARGETS -o");
    EXPECT_EQ(targets.find("image/png"), std::string::npos) << targets;
    // Without a clipboard manager the hand-over at exit finds nobody and returns.
    pictorn::platform::keep_clipboard_after_exit();
}

}  // namespace
