// The private staging folder on Linux: where it is, its modes, and the folders
// and files it refuses to use or follow, also as an ordinary user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "export_test_support.h"
#include "platform/staging.h"
#include "support/read_file.h"
#include "support/spare_user.h"

namespace {

namespace fs = std::filesystem;
using pictorn::platform::staging_folder;
using pictorn::platform::write_staged_file;
using pictorn::testing::ScratchFolder;
using pictorn::testing::read_file;

mode_t mode_of(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Sets the three variables for the test's life; nullopt unsets one.
class StagingEnvironment {
public:
    StagingEnvironment(std::optional<std::string> runtime, std::optional<std::string> cache,
                       std::optional<std::string> home) {
        set("XDG_RUNTIME_DIR", runtime);
        set("XDG_CACHE_HOME", cache);
        set("HOME", home);
    }
    ~StagingEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void set(const char* name, const std::optional<std::string>& value) {
        const char* before = std::getenv(name);
        saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(StagingFolder, RuntimeThenCacheThenHomeCache) {
    ScratchFolder scratch;
    const std::string runtime = scratch.join("runtime");
    fs::create_directory(runtime);
    const mode_t previous_mask = umask(022);
    struct Case {
        std::optional<std::string> runtime, cache, home;
        std::string expected;
    };
    const Case cases[] = {
        {runtime, scratch.join("cache"), scratch.path(), runtime + "/pictorn"},
        {scratch.join("no-runtime"), scratch.join("cache"), scratch.path(), scratch.join("cache") + "/pictorn"},
        {std::nullopt, "relative", scratch.path(), scratch.path() + "/.cache/pictorn"},
        {std::nullopt, std::nullopt, scratch.join("home"), scratch.join("home") + "/.cache/pictorn"},
    };
    for (const Case& c : cases) {
        StagingEnvironment environment(c.runtime, c.cache, c.home);
        const auto shares = staging_folder("shares");
        ASSERT_TRUE(shares) << shares.error();
        EXPECT_EQ(*shares, c.expected + "/shares");
        const auto folder = staging_folder("");
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, c.expected);
        EXPECT_EQ(mode_of(c.expected) & 07777, 0700u) << c.expected;
        EXPECT_EQ(mode_of(*shares) & 07777, 0700u);
    }
    // A folder this user made open earlier is closed again.
    {
        StagingEnvironment environment(runtime, std::nullopt, std::nullopt);
        ASSERT_EQ(chmod((runtime + "/pictorn").c_str(), 0755), 0);
        ASSERT_TRUE(staging_folder(""));
        EXPECT_EQ(mode_of(runtime + "/pictorn") & 07777, 0700u);
    }
    {
        StagingEnvironment environment(std::nullopt, std::nullopt, std::nullopt);
        const auto none = staging_folder("");
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error(),
                  "No private folder for staged copies: XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME are unset");
    }
    umask(previous_mask);
}

// A link, a file or another user's folder in the staging folder's place is
// refused, whichever user asks; the place the link points to stays untouched.
TEST(StagingFolder, RefusesLinksFilesAndOtherUsersFolders) {
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string shared = scratch.join("shared");  // stands in for a folder all users may write
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string elsewhere = scratch.join("elsewhere");
    fs::create_directory(elsewhere);

    struct Case { const char* name; std::function<void(const std::string& folder)> plant; std::string reason; };
    const Case cases[] = {
        {"link", [&](const std::string& f) { fs::create_directory(f); fs::create_directory_symlink(elsewhere, f + "/pictorn"); },
         "it is a symbolic link"},
        {"file", [](const std::string& f) { fs::create_directory(f); pictorn::testing::write_text_file(f + "/pictorn", "x"); },
         "it is not a folder"},
        {"other user", [](const std::string& f) {
             fs::create_directory(f);
             fs::create_directory(f + "/pictorn");
             chmod(f.c_str(), 0777);
             chmod((f + "/pictorn").c_str(), 0777);
             (void)!chown((f + "/pictorn").c_str(), geteuid() == 0 ? pictorn::testing::kSpareId + 1 : 0, -1);
         },
         "it belongs to another user"},
    };
    for (const Case& c : cases) {
        // Only root can give a folder to another user.
        if (std::string(c.name) == "other user" && geteuid() != 0) continue;
        // Planted by this process, looked at by this process and by the spare user.
        const std::string own = scratch.join(std::string("own-") + c.name);
        c.plant(own);
        const std::string planted = shared + "/" + c.name;
        c.plant(planted);
        if (std::string(c.name) == "other user" && geteuid() == 0) (void)!chown((planted + "/pictorn").c_str(), 0, -1);

        StagingEnvironment environment(own, std::nullopt, std::nullopt);
        const auto refused = staging_folder("");
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error(), "Refusing the staging folder \"" + own + "/pictorn\": " + c.reason);

        setenv("XDG_RUNTIME_DIR", planted.c_str(), 1);
        const std::string seen = pictorn::testing::as_spare_user([] {
            const auto folder = staging_folder("");
            return folder ? "used " + *folder : folder.error();
        });
        EXPECT_EQ(seen, "Refusing the staging folder \"" + planted + "/pictorn\": " + c.reason) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A staged file is 0600 whatever was there, and a link in its place is not followed.
TEST(StagedFile, PrivateAndNeverThroughALink) {
    ScratchFolder scratch;
    StagingEnvironment environment(scratch.path(), std::nullopt, std::nullopt);
    const auto folder = staging_folder("");
    ASSERT_TRUE(folder) << folder.error();
    const std::string share = *folder + "/share.png";

    ASSERT_TRUE(write_staged_file(share, "first, longer"));
    EXPECT_EQ(mode_of(share) & 07777, 0600u);
    ASSERT_EQ(chmod(share.c_str(), 0644), 0);
    ASSERT_TRUE(write_staged_file(share, "second"));
    EXPECT_EQ(read_file(share), "second");
    EXPECT_EQ(mode_of(share) & 07777, 0600u);

    const std::string victim = scratch.join("victim.txt");
    pictorn::testing::write_text_file(victim, "the victim's text");
    fs::remove(share);
    fs::create_symlink(victim, share);
    const auto through_link = write_staged_file(share, "PNG");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(read_file(victim), "the victim's text");

    // The folder itself swapped for a link after it was checked.
    fs::remove(share);
    const std::string moved = scratch.join("moved");
    fs::rename(*folder, moved);
    fs::create_directory_symlink(scratch.join("elsewhere"), *folder);
    fs::create_directory(scratch.join("elsewhere"));
    EXPECT_FALSE(write_staged_file(share, "PNG"));
    EXPECT_TRUE(fs::is_empty(scratch.join("elsewhere")));

    EXPECT_FALSE(write_staged_file(moved + "/a" + std::string(1, '\0') + ".png", "x"));
}

// A staging folder of ours left open to all (0777): another user's entry at
// share.png, whatever it is, is not written through or truncated; it makes way
// for our file, and every later share works. What it pointed at keeps its text.
TEST(StagedFile, AnotherUsersEntryInAnOpenStagingFolderMakesWay) {
    if (!pictorn::testing::can_act_as_two_users()) GTEST_SKIP() << "needs two users, so root to drop to them";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const unsigned a = pictorn::testing::kSpareId, b = pictorn::testing::kSecondSpareId;
    const std::string runtime = scratch.join("runtime"), theirs = scratch.join("theirs");
    for (const auto& [folder, owner] : {std::pair{runtime, a}, std::pair{theirs, b}}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), owner, owner), 0);
    }
    const std::string mine = runtime + "/notes.txt";
    pictorn::testing::write_text_file(mine, "my notes");
    ASSERT_EQ(chown(mine.c_str(), a, a), 0);
    StagingEnvironment environment(runtime, std::nullopt, std::nullopt);
    const std::string share = runtime + "/pictorn/share.png";

