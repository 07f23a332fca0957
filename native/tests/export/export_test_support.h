/*
 * Lets the save flows run on real files in a throwaway folder without encoding any picture. A test
 * passes a RecordingEncoder to fake_save_services and hands the result to the flow; each encode
 * request then lands in the recorder's list and, unless told to fail, leaves a file at the target.
 * The services point back to the recorder, so it must outlive them and stay where it is. Clock
 * values are fixed, which makes time-based results repeatable.
 */
#pragma once
// Shared fixtures of the save, share and folder tests.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lib/save_flow.h"
#include "platform/files.h"
#include "platform/path_rules.h"

namespace pictorn::testing {

// Going through u8string marks the bytes as UTF-8; a plain string would be read in the platform's
// narrow encoding.
inline std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> counter{0};
        path_ = platform::join_path(platform::temp_folder(),
                                    "pictorn-export-test-" + std::to_string(counter++) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)),
                                    platform::native_path_rules());
        // Clears what an earlier run may have left under the same name.
        std::filesystem::remove_all(fs_path(path_));
        std::filesystem::create_directories(fs_path(path_));
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(fs_path(path_), ignored);
    }
    const std::string& path() const { return path_; }
    std::string join(const std::string& name) const {
        return platform::join_path(path_, name, platform::native_path_rules());
    }

private:
    std::string path_;
};

inline void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(fs_path(path), std::ios::binary);
    out << text;
}

// 7 March 2026, 09:05:03.
inline platform::LocalTime sample_time() { return {2026, 3, 7, 9, 5, 3}; }

// The encoder's calls, and a stand-in that writes the data URL's text to the target
// (so the file exists) unless the data URL is "broken".
struct EncodeCall {
    std::string path;
    std::string data_url;
    std::string format;
    std::optional<uint8_t> quality;
};

struct RecordingEncoder {
    std::vector<EncodeCall> calls;
    EncodeAndWrite function() {
        return [this](std::string_view path, std::string_view data_url, std::string_view format,
                      std::optional<uint8_t> quality) {
            // Recorded before the "broken" check, so failed attempts are counted too.
            calls.push_back({std::string(path), std::string(data_url), std::string(format), quality});
            EncodeOutcome outcome;
            if (data_url == "broken") {
                outcome.error = "Image decode error: unknown image format";
                return outcome;
            }
            write_text_file(std::string(path), std::string(data_url));
            outcome.success = true;
            outcome.bytes_written = data_url.size();
            return outcome;
        };
    }
};

inline SaveServices fake_save_services(RecordingEncoder& encoder) {
    SaveServices services;
    services.local_time = sample_time;
    // The same moment as sample_time() when that is read as UTC.
    services.now_ms = [] { return uint64_t{1772874303000}; };
    services.encode_and_write = encoder.function();
    services.rules = platform::native_path_rules();
    return services;
}

}  // namespace pictorn::testing
