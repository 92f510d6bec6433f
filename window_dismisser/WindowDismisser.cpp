/*
 * Finds up to three driver windows by title, reads an error code from the "Message" window and
 * closes each window through the desktop, writing all output to one stream. Run first resets the
 * per-run flags and parses the arguments, then calls the three closers in a fixed order. The
 * child-window callbacks share the member state: FindErrorCodeProc sets errorFound_ and
 * errorCode_, and ClickIfCaption overwrites reportText_ with each child's text. Run then reads
 * that state to choose the exit status and the report.
 */
#include "WindowDismisser.h"

#include "NativePath.h"
#include "WideText.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <stdexcept>

namespace {

// Returned by Run when there are no arguments, the access settings are unusable or the arguments
// are rejected.
constexpr int kUsageError = -1;
// Every window text is read into a cleared buffer of this many characters,
// terminator included.
constexpr WPARAM kTextBufferSize = 255;
// CloseButtonDialog clicks through a window's children at most this many times and stops as soon
// as the window is gone.
constexpr int kCloseTries = 3;
// The wParam that the button clickers pass with BM_CLICK; buttons ignore it.
constexpr WPARAM kClickWParam = 13;

constexpr std::u16string_view kMessageTitle = u"Message";
// Appended to the Windows directory reported by the desktop to give the driver's settings file.
constexpr std::u16string_view kSettingsFileTail = u"\\twain_32\\Scanner\\KRT9PlusG\\scanner.ini";
constexpr std::u16string_view kLabelKey = u"IDS_ERRORCODE";
// Each number keeps its leading space, so a match needs the label, one space, then the number.
constexpr std::u16string_view kErrorNumbers[] = {u" 164", u" 174", u" 129"};

// Makes the user's default locale the global one, so that console output and
// the driver's settings file are converted with the user's settings. A locale
// name that this system does not know falls back to the "C" locale instead of
// ending the program.
void UseUserLocale() {
  try {
    std::locale::global(std::locale(""));
  } catch (const std::runtime_error&) {
    std::locale::global(std::locale::classic());
  }
}

// The decimal number at the start of text as the C library's wide-to-integer
// conversion reads it, limited to the signed 32-bit range like a 32-bit long.
int32_t ReadDecimal(std::u16string_view text) {
  std::wstring wide(text.begin(), text.end());
  // Leading spaces are skipped and reading stops at the first non-digit, so " 164 more" gives 164;
  // text with no number gives 0.
  long value = std::wcstol(wide.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

WindowDismisser::WindowDismisser(Desktop& desktop, const AccessSettings& access, std::ostream& out)
    : desktop_(desktop), access_(access), out_(out) {}

// Called at the start of every Run, so one dismisser can run again without keeping the last run's
// flags, code or report.
void WindowDismisser::ResetState() {
  debugOutput_ = false;
  verboseOutput_ = false;
  killWindows_ = true;
  reportWanted_ = false;
  errorFound_ = false;
  errorCode_ = 0;
  reportText_.clear();
}

int WindowDismisser::Run(const std::vector<std::u16string>& args) {
  ResetState();
  UseUserLocale();
  // Without usable access settings every run is refused.
  if (args.empty() || !access_.Usable() || !ParseArguments(args)) {
    out_.flush();
    return kUsageError;
  }

  Debug("debug activated\r\n");
  Debug(verboseOutput_ ? "verbose activated\r\n" : "verbose not activated\r\n");
  Debug(killWindows_ ? "kill activated\r\n" : "kill not activated\r\n");
  Debug(reportWanted_ ? "Report activated\r\n" : "Report not activated\r\n");

  // Counts the windows dealt with; the closers return false when they dealt with a window.
  int handled = 0;
  if (!CloseMessageDialog()) {
    Debug("Closed KRT9\r\n");
    handled = 1;
  }
  if (!CloseServiceDialog()) {
    Debug("Closed WIA\r\n");
    ++handled;
  }
  if (!CloseOkDialog()) {
    Debug("Closed 9000\r\n");
    ++handled;
  }

  int status = 0;
  // The exit status is the error code only when a report was asked for. It stays 0 if no window
  // was dealt with, even when an error was found.
  if (handled > 0 && reportWanted_) {
    Debug("Report Start\r\n");
    Print(reportText_);
    Debug("Report End\r\n");
    status = errorCode_;
  }
  if (debugOutput_) Print("Error code is " + std::to_string(errorCode_) + "\n");
  out_.flush();
  return status;
}

// Options are checked before the access values. Each access value must appear exactly once:
// repeating one makes the count 2 and the run is refused. Any other argument prints a message and
// ends the parse at once.
bool WindowDismisser::ParseArguments(const std::vector<std::u16string>& args) {
  int firstGiven = 0;
  int secondGiven = 0;
  for (const std::u16string& arg : args) {
    if (arg == u"--debug") {
      debugOutput_ = true;
    } else if (arg == u"--verbose") {
      verboseOutput_ = true;
    } else if (arg == u"--dontkill") {
      killWindows_ = false;
    } else if (arg == u"--report") {
      reportWanted_ = true;
    } else if (arg == access_.First()) {
      ++firstGiven;
    } else if (arg == access_.Second()) {
      ++secondGiven;
    } else {
      Print("Unrecognised option (");
      Print(arg);
      Print(")");
      return false;
    }
  }
  return firstGiven == 1 && secondGiven == 1;
}

bool WindowDismisser::CloseMessageDialog() {
  HWND window = desktop_.FindWindowW(kMessageTitle);
  if (window == 0) {
    Debug("Did not find Twain Window\r\n");
    return true;
  }
  Debug("Found Twain Window\r\n");
  // The callback runs once for each child until it returns FALSE, on either an empty label or the
  // first error match.
  desktop_.EnumChildWindows(
      window, [this](HWND child, LPARAM parent) { return FindErrorCodeProc(child, parent); },
      static_cast<LPARAM>(window));
  // With --dontkill, or when no known error number is found, the window stays open but still
  // counts as dealt with.
  if (errorFound_ && killWindows_) desktop_.SendMessageW(window, WM_CLOSE, 0, 0);
  return false;
}

bool WindowDismisser::CloseServiceDialog() {
  return CloseButtonDialog({u"Windows Image Acquisition Service", "WIA\r\n", "Found WIA Window\r\n",
                            "Did not find WIA Window\r\n", &WindowDismisser::ClickCloseButtonProc});
}

bool WindowDismisser::CloseOkDialog() {
  return CloseButtonDialog({u"ScanGear", "9000\r\n", "Found 9000 Window\r\n", "Did not find 9000 Window\r\n",
                            &WindowDismisser::ClickOkButtonProc});
}

bool WindowDismisser::CloseButtonDialog(const ButtonDialog& dialog) {
  HWND window = desktop_.FindWindowW(dialog.title);
  // The verbose line is printed even when --dontkill leaves the window open.
  if (window != 0 && verboseOutput_) Print(dialog.verboseLine);
  if (window == 0 || !killWindows_) {
    Debug(dialog.notFoundLine);
    return true;
  }
  Debug(dialog.foundLine);
  for (int i = 0; i < kCloseTries; ++i) {
    Debug("close try " + std::to_string(i) + "\r\n");
    desktop_.SetActiveWindow(window);
    desktop_.EnumChildWindows(
        window, [this, &dialog](HWND child, LPARAM parent) { return (this->*dialog.clicker)(child, parent); },
        static_cast<LPARAM>(window));
    // A fresh title lookup checks whether the click closed the window; if it is still there after
    // the last try, the window is not counted.
    if (desktop_.FindWindowW(dialog.title) == 0) return false;
  }
  return true;
}

BOOL WindowDismisser::ClickOkButtonProc(HWND child, LPARAM) {
  DebugHandle(child);
  Debug("Looking for 'OK'\r\n");
  return ClickIfCaption(child, u"OK", "found OK button\r\n");
}

BOOL WindowDismisser::ClickCloseButtonProc(HWND child, LPARAM) {
  DebugHandle(child);
  return ClickIfCaption(child, u"&Close", "found close button\r\n");
}

BOOL WindowDismisser::ClickIfCaption(HWND child, std::u16string_view caption, std::string_view foundLine) {
  // The report is the text of the last child read, whether or not it matched the caption.
  reportText_ = ReadWindowText(child);
  // A prefix test, so a caption such as "OK" also matches "OK all".
  if (reportText_.starts_with(caption)) {
    Debug(foundLine);
    LRESULT result = desktop_.SendMessageW(child, BM_CLICK, kClickWParam, 0);
    Debug("SendMessage return code is " + std::to_string(result) + "\r\n");
  }
  return TRUE;
}

BOOL WindowDismisser::FindErrorCodeProc(HWND child, LPARAM) {
  // The label is read from the settings file again for every child window.
  std::u16string label = ReadErrorCodeLabel();
  if (label.empty()) return FALSE;
  DebugHandle(child);
  std::u16string text = ReadWindowText(child);
  for (std::u16string_view number : kErrorNumbers) {
    size_t at = text.find(label + std::u16string(number));
    if (at == std::u16string::npos) continue;
    errorFound_ = true;
    // The number follows the label at the place where the pattern was found.
    std::u16string_view rest = std::u16string_view(text).substr(at + label.size());
    errorCode_ = ReadDecimal(rest);
    if (debugOutput_) {
      Print("Found error ");
      Print(rest);
      Print("\n");
    }
    return FALSE;
  }
  return TRUE;
}

std::u16string WindowDismisser::ReadErrorCodeLabel() {
  char16_t directory[kTextBufferSize] = {};
  desktop_.GetWindowsDirectoryW(directory, kTextBufferSize);
  std::u16string path = std::u16string(directory) + std::u16string(kSettingsFileTail);
  if (debugOutput_) {
    Print("Varnisk FileName is ");
    Print(path);
    Print("\n");
  }

  // A wide text stream converts the file with the global (user's) locale.
  std::wifstream file(NativePath(path));
  if (!file.is_open()) {
    Debug("failed to open scanner.ini file\n");
    return {};
  }
  std::u16string label;
  std::wstring wideLine;
  // When several lines carry the key, the last one wins.
  while (std::getline(file, wideLine)) {
    // A line written with a Windows line end keeps its carriage return here;
    // it is not part of the value.
    if (!wideLine.empty() && wideLine.back() == L'\r') wideLine.pop_back();
    std::u16string line = WideToUtf16(wideLine);
    if (!line.starts_with(kLabelKey)) continue;
    size_t equals = line.find(u'=');
    // The position is a 32-bit value: no "=" prints 4294967295.
    uint32_t position = equals == std::u16string::npos ? UINT32_MAX : static_cast<uint32_t>(equals);
    // Without "=" the whole line becomes the label. Example: "IDS_ERRORCODE=Error" has "=" at 13,
    // so the value is "Error".
    std::u16string value = equals == std::u16string::npos ? line : line.substr(equals + 1);
    // These lines are printed whether or not debug output is on.
    Print(line);
    Print("\nequals is at position" + std::to_string(position) + "\n");
    Print(value);
    Print("\n");
    label = std::move(value);
  }
  return label;
}

std::u16string WindowDismisser::ReadWindowText(HWND window) {
  // The buffer is cleared first, so the text stops at the first zero even if nothing is written
  // into it.
  char16_t buffer[kTextBufferSize] = {};
  LRESULT count = desktop_.SendMessageW(window, WM_GETTEXT, kTextBufferSize, reinterpret_cast<LPARAM>(buffer));
  std::u16string text(buffer);
  Debug("SendMessage returned " + std::to_string(count) + " chars\r\n");
  if (debugOutput_) {
    Print("Dialog text is ");
    Print(text);
    Print("\r\n");
  }
  return text;
}

void WindowDismisser::Print(std::string_view ascii) { out_ << ascii; }

// Converts with the current global locale, the one that Run set through UseUserLocale.
void WindowDismisser::Print(std::u16string_view text) { out_ << Utf16ToLocale(text, std::locale()); }

void WindowDismisser::Debug(std::string_view ascii) {
  if (debugOutput_) Print(ascii);
}

void WindowDismisser::DebugHandle(HWND window) {
  Debug("Handle is " + std::to_string(static_cast<int32_t>(window)) + "\r\n");
}
