/*
 * Loads AccessSettings from a temporary file that the fixture writes, and checks when they are
 * usable. Both access_value keys must be present, non-empty and different, with keys matched by
 * case. When a key appears twice, its last line wins. Comment lines, blank lines and unknown keys
 * are skipped. A missing file and a directory are both unusable.
 */
#include "AccessSettings.h"
#include "WideText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class AccessSettingsTest : public ::testing::Test {
protected:
  // The process id in the file name keeps test processes running side by side from sharing one
  // file, and the destructor removes the file after each test.
  AccessSettingsTest()
      : file_(std::filesystem::temp_directory_path() / ("qelvane-access-" + std::to_string(getpid()) + ".conf")) {}
  ~AccessSettingsTest() override { std::filesystem::remove(file_); }

  AccessSettings LoadText(const std::string& content) {
    // The temporary stream is flushed and closed at the end of this full expression, before Load
    // opens the file.
    std::ofstream(file_, std::ios::binary) << content;
    return AccessSettings::Load(file_);
  }

  std::filesystem::path file_;
};

TEST_F(AccessSettingsTest, ReadsBothValues) {
  // Only the first '=' splits key from value, so the value keeps "Vel=kor". CRLF and LF line ends
  // are both accepted, and the UTF-8 bytes come back as UTF-16 text.
  AccessSettings settings = LoadText(
      "# values the host passes\r\n"
      "\r\n"
      "access_value_2=Brimsalto\r\n"
      "access_value_1=Vel=kor \xc3\xa9\n"
      "other=ignored\n");
  EXPECT_TRUE(settings.Usable());
  EXPECT_EQ(settings.First(), u"Vel=kor \u00e9");
  EXPECT_EQ(settings.Second(), u"Brimsalto");
}

TEST_F(AccessSettingsTest, LastLineOfAKeyCounts) {
  AccessSettings settings = LoadText("access_value_1=Old\naccess_value_1=New\naccess_value_2=Other");
  EXPECT_EQ(settings.First(), u"New");
  EXPECT_EQ(settings.Second(), u"Other");
}

TEST_F(AccessSettingsTest, IncompleteSettingsAreUnusable) {
  const char* files[] = {
      "",
      "access_value_1=Velkorant\n",
      "access_value_2=Brimsalto\n",
      "access_value_1=\naccess_value_2=Brimsalto\n",
      "access_value_1=Velkorant\naccess_value_2=\r\n",
      "access_value_1=Same\naccess_value_2=Same\n",
      "ACCESS_VALUE_1=Velkorant\naccess_value_2=Brimsalto\n",
      "access_value_1 Velkorant\naccess_value_2=Brimsalto\n",
      "#access_value_1=Velkorant\naccess_value_2=Brimsalto\n",
  };
  for (const char* content : files) EXPECT_FALSE(LoadText(content).Usable()) << content;
}

TEST_F(AccessSettingsTest, MissingFileIsUnusable) {
  EXPECT_FALSE(AccessSettings::Load(file_.string() + ".missing").Usable());
  // A directory path exists but cannot be read as settings.
  EXPECT_FALSE(AccessSettings::Load(std::filesystem::temp_directory_path()).Usable());
}

}  // namespace
