// Runs build/bin/zendrel as a separate process, as a user would, and keeps what it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.h"

#include "support/host_file.h"

namespace e2e {

using testkit::CaseName;

struct Run {
  // Stays -1 unless the process exited by itself, so a test that expects 0 also fails when no exit
  // code was obtained.
  int status = -1;
  std::string out, err;
};

// Makes one shell word of any text: inside single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and reopens it. For example, it's becomes
// 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const std::filesystem::path& path) { return testkit::ReadHostFile(path); }

inline void WriteText(const std::filesystem::path& path, const std::string& text) { testkit::WriteHostFile(path, text); }

// A fresh folder for one test under the build tree.
inline std::filesystem::path Scratch(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(ZEN_BINARY_DIR) / "e2e_zendrel" / name;
  // Clears what an earlier run left, so a check cannot pass on old output. Two tests that use the
  // same name would delete each other's files.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

inline Run Zendrel(const std::vector<std::string>& args, const std::filesystem::path& cwd = ZEN_BINARY_DIR) {
  static int counter = 0;
  std::filesystem::path dir = std::filesystem::path(ZEN_BINARY_DIR) / "e2e_zendrel" / "runs";
  std::filesystem::create_directories(dir);
  // The process id separates test programs running at the same time; the counter separates several
  // runs within one of them.
  std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::filesystem::path out = dir / (tag + ".out"), err = dir / (tag + ".err");
  std::string command = "cd " + Quote(cwd.string()) + " && " + Quote(std::string(ZEN_BINARY_DIR) + "/bin/zendrel");
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
  int raw = std::system(command.c_str());
  Run r;
  // std::system returns a wait status, not an exit code. The shell itself reports a missing
  // program as 127.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(out);
  r.err = ReadText(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Rows of estimates.csv, split at commas (its time texts hold no comma in these tests).
inline std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadText(path));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream ls(line);
    while (std::getline(ls, field, ',')) fields.push_back(field);
    // A trailing empty field is not stored: "a,,b" gives three fields but "a,b," gives two. Check
    // the row's size before indexing its last columns.
    rows.push_back(fields);
  }
  return rows;
}

// Column indexes of estimates.csv.
enum { kTime, kElapsed, kPercent, kSource, kEstimate, kTimeText, kChargeRate, kDischargeRate, kFrame, kNextLevels };

}  // namespace e2e
