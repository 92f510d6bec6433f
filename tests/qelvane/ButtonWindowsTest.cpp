/*
 * Checks how the dismisser finds button windows on the fake desktop by title and clicks each child
 * whose text starts with the expected caption. It tries a window that stays open three times and
 * reports the last child text it read. Tests build windows with AddWindow and AddChild, and a
 * child's number is the click at which its window closes. Events recorded by the desktop (clicks,
 * activations, text reads, close requests) show what the run did.
 */
#include "DismisserFixture.h"

namespace {

using Kind = Desktop::EventKind;

class ButtonWindowsTest : public DismisserFixture {};

// The search resumes one character past each hit, so overlapping occurrences are counted too.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The OK child is added after the text child, so the last text read, and the one reported, is
// "OK".
TEST_F(ButtonWindowsTest, ScanGearOkIsClickedAndLastChildTextReported) {
  HWND window = desktop_.AddWindow(u"ScanGear");
  desktop_.AddChild(window, u"The scanner is not ready.");
  HWND ok = desktop_.AddChild(window, u"OK", 1);
  RunResult result = Run(WithAccess({u"--report"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "OK");
  EXPECT_EQ(desktop_.EventWindows(Kind::Click), std::vector<HWND>{ok});
  EXPECT_EQ(desktop_.EventWindows(Kind::Activation), std::vector<HWND>{window});
  EXPECT_FALSE(desktop_.IsWindow(window));
}

TEST_F(ButtonWindowsTest, ReportIsTheLastChildReadBeforeTheWindowWent) {
  // The window closes at the second click: the second try reads the button,
  // the click destroys the window and its text child is not read again.
  HWND window = desktop_.AddWindow(u"ScanGear");
  HWND ok = desktop_.AddChild(window, u"OK", 2);
  HWND text = desktop_.AddChild(window, u"Lamp error");
  RunResult result = Run(WithAccess({u"--report", u"--debug"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("Report Start\r\nOKReport End\r\n"), std::string::npos) << result.output;
  // On the first try the OK button is clicked without closing, then the text child is read. The
  // second try reads OK again and its click closes the window, so the text child is read only
  // once.
  EXPECT_EQ(desktop_.EventWindows(Kind::TextRead), (std::vector<HWND>{ok, text, ok}));
  // Two tries only, because the window is gone after the second click.
  EXPECT_EQ(Count(result.output, "close try "), 2u);
  EXPECT_NE(result.output.find("Closed 9000\r\n"), std::string::npos);
}

TEST_F(ButtonWindowsTest, ServiceWindowThatNeverClosesIsTriedThreeTimes) {
  HWND window = desktop_.AddWindow(u"Windows Image Acquisition Service", false);
  HWND button = desktop_.AddChild(window, u"&Close");
  RunResult result = Run(WithAccess({u"--report", u"--debug"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(desktop_.EventWindows(Kind::Activation), std::vector<HWND>(3, window));
  EXPECT_EQ(desktop_.EventWindows(Kind::Click), std::vector<HWND>(3, button));
  // The handle is printed as a decimal number, as std::to_string gives it.
  const std::string handle = "Handle is " + std::to_string(button) + "\r\n";
  // "6 chars" is the length of "&Close", the text read back on every try.
  const std::string oneTry = handle +
                             "SendMessage returned 6 chars\r\n"
                             "Dialog text is &Close\r\n"
                             "found close button\r\n"
                             "SendMessage return code is 0\r\n";
  EXPECT_NE(result.output.find("Found WIA Window\r\n"
                               "close try 0\r\n" + oneTry + "close try 1\r\n" + oneTry + "close try 2\r\n" + oneTry +
                               "Did not find 9000 Window\r\n"),
            std::string::npos)
      << result.output;
  // Not dealt with: no "Did not find WIA" or "Closed WIA" line and no report.
  EXPECT_EQ(result.output.find("WIA Window\r\nDid"), std::string::npos);
  EXPECT_EQ(result.output.find("Closed WIA"), std::string::npos);
  EXPECT_EQ(result.output.find("Report Start"), std::string::npos);
  EXPECT_TRUE(desktop_.IsWindow(window));
}

TEST_F(ButtonWindowsTest, ServiceWindowClosedByItsButton) {
  HWND window = desktop_.AddWindow(u"Windows Image Acquisition Service");
  desktop_.AddChild(window, u"The service is busy");
  desktop_.AddChild(window, u"&Close", 1);
  RunResult result = Run(WithAccess({u"--report", u"--verbose"}));
  EXPECT_EQ(result.status, 0);
  // --verbose adds the "WIA" line. The report is "&Close", the last child read, with no line end
  // after it.
  EXPECT_EQ(result.output, "WIA\r\n&Close");
  EXPECT_FALSE(desktop_.IsWindow(window));
}

TEST_F(ButtonWindowsTest, CaptionIsMatchedAsCaseSensitivePrefix) {
  struct Case {
    std::u16string title;
    std::u16string text;
    bool clicked;
  };
  const Case cases[] = {
      {u"ScanGear", u"OK", true},
      {u"ScanGear", u"OKAY", true},
      {u"ScanGear", u"OK, continue", true},
      {u"ScanGear", u"Ok", false},
      {u"ScanGear", u"ok", false},
      {u"ScanGear", u" OK", false},
      {u"ScanGear", u"O", false},
      {u"ScanGear", u"&Close", false},
      {u"Windows Image Acquisition Service", u"&Close", true},
      {u"Windows Image Acquisition Service", u"&Close all", true},
      {u"Windows Image Acquisition Service", u"Close", false},
      {u"Windows Image Acquisition Service", u"&close", false},
      {u"Windows Image Acquisition Service", u"OK", false},
  };
  // Each case gets its own Desktop, so clicks from one case cannot show up in another.
  for (const Case& c : cases) {
    Desktop desktop(u"");
    HWND window = desktop.AddWindow(c.title);
    HWND child = desktop.AddChild(window, c.text);
    std::ostringstream out;
    WindowDismisser(desktop, access_, out).Run(WithAccess({}));
    // A matching child has no closing click, so it is clicked on all three tries; a child that
    // does not match is clicked on none.
    EXPECT_EQ(desktop.EventWindows(Kind::Click), std::vector<HWND>(c.clicked ? 3 : 0, child)) << Utf16ToUtf8(c.text);
  }
}

TEST_F(ButtonWindowsTest, EveryMatchingButtonIsClicked) {
  HWND window = desktop_.AddWindow(u"ScanGear");
  HWND first = desktop_.AddChild(window, u"OK");
  desktop_.AddChild(window, u"Cancel");
  // Both OK children are clicked in order and "Cancel" is skipped; the window closes at the second
  // OK's first click.
  HWND second = desktop_.AddChild(window, u"OK", 1);
  Run(WithAccess({}));
  EXPECT_EQ(desktop_.EventWindows(Kind::Click), (std::vector<HWND>{first, second}));
}

TEST_F(ButtonWindowsTest, LongWindowTextIsCut) {
  HWND window = desktop_.AddWindow(u"ScanGear");
  desktop_.AddChild(window, std::u16string(300, u'x'));
  desktop_.AddChild(window, u"OK" + std::u16string(400, u'y'), 1);
  RunResult result = Run(WithAccess({u"--report", u"--debug"}));
  // Each read is cut to 254 characters: the 300 x's print as 254, and "OK" plus 400 y's reports as
  // "OK" plus 252 y's.
  EXPECT_NE(result.output.find("SendMessage returned 254 chars\r\nDialog text is " + std::string(254, 'x') + "\r\n"),
            std::string::npos);
  EXPECT_NE(result.output.find("Report Start\r\nOK" + std::string(252, 'y') + "Report End"), std::string::npos)
      << result.output;
  EXPECT_FALSE(desktop_.IsWindow(window));
}

TEST_F(ButtonWindowsTest, DontKillLeavesButtonWindowsAlone) {
  desktop_.AddChild(desktop_.AddWindow(u"ScanGear"), u"OK", 1);
  desktop_.AddChild(desktop_.AddWindow(u"Windows Image Acquisition Service"), u"&Close", 1);
  RunResult result = Run(WithAccess({u"--dontkill", u"--verbose", u"--debug", u"--report"}));
  EXPECT_EQ(result.status, 0);
  // --dontkill still searches and prints, but records no event and says "Did not find" for windows
  // that do exist.
  EXPECT_TRUE(desktop_.Events().empty());
  EXPECT_EQ(result.output,
            "debug activated\r\nverbose activated\r\nkill not activated\r\nReport activated\r\n"
            "Did not find Twain Window\r\n"
            "WIA\r\nDid not find WIA Window\r\n"
            "9000\r\nDid not find 9000 Window\r\n"
            "Error code is 0\n");
}

TEST_F(ButtonWindowsTest, AllThreeWindowsInOneRun) {
  // The driver settings give the message prefix. The number after it in the message window's text,
  // 164 here, becomes the exit status.
  WriteDriverSettings("IDS_ERRORCODE=Scanner error\n");
  HWND message = desktop_.AddWindow(u"Message");
  desktop_.AddChild(message, u"Scanner error 164");
  HWND service = desktop_.AddWindow(u"Windows Image Acquisition Service");
  desktop_.AddChild(service, u"&Close", 1);
  HWND scanGear = desktop_.AddWindow(u"ScanGear");
  desktop_.AddChild(scanGear, u"OK", 1);
  desktop_.AddChild(scanGear, u"Calibration failed");
  RunResult result = Run(WithAccess({u"--report"}));
  EXPECT_EQ(result.status, 164);
  EXPECT_TRUE(result.output.ends_with("Scanner error\nOK")) << result.output;
  // The message window is closed by a close request, while the two button windows are activated
  // and clicked.
  EXPECT_EQ(desktop_.EventWindows(Kind::CloseRequest), std::vector<HWND>{message});
  EXPECT_EQ(desktop_.EventWindows(Kind::Activation), (std::vector<HWND>{service, scanGear}));
  for (HWND w : {message, service, scanGear}) EXPECT_FALSE(desktop_.IsWindow(w));
}

TEST_F(ButtonWindowsTest, AccessValuesAreNeverPrinted) {
  WriteDriverSettings("IDS_ERRORCODE=Scanner error\n");
  desktop_.AddChild(desktop_.AddWindow(u"Message"), u"Scanner error 129");
  desktop_.AddChild(desktop_.AddWindow(u"Windows Image Acquisition Service", false), u"&Close");
  desktop_.AddChild(desktop_.AddWindow(u"ScanGear"), u"OK", 1);
  RunResult result = Run(WithAccess({u"--report", u"--debug", u"--verbose"}));
  EXPECT_EQ(result.status, 129);
  // Neither access value appears in the output, even with every printing option on.
  EXPECT_EQ(result.output.find(Utf16ToUtf8(kFirst)), std::string::npos);
  EXPECT_EQ(result.output.find(Utf16ToUtf8(kSecond)), std::string::npos);
}

}  // namespace
