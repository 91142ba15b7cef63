#include "host/cli.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/errors.h"

namespace zendrel {

Args::Args(std::vector<std::string> valueOptions, std::vector<std::string> flags)
    : valueOptions_(std::move(valueOptions)), flags_(std::move(flags)) {}

namespace {

Verbosity g_verbosity = Verbosity::Normal;

// Appends the help line as folded lines of at most 80 columns, continuing at indent.
void Fold(const std::string& line, size_t indent, std::string* out) {
  constexpr size_t kColumns = 80;
  std::string rest = line;
  while (rest.size() > kColumns) {
    size_t cut = rest.rfind(' ', kColumns);
    if (cut == std::string::npos || cut <= indent) break;
    *out += rest.substr(0, cut) + "\n";
    size_t next = rest.find_first_not_of(' ', cut);
    rest = std::string(indent, ' ') + rest.substr(next == std::string::npos ? rest.size() : next);
  }
  *out += rest + "\n";
}

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

Verbosity CurrentVerbosity() { return g_verbosity; }

std::string Nearest(const std::string& name, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(name, c);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

void PrintHelp(const std::string& text, std::FILE* to) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) indent = 0;
    // A listed option or name ("  --out DIR   where to write", "  simulate     replay ..."):
    // its description's column, after the first run of two blanks. A usage line: its first '['.
    const size_t gap = line.find("  ", indent);
    if (line.compare(0, 6, "Usage:") == 0) {
      const size_t bracket = line.find('[');
      if (bracket != std::string::npos) indent = bracket;
    } else if ((indent >= 2 || line.compare(indent, 1, "-") == 0) && gap != std::string::npos) {
      const size_t column = line.find_first_not_of(' ', gap);
      if (column != std::string::npos) indent = column;
    }
    Fold(line, indent, &out);
    start = end + 1;
  }
  std::fputs(out.c_str(), to);
}

bool Args::Parse(int argc, char** argv, int first) {
  auto known = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  auto unknown = [&](const std::string& name) {
    std::vector<std::string> all = valueOptions_;
    all.insert(all.end(), flags_.begin(), flags_.end());
    all.insert(all.end(), {"--help", "--quiet", "--verbose"});
    const std::string near = Nearest(name, all);
    return UsageError("unknown option " + name + (near.empty() ? "" : " (did you mean " + near + "?)"));
  };
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return false;
    if (arg == "-q" || arg == "--quiet" || arg == "-v" || arg == "--verbose") {
      g_verbosity = arg[1] == 'q' || arg == "--quiet" ? Verbosity::Quiet : Verbosity::Verbose;
      continue;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg, value;
      bool inlineValue = false;
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inlineValue = true;
      }
      if (known(flags_, name)) {
        if (inlineValue) throw UsageError(name + " takes no value");
        values_.emplace(name, "");
        continue;
      }
      if (!known(valueOptions_, name)) throw unknown(name);
      if (!inlineValue) {
        if (i + 1 >= argc) throw UsageError(name + " needs a value");
        value = argv[++i];
      }
      values_.emplace(name, value);
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]))) throw unknown(arg);
    positional_.push_back(arg);
  }
  return true;
}

bool Args::Has(const std::string& name) const { return values_.count(name) != 0; }

std::string Args::Get(const std::string& name, const std::string& fallback) const {
  auto range = values_.equal_range(name);
  if (range.first == range.second) return fallback;
  auto last = range.second;
  --last;
  return last->second;  // the last one given wins, as on most command lines
}

std::vector<std::string> Args::GetAll(const std::string& name) const {
  std::vector<std::string> all;
  auto range = values_.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) all.push_back(it->second);
  return all;
}

int64_t ParseDuration(const std::string& option, const std::string& text) {
  if (text.empty()) throw UsageError(option + ": empty duration");
  int64_t total = 0;
  size_t i = 0;
  bool any = false;
  while (i < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      throw UsageError(option + ": '" + text + "' is not a duration (examples: 3600, 90s, 15m, 1h, 1h30m, 2d)");
    int64_t number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      number = number * 10 + (text[i] - '0');
      if (number > 100000000000LL) throw UsageError(option + ": '" + text + "' is too long a duration");
      ++i;
    }
    int64_t unit = 1;
    if (i < text.size()) {
      switch (text[i]) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default:
          throw UsageError(option + ": '" + text + "' has an unknown unit '" + text[i] + "' (use s, m, h or d)");
      }
      ++i;
    } else if (any) {
      throw UsageError(option + ": '" + text + "' needs a unit after its last number");
    }
    total += number * unit;
    any = true;
  }
  return total;
}

int64_t ParseInteger(const std::string& option, const std::string& text, int64_t low, int64_t high) {
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (...) {
    used = 0;
  }
  if (used == 0 || used != text.size())
    throw UsageError(option + ": '" + text + "' is not a whole number");
  if (value < low || value > high)
    throw UsageError(option + ": " + text + " is outside " + std::to_string(low) + " to " + std::to_string(high));
  return value;
}

}  // namespace zendrel
