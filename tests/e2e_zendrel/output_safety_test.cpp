// What a run leaves in its output folder and device root: only its own files are replaced, a run
// that fails or is stopped leaves the earlier results as they were, and a --root of the user's
// own files is refused.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

// It names no pictures, so the tests that use it need only this text and a log in their folders.
const std::string kLayout =
    "<plugin refresh=\"60\" height=\"30\" format=\"JHM\">\n"
    "  <percent x=\"2\" y=\"2\" font-size=\"12\"/>\n"
    "  <time x=\"60\" y=\"2\" font-size=\"12\"/>\n"
    "</plugin>\n";

// days of a slow discharge and recharge, a row every ten minutes
std::string Log(int days) {
  // The header names a state column too, so the rows say when the battery charges and the reader
  // need not infer it from the level.
  std::string log = "time,level,state\n";
  // The end is included, so one day gives 145 rows and 120 days give 17281.
  for (int t = 0; t <= days * 86400; t += 600) {
    int hour = t / 3600 % 24;
    bool charging = hour >= 22;
    // The level changes by the hour: it falls from 90 at hour 0 to 27 at hour 21, is 20 at hour 22
    // and 50 at hour 23, then starts again at 90. It stays within 0 to 100 throughout.
    int level = charging ? 20 + (hour - 22) * 30 : 90 - hour * 3;
    // The sum is done in int: 120 days reach 1777593600, below the limit of 2147483647.
    log += std::to_string(1767225600 + t) + "," + std::to_string(level) + "," +
           (charging ? "charging" : "discharging") + "\n";
  }
  return log;
}

// rfind with position 0 tests for the prefix only, so a user's notes.txt in the same folder is not
// counted. The folder must exist, or the iterator throws.
size_t FrameCount(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind("frame-", 0) == 0;
  return n;
}

// Looks for the leftovers of an unfinished run by the beginning of their name, directly in the
// output folder and not below it.
bool Staged(const fs::path& out) {
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().filename().string().rfind(".zendrel-partial", 0) == 0) return true;
  return false;
}

// Three runs share one folder: a good one, a failing one and the good one again. Their order
// matters, since the later checks compare with what the first run left.
TEST(OutputFolder, ReplacesOnlyItsOwnFilesAndAFailedRunLeavesTheEarlierOne) {
  fs::path dir = e2e::Scratch("outputs");
  e2e::WriteText(dir / "layout.xml", kLayout);
  e2e::WriteText(dir / "log.csv", Log(1));
  // The first row is good and the second has a 31 February, so the log fails on a row and not on
  // its header.
  e2e::WriteText(dir / "bad.csv", "time,level\n1767225600,50\n2026-02-31 00:00:00,49\n");
  const fs::path out = dir / "out";
  // These two files are there before the first run, one of them in the folder the frames go to, so
  // all three runs have the chance to disturb them.
  e2e::WriteText(out / "frames" / "notes.txt", "the user's own");
  e2e::WriteText(out / "summary.md", "the user's own");
  auto simulate = [&](const char* log) {
    return e2e::Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace", (dir / log).string(),
                         "--out", out.string()});
  };
  e2e::Run first = simulate("log.csv");
  ASSERT_EQ(0, first.status) << first.err;
  EXPECT_EQ(std::string::npos, first.out.find("Replaced")) << "nothing of its own was there before";
  const std::string report = e2e::ReadText(out / "report.html");
  const size_t frames = FrameCount(out / "frames");
  // With no frames the count comparisons below would hold for an empty folder and prove nothing.
  ASSERT_GT(frames, 0u);

  e2e::Run failed = simulate("bad.csv");
  EXPECT_EQ(1, failed.status);
  EXPECT_EQ(report, e2e::ReadText(out / "report.html"));
  EXPECT_EQ(frames, FrameCount(out / "frames"));
  EXPECT_FALSE(Staged(out));

  e2e::Run again = simulate("log.csv");
  ASSERT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos, again.out.find("Replaced an earlier run's estimates.csv")) << again.out;
  // The same log and layout give the same number of frames, so the count of the first run serves
  // as the expected one.
  EXPECT_NE(std::string::npos, again.out.find(std::to_string(frames) + " frame(s)")) << again.out;
  EXPECT_EQ("the user's own", e2e::ReadText(out / "frames" / "notes.txt"));
  EXPECT_EQ("the user's own", e2e::ReadText(out / "summary.md"));
  EXPECT_FALSE(Staged(out));
}