    struct Case { const char* name; std::function<bool()> plant; };
    const Case cases[] = {
        {"their file", [&] {  // also kept under a name of theirs, to see that it is not emptied
             pictorn::testing::write_text_file(theirs + "/picture.png", "their picture");
             return chmod((theirs + "/picture.png").c_str(), 0666) == 0 &&
                    link((theirs + "/picture.png").c_str(), share.c_str()) == 0;
         }},
        {"their link to my file", [&] { return symlink(mine.c_str(), share.c_str()) == 0; }},
        {"their fifo", [&] { return mkfifo(share.c_str(), 0666) == 0; }},
    };
    for (const Case& c : cases) {
        const std::string opened = pictorn::testing::as_spare_user([&] {
            const auto folder = staging_folder("");
            if (!folder) return folder.error();
            ::unlink(share.c_str());
            return std::string(chmod(folder->c_str(), 0777) == 0 ? "open" : "not open");
        });
        ASSERT_EQ(opened, "open") << c.name;
        ASSERT_EQ(pictorn::testing::as_second_spare_user([&] { return std::string(c.plant() ? "planted" : "no"); }),
                  "planted")
            << c.name;

        const std::string shares = pictorn::testing::as_spare_user([&] {
            std::string report;
            for (const char* bytes : {"PNG", "PNG again"}) {
                const auto folder = staging_folder("");
                if (!folder) return folder.error();
                const auto written = write_staged_file(share, bytes);
                report += (written ? std::string("ok") : written.error()) + "; ";
            }
            return report;
        });
        EXPECT_EQ(shares, "ok; ok; ") << c.name;
        struct stat info {};
        ASSERT_EQ(lstat(share.c_str(), &info), 0) << c.name;
        ASSERT_TRUE(S_ISREG(info.st_mode)) << c.name;  // and so no FIFO that would block the read
        EXPECT_EQ(info.st_uid, a) << c.name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << c.name;
        EXPECT_EQ(info.st_nlink, 1u) << c.name;
        EXPECT_EQ(read_file(share), "PNG again") << c.name;
        EXPECT_EQ(read_file(mine), "my notes") << c.name;
    }
    EXPECT_EQ(read_file(theirs + "/picture.png"), "their picture");
}

}  // namespace
