#include "duration_styles.h"

#include <cstdio>

namespace zendrel {

const std::vector<DurationStyle>& DurationStyles() {
  static const std::vector<DurationStyle> styles = {
      {"JHM", "%dJ%dH%dM"},          {"J H M", "%dJ %dH %dM"}, {" J  H  M", "%d J %d H %d M"},
      {"jhm", "%dj%dh%dm"},          {"j h m", "%dj %dh %dm"}, {" j  h  m", "%d j %d h %d m"},
      {"DHM", "%dD%dH%dM"},          {"D H M", "%dD %dH %dM"}, {" D  H  M", "%d D %d H %d M"},
      {"dhm", "%dd%dh%dm"},          {"d h m", "%dd %dh %dm"}, {" d  h  m", "%d d %d h %d m"},
  };
  return styles;
}

const DurationStyle* FindDurationStyle(const std::string& code) {
  for (const DurationStyle& s : DurationStyles())
    if (code == s.code) return &s;
  return nullptr;
}

std::string TimeTextFor(int32_t s, const std::string& code) {
  const DurationStyle* style = FindDurationStyle(code);
  int32_t days = (s / 3600) / 24;
  int32_t hours = (s - days * 86400) / 3600;
  int32_t minutes = (s - (days * 24 + hours) * 3600) / 60;
  if (days == 0 && hours == 0 && minutes == 0) return "------";
  if (!style) return "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, style->format, days, hours, minutes);
  return buffer;
}

}  // namespace zendrel