TEST(OutputFolder, AStoppedRunLeavesTheEarlierResults) {
  fs::path dir = e2e::Scratch("stopped");
  e2e::WriteText(dir / "layout.xml", kLayout);
  e2e::WriteText(dir / "short.csv", Log(1));
  // This log has to keep the program busy for longer than the half second before the signal; a run
  // that had already ended would report its own status and not 130.
  e2e::WriteText(dir / "long.csv", Log(120));
  const fs::path out = dir / "out";
  ASSERT_EQ(0, e2e::Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace",
                             (dir / "short.csv").string(), "--out", out.string(), "--frames", "none"})
                   .status);
  const std::string report = e2e::ReadText(out / "report.html");
  // The command is spelled out for a shell, because the run must go to the background where it can
  // be sent a signal.
  std::string inner = e2e::Quote(std::string(ZEN_BINARY_DIR) + "/bin/zendrel") + " simulate --layout " +
                      e2e::Quote((dir / "layout.xml").string()) + " --trace " + e2e::Quote((dir / "long.csv").string()) +
                      " --out " + e2e::Quote(out.string()) + " --frames none";
  // Stopped from the keyboard's signal, by a kill, or by the terminal going away.
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    // The shell notes the process id, sends the signal, waits, and writes the program's status to
    // a file. A shell without job control starts background commands with SIGINT ignored, so the
    // INT round passes only if the program installs a handler of its own.
    std::string script = inner + " >/dev/null 2>" + e2e::Quote((dir / "err.txt").string()) +
                         " & pid=$!; sleep 0.5; kill -" + signal + " $pid; wait $pid; echo $? > " +
                         e2e::Quote((dir / "status.txt").string());
    // This checks the script alone: its last command is the echo, so it ends with 0 whatever the
    // program returned.
    ASSERT_EQ(0, std::system(("sh -c " + e2e::Quote(script)).c_str()));
    // A process killed outright would show 143 for TERM and 129 for HUP. Getting 130 for the three
    // signals alike shows that the program caught them and ended by itself.
    EXPECT_EQ("130\n", e2e::ReadText(dir / "status.txt")) << e2e::ReadText(dir / "err.txt");
    EXPECT_NE(std::string::npos, e2e::ReadText(dir / "err.txt").find("interrupted"));
    EXPECT_EQ(report, e2e::ReadText(out / "report.html"));
    EXPECT_FALSE(Staged(out));
  }
}

// On a terminal the progress bar is drawn, and its line must end without throwing while the run unwinds.
TEST(OutputFolder, ARunStoppedOnATerminalLeavesTheEarlierResults) {
  fs::path dir = e2e::Scratch("stopped-terminal");
  e2e::WriteText(dir / "layout.xml", kLayout);
  e2e::WriteText(dir / "short.csv", Log(1));
  e2e::WriteText(dir / "long.csv", Log(120));
  const fs::path out = dir / "out";
  ASSERT_EQ(0, e2e::Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace",
                             (dir / "short.csv").string(), "--out", out.string(), "--frames", "none"})
                   .status);
  const std::string report = e2e::ReadText(out / "report.html");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    e2e::Run stopped = e2e::ZendrelOnTerminal({"simulate", "--layout", (dir / "layout.xml").string(), "--trace",
                                               (dir / "long.csv").string(), "--out", out.string(), "--frames", "none"},
                                              "simulate [", signal);
    EXPECT_EQ("", stopped.err);
    EXPECT_EQ(130, stopped.status) << stopped.out;
    EXPECT_NE(std::string::npos, stopped.out.find("interrupted")) << stopped.out;
    EXPECT_EQ(std::string::npos, stopped.out.find("terminate called")) << stopped.out;
    EXPECT_EQ(report, e2e::ReadText(out / "report.html"));
    EXPECT_FALSE(Staged(out));
  }
}

TEST(Serve, StoppedByASignalExits130) {
  fs::path dir = e2e::Scratch("serve-stopped");
  e2e::WriteText(dir / "layout.xml", kLayout);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    e2e::Run stopped =
        e2e::ZendrelOnTerminal({"serve", (dir / "layout.xml").string(), "--port", "0"}, "Ctrl-C stops", signal);
    EXPECT_EQ("", stopped.err);
    EXPECT_EQ(130, stopped.status) << stopped.out;
  }
  // Stopping by itself is a run that is done.
  e2e::Run timed = e2e::Zendrel({"serve", (dir / "layout.xml").string(), "--port", "0", "--stop-after", "1s"});
  EXPECT_EQ(0, timed.status) << timed.err;
}

TEST(DeviceRoot, AFolderOfTheUsersOwnIsRefused) {
  fs::path dir = e2e::Scratch("root-refused");
  e2e::WriteText(dir / "layout.xml", kLayout);
  e2e::WriteText(dir / "log.csv", Log(1));
  // One file is enough to make the folder count as the user's: it is not empty and bears no sign
  // of an earlier run.
  e2e::WriteText(dir / "home" / "letter.txt", "the user's own");
  auto simulate = [&](const fs::path& root) {
    return e2e::Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace", (dir / "log.csv").string(),
                         "--out", (dir / "out").string(), "--frames", "none", "--root", root.string()});
  };
  e2e::Run refused = simulate(dir / "home");
  EXPECT_EQ(1, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find("is not empty and not a device root zendrel made")) << refused.err;
  // The refusal has to come before anything is written, so neither the registry file nor the
  // storage folder may appear.
  EXPECT_FALSE(fs::exists(dir / "home" / "registry.reg"));
  EXPECT_FALSE(fs::exists(dir / "home" / "Storage"));
  // A root zendrel made may be used again: it keeps what the device learned.
  ASSERT_EQ(0, simulate(dir / "device").status);
  e2e::Run again = simulate(dir / "device");
  EXPECT_EQ(0, again.status) << again.err;
}

}  // namespace
