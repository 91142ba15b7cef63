#include "skin/lint_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace zendrel {
namespace {

// A run of digits at *at followed by ':', moving past both.
bool Number(const std::string& text, size_t* at, int* value) {
  size_t i = *at;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == *at || i >= text.size() || text[i] != ':') return false;
  *value = std::atoi(text.substr(*at, i - *at).c_str());
  *at = i + 1;
  return true;
}

}  // namespace

bool ParseLintLine(const std::string& line, const std::string& layoutPath, LintFinding* out) {
  if (line.compare(0, layoutPath.size() + 1, layoutPath + ":") != 0) return false;
  size_t at = layoutPath.size() + 1;
  LintFinding f;
  if (!Number(line, &at, &f.line)) return false;
  Number(line, &at, &f.column);
  if (at >= line.size() || line[at] != ' ') return false;
  ++at;
  for (const char* level : {"error", "warning", "note"}) {
    std::string head = std::string(level) + ": ";
    if (line.compare(at, head.size(), head) == 0) {
      f.level = level;
      f.text = line.substr(at + head.size());
      *out = f;
      return true;
    }
  }
  return false;
}

std::vector<LintFinding> RunLintProcess(const std::vector<std::string>& arguments, const std::string& layoutPath) {
  std::vector<LintFinding> findings;
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return findings;
  std::vector<std::string> argv = {self, "lint"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return findings;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return findings;
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream lines(text);
  std::string line;
  LintFinding f;
  while (std::getline(lines, line))
    if (ParseLintLine(line, layoutPath, &f)) findings.push_back(f);
  return findings;
}

}  // namespace zendrel
