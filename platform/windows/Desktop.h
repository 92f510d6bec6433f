// In-process stand-in for the window functions and the Windows directory: a
// desktop of titled top-level windows whose child windows hold texts. A child
// can act as a button whose click closes its parent at once or after a number
// of clicks; a top-level window obeys or ignores a close request. Every text
// read, click, close request and activation is recorded in order, so that a
// test can build a desktop, run the code against it and inspect what it did.
#pragma once

#include "WinUser.h"

#include <string>
#include <string_view>
#include <vector>

class Desktop {
public:
  enum class EventKind { TextRead, Click, CloseRequest, Activation };

  struct Event {
    EventKind kind;
    HWND window;
    bool operator==(const Event&) const = default;
  };

  explicit Desktop(std::u16string windowsDirectory);

  // A top-level window with the given title; obeysClose tells whether a
  // close request destroys it.
  HWND AddWindow(std::u16string title, bool obeysClose = true);
  // A child window of parent holding text. With clicksToClose > 0 its click
  // number clicksToClose closes parent; with 0 a click does nothing.
  HWND AddChild(HWND parent, std::u16string text, int clicksToClose = 0);

  // The live top-level window with exactly this title, of any class, first
  // created first; 0 when there is none.
  HWND FindWindowW(std::u16string_view title) const;
  // Calls proc for every descendant of parent, depth first in creation order,
  // until proc gives FALSE. Children that are destroyed before their turn are
  // skipped, children created meanwhile are not enumerated.
  void EnumChildWindows(HWND parent, const WNDENUMPROC& proc, LPARAM lParam);
  // WM_GETTEXT (wParam = buffer size in characters, lParam = char16_t buffer),
  // BM_CLICK and WM_CLOSE; a message to a window that does not exist gives 0.
  LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Makes window the active window and returns the one active before.
  HWND SetActiveWindow(HWND window);
  // Copies the directory with its terminator and returns its length, or,
  // when size is too small, copies nothing and returns the size it needs.
  UINT GetWindowsDirectoryW(char16_t* buffer, UINT size) const;

  bool IsWindow(HWND window) const;
  const std::vector<Event>& Events() const { return events_; }
  // The windows of every recorded event of one kind, in order.
  std::vector<HWND> EventWindows(EventKind kind) const;

private:
  struct Window {
    HWND parent = 0;
    std::u16string text;
    bool obeysClose = true;
    int clicksToClose = 0;
    int clicks = 0;
    bool alive = true;
    std::vector<HWND> children;
  };

  HWND Add(Window window);
  Window* Live(HWND window);
  const Window* Live(HWND window) const;
  void Destroy(HWND window);
  void CollectDescendants(HWND window, std::vector<HWND>& out) const;
  LRESULT GetText(Window& window, WPARAM size, LPARAM buffer);

  std::u16string windowsDirectory_;
  std::vector<Window> windows_;
  std::vector<Event> events_;
  HWND active_ = 0;
};
