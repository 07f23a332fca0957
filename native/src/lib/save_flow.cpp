#include "lib/save_flow.h"

#include <exception>
#include <mutex>

#include "config/json_describe.h"
#include "lib/capture_trigger.h"
#include "lib/save_names.h"
#include "platform/path_rules.h"
#include "shortcuts/unicode_text.h"

namespace pictorn {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::mutex last_folder_mutex;
std::optional<std::string> last_folder;

std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return json_describe::boolean(value.get<bool>());
        case json::value_t::number_integer: return json_describe::integer(value.get<int64_t>());
        case json::value_t::number_unsigned: return json_describe::integer(value.get<uint64_t>());
        case json::value_t::number_float: return json_describe::floating(value.get<double>());
        case json::value_t::string: return json_describe::string(value.get_ref<const std::string&>());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "bytes";
    }
}

Result<std::optional<std::string>> optional_text(const json& value) {
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string()) return fail(json_describe::invalid_type(describe(value), "a string"));
    return std::optional<std::string>(value.get<std::string>());
}

// Reads a record of optional texts from an object by key or from an array by position.
Result<std::vector<std::optional<std::string>>> read_text_record(const json& value,
                                                                 const std::vector<const char*>& keys,
                                                                 std::string_view name) {
    std::vector<std::optional<std::string>> fields(keys.size());
    if (value.is_object()) {
        for (size_t i = 0; i < keys.size(); ++i) {
            auto found = value.find(keys[i]);
            if (found == value.end()) continue;
            auto field = optional_text(*found);
            if (!field) return fail(field.error());
            fields[i] = std::move(*field);
        }
        return fields;
    }
    if (value.is_array()) {
        if (value.size() != keys.size()) {
            std::string expected = "struct " + std::string(name) + " with " + std::to_string(keys.size()) +
                                   (keys.size() == 1 ? " element" : " elements");
            return fail(json_describe::invalid_length(value.size(), expected));
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            auto field = optional_text(value[i]);
            if (!field) return fail(field.error());
            fields[i] = std::move(*field);
        }
        return fields;
    }
    return fail(json_describe::invalid_type(describe(value), "struct " + std::string(name)));
}

ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

std::string dump(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string file_name_text(std::string_view path, platform::PathRules rules) {
    return platform::path_file_name(path, rules).value_or("screenshot");
}

void set_overlay_on_top(host::App& app, bool on_top) {
    if (host::WindowPtr overlay = app.find_window(kOverlayLabel)) (void)overlay->set_always_on_top(on_top);
}

SaveTarget chosen(std::string path, std::string format, platform::PathRules rules) {
    SaveTarget target;
    target.fileName = file_name_text(path, rules);
    target.targetPath = std::move(path);
    target.format = std::move(format);
    return target;
}

// A folder text that no file system can name gives no target.
SaveTarget refused_folder() {
    SaveTarget target;
    target.error = platform::kFolderPathHasNul;
    return target;
}

SaveTarget resolve_automatic(const AppConfig& config, const std::optional<SavePathOptions>& options,
                             const std::string& format, const SaveServices& services) {
    std::string folder = options && options->folderOverride ? *options->folderOverride : config.save.desktopFolder;
    if (platform::has_nul(folder)) return refused_folder();
    if (!folder.empty()) (void)platform::create_folders(folder);
    const std::string name = default_file_name(format, services.local_time());
    std::string candidate = platform::join_path(folder, name, services.rules);
    for (unsigned long long n = 1; platform::path_exists(candidate); ++n)
        candidate = platform::join_path(folder, numbered_file_name(name, n), services.rules);
    return chosen(std::move(candidate), format, services.rules);
}

SaveTarget resolve_with_dialog(host::App& app, const AppConfig& config, const std::optional<SavePathOptions>& options,
                               const std::string& format, const SaveServices& services) {
    std::string start;
    if (options && options->folderOverride) {
        start = *options->folderOverride;
    } else {
        std::lock_guard lock(last_folder_mutex);
        start = last_folder && platform::path_exists(*last_folder) ? *last_folder : config.save.desktopFolder;
    }
    if (platform::has_nul(start)) return refused_folder();
    if (!start.empty()) (void)platform::create_folders(start);

    host::SaveDialogOptions dialog;
    dialog.title = kSaveDialogTitle;
    dialog.start_folder = start;
    dialog.file_name = default_file_name(format, services.local_time());
    dialog.filters = save_dialog_filters(format);

    set_overlay_on_top(app, false);
    std::optional<std::string> picked;
    try {
        picked = app.save_file_dialog(dialog);
    } catch (const std::exception&) {
        picked.reset();
    }
    set_overlay_on_top(app, true);

    if (!picked) {
        SaveTarget canceled;
        canceled.canceled = true;
        return canceled;
    }
    if (auto parent = platform::path_parent(*picked, services.rules)) {
        std::lock_guard lock(last_folder_mutex);
        last_folder = *parent;
    }
    auto extension = platform::path_extension(*picked, services.rules);
    std::string picked_format = extension ? save_format_name(*extension) : format;
    return chosen(std::move(*picked), std::move(picked_format), services.rules);
}

}  // namespace

