/*
 * Keeps every window added in one vector for good and derives each handle from its index, so a
 * destroyed window only loses its alive flag and its handle is never reused. Live maps a handle
 * back to a live entry and guards every public call. Messages, activation and enumeration then act
 * on those entries and append to one ordered event log.
 */
#include "Desktop.h"

#include <algorithm>
#include <utility>

namespace {

// Handles are small even numbers, like the window handles of a real desktop.
constexpr HWND kFirstHandle = 0x10010;
// Index i gets kFirstHandle + i * kHandleStep, so the first window is 0x10010 and the third
// 0x10018.
constexpr HWND kHandleStep = 4;

}  // namespace

Desktop::Desktop(std::u16string windowsDirectory) : windowsDirectory_(std::move(windowsDirectory)) {}

HWND Desktop::AddWindow(std::u16string title, bool obeysClose) {
  Window window;
  window.text = std::move(title);
  window.obeysClose = obeysClose;
  return Add(std::move(window));
}

HWND Desktop::AddChild(HWND parent, std::u16string text, int clicksToClose) {
  // A dead or unknown parent gives 0 and adds nothing.
  if (!IsWindow(parent)) return 0;
  Window window;
  window.parent = parent;
  window.text = std::move(text);
  window.clicksToClose = clicksToClose;
  HWND handle = Add(std::move(window));
  Live(parent)->children.push_back(handle);
  return handle;
}

HWND Desktop::Add(Window window) {
  windows_.push_back(std::move(window));
  return kFirstHandle + static_cast<HWND>(windows_.size() - 1) * kHandleStep;
}

Desktop::Window* Desktop::Live(HWND window) {
  return const_cast<Window*>(std::as_const(*this).Live(window));
}

const Desktop::Window* Desktop::Live(HWND window) const {
  // Handles below the first or off the step, like 0x10016, are refused before dividing. A
  // destroyed window still maps to its slot but gives null.
  if (window < kFirstHandle || (window - kFirstHandle) % kHandleStep != 0) return nullptr;
  size_t index = (window - kFirstHandle) / kHandleStep;
  if (index >= windows_.size() || !windows_[index].alive) return nullptr;
  return &windows_[index];
}

bool Desktop::IsWindow(HWND window) const { return Live(window) != nullptr; }

HWND Desktop::FindWindowW(std::u16string_view title) const {
  for (size_t i = 0; i < windows_.size(); ++i) {
    const Window& w = windows_[i];
    // The scan runs in creation order, so the oldest live top-level match wins.
    if (w.alive && w.parent == 0 && w.text == title) return kFirstHandle + static_cast<HWND>(i) * kHandleStep;
  }
  return 0;
}

void Desktop::CollectDescendants(HWND window, std::vector<HWND>& out) const {
  const Window* w = Live(window);
  if (w == nullptr) return;
  for (HWND child : w->children) {
    out.push_back(child);
    CollectDescendants(child, out);
  }
}

void Desktop::EnumChildWindows(HWND parent, const WNDENUMPROC& proc, LPARAM lParam) {
  std::vector<HWND> children;
  CollectDescendants(parent, children);
  // The list is collected before any call, so proc may create or destroy windows without
  // disturbing the walk.
  for (HWND child : children) {
    if (!IsWindow(child)) continue;
    if (!proc(child, lParam)) return;
  }
}

void Desktop::Destroy(HWND window) {
  // The window comes first, then its descendants depth first; each is marked dead and gives up the
  // active role if it held it.
  std::vector<HWND> doomed{window};
  CollectDescendants(window, doomed);
  for (HWND h : doomed) {
    Live(h)->alive = false;
    if (active_ == h) active_ = 0;
  }
}

LRESULT Desktop::GetText(Window& window, WPARAM size, LPARAM buffer) {
  if (size == 0) return 0;
  // With size 5 and text "Scanner" it writes "Scan" plus a terminator and returns 4.
  size_t count = std::min<size_t>(window.text.size(), size - 1);
  char16_t* out = reinterpret_cast<char16_t*>(buffer);
  std::copy_n(window.text.begin(), count, out);
  out[count] = u'\0';
  return static_cast<LRESULT>(count);
}

LRESULT Desktop::SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_GETTEXT:
      events_.push_back({EventKind::TextRead, window});
      return GetText(*w, wParam, lParam);
    case BM_CLICK:
      events_.push_back({EventKind::Click, window});
      // Only the click that makes the count equal clicksToClose destroys the parent, and with it
      // this child. A setting of 0 never triggers.
      if (w->clicksToClose > 0 && ++w->clicks == w->clicksToClose && IsWindow(w->parent)) Destroy(w->parent);
      return 0;
    case WM_CLOSE:
      events_.push_back({EventKind::CloseRequest, window});
      if (w->obeysClose) Destroy(window);
      return 0;
    default:
      return 0;
  }
}

HWND Desktop::SetActiveWindow(HWND window) {
  if (!IsWindow(window)) return 0;
  events_.push_back({EventKind::Activation, window});
  HWND previous = active_;
  active_ = window;
  return previous;
}

UINT Desktop::GetWindowsDirectoryW(char16_t* buffer, UINT size) const {
  UINT length = static_cast<UINT>(windowsDirectory_.size());
  // For a 10-character directory, size 10 copies nothing and returns 11, while size 11 copies and
  // returns 10.
  if (size < length + 1) return length + 1;
  std::copy(windowsDirectory_.begin(), windowsDirectory_.end(), buffer);
  buffer[length] = u'\0';
  return length;
}

std::vector<HWND> Desktop::EventWindows(EventKind kind) const {
  std::vector<HWND> out;
  for (const Event& e : events_)
    if (e.kind == kind) out.push_back(e.window);
  return out;
}
