// The level and power-source fields of a battery log.
#pragma once

#include <string>
#include <vector>

#include "battery_log.h"

namespace zendrel {

// A percent from 0 to 100, with or without '%', with a decimal point or a decimal comma ("93,7").
bool ParseLevel(const std::string& text, double* level, std::string* why);

// Whether a level is written with decimals (a point or a decimal comma) and without a '%' sign: the
// form of a fraction of 1 (0.937) as some loggers write the level.
bool HasDecimalsWithoutPercent(const std::string& text);
// A column of levels that are fractions of 1: every value lies from 0 to 1, one at least with
// decimals, none with a '%' sign. Such a level is read as percent times 100.
bool LevelsAreFractions(const std::vector<std::string>& levels);

// What a state word says about the power source and charging, compared without case: UPower's and
// Android's words ("fully-charged", "NOT_CHARGING"), phone apps' ("Fully charged", "Discharging"),
// and plugged flags ("TRUE", "unplugged", "ac").
struct StateMeaning {
  bool known = false;
  Source source = Source::Unknown;
  int charging = -1;
};
StateMeaning ReadStateWord(const std::string& text);

}  // namespace zendrel
