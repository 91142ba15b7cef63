// Command-line manners: help within 80 columns, the version, the nearest option or command for a
// slip, and -q and -v.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bmp_file.h"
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

// A skin whose selected picture is missing, beside one that is there: an error to lint.
fs::path SkinWithAMissingPicture(const std::string& name) {
  fs::path dir = e2e::Scratch(name);
  testkit::WriteHostFile(dir / "g40.bmp", testkit::BmpFile(40, 20, testkit::Solid(RGB(0x60, 0x60, 0x60))));
  e2e::WriteText(dir / "layout.xml",
                 "<plugin refresh=\"60\" height=\"40\">\n"
                 "  <skin selected=\"\\Storage\\gone.bmp\" unselected=\"\\Storage\\g40.bmp\"/>\n"
                 "  <percent x=\"50\"/>\n</plugin>\n");
  return dir;
}

TEST(CommandLine, QuietKeepsToWarningsAndErrors) {
  fs::path dir = e2e::Scratch("quiet-skin");
  testkit::WriteHostFile(dir / "g40.bmp", testkit::BmpFile(40, 20, testkit::Solid(RGB(0x60, 0x60, 0x60))));
  // \IPSM is rewritten to \Storage (a note); 'Time' is ignored (a warning).
  e2e::WriteText(dir / "layout.xml",
                 "<plugin refresh=\"60\">\n"
                 "  <skin selected=\"\\IPSM\\g40.bmp\" unselected=\"\\IPSM\\g40.bmp\"/>\n"
                 "  <Time x=\"1\"/>\n</plugin>\n");
  const std::string layout = (dir / "layout.xml").string();
  e2e::Run lint = e2e::Zendrel({"lint", "-q", layout});
  EXPECT_EQ(0, lint.status);
  EXPECT_NE(std::string::npos, lint.out.find("warning: element 'Time' is ignored")) << lint.out;
  EXPECT_EQ(std::string::npos, lint.out.find("note:")) << lint.out;
  EXPECT_EQ(std::string::npos, lint.out.find("error(s)")) << lint.out;
  ASSERT_NE(std::string::npos, e2e::Zendrel({"lint", layout}).out.find("note:")) << "the layout has a note";
  for (const char* command : {"preview", "render"}) {
    e2e::Run quiet = e2e::Zendrel({command, "-q", layout, "--out", (dir / (std::string(command) + ".png")).string()});
    EXPECT_EQ(0, quiet.status) << command << quiet.err;
    EXPECT_EQ("", quiet.out) << command;
    EXPECT_EQ(std::string::npos, quiet.err.find("note")) << command << quiet.err;
    EXPECT_TRUE(fs::exists(dir / (std::string(command) + ".png"))) << command;
  }
}

TEST(CommandLine, AMissingPictureStopsEveryCommandUnlessForced) {
  const fs::path dir = SkinWithAMissingPicture("missing-picture");
  const std::string layout = (dir / "layout.xml").string();
  std::string log = "time,level\n";
  for (int t = 0; t <= 3600; t += 600) log += std::to_string(1767225600 + t) + ",80\n";
  e2e::WriteText(dir / "log.csv", log);
  const std::vector<std::vector<std::string>> commands = {
      {"render", "--layout", layout, "--out", (dir / "cell.png").string()},
      {"preview", "--layout", layout, "--out", (dir / "sheet.png").string()},
      {"simulate", "--layout", layout, "--trace", (dir / "log.csv").string(), "--out", (dir / "out").string(),
       "--frames", "none"}};
  for (std::vector<std::string> command : commands) {
    SCOPED_TRACE(command[0]);
    e2e::Run refused = e2e::Zendrel(command);
    EXPECT_EQ(1, refused.status) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("gone.bmp")) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("--force goes on")) << refused.err;
    command.push_back("--force");
    e2e::Run forced = e2e::Zendrel(command);
    EXPECT_EQ(0, forced.status) << forced.err;
  }
  EXPECT_TRUE(fs::exists(dir / "cell.png"));
}

TEST(CommandLine, AnXmlErrorIsWrittenAsFileLineColumn) {
  fs::path dir = e2e::Scratch("xml-error");
  e2e::WriteText(dir / "bad.xml", "<plugin refresh=\"60\">\n  <skin x=\"1\">\n</plugin>\n");
  const std::string layout = (dir / "bad.xml").string();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"lint", layout}, {"preview", layout, "--out", (dir / "s.png").string()},
        {"render", layout, "--out", (dir / "c.png").string()}}) {
    e2e::Run r = e2e::Zendrel(command);
    EXPECT_EQ(1, r.status) << command[0];
    EXPECT_NE(std::string::npos, r.err.find(layout + ":3:10: ")) << command[0] << ": " << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("column")) << command[0] << ": " << r.err;
  }
}

