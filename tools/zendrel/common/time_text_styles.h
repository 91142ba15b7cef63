// The twelve time-text styles (formats/duration_styles.h) as the host uses them: for lint's list
// and for checking the time text the plug-in drew against the estimate it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendrel {

// The style codes in table order, as UTF-8.
const std::vector<std::string>& DurationStyleCodes();
bool IsDurationStyle(const std::string& code);

// The time text for an estimate: "------" under a minute, else the style's text; "" when the
// code matches no style. The platform formats it with the style's own format.
std::string TimeTextFor(int32_t seconds, const std::string& code);

}  // namespace zendrel
