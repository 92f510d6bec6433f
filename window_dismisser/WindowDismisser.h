// The driver error-window dismisser: one run looks for the message windows
// that scanner drivers leave open, reads the driver's error code from the
// "Message" box, closes the windows and reports what it found. All window
// calls go to the given desktop and all output to the given stream, so a run
// can be driven in-process.
#pragma once

#include "AccessSettings.h"
#include "Desktop.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class WindowDismisser {
public:
  WindowDismisser(Desktop& desktop, const AccessSettings& access, std::ostream& out);

  // One run with the command-line arguments (program name excluded); gives
  // the exit status: -1 for a usage error, the error code when a report was
  // asked for and a window was dealt with, else 0.
  int Run(const std::vector<std::u16string>& args);

  // False when the "Message" window was there (it counts as dealt with).
  bool CloseMessageDialog();
  // False when the window was found and was gone after a try.
  bool CloseServiceDialog();
  bool CloseOkDialog();

  // Child-window callbacks; TRUE goes on to the next child.
  BOOL FindErrorCodeProc(HWND child, LPARAM parent);
  BOOL ClickCloseButtonProc(HWND child, LPARAM parent);
  BOOL ClickOkButtonProc(HWND child, LPARAM parent);

  // The error-code label from the driver's settings file; empty when none.
  std::u16string ReadErrorCodeLabel();

private:
  struct ButtonDialog {
    std::u16string_view title;
    std::string_view verboseLine;
    std::string_view foundLine;
    std::string_view notFoundLine;
    BOOL (WindowDismisser::*clicker)(HWND, LPARAM);
  };

  void ResetState();
  bool ParseArguments(const std::vector<std::u16string>& args);
  bool CloseButtonDialog(const ButtonDialog& dialog);
  BOOL ClickIfCaption(HWND child, std::u16string_view caption, std::string_view foundLine);
  std::u16string ReadWindowText(HWND window);

  void Print(std::string_view ascii);
  void Print(std::u16string_view text);
  void Debug(std::string_view ascii);
  void DebugHandle(HWND window);

  Desktop& desktop_;
  const AccessSettings& access_;
  std::ostream& out_;

  bool debugOutput_ = false;
  bool verboseOutput_ = false;
  bool killWindows_ = true;
  bool reportWanted_ = false;
  bool errorFound_ = false;
  int32_t errorCode_ = 0;
  std::u16string reportText_;
};
