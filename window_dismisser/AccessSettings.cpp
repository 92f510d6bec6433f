/*
 * Reads two text values from a key=value file and decides whether they are usable, meaning both
 * are present and they differ.
 */
#include "AccessSettings.h"

#include "WideText.h"

#include <fstream>
#include <string_view>

namespace {

constexpr std::string_view kFirstKey = "access_value_1";
constexpr std::string_view kSecondKey = "access_value_2";

}  // namespace

AccessSettings::AccessSettings(std::u16string first, std::u16string second)
    : first_(std::move(first)), second_(std::move(second)) {}

// A missing file yields empty settings; CRLF endings are trimmed, blank, # and =-less lines are
// skipped, keys must match exactly, the value is everything after the first =, and a later
// duplicate key wins.
AccessSettings AccessSettings::Load(const std::filesystem::path& file) {
  AccessSettings settings;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string_view key(line.data(), equals);
    std::u16string value = Utf8ToUtf16(std::string_view(line).substr(equals + 1));
    if (key == kFirstKey) settings.first_ = std::move(value);
    else if (key == kSecondKey) settings.second_ = std::move(value);
  }
  return settings;
}

bool AccessSettings::Usable() const { return !first_.empty() && !second_.empty() && first_ != second_; }
