// Whole-file replacement on Linux: the temporary's name, what is left behind,
// the replaced file's mode, and the targets that are written in place instead
// (devices, FIFOs, folders that take no new files), also as an ordinary user,
// and the links that are followed in folders other users may write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "export_test_support.h"
#include "platform/file_replace.h"
#include "support/read_file.h"
#include "support/spare_user.h"

namespace {

namespace fs = std::filesystem;
using pictorn::platform::replace_file;
using pictorn::platform::replacement_temporary_name;
using pictorn::platform::replacement_temporary_owner;
using pictorn::testing::ScratchFolder;
using pictorn::testing::read_file;

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The id of a process that has ended and been reaped.
pid_t ended_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(ReplacementTemporaryNames, FormAndOwner) {
    EXPECT_EQ(replacement_temporary_name(4242, "aB3xY9"), ".pictorn-4242-aB3xY9.tmp");
    const std::pair<const char*, std::optional<unsigned long>> cases[] = {
        {".pictorn-4242-aB3xY9.tmp", 4242},
        {".pictorn-1-000000.tmp", 1},
        {".pictorn-4242-aB3xY.tmp", std::nullopt},    // five letters
        {".pictorn-4242-aB3x-9.tmp", std::nullopt},   // not a letter
        {".pictorn--aB3xY9.tmp", std::nullopt},       // no pid
        {".pictorn-0042-aB3xY9.tmp", std::nullopt},   // leading zero
        {".pictorn-99999999999-aB3xY9.tmp", std::nullopt},
        {".pictorn-4242-aB3xY9", std::nullopt},
        {"pictorn-4242-aB3xY9.tmp", std::nullopt},
        {"config.json.tmp-4242-0", std::nullopt},
    };
    for (const auto& [name, owner] : cases) EXPECT_EQ(replacement_temporary_owner(name), owner) << name;
}

// The temporary's name does not grow with the target's, so every name the file
// system allows can be replaced, and nothing is left beside it.
TEST(ReplaceFile, LongNamesReplaceAndLeaveNothingBehind) {
    ScratchFolder folder;
    for (size_t length : {1u, 200u, 244u, 250u, 255u}) {
        const std::string name = std::string(length - 1, 'n') + "x";
        const std::string target = folder.join(name);
        ASSERT_TRUE(replace_file(target, "first")) << length;
        const auto written = replace_file(target, "second");
        ASSERT_TRUE(written) << length << ": " << written.error();
        EXPECT_EQ(read_file(target), "second");
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{name}) << length;
        fs::remove(target);
    }
}

TEST(ReplaceFile, KeepsThePermissionBitsOfTheReplacedFile) {
    ScratchFolder folder;
    const mode_t previous_mask = umask(022);
    struct Case { const char* name; mode_t before; };
    for (const Case c : {Case{"private", 0600}, Case{"group", 0640}, Case{"run", 0755}, Case{"shared", 0666}}) {
        const std::string target = folder.join(c.name);
        pictorn::testing::write_text_file(target, "old");
        ASSERT_EQ(chmod(target.c_str(), c.before), 0);
        ASSERT_TRUE(replace_file(target, "new")) << c.name;
        EXPECT_EQ(mode_of(target) & 07777, c.before) << c.name;
        EXPECT_EQ(read_file(target), "new");
    }
    // A new file gets what any newly created file gets: 0666 less the umask.
    ASSERT_TRUE(replace_file(folder.join("new"), "x"));
    EXPECT_EQ(mode_of(folder.join("new")) & 07777, 0644u);
    umask(previous_mask);
}

// Temporaries of a process that has ended are removed at the next replacement in
// their folder; those of running processes (this one too) and other names stay.
TEST(ReplaceFile, RemovesStaleTemporariesOfEndedProcessesOnly) {
    ScratchFolder folder;
    const std::string ended = replacement_temporary_name(static_cast<unsigned long>(ended_pid()), "Ended1");
    const std::string own = replacement_temporary_name(static_cast<unsigned long>(getpid()), "Mine01");
    const std::string running = replacement_temporary_name(static_cast<unsigned long>(getppid()), "Alive1");
    const std::string others[] = {"config.json.tmp-1-0", ".pictorn-notes.tmp", "shot.png"};
    for (const std::string& name : {ended, own, running}) pictorn::testing::write_text_file(folder.join(name), "t");
    for (const std::string& name : others) pictorn::testing::write_text_file(folder.join(name), "keep");
    // A folder of that name is no temporary of ours.
    const std::string ended_folder = replacement_temporary_name(static_cast<unsigned long>(ended_pid()), "Folder");
    fs::create_directory(folder.join(ended_folder));

    ASSERT_TRUE(replace_file(folder.join("config.json"), "{}"));
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{own, running, others[0], others[1], others[2],
                                                              ended_folder, "config.json"}));
}

