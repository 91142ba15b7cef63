// Bad logs and bad arguments: each gives its message, naming the file and line where there is one,
// and its exit status; help is there for every command.
#include <gtest/gtest.h>

#include <string>

#include "formats/plugin_class.h"
#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

// Gives the zendrel command input it must refuse or repair, and checks the exit status and the
// text it prints. Two tables drive the parameterised suites, one row being one run: the first
// holds the text of a log, the second a command line. In these cases status 2 answers a command
// line that is not accepted, and 1 a log, file or export that fails. The remaining tests follow a
// single situation through: a log repaired on reading, registering and unregistering on one root,
// and output to a full disk.
struct BadLog {
  const char* name;
  const char* text;
  const char* message;
};
// A case prints as its row's name, in test listings and failures alike.
void PrintTo(const BadLog& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only ties the test body to the rows instantiated below, and each row's test
// gets a fixture object of its own.
class BadLogs : public ::testing::TestWithParam<BadLog> {};

// The row's name is part of the scratch folder's name, so two rows with the same name would share
// a folder.
TEST_P(BadLogs, StopTheRunNamingFileAndLine) {
  fs::path dir = e2e::Scratch(std::string("badlog-") + GetParam().name);
  e2e::WriteText(dir / "log.csv", GetParam().text);
  e2e::Run r = e2e::Zendrel({"simulate", "--trace", (dir / "log.csv").string(), "--out", (dir / "out").string()});
  std::printf("status %d: %s", r.status, r.err.c_str());
  EXPECT_EQ(1, r.status);
  // The row's message is joined straight to the path, so it starts with the colon: ":3: the time"
  // is looked for as "log.csv:3: the time". Messages about the log as a whole start with ": " and
  // carry no line number.
  EXPECT_NE(std::string::npos, r.err.find((dir / "log.csv").string() + GetParam().message)) << GetParam().message;
  // A refused log must leave no report behind, so the run has to stop before writing it.
  EXPECT_FALSE(fs::exists(dir / "out" / "report.html"));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, BadLogs,
    ::testing::Values(
        BadLog{"time", "time,percent\n1767225600,50\nyesterday,49\n",
               ":3: the time 'yesterday' is neither unix seconds nor a date and time"},
        BadLog{"level", "1767225600,50\n1767225660,150\n", ":2: the level 150 is outside 0 to 100"},
        BadLog{"not_a_number", "1767225600,50\n1767225660,half\n", ":2: the level 'half' is not a number"},
        BadLog{"status", "timestamp,percentage,status\n2026-01-01 00:00:00,50,CHARGING\n2026-01-01 00:01:00,50,BOILING\n",
               ":3: the power source 'BOILING' is not a state this reader knows"},
        BadLog{"fields", "time,percent,status\n1767225600,50,charging\n1767225660\n",
               ":3: the row has 1 field(s), 2 expected"},
        BadLog{"empty", "# nothing here\n\n", ": the battery log has no rows"},
        BadLog{"one_row", "1767225600,50\n", ": the battery log needs at least two rows"}),
    e2e::CaseName());

TEST(GoodLogs, RepeatedAndBackwardTimesAreReportedNotFatal) {
  fs::path dir = e2e::Scratch("log-repairs");
  e2e::WriteText(dir / "log.csv", "1767225600,50\n1767225600,49\n1767225900,48\n1767225700,48\n1767226200,47\n");
  e2e::Run r = e2e::Zendrel({"simulate", "--trace", (dir / "log.csv").string(), "--out", (dir / "out").string()});
  std::printf("%s%s", r.out.c_str(), r.err.c_str());
  ASSERT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("1 row(s) repeat the time of the row before (first at " +
                                          (dir / "log.csv").string() + ":1)"));
  EXPECT_NE(std::string::npos, r.out.find("1 row(s) go back in time (first at " + (dir / "log.csv").string() + ":4)"));
  std::string html = e2e::ReadText(dir / "out" / "report.html");
  EXPECT_NE(std::string::npos, html.find("go back in time"));
  EXPECT_NE(std::string::npos, html.find("inferred"));
}

// The message is a fragment, not the whole output, and the status may be 0: the help pages are
// checked through the same table.
struct BadArgs {
  std::vector<std::string> args;
  int status;
  const char* message;
};
// A case prints as its command line, in test listings and failures alike.
void PrintTo(const BadArgs& c, std::ostream* os) {
  *os << "zendrel";
  for (const std::string& a : c.args) *os << ' ' << a;
}

class Arguments : public ::testing::TestWithParam<BadArgs> {};

