// Both path rule sets, on every machine: absolute paths, last components,
// extensions and parents.
#include <gtest/gtest.h>

#include "platform/path_rules.h"

namespace {

using pictorn::platform::PathRules;
using namespace pictorn::platform;

// The rules are part of the case and not taken from the host, so Windows paths are tested on posix
// machines and the other way round.
struct AbsoluteCase {
    const char* path;
    PathRules rules;
    bool absolute;
};

TEST(PathRules, AbsolutePaths) {
    // Under Windows rules a path is absolute with a drive letter followed by a separator, or with
    // two leading separators. "C:Shots" depends on the drive's current folder and "\Shots" on the
    // current drive, so neither is. A digit is no drive letter. Posix rules look only for a
    // leading slash, which makes "C:\Shots" relative there.
    const AbsoluteCase cases[] = {
        {"C:\\Shots", PathRules::windows, true},
        {"d:/Shots/a.png", PathRules::windows, true},
        {"C:\\", PathRules::windows, true},
        {"\\\\server\\share\\a.png", PathRules::windows, true},
        {"\\\\server\\share", PathRules::windows, true},
        {"//server/share/x", PathRules::windows, true},
        {"\\\\?\\C:\\Shots", PathRules::windows, true},
        {"\\\\?\\UNC\\server\\share", PathRules::windows, true},
        {"\\\\.\\pipe\\x", PathRules::windows, true},
        {"C:", PathRules::windows, false},
        {"C:Shots", PathRules::windows, false},
        {"\\Shots", PathRules::windows, false},
        {"/Shots", PathRules::windows, false},
        {"Shots\\a.png", PathRules::windows, false},
        {"", PathRules::windows, false},
        {"1:\\Shots", PathRules::windows, false},
        {"/home/me", PathRules::posix, true},
        {"/", PathRules::posix, true},
        {"home/me", PathRules::posix, false},
        {"C:\\Shots", PathRules::posix, false},
        {"", PathRules::posix, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_absolute_path(c.path, c.rules), c.absolute) << c.path;
}

// An absent value and an empty one differ: "a" has no extension, while "a." has an empty one.
struct PartsCase {
    const char* path;
    PathRules rules;
    std::optional<std::string> name;
    std::optional<std::string> extension;
    std::optional<std::string> parent;
};

TEST(PathRules, NameExtensionAndParent) {
    const std::optional<std::string> none;
    // A trailing separator is ignored, so "D:\Shots\" has the name "Shots" and the parent "D:\". A
    // root has no parts at all. ".." gives no name but still has a parent, and a leading dot
    // starts a name, not an extension. A share acts as a root and keeps its closing backslash as a
    // parent. Under posix rules a backslash is an ordinary character, so "me\a.png" is one name.
    const PartsCase cases[] = {
        {"D:\\Shots\\a.png", PathRules::windows, "a.png", "png", "D:\\Shots"},
        {"D:\\Shots\\a.PNG", PathRules::windows, "a.PNG", "PNG", "D:\\Shots"},
        {"D:/Shots/a.tar.gz", PathRules::windows, "a.tar.gz", "gz", "D:/Shots"},
        {"D:\\Shots\\a", PathRules::windows, "a", none, "D:\\Shots"},
        {"D:\\Shots\\", PathRules::windows, "Shots", none, "D:\\"},
        {"D:\\a.png", PathRules::windows, "a.png", "png", "D:\\"},
        {"D:\\", PathRules::windows, none, none, none},
        {"\\\\server\\share\\a.webp", PathRules::windows, "a.webp", "webp", "\\\\server\\share\\"},
        {"D:\\Shots\\..", PathRules::windows, none, none, "D:\\Shots"},
        {"D:\\Shots\\.hidden", PathRules::windows, ".hidden", none, "D:\\Shots"},
        {"D:\\Shots\\a.", PathRules::windows, "a.", "", "D:\\Shots"},
        {"a.png", PathRules::windows, "a.png", "png", none},
        {"/home/me/a.jpeg", PathRules::posix, "a.jpeg", "jpeg", "/home/me"},
        {"/home/me/./a.jpeg", PathRules::posix, "a.jpeg", "jpeg", "/home/me"},
        {"/a.png", PathRules::posix, "a.png", "png", "/"},
        {"/", PathRules::posix, none, none, none},
        {"/home/me\\a.png", PathRules::posix, "me\\a.png", "png", "/home"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_file_name(c.path, c.rules), c.name) << c.path;
        EXPECT_EQ(path_extension(c.path, c.rules), c.extension) << c.path;
        // Parents keep the separators of the input, as in "D:/Shots", but a "." step before the
        // name is dropped.
        EXPECT_EQ(path_parent(c.path, c.rules), c.parent) << c.path;
    }
}

TEST(PathRules, Join) {
    // The separator comes from the rules passed in, and one that already ends the folder is not
    // doubled.
    EXPECT_EQ(join_path("C:\\Shots", "a.png", PathRules::windows), "C:\\Shots\\a.png");
    EXPECT_EQ(join_path("C:\\Shots\\", "a.png", PathRules::windows), "C:\\Shots\\a.png");
    EXPECT_EQ(join_path("/home/me", "a.png", PathRules::posix), "/home/me/a.png");
    // An empty folder adds no separator. With one, the posix result would be "/a.png", a file in
    // the root.
    EXPECT_EQ(join_path("", "a.png", PathRules::posix), "a.png");
    EXPECT_EQ(join_path("", "a.png", PathRules::windows), "a.png");
}

}  // namespace
