#include "log_values.h"

#include <cmath>
#include <cstdlib>

#include "csv_fields.h"

namespace zendrel {

bool ParseLevel(const std::string& raw, double* level, std::string* why) {
  std::string s = Trim(raw);
  if (!s.empty() && s.back() == '%') s = Trim(s.substr(0, s.size() - 1));
  if (s.empty()) {
    *why = "the level is empty";
    return false;
  }
  size_t comma = s.find(',');
  if (comma != std::string::npos && s.find('.') == std::string::npos && s.find(',', comma + 1) == std::string::npos)
    s[comma] = '.';
  // Plain decimals only: strtod alone would also take "inf", "0x1p3" and "1e2".
  bool digit = s.find_first_of("0123456789") != std::string::npos;
  bool plain = s.find_first_not_of("0123456789.+-") == std::string::npos;
  char* end = nullptr;
  double value = digit && plain ? std::strtod(s.c_str(), &end) : 0;
  if (!digit || !plain || *end != '\0' || !std::isfinite(value)) {
    *why = "the level '" + raw + "' is not a number";
    return false;
  }
  if (value < 0 || value > 100) {
    *why = "the level " + raw + " is outside 0 to 100";
    return false;
  }
  *level = value;
  return true;
}

bool HasDecimalsWithoutPercent(const std::string& raw) {
  const std::string s = Trim(raw);
  return s.find('%') == std::string::npos && s.find_first_of(".,") != std::string::npos;
}

bool LevelsAreFractions(const std::vector<std::string>& levels) {
  bool decimals = false;
  for (const std::string& text : levels) {
    double value;
    std::string why;
    if (!ParseLevel(text, &value, &why) || value > 1 || text.find('%') != std::string::npos) return false;
    decimals = decimals || HasDecimalsWithoutPercent(text);
  }
  return decimals;
}

StateMeaning ReadStateWord(const std::string& raw) {
  struct Word {
    const char* word;
    Source source;
    int charging;
  };
  static const Word kWords[] = {
      {"charging", Source::External, 1},      {"pending charge", Source::External, 1},
      {"ac charging", Source::External, 1},   {"usb charging", Source::External, 1},
      // Plugged in but not charging: the device clears its charging bit.
      {"full", Source::External, 0},          {"fully charged", Source::External, 0},
      {"charged", Source::External, 0},       {"not charging", Source::External, 0},
      {"discharging", Source::Battery, 0},    {"pending discharge", Source::Battery, 0},
      {"empty", Source::Battery, 0},          {"on battery", Source::Battery, 0},
      {"true", Source::External, -1},         {"yes", Source::External, -1},
      {"plugged", Source::External, -1},      {"plugged in", Source::External, -1},
      {"ac", Source::External, -1},           {"usb", Source::External, -1},
      {"wireless", Source::External, -1},     {"external", Source::External, -1},
      {"online", Source::External, -1},       {"connected", Source::External, -1},
      {"false", Source::Battery, -1},         {"no", Source::Battery, -1},
      {"unplugged", Source::Battery, -1},     {"battery", Source::Battery, -1},
      {"offline", Source::Battery, -1},       {"disconnected", Source::Battery, -1},
      {"unknown", Source::Unknown, -1},       {"", Source::Unknown, -1},
  };
  std::string s = NormalName(raw);
  for (const Word& w : kWords)
    if (s == w.word) return StateMeaning{true, w.source, w.charging};
  return StateMeaning{};
}

}  // namespace zendrel
