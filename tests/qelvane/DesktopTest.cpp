/*
 * Checks the simulated desktop on its own. Child enumeration walks descendants depth first over
 * the windows present when it starts. Title search matches only whole titles of live top-level
 * windows. Text reads are cut to the caller's buffer, while a directory buffer that is too small
 * is left untouched.
 */
#include "Desktop.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopTest, EnumerationIsDepthFirstOverASnapshot) {
  Desktop desktop(u"");
  HWND top = desktop.AddWindow(u"Top");
  HWND a = desktop.AddChild(top, u"a");
  HWND a1 = desktop.AddChild(a, u"a1");
  HWND b = desktop.AddChild(top, u"b", 1);
  HWND c = desktop.AddChild(top, u"c");
  std::vector<HWND> seen;
  desktop.EnumChildWindows(
      top,
      [&](HWND child, LPARAM parent) {
        EXPECT_EQ(parent, static_cast<LPARAM>(top));
        seen.push_back(child);
        desktop.AddChild(top, u"late");  // not enumerated
        if (child == b) desktop.SendMessageW(b, BM_CLICK, 0, 0);  // destroys top, so c is skipped
        return TRUE;
      },
      static_cast<LPARAM>(top));
  // a1 comes before b because a's subtree is walked before the next sibling.
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b}));
  EXPECT_FALSE(desktop.IsWindow(c));
  EXPECT_EQ(desktop.FindWindowW(u"Top"), 0u);
}

TEST(DesktopTest, FindsOnlyLiveTopLevelWindowsByWholeTitle) {
  Desktop desktop(u"");
  // Created with false, this window survives WM_CLOSE, as the checks below show.
  HWND stubborn = desktop.AddWindow(u"Message", false);
  desktop.AddChild(stubborn, u"ScanGear");
  HWND second = desktop.AddWindow(u"Message");
  // Of two windows with the same title, the one added first is returned.
  EXPECT_EQ(desktop.FindWindowW(u"Message"), stubborn);
  EXPECT_EQ(desktop.FindWindowW(u"ScanGear"), 0u);
  EXPECT_EQ(desktop.FindWindowW(u"Messag"), 0u);
  desktop.SendMessageW(stubborn, WM_CLOSE, 0, 0);
  EXPECT_EQ(desktop.FindWindowW(u"Message"), stubborn);
  desktop.SendMessageW(second, WM_CLOSE, 0, 0);
  EXPECT_TRUE(desktop.IsWindow(stubborn));
  EXPECT_FALSE(desktop.IsWindow(second));
}

TEST(DesktopTest, TextAndDirectoryRespectBufferSizes) {
  Desktop desktop(u"/opt/win");
  HWND child = desktop.AddChild(desktop.AddWindow(u"T"), u"Hello");
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The size 4 counts the terminator: "Hello" becomes three characters plus a terminator, 3 is
  // returned, and buffer[4] keeps its fill.
  EXPECT_EQ(desktop.SendMessageW(child, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
  EXPECT_EQ(std::u16string(buffer), u"Hel");
  EXPECT_EQ(buffer[4], u'#');
  EXPECT_EQ(desktop.SendMessageW(child, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
  EXPECT_EQ(desktop.SendMessageW(0x12345, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buffer)), 0);

  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // "/opt/win" has 8 characters and needs 9 slots, so 8 gets the needed size back and no write,
  // while 9 gets the length without the terminator.
  EXPECT_EQ(desktop.GetWindowsDirectoryW(buffer, 8), 9u);  // too small: the size it needs
  EXPECT_EQ(buffer[0], u'#');
  char16_t directory[9];
  EXPECT_EQ(desktop.GetWindowsDirectoryW(directory, 9), 8u);
  EXPECT_EQ(std::u16string(directory), u"/opt/win");
  // The read through the unknown handle and the directory queries record no event.
  EXPECT_EQ(desktop.Events().size(), 2u);  // the two reads of a live window
}

}  // namespace