TEST_P(Arguments, GiveTheirMessageAndStatus) {
  // An empty list is a valid case: the command then runs with no arguments and must answer with
  // its usage.
  e2e::Run r = e2e::Zendrel(GetParam().args);
  std::printf("status %d: %s%s", r.status, r.out.c_str(), r.err.c_str());
  EXPECT_EQ(GetParam().status, r.status);
  // Both streams are searched as one text, so a row does not say whether its message belongs on
  // out or err; help and errors can share the check.
  EXPECT_NE(std::string::npos, (r.out + r.err).find(GetParam().message)) << GetParam().message;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Arguments,
    ::testing::Values(
        BadArgs{{}, 2, "Usage: zendrel COMMAND"},
        BadArgs{{"fly"}, 2, "zendrel: unknown command 'fly'"},
        BadArgs{{"simulate", "--bogus"}, 2, "zendrel simulate: unknown option --bogus"},
        BadArgs{{"simulate", "--frames", "some"}, 2, "--frames: 'some' is not one of all, changes, none"},
        BadArgs{{"simulate", "--restart-gaps", "1x"}, 2, "--restart-gaps: '1x' has an unknown unit 'x'"},
        BadArgs{{"simulate", "--out"}, 2, "--out needs a value"},
        BadArgs{{"simulate", "--estimator", "Banded"}, 2, "--estimator: 'Banded' is not one of default, banded"},
        BadArgs{{"simulate", "--estimator", "banded", "--compare-estimators"}, 2,
                "--compare-estimators replays both estimators: give no --estimator"},
        BadArgs{{"simulate", "--device", "nokia"}, 2, "--device: unknown profile 'nokia'; known profiles:"},
        BadArgs{{"simulate", "--trace", "no-such-log.csv"}, 1, "no-such-log.csv: cannot open the battery log"},
        BadArgs{{"simulate", "--layout", "no-such-layout.xml", "--frames", "none"}, 1,
                "no-such-layout.xml: no such layout file"},
        BadArgs{{"preview", "--scale", "9"}, 2, "--scale: 9 is outside 1 to 4"},
        BadArgs{{"preview", "--out", "sheet.jpg"}, 2, "writes PNG (.png) or BMP (.bmp) pictures, not .jpg"},
        BadArgs{{"preview", "a.xml", "--layout", "b.xml"}, 2, "the layout is given twice"},
        BadArgs{{"render", "--percent", "101"}, 2, "--percent: 101 is neither 0 to 100 nor 255 (the level unknown)"},
        BadArgs{{"render", "--source", "mains"}, 2, "--source: 'mains' is neither battery nor external"},
        BadArgs{{"render", "--format", "XYZ"}, 2, "--format: 'XYZ' is none of the time styles"},
        BadArgs{{"lint"}, 2, "lint takes one layout FILE"},
        BadArgs{{"lint", "a.xml", "b.xml"}, 2, "lint takes one layout FILE"},
        BadArgs{{"--help"}, 0, "Commands:"},
        BadArgs{{"simulate", "--help"}, 0, "--restart-gaps D"},
        BadArgs{{"preview", "--help"}, 0, "--rates C,D"},
        BadArgs{{"lint", "--help"}, 0, "Exit status: 1 when an error was found"},
        BadArgs{{"register", "--help"}, 0, "DllRegisterServer"},
        BadArgs{{"unregister", "--help"}, 0, "DllUnregisterServer"},
        BadArgs{{"example", "--help"}, 0, "--days N"},
        BadArgs{{"simulate", "--help"}, 0, "sp2002       Smartphone 2002 (Windows CE 3.0)"}));

// Three separate processes share one root, so what the first registers must be stored there for
// the second to remove. The order matters: the last run fails only because the one before it has
// already removed the class.
TEST(Registration, RegisterThenUnregisterOnOneDevice) {
  fs::path root = e2e::Scratch("registry");
  e2e::Run reg = e2e::Zendrel({"register", "--root", root.string()});
  std::printf("%s%s", reg.out.c_str(), reg.err.c_str());
  // Stops the test here on failure, since the unregister steps mean nothing without a
  // registration.
  ASSERT_EQ(0, reg.status);
  EXPECT_NE(std::string::npos, reg.out.find("DllRegisterServer: S_OK"));
  EXPECT_NE(std::string::npos, reg.out.find("REGEDIT4"));
  EXPECT_NE(std::string::npos, reg.out.find("CLSID\\" ZEN_PLUGIN_CLSID_TEXT "\\InprocServer32]"));
  EXPECT_NE(std::string::npos, reg.out.find("quorvane.dll"));
  e2e::Run unreg = e2e::Zendrel({"unregister", "--root", root.string()});
  std::printf("%s%s", unreg.out.c_str(), unreg.err.c_str());
  ASSERT_EQ(0, unreg.status);
  // Searches everything unregister printed, so the class id may not appear there even in a passing
  // message.
  EXPECT_EQ(std::string::npos, unreg.out.find(ZEN_PLUGIN_CLSID_TEXT));
  // Nothing left to remove: the export fails and so does the command.
  e2e::Run again = e2e::Zendrel({"unregister", "--root", root.string()});
  EXPECT_EQ(1, again.status);
  EXPECT_NE(std::string::npos, again.out.find("DllUnregisterServer: E_FAIL"));
}

}  // namespace

namespace {

// The example's layout is small enough to be flushed only when it is closed: a full disk shows
// there and must still be reported.
TEST(OutputFiles, AFailedFinalFlushIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  fs::path dir = e2e::Scratch("full-disk-flush");
  fs::create_directories(dir);
  fs::create_symlink("/dev/full", dir / "layout.xml");
  e2e::Run r = e2e::Zendrel({"example", "--out", dir.string()});
  std::printf("status %d: %s", r.status, r.err.c_str());
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("layout.xml: cannot write")) << r.err;
}

}  // namespace
