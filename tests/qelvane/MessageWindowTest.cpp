#include "DismisserFixture.h"

namespace {

using Kind = Desktop::EventKind;

class MessageWindowTest : public DismisserFixture {
protected:
  static constexpr const char* kSettings = "[Strings]\nIDS_ERRORCODE=Scanner error\n";
  static constexpr const char* kSettingsEcho = "IDS_ERRORCODE=Scanner error\nequals is at position13\nScanner error\n";

  HWND AddMessage(std::u16string text) {
    message_ = desktop_.AddWindow(u"Message");
    return desktop_.AddChild(message_, std::move(text));
  }

  HWND message_ = 0;
};

TEST_F(MessageWindowTest, ReportGivesErrorCodeAndClosesWindow) {
  WriteDriverSettings(kSettings);
  AddMessage(u"Scanner error 174");
  RunResult result = Run(WithAccess({u"--report"}));
  EXPECT_EQ(result.status, 174);
  // The settings file's matching line is echoed in any case; the report text
  // itself is empty because only the button clickers collect text.
  EXPECT_EQ(result.output, kSettingsEcho);
  EXPECT_EQ(desktop_.EventWindows(Kind::CloseRequest), std::vector<HWND>{message_});
  EXPECT_FALSE(desktop_.IsWindow(message_));
}

TEST_F(MessageWindowTest, DontKillReadsCodeButLeavesWindow) {
  WriteDriverSettings(kSettings);
  AddMessage(u"Scanner error 174");
  RunResult result = Run(WithAccess({u"--report", u"--dontkill"}));
  EXPECT_EQ(result.status, 174);
  EXPECT_TRUE(desktop_.EventWindows(Kind::CloseRequest).empty());
  EXPECT_TRUE(desktop_.IsWindow(message_));
}

TEST_F(MessageWindowTest, CodeIsReturnedOnlyWithReport) {
  WriteDriverSettings(kSettings);
  AddMessage(u"Scanner error 164");
  RunResult result = Run(WithAccess({}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(desktop_.EventWindows(Kind::CloseRequest), std::vector<HWND>{message_});
}

TEST_F(MessageWindowTest, PatternsAndWhereTheNumberIsRead) {
  WriteDriverSettings(kSettings);
  struct Case {
    std::u16string text;
    int status;
    bool closed;
  };
  const Case cases[] = {
      {u"Scanner error 129", 129, true},
      {u"Scanner error 164", 164, true},
      // 164 is tried before 174, and 174 before 129, wherever they stand.
      {u"Scanner error 129, then Scanner error 174", 174, true},
      {u"Scanner error 174 / Scanner error 129 / Scanner error 164", 164, true},
      // The number is read after the label where it was found, not at the
      // label's length from the start of the text.
      {u"Paper jam. Scanner error 174", 174, true},
      {u"Warm-up failed (Scanner error 129)", 129, true},
      // The pattern is a prefix of the number that follows.
      {u"Scanner error 1745", 1745, true},
      {u"Scanner error 17", 0, false},
      {u"scanner error 174", 0, false},
      {u"Scanner error174", 0, false},
  };
  for (const Case& c : cases) {
    AddMessage(c.text);
    RunResult result = Run(WithAccess({u"--report"}));
    EXPECT_EQ(result.status, c.status) << Utf16ToUtf8(c.text);
    EXPECT_EQ(desktop_.IsWindow(message_), !c.closed) << Utf16ToUtf8(c.text);
    if (!c.closed) desktop_.SendMessageW(message_, WM_CLOSE, 0, 0);
  }
}

TEST_F(MessageWindowTest, EnumerationStopsAtTheChildWithTheError) {
  WriteDriverSettings(kSettings);
  HWND first = AddMessage(u"Please wait");
  HWND second = desktop_.AddChild(message_, u"Scanner error 129");
  desktop_.AddChild(message_, u"Scanner error 164");
  RunResult result = Run(WithAccess({u"--report"}));
  EXPECT_EQ(result.status, 129);
  EXPECT_EQ(desktop_.EventWindows(Kind::TextRead), (std::vector<HWND>{first, second}));
  // The settings file is read again for every child.
  EXPECT_EQ(result.output, std::string(kSettingsEcho) + kSettingsEcho);
}

TEST_F(MessageWindowTest, MissingSettingsFileOrKeyReadsNoCode) {
  for (const char* settings : {static_cast<const char*>(nullptr), "[Strings]\nIDS_OTHER=Scanner error\n",
                               "IDS_ERRORCOD=Scanner error\n", "IDS_ERRORCODE=\n", ""}) {
    if (settings != nullptr) WriteDriverSettings(settings);
    AddMessage(u"Scanner error 174");
    RunResult result = Run(WithAccess({u"--report"}));
    const char* name = settings == nullptr ? "no file" : settings;
    // The window counts as dealt with: the report (empty) is printed and the
    // exit status is the code, still 0.
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_TRUE(desktop_.IsWindow(message_)) << name;
    EXPECT_TRUE(desktop_.EventWindows(Kind::TextRead).empty()) << name;
    desktop_.SendMessageW(message_, WM_CLOSE, 0, 0);
  }
  EXPECT_EQ(desktop_.EventWindows(Kind::CloseRequest).size(), 5u);  // only the test's own
}

TEST_F(MessageWindowTest, MissingSettingsFileIsReportedInDebug) {
  AddMessage(u"Scanner error 174");
  RunResult result = Run(WithAccess({u"--debug", u"--report"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "debug activated\r\nverbose not activated\r\nkill activated\r\nReport activated\r\n"
            "Found Twain Window\r\n"
            "Varnisk FileName is " + PrintedSettingsPath() + "\n"
            "failed to open scanner.ini file\n"
            "Closed KRT9\r\n"
            "Did not find WIA Window\r\n"
            "Did not find 9000 Window\r\n"
            "Report Start\r\n"
            "Report End\r\n"
            "Error code is 0\n");
}

TEST_F(MessageWindowTest, DebugTranscriptOfAnErrorFound) {
  WriteDriverSettings(kSettings);
  HWND child = AddMessage(u"Scanner error 174 (paper jam)");
  RunResult result = Run(WithAccess({u"--debug"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "debug activated\r\nverbose not activated\r\nkill activated\r\nReport not activated\r\n"
            "Found Twain Window\r\n"
            "Varnisk FileName is " + PrintedSettingsPath() + "\n" + kSettingsEcho +
            "Handle is " + std::to_string(child) + "\r\n"
            "SendMessage returned 29 chars\r\n"
            "Dialog text is Scanner error 174 (paper jam)\r\n"
            "Found error  174 (paper jam)\n"
            "Closed KRT9\r\n"
            "Did not find WIA Window\r\n"
            "Did not find 9000 Window\r\n"
            "Error code is 174\n");
}

TEST_F(MessageWindowTest, SettingsLinesAreEchoedAndTheLastOneCounts) {
  // Windows line ends, a key line without "=" and two values: every matching
  // line is echoed with its "=" position; the last value is the label.
  WriteDriverSettings(
      "[Strings]\r\n"
      "IDS_ERRORCODE_NOTE\r\n"
      "IDS_ERRORCODE=Fault\r\n"
      "IDS_ERRORCODE=Scanner error\r\n"
      "IDS_OTHER=1\r\n");
  AddMessage(u"Scanner error 174");
  RunResult result = Run(WithAccess({u"--report"}));
  EXPECT_EQ(result.status, 174);
  EXPECT_EQ(result.output,
            "IDS_ERRORCODE_NOTE\nequals is at position4294967295\nIDS_ERRORCODE_NOTE\n"
            "IDS_ERRORCODE=Fault\nequals is at position13\nFault\n"
            "IDS_ERRORCODE=Scanner error\nequals is at position13\nScanner error\n");
}

TEST_F(MessageWindowTest, UnconvertibleSettingsBytesEndTheReading) {
  // In the "C" locale a byte above 127 cannot be converted: the reading stops
  // there and the lines before it still count.
  WriteDriverSettings("IDS_ERRORCODE=Scanner error\nNAME=Caf\xc3\xa9\nIDS_ERRORCODE=Other\n");
  AddMessage(u"Scanner error 129");
  ScopedLocaleName locale("C");
  RunResult result = Run(WithAccess({u"--report"}));
  EXPECT_EQ(result.status, 129);
  EXPECT_EQ(result.output, kSettingsEcho);
}

}  // namespace
