#include "platform/file_replace.h"

#include <random>

namespace pictorn::platform {

namespace {

constexpr std::string_view kPrefix = ".pictorn-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kLetters = 6;

bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string replacement_temporary_name(unsigned long pid, std::string_view letters) {
    return std::string(kPrefix) + std::to_string(pid) + "-" + std::string(letters) + std::string(kSuffix);
}

std::string random_replacement_temporary_name(unsigned long pid) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
    std::string letters(kLetters, 'a');
    for (char& c : letters) c = kAlphabet[pick(random)];
    return replacement_temporary_name(pid, letters);
}

std::optional<unsigned long> replacement_temporary_owner(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    if (name.size() < kLetters + 2 || name[name.size() - kLetters - 1] != '-') return std::nullopt;
    for (char c : name.substr(name.size() - kLetters))
        if (!is_letter_or_digit(c)) return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - kLetters - 1);
    if (digits.size() > 10 || digits[0] == '0') return std::nullopt;
    unsigned long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + static_cast<unsigned long>(c - '0');
    }
    if (pid == 0 || pid > 0xFFFFFFFFul) return std::nullopt;
    return pid;
}

}  // namespace pictorn::platform