Result<SavePathOptions> read_save_path_options(const json& value) {
    auto fields = read_text_record(value, {"formatOverride", "modeOverride", "folderOverride"}, "SavePathOptions");
    if (!fields) return fail(fields.error());
    return SavePathOptions{(*fields)[0], (*fields)[1], (*fields)[2]};
}

Result<WriteOptions> read_write_options(const json& value) {
    auto fields = read_text_record(value, {"qualityLevelOverride"}, "WriteOptions");
    if (!fields) return fail(fields.error());
    return WriteOptions{(*fields)[0]};
}

std::string save_target_json(const SaveTarget& target) {
    ordered_json out;
    out["canceled"] = target.canceled;
    out["targetPath"] = text_or_null(target.targetPath);
    out["fileName"] = text_or_null(target.fileName);
    out["format"] = text_or_null(target.format);
    out["error"] = text_or_null(target.error);
    return dump(out);
}

std::string save_result_json(const SaveResult& result) {
    ordered_json out;
    out["success"] = result.success;
    out["filePath"] = text_or_null(result.filePath);
    out["fileName"] = text_or_null(result.fileName);
    out["fileSize"] = result.fileSize ? ordered_json(*result.fileSize) : ordered_json(nullptr);
    out["format"] = text_or_null(result.format);
    out["timestamp"] = result.timestamp;
    out["error"] = text_or_null(result.error);
    return dump(out);
}

std::vector<host::FileFilter> save_dialog_filters(std::string_view format) {
    const host::FileFilter png{"PNG Image (*.png)", {"png"}};
    const host::FileFilter jpeg{"JPEG Image (*.jpg, *.jpeg)", {"jpg", "jpeg"}};
    const host::FileFilter webp{"WebP Image (*.webp)", {"webp"}};
    const host::FileFilter all{"All Files (*.*)", {"*"}};
    std::string name = save_format_name(format);
    if (name == "jpg") return {jpeg, png, webp, all};
    if (name == "webp") return {webp, png, jpeg, all};
    return {png, jpeg, webp, all};
}

uint8_t quality_for_level(std::string_view level) {
    std::string lower = unicode::to_lower(level);
    if (lower == "high") return 100;
    if (lower == "low") return 70;
    return 90;
}

SaveTarget resolve_save_target(host::App& app, const AppConfig& config, const std::optional<SavePathOptions>& options,
                               const SaveServices& services) {
    std::string format =
        save_format_name(options && options->formatOverride ? *options->formatOverride : config.save.format);
    const std::string& mode = options && options->modeOverride ? *options->modeOverride : config.save.saveMode;
    if (mode == "ask") return resolve_with_dialog(app, config, options, format, services);
    return resolve_automatic(config, options, format, services);
}

SaveResult write_to_target(const AppConfig& config, std::string_view target_path, std::string_view data_url,
                           const std::optional<WriteOptions>& options, const SaveServices& services) {
    SaveResult result;
    result.timestamp = services.now_ms();
    const std::string path(unicode::trim_white_space(target_path));
    if (path.empty()) {
        result.error = "Target save path cannot be empty";
        return result;
    }
    if (!platform::is_absolute_path(path, services.rules)) {
        result.error = "Target save path must be an absolute path";
        return result;
    }
    std::string format = "png";
    if (auto extension = platform::path_extension(path, services.rules)) {
        std::string lower = unicode::to_lower(*extension);
        if (lower == "jpg" || lower == "jpeg") {
            format = "jpg";
        } else if (lower == "webp") {
            format = "webp";
        } else if (lower != "png") {
            result.error = "Unsupported file extension \"." + lower +
                           "\": only .png, .jpg, .jpeg, and .webp are allowed";
            return result;
        }
    }
    const std::string& level =
        options && options->qualityLevelOverride ? *options->qualityLevelOverride : config.save.qualityLevel;
    result.filePath = path;
    result.format = format;
    // No system can name such a file (the text would be cut short at its door):
    // the write fails as it would, and nothing is encoded for it.
    if (platform::has_nul(path)) {
        result.error = "File write error: " + platform::nul_path_write_error();
        return result;
    }
    EncodeOutcome outcome = services.encode_and_write(path, data_url, format, quality_for_level(level));

    if (outcome.success) {
        result.success = true;
        result.fileName = file_name_text(path, services.rules);
        result.fileSize = outcome.bytes_written;
    } else {
        result.error = outcome.error.value_or("Failed to write file");
    }
    return result;
}

SaveResult save_screenshot(host::App& app, const AppConfig& config, std::string_view data_url,
                           const std::optional<WriteOptions>& options, const SaveServices& services) {
    SaveTarget target = resolve_save_target(app, config, std::nullopt, services);
    if (target.error) {
        SaveResult refused;
        refused.timestamp = services.now_ms();
        refused.error = target.error;
        return refused;
    }
    if (target.canceled || !target.targetPath) {
        SaveResult canceled;
        canceled.timestamp = services.now_ms();
        canceled.error = kSaveCanceled;
        return canceled;
    }
    return write_to_target(config, *target.targetPath, data_url, options, services);
}

std::optional<std::string> last_dialog_folder() {
    std::lock_guard lock(last_folder_mutex);
    return last_folder;
}

void forget_last_dialog_folder() {
    std::lock_guard lock(last_folder_mutex);
    last_folder.reset();
}

}  // namespace pictorn
