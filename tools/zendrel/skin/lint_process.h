// lint's findings on a layout, as data for the studio: zendrel lint run as a child process, so
// the studio shows exactly what the command says and a fault in it cannot take the server down.
#pragma once

#include <string>
#include <vector>

namespace zendrel {

struct LintFinding {
  int line = 0, column = 0;
  std::string level;  // error, warning, note
  std::string text;
};

// arguments follow "zendrel lint"; the layout's path among them. Lines that are not findings
// (the summary) are left out.
std::vector<LintFinding> RunLintProcess(const std::vector<std::string>& arguments, const std::string& layoutPath);

// One line of lint's output, "FILE:LINE[:COLUMN]: LEVEL: TEXT"; false for any other line.
bool ParseLintLine(const std::string& line, const std::string& layoutPath, LintFinding* out);

}  // namespace zendrel
