// Command-line manners: help within 80 columns, the version, the nearest option or command for a
// slip, and -q and -v.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

// Runs the zendrel command through e2e::Zendrel and judges it by its exit status and its captured
// out and err text. One test cuts each help page into lines and checks their widths, one checks
// the version and the guesses made for misspelt words, and one runs the same log with -q and then
// with -v. That last test writes its own log in a scratch folder.
TEST(CommandLine, EveryHelpFitsEightyColumnsWithDescriptionsInTheirColumn) {
  for (const char* command : {"", "simulate", "preview", "render", "serve", "lint", "register", "unregister", "example"}) {
    std::vector<std::string> args;
    if (*command) args.push_back(command);
    args.push_back("--help");
    e2e::Run r = e2e::Zendrel(args);
    EXPECT_EQ(0, r.status) << command;
    std::vector<std::string> lines;
    // Cuts at newlines and keeps only ended lines: "a\nb" yields "a" alone, since text after the
    // last newline is dropped.
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(r.out.substr(start, end - start));
    EXPECT_GT(lines.size(), 3u) << command;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 80u) << command << ": " << lines[i];
      // A paragraph is filled: a line that another line of it follows is not cut short.
      const bool continued = i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] != ' ';
      // Only unindented text counts as a paragraph. A 40-character line followed by more of its
      // paragraph fails; the last line of a paragraph may be any length.
      if (!lines[i].empty() && lines[i][0] != ' ' && continued) {
        EXPECT_GE(lines[i].size(), 60u) << command << ": \"" << lines[i] << "\" then \"" << lines[i + 1] << "\"";
      }
    }
  }
  // A listed command's description, too long for one line, goes on under its own column.
  const std::string top = e2e::Zendrel({"--help"}).out;
  // Two spaces, eight letters and five spaces put the description at column 15, which is why 15
  // blanks are expected on the next line.
  const size_t entry = top.find("\n  simulate     ");
  ASSERT_NE(std::string::npos, entry);
  const size_t next = top.find('\n', entry + 1) + 1;
  EXPECT_EQ(std::string(15, ' '), top.substr(next, 15)) << top;
  EXPECT_NE(' ', top[next + 15]) << top;
}

TEST(CommandLine, VersionAndSuggestions) {
  e2e::Run version = e2e::Zendrel({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ(0u, version.out.find("zendrel 0."));
  e2e::Run option = e2e::Zendrel({"simulate", "--restart-gap", "1h"});
  EXPECT_EQ(2, option.status);
  EXPECT_NE(std::string::npos, option.err.find("unknown option --restart-gap (did you mean --restart-gaps?)"));
  e2e::Run far = e2e::Zendrel({"simulate", "--colour", "red"});
  EXPECT_EQ(2, far.status);
  EXPECT_EQ(std::string::npos, far.err.find("did you mean")) << far.err;
  e2e::Run command = e2e::Zendrel({"simualte"});
  EXPECT_EQ(2, command.status);
  EXPECT_NE(std::string::npos, command.err.find("unknown command 'simualte' (did you mean simulate?)"));
}

TEST(CommandLine, QuietSaysNothingAndVerboseListsTheRestarts) {
  fs::path dir = e2e::Scratch("verbosity");
  std::string log = "time,level,state\n";
  // Thirteen rows run from 00:00 to 02:00 UTC at 80%, and the next loop starts at 18000 s, 05:00,
  // at 60%. The hole of 10800 s is the 3h 00m restart expected below.
  for (int t = 0; t <= 7200; t += 600) log += std::to_string(1767225600 + t) + ",80,discharging\n";
  for (int t = 18000; t <= 21600; t += 600) log += std::to_string(1767225600 + t) + ",60,discharging\n";
  e2e::WriteText(dir / "log.csv", log);
  e2e::Run quiet = e2e::Zendrel({"simulate", "-q", "--trace", (dir / "log.csv").string(), "--out",
                                 (dir / "out").string(), "--frames", "none"});
  EXPECT_EQ(0, quiet.status) << quiet.err;
  EXPECT_EQ("", quiet.out);
  EXPECT_TRUE(fs::exists(dir / "out" / "report.html"));
  // The out folder already holds the quiet run's report, so its existence had to be checked before
  // this run.
  e2e::Run verbose = e2e::Zendrel({"simulate", "-v", "--trace", (dir / "log.csv").string(), "--out",
                                   (dir / "out").string(), "--frames", "none"});
  EXPECT_EQ(0, verbose.status) << verbose.err;
  EXPECT_NE(std::string::npos,
            verbose.out.find("off from 2026-01-01 02:00:00 to 2026-01-01 05:00:00 UTC (3h 00m), level 80% to 60%"))
      << verbose.out;
}

}  // namespace
