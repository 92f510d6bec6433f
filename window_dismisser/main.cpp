// Qelvane: closes the message windows that scanner drivers leave open and
// reports the driver's error code as the exit status.
#include "AccessSettings.h"
#include "Desktop.h"
#include "WideText.h"
#include "WindowDismisser.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Where the two expected access values are kept (see README).
constexpr const char* kAccessSettingsFile = "/etc/qelvane/access.conf";
// The folder that stands for the Windows directory, under which the driver's
// settings file would lie.
constexpr const char16_t* kWindowsDirectory = u"/etc/qelvane/windows";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToUtf16(argv[i]));

  AccessSettings access = AccessSettings::Load(kAccessSettingsFile);
  if (!access.Usable()) std::cerr << "Qelvane: no usable access values in " << kAccessSettingsFile << '\n';

  Desktop desktop(kWindowsDirectory);
  WindowDismisser dismisser(desktop, access, std::cout);
  return dismisser.Run(args);
}
