#include "common/time_text_styles.h"

#include "device_control.h"
#include "formats/duration_styles.h"
#include "platform.h"

namespace zendrel {
namespace {

int StyleOf(const std::string& code) {
  std::u16string wide = simdev::FromUtf8(code);
  return FindDurationStyle(wide.c_str(), static_cast<unsigned>(wide.size() + 1));
}

}  // namespace

const std::vector<std::string>& DurationStyleCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> list;
    for (const WCHAR* code : kDurationStyleCodes) list.push_back(simdev::ToUtf8(code));
    return list;
  }();
  return codes;
}

bool IsDurationStyle(const std::string& code) { return StyleOf(code) >= 0; }

std::string TimeTextFor(int32_t seconds, const std::string& code) {
  const DurationParts parts = SplitDurationSeconds(seconds);
  if (parts.days == 0 && parts.hours == 0 && parts.minutes == 0) return simdev::ToUtf8(kNoDurationText);
  const int style = StyleOf(code);
  if (style < 0) return "";
  WCHAR text[64];
  StringCchPrintfW(text, 64, kDurationStyleFormats[style], static_cast<int>(parts.days), static_cast<int>(parts.hours),
                   static_cast<int>(parts.minutes));
  return simdev::ToUtf8(text);
}

}  // namespace zendrel
