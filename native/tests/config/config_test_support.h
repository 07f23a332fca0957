/*
 * Supplies the configuration tests with a known default file, conversions between paths and UTF-8,
 * a temporary folder and a table-backed environment. The default text exists as separate lines so
 * that tests can replace one by its number and join the rest again. The folder cleans up after
 * itself, and the environment hands out lookups that refer back to its table.
 */
#pragma once
// Shared fixtures of the configuration tests.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/config_location.h"
#include "support/read_file.h"

namespace pictorn::testing {

// The defaults with a fixed desktop folder, so texts do not follow the machine.
inline AppConfig sample_defaults() { return default_app_config("X:\\Users\\name\\Desktop\\pictorn"); }

// The file form of sample_defaults(), line by line.
inline std::vector<std::string> default_file_lines() {
    // Must match the saved form byte for byte, as tests compare files with it. Tests also address
    // lines by number from 1, for example 5 for closeToTray and 27 for format, so adding or moving
    // a line shifts their expected positions.
    return {
        "{",
        "  \"general\": {",
        "    \"startWithWindows\": true,",
        "    \"minimizeToTray\": true,",
        "    \"closeToTray\": true,",
        "    \"showTrayIcon\": true,",
        "    \"showNotification\": true,",
        "    \"playShutterSound\": true",
        "  },",
        "  \"hotkeys\": {",
        "    \"captureRegion\": {",
        "      \"key\": \"PrintScreen\",",
        "      \"enabled\": true",
        "    },",
        "    \"captureFullscreen\": {",
        "      \"key\": \"Ctrl+PrintScreen\",",
        "      \"enabled\": true",
        "    },",
        "    \"captureWindow\": {",
        "      \"key\": \"Alt+PrintScreen\",",
        "      \"enabled\": true",
        "    }",
        "  },",
        "  \"save\": {",
        "    \"saveMode\": \"ask\",",
        "    \"desktopFolder\": \"X:\\\\Users\\\\name\\\\Desktop\\\\pictorn\",",
        "    \"format\": \"png\",",
        "    \"qualityLevel\": \"medium\"",
        "  }",
        "}",
    };
}

// Line feeds go between lines only; the text does not end with one, and an empty list gives an
// empty text.
inline std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

inline std::string default_file_text() { return join_lines(default_file_lines()); }

// Uses u8string because on Windows string() would convert to the local code page.
inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_of(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Binary mode keeps "\n" from becoming "\r\n" on Windows, which would break byte comparisons. The
// parent folder must exist, since a stream does not create it.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh folder that is removed again with the object.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("pictorn-config-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    // Tests may take rights away, and a folder without write permission cannot be emptied. The top
    // folder gets its rights back first, and each subfolder before the iterator descends into it.
    // Errors go to `ignored` so that the destructor does not throw.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An environment made of a table; a missing name is an unset variable.
class FakeEnvironment {
public:
    std::map<std::string, std::string> variables;

    // The lookup holds a pointer to this object, which therefore must outlive it and stay in
    // place. The table is searched at each call, and an empty text is returned as a value, not as
    // unset.
    EnvLookup lookup() const {
        return [this](const char* name) -> std::optional<std::string> {
            auto it = variables.find(name);
            if (it == variables.end()) return std::nullopt;
            return it->second;
        };
    }
};

}  // namespace pictorn::testing
