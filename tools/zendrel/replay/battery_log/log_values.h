// The level and power-source fields of a battery log.
#pragma once

#include <string>

#include "battery_log.h"

namespace zendrel {

// A percent from 0 to 100, with or without '%', with a decimal point or a decimal comma ("93,7").
bool ParseLevel(const std::string& text, double* level, std::string* why);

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
