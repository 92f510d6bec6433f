// Runs the dismisser in-process against a stand-in desktop whose Windows
// directory is a fresh temporary folder, with two known access values.
#pragma once

#include "AccessSettings.h"
#include "Desktop.h"
#include "WideText.h"
#include "WindowDismisser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Sets LC_ALL for one scope and puts the environment and the global locale
// back afterwards.
class ScopedLocaleName {
public:
  explicit ScopedLocaleName(const char* name) {
    if (const char* old = std::getenv("LC_ALL")) saved_ = old;
    setenv("LC_ALL", name, 1);
  }
  ~ScopedLocaleName() {
    if (saved_) setenv("LC_ALL", saved_->c_str(), 1);
    else unsetenv("LC_ALL");
    std::locale::global(std::locale::classic());
  }

private:
  std::optional<std::string> saved_;
};

struct RunResult {
  int status;
  std::string output;
};

class DismisserFixture : public ::testing::Test {
protected:
  static constexpr const char16_t* kFirst = u"Velkorant";
  static constexpr const char16_t* kSecond = u"Brimsalto";

  DismisserFixture()
      : windowsDir_(std::filesystem::temp_directory_path() /
                    ("qelvane-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        desktop_(Utf8ToUtf16(windowsDir_.string())) {
    std::filesystem::remove_all(windowsDir_);
    std::filesystem::create_directories(windowsDir_);
  }
  ~DismisserFixture() override { std::filesystem::remove_all(windowsDir_); }

  // Writes the driver's settings file byte for byte.
  void WriteDriverSettings(const std::string& content) {
    std::filesystem::path folder = windowsDir_ / "twain_32" / "Scanner" / "KRT9PlusG";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "scanner.ini", std::ios::binary) << content;
  }

  // The settings file path as the program prints it.
  std::string PrintedSettingsPath() const { return windowsDir_.string() + "\\twain_32\\Scanner\\KRT9PlusG\\scanner.ini"; }

  // Both access values followed by the given options.
  static std::vector<std::u16string> WithAccess(std::vector<std::u16string> options) {
    options.insert(options.begin(), {kFirst, kSecond});
    return options;
  }

  RunResult Run(const std::vector<std::u16string>& args) { return RunWith(access_, args); }

  RunResult RunWith(const AccessSettings& access, const std::vector<std::u16string>& args) {
    std::ostringstream out;
    WindowDismisser dismisser(desktop_, access, out);
    int status = dismisser.Run(args);
    return {status, out.str()};
  }

  std::filesystem::path windowsDir_;
  Desktop desktop_;
  AccessSettings access_{kFirst, kSecond};
};