// A FIFO or a device keeps being one: it is written in place. A FIFO that nobody
// reads refuses at once instead of blocking the caller.
TEST(ReplaceFile, DevicesAndFifosAreWrittenInPlace) {
    ScratchFolder folder;
    const std::string fifo = folder.join("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto unread = replace_file(fifo, "x");
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(), "No such device or address (os error 6)");
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(replace_file(fifo, "through the pipe"));
    char buffer[64] = {};
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 16);
    EXPECT_EQ(std::string(buffer), "through the pipe");
    close(reader);
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));

    // The null device, reached through a node of our own and through a link to it.
    const std::string null_node = folder.join("null");
    if (mknod(null_node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        ASSERT_TRUE(replace_file(null_node, "gone"));
        EXPECT_TRUE(S_ISCHR(mode_of(null_node)));
        fs::create_symlink(null_node, folder.join("to-null"));
        ASSERT_TRUE(replace_file(folder.join("to-null"), "gone"));
        EXPECT_TRUE(S_ISCHR(mode_of(null_node)));
        EXPECT_TRUE(fs::is_symlink(folder.join("to-null")));
    }
    EXPECT_EQ(names_in(folder.path()).size(), fs::exists(null_node) ? 3u : 1u);
}

// As an ordinary user: a writable file in a folder that takes no new files is
// written in place; a read-only file and a new file there are refused as any
// write would refuse them; another user's writable file, in a sticky or an open
// folder, is written in place too and stays theirs.
TEST(ReplaceFile, FoldersWithoutWriteAccessAsAnOrdinaryUser) {
    ScratchFolder scratch;
    const std::string shared = scratch.join("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    pictorn::testing::write_text_file(shared + "/theirs.txt", "their text");
    ASSERT_EQ(chmod((shared + "/theirs.txt").c_str(), 0666), 0);
    const std::string open_folder = scratch.join("open");  // writable by all, not sticky
    fs::create_directory(open_folder);
    ASSERT_EQ(chmod(open_folder.c_str(), 0777), 0);
    pictorn::testing::write_text_file(open_folder + "/theirs.txt", "their text");
    ASSERT_EQ(chmod((open_folder + "/theirs.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);

    const std::string report = pictorn::testing::as_spare_user([&]() -> std::string {
        std::ostringstream out;
        const std::string locked = shared + "/locked";
        if (mkdir(locked.c_str(), 0755) != 0) return "cannot make the folder";
        pictorn::testing::write_text_file(locked + "/mine.txt", "old text that is longer");
        pictorn::testing::write_text_file(locked + "/readonly.txt", "kept");
        chmod((locked + "/readonly.txt").c_str(), 0444);
        chmod(locked.c_str(), 0555);

        const auto in_place = replace_file(locked + "/mine.txt", "new");
        out << "writable file: " << (in_place ? "ok" : in_place.error()) << " -> " << read_file(locked + "/mine.txt")
            << "\n";
        const auto readonly = replace_file(locked + "/readonly.txt", "x");
        out << "read-only file: " << (readonly ? "ok" : readonly.error()) << " -> "
            << read_file(locked + "/readonly.txt") << "\n";
        const auto missing = replace_file(locked + "/new.txt", "x");
        out << "new file: " << (missing ? "ok" : missing.error()) << "\n";
        const auto theirs = replace_file(shared + "/theirs.txt", "my text");
        out << "sticky folder: " << (theirs ? "ok" : theirs.error()) << " -> " << read_file(shared + "/theirs.txt")
            << "\n";
        const auto open_theirs = replace_file(open_folder + "/theirs.txt", "my text");
        out << "open folder: " << (open_theirs ? "ok" : open_theirs.error()) << " -> "
            << read_file(open_folder + "/theirs.txt") << "\n";
        out << "left: " << names_in(locked).size() << " " << names_in(open_folder).size() << "\n";
        chmod(locked.c_str(), 0755);
        return out.str();
    });
    EXPECT_EQ(report,
              "writable file: ok -> new\n"
              "read-only file: Permission denied (os error 13) -> kept\n"
              "new file: Permission denied (os error 13)\n"
              "sticky folder: ok -> my text\n"
              "open folder: ok -> my text\n"
              "left: 2 1\n");
    // Their files stay theirs.
    struct stat info {};
    ASSERT_EQ(stat((open_folder + "/theirs.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
    ASSERT_EQ(stat((shared + "/theirs.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
}

// Two ordinary users around shared folders: a link is followed only where the
// kernel's protected_symlinks rule would let an open follow it (the link is the
// writer's own, its folder is not sticky and open to all, or the link belongs to
// the folder's owner), at every hop of a chain, whatever the sysctl says.
// Otherwise the write is refused and touches nothing.
TEST(ReplaceFile, LinksInSharedFoldersAreFollowedOnlyWhereTheKernelWould) {
    if (!pictorn::testing::can_act_as_two_users()) GTEST_SKIP() << "needs two users, so root to drop to them";
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const unsigned a = pictorn::testing::kSpareId, b = pictorn::testing::kSecondSpareId;
    struct Shared { const char* name; mode_t mode; unsigned owner; };
    for (const Shared f : {Shared{"a-home", 0755, a}, Shared{"sticky", 01777, 0}, Shared{"open", 0777, 0},
                           Shared{"open/deeper", 0777, 0}, Shared{"b-sticky", 01777, b}}) {
        const std::string folder = scratch.join(f.name);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), f.owner, f.owner), 0);
        ASSERT_EQ(chmod(folder.c_str(), f.mode), 0);
    }

    enum class Who { a, b, root };
    struct Link { Who who; std::string at; std::string points_to; };
    struct Case {
        const char* name;
        std::vector<Link> links;  // planted in this order; A writes to the first
        bool followed;
    };
    // Each case's own file of A is a-home/<name>.txt; "@" in a link stands for it.
    const std::vector<Case> cases = {
        {"theirs-in-sticky", {{Who::b, "sticky/theirs", "@"}}, false},
        {"theirs-relative", {{Who::b, "sticky/relative", "../a-home/theirs-relative.txt"}}, false},
        {"theirs-dangling", {{Who::b, "sticky/dangling", "../a-home/theirs-dangling.new"}}, false},
        {"mine-in-sticky", {{Who::a, "sticky/mine", "@"}}, true},
        {"theirs-in-open", {{Who::b, "open/theirs", "@"}}, true},
        {"folder-owners", {{Who::b, "b-sticky/owners", "@"}}, true},
        {"root-owns-sticky", {{Who::root, "sticky/roots", "@"}}, true},
        {"theirs-behind-mine", {{Who::a, "sticky/first", "second"}, {Who::b, "sticky/second", "@"}}, false},
        {"relative-chain",
         {{Who::a, "sticky/hop", "../open/deeper/next"},
          {Who::b, "open/deeper/next", "../../a-home/relative-chain.txt"}},
         true},
    };
    for (const Case& c : cases) {
        const std::string own_file = scratch.join(std::string("a-home/") + c.name + ".txt");
        pictorn::testing::write_text_file(own_file, "A's notes");
        ASSERT_EQ(chown(own_file.c_str(), a, a), 0);
        for (const Link& link : c.links) {
            const std::string at = scratch.join(link.at);
            const std::string points_to = link.points_to == "@" ? own_file : link.points_to;
            const auto plant = [&] { return symlink(points_to.c_str(), at.c_str()) == 0 ? "" : "cannot plant"; };
            const std::string planted = link.who == Who::a   ? pictorn::testing::as_spare_user(plant)
                                        : link.who == Who::b ? pictorn::testing::as_second_spare_user(plant)
                                                             : std::string(plant());
            ASSERT_EQ(planted, "") << c.name;
        }
        const std::string target = scratch.join(c.links.front().at);
        const std::string written = pictorn::testing::as_spare_user([&]() -> std::string {
            const auto outcome = replace_file(target, "PNG");
            return outcome ? "ok" : outcome.error();
        });
        EXPECT_EQ(written, c.followed ? "ok" : "Permission denied (os error 13)") << c.name;
        EXPECT_EQ(read_file(own_file), c.followed ? "PNG" : "A's notes") << c.name;
        for (const Link& link : c.links) EXPECT_TRUE(fs::is_symlink(scratch.join(link.at))) << c.name;
    }
    EXPECT_FALSE(fs::exists(scratch.join("a-home/theirs-dangling.new")));
    for (const char* folder : {"sticky", "open", "b-sticky"})
        for (const std::string& name : names_in(scratch.join(folder)))
            EXPECT_FALSE(name.starts_with(".pictorn-")) << folder << "/" << name;
}

TEST(ReplaceFile, PathWithNulIsRefused) {
    ScratchFolder folder;
    const auto refused = replace_file(folder.join("evil.sh") + std::string(1, '\0') + ".png", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid argument (os error 22)");
    EXPECT_TRUE(names_in(folder.path()).empty());
}

}  // namespace
