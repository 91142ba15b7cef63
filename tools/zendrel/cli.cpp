#include "cli.h"

#include <algorithm>
#include <cctype>

#include "errors.h"

namespace zendrel {

Args::Args(std::vector<std::string> valueOptions, std::vector<std::string> flags)
    : valueOptions_(std::move(valueOptions)), flags_(std::move(flags)) {}

bool Args::Parse(int argc, char** argv, int first) {
  auto known = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return false;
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
      if (!known(valueOptions_, name)) throw UsageError("unknown option " + name);
      if (!inlineValue) {
        if (i + 1 >= argc) throw UsageError(name + " needs a value");
        value = argv[++i];
      }
      values_.emplace(name, value);
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1])))
      throw UsageError("unknown option " + arg);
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

// Adds up number and unit pairs: "1h30m" is 3600 + 30 * 60 = 5400.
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
      // Checked at each digit, before the multiplication, so that number times 86400 still fits in
      // 64 bits.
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
      // A number without a unit means seconds only when it stands alone: "90" is taken, "1h30" is
      // not.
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
    // stoll stops at the first character it cannot use, so "12px" gives used = 2 against a size of
    // 4 and is refused. A number too large for long long throws and ends in the same message.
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
