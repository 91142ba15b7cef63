// Runs build/bin/zendrel as a separate process, as a user would, and keeps what it printed.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

// Runs zendrel on a new pseudo-terminal (its stdin, stdout and stderr), as from a shell window, and sends
// it `signal` once what it printed holds `waitFor`. Status is the exit status, or 128 + the signal that
// ended it (134 for an abort); out is everything it printed to the terminal.
inline Run ZendrelOnTerminal(const std::vector<std::string>& args, const std::string& waitFor, int signal,
                             const std::filesystem::path& cwd = ZEN_BINARY_DIR) {
  const std::string program = std::string(ZEN_BINARY_DIR) + "/bin/zendrel";
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  std::cout.flush();
  std::fflush(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execv(program.c_str(), raw.data());
    _exit(127);
  }
  Run r;
  if (pid < 0) return r;
  bool sent = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program and its children have closed the terminal
      r.out.append(buffer, static_cast<size_t>(n));
    }
    if (!sent && r.out.find(waitFor) != std::string::npos) {
      kill(pid, signal);
      sent = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  if (!sent) r.err = "the signal was never sent: '" + waitFor + "' did not show";
  return r;
}

// Starts zendrel with its output thrown away and ends it with SIGKILL after `ms` milliseconds (or lets it
// finish, if it does so first): a power cut or a killed process at that moment. Answers whether it was killed.
inline bool ZendrelKilledAfter(const std::vector<std::string>& args, int ms) {
  const std::string program = std::string(ZEN_BINARY_DIR) + "/bin/zendrel";
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  std::cout.flush();  // the child must not print what the test has buffered
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(program.c_str(), raw.data());
    _exit(127);
  }
  if (pid < 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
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
