// open_path against handlers registered in a private XDG data folder: a link
// scheme and folders reach their handler; unknown schemes and missing paths are
// refused. Handlers report through a FIFO, so the test blocks instead of polling.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "export_test_support.h"
#include "platform/shell_open.h"

namespace {

namespace fs = std::filesystem;

class OpenPathX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new pictorn::testing::ScratchFolder();
        const fs::path root = root_->path();
        fs::create_directories(root / "data" / "applications");
        fs::create_directories(root / "config");
        fifo_ = (root / "opened").string();
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);

        const fs::path handler = root / "handler.sh";
        std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << fifo_ << "'\n";
        fs::permissions(handler, fs::perms::owner_all);
        std::ofstream(root / "data" / "applications" / "pictorn-test-handler.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << handler.string()
            << " %u\nMimeType=x-scheme-handler/whatsapp;x-scheme-handler/scheme;x-scheme-handler/file;"
            << "inode/directory;application/x-executable;application/x-sharedlib;\nNoDisplay=true\n";
        std::ofstream(root / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/whatsapp=pictorn-test-handler.desktop\n"
            << "x-scheme-handler/scheme=pictorn-test-handler.desktop\n"
            << "x-scheme-handler/file=pictorn-test-handler.desktop\n"
            << "application/x-executable=pictorn-test-handler.desktop\n"
            << "application/x-sharedlib=pictorn-test-handler.desktop\n"
            << "inode/directory=pictorn-test-handler.desktop\n";

        // Before GIO reads its application database.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "nothing").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "nothing").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "X-Pictorn-Test", 1);
    }
    static void TearDownTestSuite() { delete root_; }

    // Blocks until the handler has written the target it was given.
    static std::string next_opened() {
        std::ifstream in(fifo_);
        std::string line;
        std::getline(in, line);
        return line;
    }

    static pictorn::testing::ScratchFolder* root_;
    static std::string fifo_;
};

pictorn::testing::ScratchFolder* OpenPathX11::root_ = nullptr;
std::string OpenPathX11::fifo_;

TEST_F(OpenPathX11, HandledTargetsOpen) {
    EXPECT_TRUE(pictorn::platform::open_path("whatsapp://send"));
    EXPECT_EQ(next_opened(), "whatsapp://send");

    const std::string folder = root_->join("folder with blank");
    fs::create_directory(folder);
    EXPECT_TRUE(pictorn::platform::open_path(folder));
    std::string opened = next_opened();
    // A file URI or the path itself, depending on how the handler declares %u.
    EXPECT_TRUE(opened == folder || opened == "file://" + root_->path() + "/folder%20with%20blank") << opened;
}

// Folder texts that read as addresses are folders under the working folder:
// the handler gets the file URI of that folder, never the text as an address.
TEST_F(OpenPathX11, LocalPathsNeverOpenAsAddresses) {
    const fs::path previous = fs::current_path();
    const fs::path work = fs::path(root_->path()) / "work";
    fs::create_directories(work / "file:" / "usr" / "bin" / "true");
    fs::create_directories(work / "scheme:" / "x");
    fs::current_path(work);
    const std::pair<const char*, std::string> cases[] = {
        {"file:///usr/bin/true", "file://" + work.string() + "/file:/usr/bin/true"},
        {"scheme://x", "file://" + work.string() + "/scheme:/x"},
    };
    for (const auto& [stored, expected] : cases) {
        EXPECT_TRUE(pictorn::platform::open_local_path(stored)) << stored;
        const std::string opened = next_opened();
        // Or the plain path, depending on how the handler declares %u.
        EXPECT_TRUE(opened == expected || opened == expected.substr(7)) << stored << " opened " << opened;
    }
    EXPECT_FALSE(pictorn::platform::open_local_path("missing://x"));
    EXPECT_FALSE(pictorn::platform::open_local_path(root_->join("folder with blank") + std::string(1, '\0') + "x"));
    fs::current_path(previous);
}

TEST_F(OpenPathX11, UnhandledTargetsAreRefused) {
    EXPECT_FALSE(pictorn::platform::open_path("pictorn-no-handler://x"));
    EXPECT_FALSE(pictorn::platform::open_path(root_->join("does-not-exist")));
}

}  // namespace
