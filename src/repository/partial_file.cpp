// Partial file names: "." stem suffix, where the stem is the target's name, or its first bytes and a hash when long.
#include "repository/partial_file.h"

#include <cstdint>

namespace {

constexpr std::string_view partSuffix = ".ravelport-part";
constexpr std::string_view infoSuffix = ".ravelport-info";
constexpr std::string_view tempSuffix = ".ravelport-temp";
// Every suffix is this long, so one stem fits with each.
constexpr std::size_t suffixBytes = 15;
static_assert(partSuffix.size() == suffixBytes && infoSuffix.size() == suffixBytes && tempSuffix.size() == suffixBytes);
// The bytes of a long name that stay readable in front of its hash ("~" and 16 hex digits).
constexpr std::size_t keptPrefixBytes = 200;
static_assert(1 + keptPrefixBytes + 17 + suffixBytes <= maxFileNameBytes);

uint64_t fnv1a(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string stem(std::string_view targetName) {
    if (1 + targetName.size() + suffixBytes <= maxFileNameBytes) return "." + std::string(targetName);
    // Cut before a UTF-8 continuation byte, so the kept part stays readable text.
    std::size_t kept = keptPrefixBytes;
    while (kept > 0 && (static_cast<unsigned char>(targetName[kept]) & 0xC0) == 0x80) --kept;
    static const char hex[] = "0123456789abcdef";
    std::string result = "." + std::string(targetName.substr(0, kept)) + "~";
    const uint64_t hash = fnv1a(targetName);
    for (int shift = 60; shift >= 0; shift -= 4) result.push_back(hex[(hash >> shift) & 15]);
    return result;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string partialFileName(std::string_view targetName) { return stem(targetName) + std::string(partSuffix); }

std::string partialInfoName(std::string_view targetName) { return stem(targetName) + std::string(infoSuffix); }

std::string partialTempName(std::string_view targetName) { return stem(targetName) + std::string(tempSuffix); }

bool isPartialFileName(std::string_view name) {
    return name.size() > 1 + suffixBytes && name[0] == '.' &&
           (endsWith(name, partSuffix) || endsWith(name, infoSuffix) || endsWith(name, tempSuffix));
}

bool isPartialDownloadName(std::string_view name) { return isPartialFileName(name) && endsWith(name, partSuffix); }

bool isPartialFileOf(std::string_view name, std::string_view targetName) {
    return name == partialFileName(targetName) || name == partialInfoName(targetName) ||
           name == partialTempName(targetName);
}
