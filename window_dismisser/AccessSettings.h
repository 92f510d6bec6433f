// The two access values that a caller must pass on the command line. They are
// kept in a settings file, never in the program: UTF-8 text with the lines
//   access_value_1=<value>
//   access_value_2=<value>
// (blank lines and lines starting with '#' are ignored, a Windows line end is
// allowed, a key given twice takes its last line). The settings are usable
// only when both values are present, non-empty and different; otherwise every
// run is refused.
#pragma once

#include <filesystem>
#include <string>

class AccessSettings {
public:
  AccessSettings() = default;
  AccessSettings(std::u16string first, std::u16string second);

  // Reads the file; a missing or unreadable file gives unusable settings.
  static AccessSettings Load(const std::filesystem::path& file);

  bool Usable() const;
  const std::u16string& First() const { return first_; }
  const std::u16string& Second() const { return second_; }

private:
  std::u16string first_;
  std::u16string second_;
};
