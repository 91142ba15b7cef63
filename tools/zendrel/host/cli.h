// A small command-line reader: options with values, flags, positional arguments, and --help.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zendrel {

class Args {
 public:
  // Options that take a value and flags that do not, by their long names ("--out").
  Args(std::vector<std::string> valueOptions, std::vector<std::string> flags);

  // Throws UsageError on an unknown option (naming the nearest known one) or a missing value.
  // Answers false when --help was asked. -q/--quiet and -v/--verbose are known to every command.
  bool Parse(int argc, char** argv, int first);

  bool Has(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& fallback = "") const;
  // Every value of an option that may be repeated, in order.
  std::vector<std::string> GetAll(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::vector<std::string> valueOptions_;
  std::vector<std::string> flags_;
  std::multimap<std::string, std::string> values_;
  std::vector<std::string> order_;
  std::vector<std::string> positional_;
};

// How much a command says: -q only warnings and errors, -v more detail. Set by Args::Parse.
enum class Verbosity { Quiet, Normal, Verbose };
Verbosity CurrentVerbosity();

// Prints a command's help folded to 80 columns. A help text gives each paragraph and each listed
// item as one line: a listed option's or name's description continues under its own column, a
// usage line under its first '[', other lines under their own indentation.
void PrintHelp(const std::string& text, std::FILE* to = stdout);

// Edits (insertions, deletions, substitutions) between two names, compared without case.
size_t EditDistance(const std::string& a, const std::string& b);
// The candidate nearest to name by edit distance, when near enough to be a slip; "" otherwise.
std::string Nearest(const std::string& name, const std::vector<std::string>& candidates);

// "90", "90s", "15m", "1h", "1h30m", "2d": seconds. Throws UsageError naming the option.
int64_t ParseDuration(const std::string& option, const std::string& text);
// A whole number within [low, high]. Throws UsageError naming the option.
int64_t ParseInteger(const std::string& option, const std::string& text, int64_t low, int64_t high);

}  // namespace zendrel
