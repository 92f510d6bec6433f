/*
 * Runs the dismisser through DismisserFixture with command lines and access settings, checking its
 * exit status and printed output. Both access values must appear exactly once each, in either
 * order, and may sit among known options. The first unrecognised argument ends the run with -1 and
 * is named in the output. With --debug, the flags and window searches are printed with CRLF line
 * ends, but the final status line ends with a plain newline.
 */
#include "DismisserFixture.h"

namespace {

struct ArgumentCase {
  const char* name;
  std::vector<std::u16string> args;
  int status;
  std::string output;
};

class ArgumentsTest : public DismisserFixture {};

TEST_F(ArgumentsTest, CommandLineTable) {
  const std::u16string a = kFirst;
  const std::u16string b = kSecond;
  // A repeated value or a missing value fails silently with -1, while an unknown argument prints
  // its name in brackets, so an empty argument shows as "()".
  const ArgumentCase cases[] = {
      {"no argument", {}, -1, ""},
      {"both values", {a, b}, 0, ""},
      {"both values reversed", {b, a}, 0, ""},
      {"values among options", {u"--report", b, u"--dontkill", a, u"--verbose"}, 0, ""},
      {"one value twice", {a, a}, -1, ""},
      {"one value twice and the other", {a, b, a}, -1, ""},
      {"second value missing", {a}, -1, ""},
      {"first value missing", {u"--report", b}, -1, ""},
      {"options only", {u"--debug", u"--report"}, -1, ""},
      {"misspelt option", {a, b, u"--debgu"}, -1, "Unrecognised option (--debgu)"},
      {"option in wrong case", {a, u"--DEBUG", b}, -1, "Unrecognised option (--DEBUG)"},
      {"access value in wrong case", {u"velkorant", b}, -1, "Unrecognised option (velkorant)"},
      {"access value with a space", {a, u"Brimsalto "}, -1, "Unrecognised option (Brimsalto )"},
      {"first unknown argument ends the run", {u"-x", u"-y"}, -1, "Unrecognised option (-x)"},
      {"empty argument", {a, b, u""}, -1, "Unrecognised option ()"},
  };
  for (const ArgumentCase& c : cases) {
    RunResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
  }
  // No row, not even a successful one, leaves an event on the fake desktop.
  EXPECT_TRUE(desktop_.Events().empty());
}

// Both command lines fail their argument checks: the second value is missing, or "--bad" is
// unknown. So the OK window must still exist afterwards.
TEST_F(ArgumentsTest, UsageErrorTouchesNoWindow) {
  desktop_.AddChild(desktop_.AddWindow(u"ScanGear"), u"OK", 1);
  desktop_.AddChild(desktop_.AddWindow(u"Message"), u"Scanner error 174");
  for (const auto& args : {std::vector<std::u16string>{kFirst, u"--report"},
                           std::vector<std::u16string>{kFirst, kSecond, u"--report", u"--bad"}}) {
    EXPECT_EQ(Run(args).status, -1);
  }
  EXPECT_TRUE(desktop_.Events().empty());
  EXPECT_NE(desktop_.FindWindowW(u"ScanGear"), 0u);
}

// Unusable settings refuse every command line with -1 and no output, even one holding the real
// values.
TEST_F(ArgumentsTest, UnusableAccessSettingsRefuseEveryRun) {
  desktop_.AddChild(desktop_.AddWindow(u"ScanGear"), u"OK", 1);
  const AccessSettings unusable[] = {
      AccessSettings{},
      AccessSettings{kFirst, u""},
      AccessSettings{u"", kSecond},
      AccessSettings{kFirst, kFirst},
  };
  for (const AccessSettings& access : unusable) {
    for (const auto& args : {std::vector<std::u16string>{kFirst, kSecond},
                             std::vector<std::u16string>{kFirst, u""},
                             std::vector<std::u16string>{kFirst, kFirst, u"--debug"},
                             std::vector<std::u16string>{u"", u""}}) {
      RunResult result = RunWith(access, args);
      EXPECT_EQ(result.status, -1);
      EXPECT_EQ(result.output, "");
    }
  }
  EXPECT_TRUE(desktop_.Events().empty());
}

// These lines show the defaults: kill on, and debug-only output, verbose and report off.
TEST_F(ArgumentsTest, DebugWithoutWindowsPrintsSettingsAndSearches) {
  RunResult result = Run(WithAccess({u"--debug"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "debug activated\r\n"
            "verbose not activated\r\n"
            "kill activated\r\n"
            "Report not activated\r\n"
            "Did not find Twain Window\r\n"
            "Did not find WIA Window\r\n"
            "Did not find 9000 Window\r\n"
            "Error code is 0\n");
}

TEST_F(ArgumentsTest, DebugShowsEveryFlag) {
  RunResult result = Run(WithAccess({u"--report", u"--dontkill", u"--verbose", u"--debug"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.output.starts_with(
      "debug activated\r\nverbose activated\r\nkill not activated\r\nReport activated\r\n"))
      << result.output;
}

// An unknown locale name does not fail the run, and the global locale is left as "C".
TEST_F(ArgumentsTest, UnknownUserLocaleFallsBackToC) {
  ScopedLocaleName locale("xx_YY.NOSUCHCODESET");
  RunResult result = Run(WithAccess({u"--debug"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.output.ends_with("Did not find 9000 Window\r\nError code is 0\n")) << result.output;
  EXPECT_EQ(std::locale().name(), "C");
}

// The window is added again for the second run because the first run's click closes it. Under
// UTF-8, each é becomes two bytes; under the fallback C locale, each one becomes '?'.
TEST_F(ArgumentsTest, WindowTextIsPrintedInTheUserEncoding) {
  desktop_.AddChild(desktop_.AddWindow(u"ScanGear"), u"OK \u00e9t\u00e9", 1);
  {
    ScopedLocaleName locale("C.UTF-8");
    EXPECT_EQ(Run(WithAccess({u"--report"})).output, "OK \xc3\xa9t\xc3\xa9");
  }
  desktop_.AddChild(desktop_.AddWindow(u"ScanGear"), u"OK \u00e9t\u00e9", 1);
  {
    ScopedLocaleName locale("xx_YY.NOSUCHCODESET");
    EXPECT_EQ(Run(WithAccess({u"--report"})).output, "OK ?t?");
  }
}

}  // namespace