TEST(CommandLine, AHeightWithNoNumberIsSaidOnce) {
  fs::path dir = e2e::Scratch("height-abc");
  e2e::WriteText(dir / "layout.xml", "<plugin refresh=\"60\" height=\"abc\">\n  <percent x=\"1\" y=\"30\"/>\n</plugin>\n");
  e2e::Run lint = e2e::Zendrel({"lint", (dir / "layout.xml").string()});
  EXPECT_EQ(1, lint.status);
  EXPECT_NE(std::string::npos, lint.out.find(":1:22: error: height=\"abc\" has no number and reads as 0: the plug-in "
                                            "then reports a height of 0 and gets no room"))
      << lint.out;
  EXPECT_NE(std::string::npos, lint.out.find("1 error(s), 0 warning(s)")) << lint.out;
  EXPECT_EQ(std::string::npos, lint.out.find("40")) << lint.out;
}

TEST(CommandLine, HelpNamesEveryProfileTheForceOptionAndExit130) {
  EXPECT_NE(std::string::npos, e2e::Zendrel({"--help"}).out.find("bad command line, 130"));
  for (const char* command : {"simulate", "preview", "render", "serve", "lint"}) {
    const std::string help = e2e::Zendrel({command, "--help"}).out;
    for (const char* profile : {"sp2003 ", "sp2002 ", "sp2003-qvga ", "sp2003-32 "})
      EXPECT_NE(std::string::npos, help.find(profile)) << command << " lacks " << profile;
  }
  for (const char* command : {"preview", "render"}) {
    const std::string help = e2e::Zendrel({command, "--help"}).out;
    EXPECT_NE(std::string::npos, help.substr(0, help.find("\n\n")).find("[--force]")) << help;
  }
}

TEST(DevScript, AnUnknownCommandIsNamedWithTheNearest) {
  const std::string dev = std::string(ZEN_SOURCE_DIR) + "/dev";
  fs::path err = fs::path(ZEN_BINARY_DIR) / "e2e_zendrel" / "dev-tst.err";
  fs::create_directories(err.parent_path());
  const int raw = std::system((e2e::Quote(dev) + " tst >/dev/null 2>" + e2e::Quote(err.string())).c_str());
  EXPECT_EQ(2, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
  EXPECT_NE(std::string::npos, e2e::ReadText(err).find("unknown command 'tst' (did you mean test?)"))
      << e2e::ReadText(err);
}

TEST(LogFormat, ATabSeparatedLogWithPercentLevelsIsPointedToCsv) {
  fs::path dir = e2e::Scratch("tab-percent");
  std::string log;
  for (int t = 0; t <= 3600; t += 600)
    log += std::to_string(1767225600 + t) + "\t" + std::to_string(90 - t / 600) + "%\tdischarging\n";
  e2e::WriteText(dir / "battery.log", log);
  std::vector<std::string> args = {"simulate", "--trace", (dir / "battery.log").string(), "--out",
                                   (dir / "out").string(), "--frames", "none"};
  e2e::Run detected = e2e::Zendrel(args);
  EXPECT_EQ(1, detected.status);
  EXPECT_NE(std::string::npos, detected.err.find("give --format csv")) << detected.err;
  EXPECT_EQ(std::string::npos, detected.err.find("--format upower")) << detected.err;
  args.insert(args.end(), {"--format", "csv"});
  e2e::Run csv = e2e::Zendrel(args);
  EXPECT_EQ(0, csv.status) << csv.err;
}

// Whether text holds a byte a terminal could take as a command: a control character other than a tab
// or line break, a C1 control in UTF-8, or a byte outside valid UTF-8 (checked loosely, by lead bytes).
bool HoldsTerminalCommands(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c == 0xFF) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
  }
  return false;
}

TEST(Messages, BytesFromALogOrALayoutArePrintedEscaped) {
  fs::path dir = e2e::Scratch("escaped-bytes");
  e2e::WriteText(dir / "log.csv", "time,level,state\n1767225600,80,discharging\n1767225660,\x1b[2J\xff,discharging\n");
  e2e::WriteText(dir / "layout.xml", "<plugin refresh=\"60\">\n  <time x=\"1\" font-weight=\"&#x9b;2J\"/>\n</plugin>\n");
  const std::string retitling = (dir / "a\x1b]0;owned\x07.xml").string();
  e2e::WriteText(retitling, "<plugin refresh=\"-1\"/>\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* escaped;
  };
  const Case cases[] = {
      {{"simulate", "--trace", (dir / "log.csv").string(), "--out", (dir / "out").string()}, 1, "'\\x1b[2J\\xff'"},
      {{"lint", (dir / "layout.xml").string()}, 0, "font-weight=\"\\u009b2J\""},
      {{"lint", retitling}, 1, "a\\x1b]0;owned\\x07.xml:1:"},
  };
  for (const Case& c : cases) {
    e2e::Run r = e2e::Zendrel(c.args);
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_FALSE(HoldsTerminalCommands(r.out + r.err)) << c.args[1];
    EXPECT_NE(std::string::npos, (r.out + r.err).find(c.escaped)) << r.out << r.err;
  }
}

}  // namespace
