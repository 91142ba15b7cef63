// The twelve time-text styles as the host knows them: for lint's list and for checking the time
// text the plug-in drew against the estimate it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendrel {

struct DurationStyle {
  const char* code;
  const char* format;  // days, hours, minutes
};
const std::vector<DurationStyle>& DurationStyles();
const DurationStyle* FindDurationStyle(const std::string& code);

// The time text for an estimate: "------" under a minute, else the style's text; "" when the
// code matches no style.
std::string TimeTextFor(int32_t seconds, const std::string& code);

}  // namespace zendrel
